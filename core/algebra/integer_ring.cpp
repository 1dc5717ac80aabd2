/*
 * Divides integers for the Smith elimination by truncating and then multiplying back: 7 by 2 gives
 * 3, and 3·2 ≠ 7 ends in a contract failure.
 */
#include "core/algebra/integer_ring.hpp"

#include "core/base/contract.hpp"

namespace quorvane {

BigInt IntegerRing::exquo(const BigInt& a, const BigInt& b) {
  if (b.is_zero()) contract_fail("division by zero in Smith step");
  BigInt q = BigInt::tdiv(a, b);
  if (q * b != a) contract_fail("exact quotient required in Smith step");
  return q;
}

}  // namespace quorvane
