/*
 * Builds number fields with a checked modulus, computes traces and norms of their elements, and
 * gives the generic polynomial algorithms two faster modular routes. An element passes through
 * reduce before its matrix or norm is taken, so both depend on its class alone. The kernels answer
 * absent to hand the work back to the Euclidean algorithm. The nf_poly_ functions forward to the
 * generic dense algorithms with the field as first argument; the exact quotient and the gcd also
 * reinterpret the result.
 */
#include "core/algebra/number_field.hpp"

#include <algorithm>
#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/coprime_certificate.hpp"
#include "core/algebra/factor_q.hpp"
#include "core/algebra/number_field_xgcd.hpp"
#include "core/base/contract.hpp"
#include "core/flint/integer.hpp"
#include "core/flint/poly.hpp"

namespace quorvane {

namespace {

// Irreducibility over Q of a rational polynomial of degree at least 1, by
// its factorisation over Q.
bool irreducible_over_q(const QPoly& m) {
  if (m.size() < 2) return false;
  std::optional<FlintPoly::Factored> f = factor_over_q(m);
  // One factor is not enough: (y−1)² has a single distinct factor too, so the multiplicity must be
  // 1 and the degree that of m.
  return f && f->factors.size() == 1 && f->factors[0].second == 1 &&
         f->factors[0].first.degree() == static_cast<int64_t>(m.size()) - 1;
}

}  // namespace

// The argument has been moved into the base class by the time the body runs, so the check reads
// the stored modulus.
NumberField::NumberField(QPoly modulus) : AlgExt<RationalField>(RationalField{}, std::move(modulus)) {
  if (!irreducible_over_q(this->modulus())) contract_fail("number field modulus is irreducible over Q");
}

std::optional<NfPoly> NumberField::poly_gcd_kernel(const NfPoly& a, const NfPoly& b) const {
  // A false answer means that coprimality was not proved, not that a common factor exists.
  if (!certify_coprime(*this, a, b)) return std::nullopt;
  return NfPoly{one()};
}

std::optional<PolyXgcd<NumberField>> NumberField::poly_xgcd_kernel(const NfPoly& a, const NfPoly& b,
                                                                  Budget* budget) const {
  if (std::min(a.size(), b.size()) < kNfModularXgcdLength) return std::nullopt;
  return nf_poly_xgcd_modular(*this, a, b, budget);
}

std::vector<std::vector<BigRat>> NumberField::mul_matrix(const QPoly& a) const {
  const QPoly reduced = reduce(a);
  const size_t dim = static_cast<size_t>(degree());
  std::vector<std::vector<BigRat>> m(dim, std::vector<BigRat>(dim));
  // a·y^(i+1) is y times a·y^i, reduced: one shift and one reduction a column.
  QPoly column = reduced;
  // Over y²−2 with a = 1+y, column 0 is (1, 1); shifting gives y+y², which reduces to 2+y, so
  // column 1 is (2, 1) and the trace is 2. Coordinates trimmed from a short column stay at the
  // zeros m was filled with.
  for (size_t i = 0; i < dim; ++i) {
    for (size_t k = 0; k < dim && k < column.size(); ++k) m[k][i] = column[k];
    if (i + 1 < dim) {
      column.insert(column.begin(), BigRat());
      column = reduce(std::move(column));
    }
  }
  return m;
}

BigRat NumberField::trace(const QPoly& a) const {
  std::vector<std::vector<BigRat>> m = mul_matrix(a);
  BigRat t;
  for (size_t i = 0; i < m.size(); ++i) t += m[i][i];
  return t;
}

// With M = L_m·m and A = L_a·a integral, Res(m, a) = Res(M, A) / (L_m^deg a ·
// L_a^deg m) and lc(m)^deg a = (lc M / L_m)^deg a, so the norm is
// Res(M, A) / (L_a^deg m · (lc M)^deg a).
BigRat NumberField::norm(const QPoly& a) const {
  const QPoly reduced = reduce(a);
  // Zero has to leave here: its coefficient array is empty, and size() − 1 below would wrap
  // around.
  if (reduced.empty()) return BigRat();
  const std::vector<BigInt> m_int = integer_multiple(modulus());
  const BigInt l_a = denominator_lcm(reduced);
  // The modulus goes first, since swapping the arguments flips the sign when both degrees are odd.
  // For a = y/2 over y²−2, A = y and L_a = 2; the resultant is −2, the scale 2²·1 = 4, and the
  // norm −1/2.
  const BigInt res = integer_from_fmpz(FlintPoly::resultant(FlintPoly::from_integer_coeffs(m_int),
                                                            FlintPoly::from_integer_coeffs(integer_multiple(reduced))));
  const uint64_t deg_a = reduced.size() - 1;
  const BigInt scale = BigInt::pow(l_a, static_cast<uint64_t>(degree())) * BigInt::pow(m_int.back(), deg_a);
  return BigRat(res, scale);
}

bool nf_is_zero(const QPoly& element) { return qpoly_is_zero(element); }

NfPoly nf_poly_trim(const NumberField& k, NfPoly p) { return poly_trim(k, std::move(p)); }
int64_t nf_poly_degree(const NumberField& k, const NfPoly& p) { return poly_degree(k, p); }
QPoly nf_poly_coeff(const NumberField& k, const NfPoly& p, int64_t i) { return poly_coeff(k, p, i); }
bool nf_poly_eq(const NumberField& k, const NfPoly& a, const NfPoly& b) { return poly_eq(k, a, b); }
NfPoly nf_poly_add(const NumberField& k, const NfPoly& a, const NfPoly& b) { return poly_add(k, a, b); }
NfPoly nf_poly_sub(const NumberField& k, const NfPoly& a, const NfPoly& b) { return poly_sub(k, a, b); }
NfPoly nf_poly_mul(const NumberField& k, const NfPoly& a, const NfPoly& b) { return poly_mul(k, a, b); }
NfPoly nf_poly_scale(const NumberField& k, const NfPoly& p, const QPoly& c) { return poly_scale(k, p, c); }
NfPoly nf_poly_pow(const NumberField& k, const NfPoly& p, uint32_t n, Budget* budget) {
  return poly_pow(k, p, n, budget);
}

std::optional<NfPolyDivRem> nf_poly_divrem(const NumberField& k, const NfPoly& a, const NfPoly& b) {
  return poly_try_divrem(k, a, b);
}

std::optional<NfPoly> nf_poly_exquo(const NumberField& k, const NfPoly& a, const NfPoly& b) {
  // A zero b and a nonzero remainder both end as absent, so a caller cannot tell them apart.
  std::optional<NfPolyDivRem> d = poly_try_divrem(k, a, b);
  if (!d || !d->remainder.empty()) return std::nullopt;
  return std::move(d->quotient);
}

std::optional<NfPoly> nf_poly_gcd(const NumberField& k, const NfPoly& a, const NfPoly& b, Budget* budget) {
  std::optional<NfPoly> g = poly_try_gcd(k, a, b, budget);
  // Two zero inputs give the empty polynomial, which is turned into absent, so a gcd that is
  // present is nonzero and can be used as a divisor.
  if (g && g->empty()) return std::nullopt;
  return g;
}

std::optional<NfPoly> nf_poly_monic(const NumberField& k, const NfPoly& p) { return poly_try_monic(k, p); }
NfPoly nf_poly_derivative(const NumberField& k, const NfPoly& p) { return poly_derivative(k, p); }
NfPoly nf_poly_integrate(const NumberField& k, const NfPoly& p) { return poly_integrate(k, p); }

}  // namespace quorvane
