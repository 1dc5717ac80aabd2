// Sums and products shared along a deep chain, which the simplifier keeps
// whole where it would otherwise splice them into every parent.
//
// Contract:
// - A shared link is a sum (product) holding an operand of its own kind that
//   has more than one parent in the DAG below the roots (parents of any
//   kind, counted once per operand slot; a root counts as one). shared_chain_operands(roots) gives
//   every operand of a shared link when some path down from a root takes at
//   least kLongSharedChain of them, and nothing otherwise.
// - Splicing such an operand copies its operand list into each parent, and
//   along a chain it copies the lists below it too: e <- e·sin(e + i), n
//   levels, flattens to n products of up to n factors (quadratic in n,
//   whatever is done with it after), and so do its derivatives. Kept whole,
//   the answer is as large as the DAG it comes from. Below the threshold the
//   flat form is the normal form: an expression without a deep chain keeps
//   every text it had.
// - KeptOperandsScope installs a set for the thread (one simplification);
//   flatten_mul and flatten_add splice no operand that kept_whole() names.
//   A scope without a set (nullptr) hides an enclosing call's set.
// - Two walks (the parents counted, then the longest run of links), charged
//   to the budget one unit per node each finishes; the second only where
//   some operand of its own kind has several parents.
#pragma once

#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/id_map.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

inline constexpr uint32_t kLongSharedChain = 64;

using KeptOperands = IdMap<bool>;

KeptOperands shared_chain_operands(const std::vector<ExprId>& roots, const ExprPool& pool, Budget* budget = nullptr);

class KeptOperandsScope {
 public:
  explicit KeptOperandsScope(KeptOperands* kept) noexcept;
  ~KeptOperandsScope();
  KeptOperandsScope(const KeptOperandsScope&) = delete;
  KeptOperandsScope& operator=(const KeptOperandsScope&) = delete;

 private:
  KeptOperands* previous_;
};

// The set installed for this thread, or nullptr.
KeptOperands* kept_operands() noexcept;

// Whether the flattening rules keep `id` whole as an operand.
inline bool kept_whole(ExprId id) noexcept {
  const KeptOperands* kept = kept_operands();
  return kept != nullptr && kept->contains(id);
}

}  // namespace quorvane
