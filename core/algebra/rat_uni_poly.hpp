// RatUniPoly: the face of Q[x] (core/algebra/qpoly.hpp) that the polynomial
// matrices and their normal forms work on: a QPoly kept canonical, with the
// operations as members. Every operation is the qpoly_ one; nothing here
// computes on coefficients except the text.
//
// Contract:
// - The coefficients are a canonical QPoly: GMP rationals, lowest degree
//   first, no trailing zero; the zero polynomial has no coefficients and no
//   degree (degree() is -1). Every operation returns such a value and leaves
//   its operands unchanged (the rvalue product takes both over).
// - Results are those of the qpoly_ operations: divrem is division with
//   remainder over Q (a zero remainder is the zero polynomial), gcd is monic,
//   and xgcd is qpoly_xgcd, its results named alike (g, s, t). The one
//   difference is xgcd(0, 0): qpoly_xgcd answers s = 1, t = 0 (the cofactors
//   the remainder sequence starts from for the first operand), this face
//   s = 0, t = 1, the cofactors of the last step of the recursive Euclid,
//   b = 0·a + 1·b; the matrix normal forms never ask for it.
// - A zero divisor ends divrem and exquo with the ContractViolation
//   "assertion failed: !b.is_zero()"; a nonzero remainder in exquo ends it with
//   "RatUniPoly::exquo: not divisible". Both are broken caller contracts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

struct RatUniPolyDivRem;
struct RatUniPolyXgcd;

class RatUniPoly {
 public:
  RatUniPoly() = default;  // the zero polynomial

  // The polynomial of these coefficients (a QPoly), trailing zeros removed.
  static RatUniPoly normalize(QPoly coeffs);
  static RatUniPoly from_slice(std::span<const BigRat> coeffs);
  // [c], or zero when c = 0.
  static RatUniPoly constant(const BigRat& c);
  static RatUniPoly one();
  static RatUniPoly x();

  const QPoly& coeffs() const noexcept { return coeffs_; }
  bool is_zero() const noexcept { return coeffs_.empty(); }
  // -1 for the zero polynomial.
  int64_t degree() const noexcept { return static_cast<int64_t>(coeffs_.size()) - 1; }
  // The leading coefficient; 0 for the zero polynomial.
  BigRat lc() const;

  static RatUniPoly add(const RatUniPoly& p, const RatUniPoly& q);
  static RatUniPoly sub(const RatUniPoly& p, const RatUniPoly& q);
  static RatUniPoly mul(const RatUniPoly& p, const RatUniPoly& q);
  static RatUniPoly mul(RatUniPoly&& p, RatUniPoly&& q);
  // c·p for a rational c.
  static RatUniPoly scale(const RatUniPoly& p, const BigRat& c);
  static RatUniPoly neg(const RatUniPoly& p);

  // (q, r) with a = q·b + r and deg r < deg b; b nonzero.
  static RatUniPolyDivRem divrem(const RatUniPoly& a, const RatUniPoly& b);
  // a / b where b divides a.
  static RatUniPoly exquo(const RatUniPoly& a, const RatUniPoly& b);
  // The monic gcd; zero when both are zero.
  static RatUniPoly gcd(const RatUniPoly& a, const RatUniPoly& b);
  // g, s, t with s·a + t·b = g, g the monic gcd; s = 0, t = 1, g = 0 for
  // a = b = 0.
  static RatUniPolyXgcd xgcd(const RatUniPoly& a, const RatUniPoly& b);
  // p(α·x + β): shifts p(x + j) and scalings of the variable.
  static RatUniPoly compose_linear(const RatUniPoly& p, const BigRat& alpha, const BigRat& beta);

  friend bool operator==(const RatUniPoly& a, const RatUniPoly& b) { return a.coeffs_ == b.coeffs_; }

  // Plain text in x, highest degree first ("x^2 - 1/2*x + 3", "0"): test
  // diagnostics and contract messages.
  std::string to_string() const;

 private:
  explicit RatUniPoly(QPoly trimmed) noexcept : coeffs_(std::move(trimmed)) {}
  QPoly coeffs_;
};

struct RatUniPolyDivRem {
  RatUniPoly quotient;
  RatUniPoly remainder;
};

struct RatUniPolyXgcd {
  RatUniPoly g;
  RatUniPoly s;  // cofactor of the first operand
  RatUniPoly t;  // cofactor of the second operand
};

}  // namespace quorvane
