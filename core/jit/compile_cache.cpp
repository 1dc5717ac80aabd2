/*
 * Finds compiled functions by an owned key of pool serial, expression, inputs and options, and
 * compiles when the lookup finds nothing. Lookup, test and removal build that key through one
 * helper, so they agree on what counts as the same entry. The hash chains the same fields that key
 * equality compares, starting from a seed held in the map's hasher.
 */
#include "core/jit/compile_cache.hpp"

#include <random>

namespace quorvane {

namespace {

uint64_t mix(uint64_t h, uint64_t v) noexcept {
  // splitmix64's finaliser over the running hash and the next word.
  uint64_t z = h + 0x9E3779B97F4A7C15ull + v;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t draw_seed() {
  std::random_device device;
  return (uint64_t(device()) << 32) ^ device();
}

}  // namespace

size_t CompileCache::KeyHash::operator()(const Key& k) const noexcept {
  uint64_t h = mix(seed, k.pool);
  h = mix(h, k.expr);
  h = mix(h, k.inputs.size());
  for (ExprId id : k.inputs) h = mix(h, id);
  // An absent number hashes as 0 and a present one as itself plus 1, so 0 gives 1. The number −1
  // wraps to 0 and collides with absent, which key equality then tells apart.
  h = mix(h, k.options.key_number.has_value() ? 1 + uint64_t(*k.options.key_number) : 0);
  return static_cast<size_t>(mix(h, k.options.key_flag ? 1 : 0));
}

CompileCache::CompileCache() : entries_(0, KeyHash{draw_seed()}) {}

CompileCache::Key CompileCache::key_of(ExprId expr, std::span<const ExprId> inputs, const ExprPool& pool,
                                       const CompileOptions& options) {
  return Key{pool.serial(), expr, std::vector<ExprId>(inputs.begin(), inputs.end()), options};
}

std::shared_ptr<const CompiledFn> CompileCache::compile(ExprId expr, std::span<const ExprId> inputs,
                                                        const ExprPool& pool, const CompileOptions& options,
                                                        Budget* budget) {
  Key key = key_of(expr, inputs, pool, options);
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    ++hits_;
    return it->second;
  }
  // If compiling throws, the miss stays counted and no entry is stored, so the next call compiles
  // again.
  ++compiles_;
  auto fn = std::make_shared<const CompiledFn>(compile_with_options(expr, inputs, pool, options, budget));
  entries_.emplace(std::move(key), fn);
  return fn;
}

bool CompileCache::contains(ExprId expr, std::span<const ExprId> inputs, const ExprPool& pool,
                            const CompileOptions& options) const {
  return entries_.count(key_of(expr, inputs, pool, options)) > 0;
}

std::shared_ptr<const CompiledFn> CompileCache::remove(ExprId expr, std::span<const ExprId> inputs,
                                                       const ExprPool& pool, const CompileOptions& options) {
  auto it = entries_.find(key_of(expr, inputs, pool, options));
  if (it == entries_.end()) return nullptr;
  // Taken out before the erase, which invalidates the iterator.
  std::shared_ptr<const CompiledFn> fn = std::move(it->second);
  entries_.erase(it);
  return fn;
}

}  // namespace quorvane
