/*
 * Checks that the input is rectangular, runs the shared elimination over the integers and spreads
 * the resulting diagonal into a full m×n matrix.
 */
#include "core/algebra/smith_form_integer.hpp"

#include <utility>

#include "core/algebra/integer_ring.hpp"
#include "core/algebra/smith_elimination.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

BigInt smith_exact_quotient(const BigInt& a, const BigInt& b) { return IntegerRing::exquo(a, b); }

IntegerSmithRows smith_form_integer(const std::vector<std::vector<BigInt>>& a, Budget* budget) {
  const size_t m = a.size();
  const size_t n = m == 0 ? 0 : a[0].size();
  for (const auto& row : a) {
    if (row.size() != n) contract_fail("smith_form_integer: rows differ in length");
  }
  SmithCore<IntegerRing> core = smith_form_rec(IntegerRing{}, a, m, n, budget);
  std::vector<std::vector<BigInt>> d(m, std::vector<BigInt>(n));
  // Indexing is unchecked, so the diagonal must hold at most min(m, n) entries: a 2×3 input fills
  // d[0][0] and d[1][1].
  for (size_t i = 0; i < core.diagonal.size(); ++i) d[i][i] = std::move(core.diagonal[i]);
  return IntegerSmithRows{std::move(d), std::move(core.u), std::move(core.v)};
}

}  // namespace quorvane
