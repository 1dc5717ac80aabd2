// The integers as an integral domain for bareiss_* (fraction_free.hpp), and
// the passage of a rational grid to integer rows and back.
#pragma once

#include <vector>

#include "core/base/bignum.hpp"
#include "core/matrix/fraction_free.hpp"
#include "core/matrix/rational_grid.hpp"

namespace quorvane {

struct IntegerDomain {
  using Element = BigInt;
  static BigInt zero() { return BigInt(); }
  static BigInt one() { return BigInt(int64_t{1}); }
  static bool is_zero(const BigInt& a) { return a.is_zero(); }
  static BigInt mul(const BigInt& a, const BigInt& b) { return a * b; }
  static BigInt sub(const BigInt& a, const BigInt& b) { return a - b; }
  static BigInt neg(BigInt a) { return std::move(a.negate()); }
  static BigInt divexact(const BigInt& a, const BigInt& b) { return BigInt::divexact(a, b); }
};

// Row i of the grid times the least common denominator d_i of the row: the
// integer rows and the multipliers (grid = diag(d)⁻¹ · rows).
struct ClearedRows {
  DomainRows<IntegerDomain> rows;
  std::vector<BigInt> multipliers;
};
ClearedRows clear_row_denominators(const RationalGrid& grid);

}  // namespace quorvane
