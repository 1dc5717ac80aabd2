/*
 * Carries out exact arithmetic on quotients of two polynomials in k over Q. Operations that
 * multiply, swap or substitute parts hand the raw pair to `normalize`, which cancels the gcd and
 * makes the denominator monic, so equal functions in that form also have equal parts. Powers take
 * the reciprocal first for a negative exponent, then check the resulting degree before multiplying
 * anything. The exponent reader and the degree check hold no state; the first reports a fault by
 * its return value, the second throws.
 */
#include "core/sum/ratfn_k.hpp"

#include <limits>
#include <utility>

#include "core/algebra/field_pow.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

RatUniPoly scale_poly(const RatUniPoly& p, const BigRat& c) {
  if (p.is_zero() || c == BigRat::from_i64(1)) return p;
  return RatUniPoly::scale(p, c);
}

// `value` is written only when None is returned, so callers must test the result first. Both ends
// of the range are accepted: 2147483647 passes, 2147483648 is OutOfRange.
TermExponentFault read_term_exponent(const ExprPool& pool, ExprId exponent, int64_t& value) {
  const std::optional<BigInt> v = integer_value(pool, exponent);
  if (!v) return TermExponentFault::NotInteger;
  if (!v->fits_i64() || v->to_i64() < std::numeric_limits<int32_t>::min() ||
      v->to_i64() > std::numeric_limits<int32_t>::max()) {
    return TermExponentFault::OutOfRange;
  }
  value = v->to_i64();
  return TermExponentFault::None;
}

void check_ratfn_k_degree(uint64_t degree, const char* what) {
  if (degree > static_cast<uint64_t>(kMaxRatFnKDegree)) {
    throw RatFnKDegreeCap(std::string(what) + ": degree " + std::to_string(degree) + " in k exceeds the cap " +
                        std::to_string(kMaxRatFnKDegree));
  }
}

// For (2k + 2)/(4k² − 4) the common factor k + 1 goes, leaving the leading coefficient 4 to divide
// out: (1/2)/(k − 1).
RatFnK RatFnK::normalize(RatUniPoly num, RatUniPoly den) {
  if (num.is_zero()) return zero();
  RatUniPoly g = RatUniPoly::gcd(num, den);
  if (!g.is_zero() && g.degree() > 0) {
    RatUniPolyDivRem n = RatUniPoly::divrem(num, g);
    if (n.remainder.is_zero()) num = std::move(n.quotient);
    RatUniPolyDivRem d = RatUniPoly::divrem(den, g);
    if (d.remainder.is_zero()) den = std::move(d.quotient);
  }
  // A zero polynomial has no leading coefficient to invert.
  if (!den.is_zero()) {
    const BigRat lambda = den.lc();
    if (lambda != BigRat::from_i64(1)) {
      BigRat inverse = lambda;
      inverse.invert();
      num = scale_poly(num, inverse);
      den = scale_poly(den, inverse);
    }
  }
  return RatFnK{std::move(num), std::move(den)};
}

RatFnK RatFnK::one() { return RatFnK{RatUniPoly::one(), RatUniPoly::one()}; }
RatFnK RatFnK::zero() { return RatFnK{RatUniPoly(), RatUniPoly::one()}; }
RatFnK RatFnK::from_constant(const BigRat& c) { return RatFnK{RatUniPoly::constant(c), RatUniPoly::one()}; }
RatFnK RatFnK::from_poly(RatUniPoly p) { return RatFnK{std::move(p), RatUniPoly::one()}; }

RatFnK RatFnK::mul(const RatFnK& a, const RatFnK& b) {
  return normalize(RatUniPoly::mul(a.num, b.num), RatUniPoly::mul(a.den, b.den));
}

RatFnK RatFnK::mul(RatFnK&& a, RatFnK&& b) {
  return normalize(RatUniPoly::mul(std::move(a.num), std::move(b.num)),
                   RatUniPoly::mul(std::move(a.den), std::move(b.den)));
}

std::optional<RatFnK> RatFnK::recip(const RatFnK& a) {
  if (a.is_zero()) return std::nullopt;
  // The old numerator need not be monic, so swapping is not enough: 2k/1 becomes (1/2)/k.
  return normalize(a.den, a.num);
}

RatFnK RatFnK::add(RatFnK a, RatFnK b) {
  // Cross-multiplying can leave a common factor: 1/k + 1/k gives 2k/k², reduced to 2/k.
  return normalize(RatUniPoly::add(RatUniPoly::mul(a.num, b.den), RatUniPoly::mul(b.num, a.den)),
                   RatUniPoly::mul(a.den, b.den));
}

RatFnK RatFnK::neg(RatFnK a) { return RatFnK{RatUniPoly::neg(a.num), std::move(a.den)}; }

RatFnK RatFnK::compose_linear(const RatFnK& a, const BigRat& alpha, const BigRat& beta) {
  // The substitution scales the leading coefficient: 1/k at 2k + 1 becomes (1/2)/(k + 1/2).
  return normalize(RatUniPoly::compose_linear(a.num, alpha, beta), RatUniPoly::compose_linear(a.den, alpha, beta));
}

std::optional<RatFnK> RatFnK::pow_integer(const RatFnK& a, int64_t e, Budget* budget) {
  if (e >= 0) return pow(a, static_cast<uint64_t>(e), budget);
  std::optional<RatFnK> inverse = recip(a);
  if (!inverse) return std::nullopt;
  // -e as unsigned: the magnitude of INT64_MIN too.
  return pow(*inverse, uint64_t{0} - static_cast<uint64_t>(e), budget);
}

RatFnK RatFnK::pow(const RatFnK& a, uint64_t n, Budget* budget) {
  if (n == 0) return one();
  const uint64_t degree = static_cast<uint64_t>(std::max(a.num.degree(), a.den.degree()));
  if (degree > 0) {
    // In 64 bits, degree 2 times n = 2^63 would wrap to 0 and pass the cap.
    const unsigned __int128 total = static_cast<unsigned __int128>(degree) * n;
    check_ratfn_k_degree(total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total), "power of a term");
  }
  if (degree == 0) {
    // A constant (a zero one included): one power of the rational, with its
    // size checked by the field's caps.
    RatFnK c = normalize(a.num, a.den);
    return from_constant(field_pow(RationalField{}, c.is_zero() ? BigRat() : c.num.lc(), n));
  }
  // Powers of coprime parts stay coprime, and a power of a monic denominator
  // stays monic: normalising once keeps the form of a non-normalised operand.
  const auto e = static_cast<uint32_t>(n);
  // The degree is at least 1 and its product with n at most 4096, so n fits 32 bits.
  return normalize(RatUniPoly::normalize(qpoly_pow(a.num.coeffs(), e, budget)),
                   RatUniPoly::normalize(qpoly_pow(a.den.coeffs(), e, budget)));
}

std::string RatFnK::to_string() const { return num.to_string() + " / " + den.to_string(); }

}  // namespace quorvane
