// Rational functions over Q in one variable (RatFn), and Q(x) as a Field: the
// one Q(x) of the system (the Risch layer's coefficients, the integrators'
// rational parts, the sums' term ratios and Gosper certificates, the
// products' terms).
//
// Contract: a RatFn is always canonical: numerator and denominator are dense
// QPolys without trailing zeros and without common factor of positive degree,
// the denominator is monic, zero is (empty, [1]). So equality is structural
// equality of the arrays and the zero test is an empty numerator. A RatFn
// carries no variable: which symbol x stands for is the caller's knowledge.
// Building one with a zero denominator is a ContractViolation
// "RatFn: zero denominator". Values are plain: each owns its arrays. A power
// past the size caps of Q[x] is refused with LimitExceeded (qpoly_pow).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/qpoly.hpp"

namespace quorvane {

class RatFn {
 public:
  // Zero.
  RatFn() : den_(qpoly_one()) {}
  // The canonical form of numerator / denominator.
  RatFn(QPoly numerator, QPoly denominator);

  // n/1.
  static RatFn constant(int64_t n);
  // c/1.
  static RatFn constant(const BigRat& c);
  // p/1.
  static RatFn from_poly(const QPoly& p);
  // x.
  static RatFn variable();

  const QPoly& numerator() const noexcept { return num_; }
  const QPoly& denominator() const noexcept { return den_; }
  bool is_zero() const noexcept { return num_.empty(); }
  // True when the denominator is 1.
  bool is_polynomial() const noexcept { return den_.size() == 1; }

  static RatFn add(const RatFn& a, const RatFn& b);
  static RatFn sub(const RatFn& a, const RatFn& b);
  static RatFn neg(const RatFn& a);
  static RatFn mul(const RatFn& a, const RatFn& b);
  // c·a: the numerator scaled, no gcd to take (c = 0 gives zero).
  static RatFn scale(const RatFn& a, const BigRat& c);
  // d/dx by the quotient rule.
  static RatFn derivative(const RatFn& a);
  // d/n; absent for zero.
  static std::optional<RatFn> inv(const RatFn& a);
  // n(α·x + β)/d(α·x + β): shifts a(x + j) and scalings of the variable.
  static RatFn compose_linear(const RatFn& a, const BigRat& alpha, const BigRat& beta);
  // a^n by squaring (a^0 = 1, also for zero); the budget (the thread's
  // current one when none is given) is charged for the products.
  static RatFn pow(const RatFn& a, uint32_t n, Budget* budget = nullptr);

  friend bool operator==(const RatFn& a, const RatFn& b) { return a.num_ == b.num_ && a.den_ == b.den_; }

 private:
  struct Canonical {};
  // Parts already canonical (the negation of a canonical value).
  RatFn(Canonical, QPoly numerator, QPoly denominator) : num_(std::move(numerator)), den_(std::move(denominator)) {}

  QPoly num_;
  QPoly den_;
};

struct RatFnField {
  using Element = RatFn;

  bool eq(const RatFn& a, const RatFn& b) const { return a == b; }
  RatFn add(const RatFn& a, const RatFn& b) const { return RatFn::add(a, b); }
  // Absent for zero; otherwise the canonical d/n.
  std::optional<RatFn> inv(const RatFn& a) const { return RatFn::inv(a); }
  RatFn mul(const RatFn& a, const RatFn& b) const { return RatFn::mul(a, b); }
  RatFn neg(const RatFn& a) const { return RatFn::neg(a); }
  RatFn one() const { return RatFn::constant(1); }
  RatFn sub(const RatFn& a, const RatFn& b) const { return RatFn::sub(a, b); }
  RatFn zero() const { return RatFn(); }
  bool is_zero(const RatFn& a) const { return a.is_zero(); }
  RatFn from_i64(int64_t n) const { return RatFn::constant(n); }
  uint64_t size_bits(const RatFn& a) const;

  // The gcd kernel of the dense algorithms: [1] when an evaluation modulo a
  // prime proves a and b coprime (core/algebra/coprime_certificate.hpp), else
  // the bivariate integer gcd (core/algebra/ratfn_bivariate.hpp); absent, and
  // the Euclidean algorithm over Q(x) decides, only when FLINT fails.
  // bench/cpp/bench_risch.cpp (BM_QxGcd_) finds the kernel even at degree 3
  // in t and 30 times faster at degree 6.
  std::optional<std::vector<RatFn>> poly_gcd_kernel(const std::vector<RatFn>& a, const std::vector<RatFn>& b) const;
};

static_assert(Field<RatFnField>);

}  // namespace quorvane
