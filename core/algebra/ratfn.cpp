#include "core/algebra/ratfn.hpp"

#include <utility>

#include "core/algebra/coprime_certificate.hpp"
#include "core/algebra/ratfn_bivariate.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

RatFn::RatFn(QPoly numerator, QPoly denominator)
    : num_(qpoly_trim(std::move(numerator))), den_(qpoly_trim(std::move(denominator))) {
  if (den_.empty()) contract_fail("RatFn: zero denominator");
  if (num_.empty()) {
    den_ = qpoly_one();
    return;
  }
  // A constant denominator shares no factor with anything: no gcd to take.
  if (den_.size() > 1) {
    QPoly g = qpoly_gcd(num_, den_);
    if (g.size() > 1) {
      num_ = qpoly_quo(num_, g);
      den_ = qpoly_quo(den_, g);
    }
  }
  if (!den_.back().is_one()) {
    BigRat c = den_.back();
    c.invert();
    num_ = qpoly_scale(num_, c);
    den_ = qpoly_scale(den_, c);
  }
}

RatFn RatFn::constant(int64_t n) { return RatFn(QPoly{BigRat::from_i64(n)}, qpoly_one()); }

RatFn RatFn::constant(const BigRat& c) { return RatFn(QPoly{c}, qpoly_one()); }

RatFn RatFn::from_poly(const QPoly& p) { return RatFn(p, qpoly_one()); }

RatFn RatFn::variable() { return RatFn(Canonical{}, QPoly{BigRat(), BigRat::from_i64(1)}, qpoly_one()); }

// Polynomials (denominator 1) add and multiply to canonical values: the
// products and sums of Q(x) spend most of their time on gcds otherwise.
RatFn RatFn::add(const RatFn& a, const RatFn& b) {
  if (a.is_polynomial() && b.is_polynomial()) return RatFn(Canonical{}, qpoly_add(a.num_, b.num_), a.den_);
  return RatFn(qpoly_add(qpoly_mul(a.num_, b.den_), qpoly_mul(b.num_, a.den_)), qpoly_mul(a.den_, b.den_));
}

// −n/d is canonical when n/d is: no gcd to take again.
RatFn RatFn::neg(const RatFn& a) { return RatFn(Canonical{}, qpoly_scale(a.num_, BigRat::from_i64(-1)), a.den_); }

RatFn RatFn::sub(const RatFn& a, const RatFn& b) { return add(a, neg(b)); }

RatFn RatFn::mul(const RatFn& a, const RatFn& b) {
  if (a.is_polynomial() && b.is_polynomial()) return RatFn(Canonical{}, qpoly_mul(a.num_, b.num_), a.den_);
  return RatFn(qpoly_mul(a.num_, b.num_), qpoly_mul(a.den_, b.den_));
}

RatFn RatFn::scale(const RatFn& a, const BigRat& c) {
  if (c.is_zero()) return RatFn();
  return RatFn(Canonical{}, qpoly_scale(a.num_, c), a.den_);
}

RatFn RatFn::derivative(const RatFn& a) {
  QPoly dn = qpoly_derivative(a.num_), dd = qpoly_derivative(a.den_);
  return RatFn(qpoly_sub(qpoly_mul(dn, a.den_), qpoly_mul(a.num_, dd)), qpoly_mul(a.den_, a.den_));
}

std::optional<RatFn> RatFn::inv(const RatFn& a) {
  if (a.is_zero()) return std::nullopt;
  return RatFn(a.den_, a.num_);
}

RatFn RatFn::compose_linear(const RatFn& a, const BigRat& alpha, const BigRat& beta) {
  return RatFn(qpoly_compose_linear(a.num_, alpha, beta), qpoly_compose_linear(a.den_, alpha, beta));
}

// Powers of coprime parts stay coprime and a power of a monic denominator
// stays monic: no gcd to take.
RatFn RatFn::pow(const RatFn& a, uint32_t n, Budget* budget) {
  if (n == 0) return constant(1);
  return RatFn(Canonical{}, qpoly_pow(a.num_, n, budget), qpoly_pow(a.den_, n, budget));
}

std::optional<std::vector<RatFn>> RatFnField::poly_gcd_kernel(const std::vector<RatFn>& a,
                                                              const std::vector<RatFn>& b) const {
  if (certify_coprime(*this, a, b)) return std::vector<RatFn>{one()};
  return ratfn_poly_gcd(a, b);
}

uint64_t RatFnField::size_bits(const RatFn& a) const {
  const RationalField q;
  uint64_t bits = 0;
  for (const auto& c : a.numerator()) bits += q.size_bits(c);
  for (const auto& c : a.denominator()) bits += q.size_bits(c);
  return bits;
}

}  // namespace quorvane
