// Z, the arbitrary-precision integers, as a Ring (core/algebra/ring.hpp): an
// integral domain for fraction-free elimination (core/algebra/fraction_free.hpp)
// and a Euclidean domain for the Smith form (core/algebra/smith_elimination.hpp).
//
// Contract: elements are GMP integers (BigInt). divexact is GMP's exact
// division, its exactness the caller's promise; exquo checks it: a zero
// divisor ends it with the ContractViolation "division by zero in Smith
// step", a remainder with "exact quotient required in Smith step". xgcd gives
// GMP's extended-gcd cofactors with g ≥ 0; the normalised associate is the
// non-negative one.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "core/algebra/ring.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

struct IntegerRing {
  using Element = BigInt;
  struct Gcd {
    BigInt g, s, t;
  };

  static BigInt zero() { return BigInt(); }
  static BigInt one() { return BigInt(int64_t{1}); }
  static bool is_zero(const BigInt& a) { return a.is_zero(); }
  static BigInt add(const BigInt& a, const BigInt& b) { return a + b; }
  static BigInt sub(const BigInt& a, const BigInt& b) { return a - b; }
  static BigInt mul(const BigInt& a, const BigInt& b) { return a * b; }
  static BigInt neg(BigInt a) { return std::move(a.negate()); }
  static BigInt divexact(const BigInt& a, const BigInt& b) { return BigInt::divexact(a, b); }

  static std::optional<BigInt> quotient_if_divides(const BigInt& a, const BigInt& p) {
    BigInt q = BigInt::tdiv(a, p);
    if (q * p != a) return std::nullopt;
    return q;
  }
  static Gcd xgcd(const BigInt& a, const BigInt& b) {
    BigInt::Gcdext x = BigInt::gcdext(a, b);
    return Gcd{std::move(x.g), std::move(x.s), std::move(x.t)};
  }
  static BigInt exquo(const BigInt& a, const BigInt& b);
  static std::optional<BigInt> normalizing_unit(const BigInt& a) {
    if (a.sign() >= 0) return std::nullopt;
    return BigInt(-1);
  }
};

static_assert(IntegralDomain<IntegerRing>);
static_assert(EuclideanDomain<IntegerRing>);

}  // namespace quorvane
