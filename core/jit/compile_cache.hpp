// The compile cache: compiled functions remembered by what they were compiled
// from, so compiling the same expression over the same inputs again costs
// one lookup.
//
// Contract:
// - The key is the pool's serial (ExprPool::serial: ids of two pools never
//   share an entry, even a pool made where a dropped one lived), the
//   expression's id (equal expressions of one pool share it), the input list
//   in order and the CompileOptions. (e, [x, y]) and (e, [y, x]) are two
//   entries, so are (e, [x]) and (e, [x, x]).
// - compile counts a miss (before compiling) or a hit; the counters only
//   grow. contains changes nothing; remove and clear drop the cache's
//   references only: a function handed out stays valid.
// - The map's hash is keyed by seeds drawn per cache. Not thread-safe: one
//   owner at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/jit/compiled_fn.hpp"

namespace quorvane {

class CompileCache {
 public:
  CompileCache();

  std::shared_ptr<const CompiledFn> compile(ExprId expr, std::span<const ExprId> inputs, const ExprPool& pool,
                                            const CompileOptions& options = {}, Budget* budget = nullptr);
  bool contains(ExprId expr, std::span<const ExprId> inputs, const ExprPool& pool,
                const CompileOptions& options = {}) const;
  // The entry's function, or null when there is none.
  std::shared_ptr<const CompiledFn> remove(ExprId expr, std::span<const ExprId> inputs, const ExprPool& pool,
                                           const CompileOptions& options = {});
  void clear() noexcept { entries_.clear(); }

  size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  uint64_t compiles() const noexcept { return compiles_; }
  uint64_t hits() const noexcept { return hits_; }

 private:
  struct Key {
    uint64_t pool;
    ExprId expr;
    std::vector<ExprId> inputs;
    CompileOptions options;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    uint64_t seed;
    size_t operator()(const Key& k) const noexcept;
  };
  static Key key_of(ExprId expr, std::span<const ExprId> inputs, const ExprPool& pool, const CompileOptions& options);

  std::unordered_map<Key, std::shared_ptr<const CompiledFn>, KeyHash> entries_;
  uint64_t compiles_ = 0;
  uint64_t hits_ = 0;
};

}  // namespace quorvane
