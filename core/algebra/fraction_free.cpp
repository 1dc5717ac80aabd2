#include "core/algebra/fraction_free.hpp"

#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/integer_ring.hpp"

namespace quorvane {

BigRat rational_determinant(const std::vector<std::vector<BigRat>>& rows, Budget* budget) {
  ClearedRows cleared = clear_row_denominators(rows);
  BigInt scale(int64_t{1});
  for (const BigInt& d : cleared.multipliers) scale *= d;
  const BigInt det = bareiss_determinant(IntegerRing{}, std::move(cleared.rows), budget);
  return BigRat(det, scale);
}

}  // namespace quorvane
