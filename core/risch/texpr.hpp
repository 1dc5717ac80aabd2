// Elements of one transcendental level Q(x)(t): TExpr, a quotient P(t)/Q(t)
// of polynomials in t with coefficients in Q(x) (RatFn).
//
// Contract: a TExpr is always canonical: the numerator has no trailing zero
// coefficient, the denominator is monic in t, the two have no common factor
// of positive degree in t, and zero is (empty, [1]). So equality is
// structural and the zero test is an empty numerator. What t stands for (an
// exponential or a logarithm, and of what) is the level's knowledge
// (core/risch/tower_field.hpp), not the element's. Building one over a zero
// denominator is a ContractViolation "TExpr: zero denominator". Values own
// their coefficients and are copied freely.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/ratfn.hpp"

namespace quorvane {

// A polynomial in t over Q(x), lowest degree first.
using TPoly = std::vector<RatFn>;

class TExpr {
 public:
  // Zero.
  TExpr() : den_{RatFn::constant(1)} {}
  // The canonical form of numerator / denominator.
  TExpr(TPoly numerator, TPoly denominator);

  static TExpr from_ratfn(RatFn r);
  static TExpr from_i64(int64_t n);
  // t.
  static TExpr theta();
  // c·x^x_power·t^t_power; zero for c = 0. Powers beyond kMaxFieldPolyDegree
  // are refused (LimitExceeded).
  static TExpr monomial(uint64_t t_power, uint64_t x_power, const BigRat& c);

  const TPoly& numerator() const noexcept { return num_; }
  const TPoly& denominator() const noexcept { return den_; }
  bool is_zero() const noexcept { return num_.empty(); }

  static TExpr add(const TExpr& a, const TExpr& b);
  static TExpr sub(const TExpr& a, const TExpr& b);
  static TExpr mul(const TExpr& a, const TExpr& b);
  static TExpr neg(const TExpr& a);
  // Absent for zero.
  static std::optional<TExpr> inv(const TExpr& a);
  static bool eq(const TExpr& a, const TExpr& b) { return a == b; }

  friend bool operator==(const TExpr& a, const TExpr& b) { return a.num_ == b.num_ && a.den_ == b.den_; }

 private:
  friend TExpr texpr_from_fraction(struct TExprFraction f);
  struct Canonical {};
  // Parts already canonical (the negation of a canonical value).
  TExpr(Canonical, TPoly numerator, TPoly denominator) : num_(std::move(numerator)), den_(std::move(denominator)) {}
  // The canonical form by the dense algorithms over Q(x), where FLINT declines.
  static TExpr canonical_by_euclid(TPoly numerator, TPoly denominator);

  TPoly num_;
  TPoly den_;
};

}  // namespace quorvane
