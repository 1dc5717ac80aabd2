#include "core/algebra/number_field_factor.hpp"

#include <utility>

#include "core/algebra/factor_q.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/algebra/ratfn_bivariate.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

namespace {

// α, the class of y in K.
QPoly generator(const NumberField& k) { return k.reduce(QPoly{BigRat(), BigRat::from_i64(1)}); }

// Res_y(m(y), P(y, z)) for p over K, P its coefficients read as polynomials
// in y: a polynomial in z over Q, up to a nonzero constant factor. p's
// coefficients become the x-coefficients of a polynomial in t = z over
// "Q(x)" with x = y, the bivariate form the algebra layer clears to Z[t, x].
QPoly norm_of(const NumberField& k, const NfPoly& p, Budget* budget) {
  const MpolyCtxRef ctx = bivariate_context();
  std::vector<RatFn> rows;
  rows.reserve(p.size());
  for (const QPoly& c : p) rows.push_back(RatFn::from_poly(c));
  const FlintMpoly modulus = clear_denominators(std::vector<RatFn>{RatFn::from_poly(k.modulus())}, ctx).poly;
  const FlintMpoly shifted = clear_denominators(rows, ctx).poly;
  poll(budget);
  std::optional<FlintMpoly> res = FlintMpoly::resultant(modulus, shifted, 1);
  poll(budget);
  if (!res) contract_fail("FLINT's resultant of a modulus and a polynomial succeeds");
  QPoly out;
  for (const QPoly& c : t_coefficients(*res)) out.push_back(c.empty() ? BigRat() : c[0]);
  return qpoly_monic(qpoly_trim(std::move(out)));
}

bool is_squarefree(const QPoly& p, Budget* budget) {
  return qpoly_degree(qpoly_gcd(p, qpoly_derivative(p), budget)) == 0;
}

// A polynomial over K whose coefficients are the rationals of q.
NfPoly constants(const NumberField& k, const QPoly& q) {
  NfPoly out;
  out.reserve(q.size());
  for (const BigRat& c : q) out.push_back(k.from_base(c));
  return nf_poly_trim(k, std::move(out));
}

QPoly scaled_generator(const NumberField& k, int64_t s) {
  return k.mul(k.from_i64(s), generator(k));
}

}  // namespace

NfPoly nf_poly_shift(const NumberField& k, const NfPoly& p, const QPoly& c) {
  const NfPoly step{k.reduce(c), k.one()};
  NfPoly r;
  for (size_t i = p.size(); i-- > 0;) r = nf_poly_add(k, nf_poly_mul(k, r, step), NfPoly{p[i]});
  return r;
}

std::vector<NfIrreducibleFactor> nf_poly_factor(const NumberField& k, const NfPoly& p_in, Budget* budget) {
  const NfPoly p = nf_poly_trim(k, p_in);
  if (nf_poly_degree(k, p) < 1) return {};
  const NfPoly g = *nf_poly_gcd(k, p, nf_poly_derivative(k, p), budget);
  const NfPoly sf = *nf_poly_monic(k, *nf_poly_exquo(k, p, g));
  const uint64_t norm_degree = static_cast<uint64_t>(k.degree()) * static_cast<uint64_t>(nf_poly_degree(k, sf));
  check_field_poly_degree(norm_degree);
  const uint64_t tries = norm_degree * norm_degree + 1;
  for (uint64_t t = 0; t < tries; ++t) {
    charge(budget, norm_degree + 1);
    const int64_t s = t % 2 ? static_cast<int64_t>(t / 2 + 1) : -static_cast<int64_t>(t / 2);
    const NfPoly q = nf_poly_shift(k, sf, k.neg(scaled_generator(k, s)));  // sf(z − s·α)
    const QPoly n = norm_of(k, q, budget);
    if (!is_squarefree(n, budget)) continue;
    std::vector<MonicFactor> parts = monic_factors_over_q(n, budget);
    std::vector<NfIrreducibleFactor> out;
    out.reserve(parts.size());
    if (parts.size() == 1) {
      out.push_back({sf, std::move(parts[0].coefficients), s});
      return out;
    }
    for (MonicFactor& part : parts) {
      const NfPoly common = *nf_poly_gcd(k, q, constants(k, part.coefficients), budget);
      out.push_back({nf_poly_shift(k, common, scaled_generator(k, s)), std::move(part.coefficients), s});
    }
    return out;
  }
  contract_fail("a shift makes the norm of a squarefree polynomial squarefree");
}

NfExtension nf_extension_by_root(const NumberField& k, const NfIrreducibleFactor& factor, Budget* budget) {
  NumberField l(factor.norm);
  const QPoly gamma = generator(l);
  // H(y) = P(y, γ − s·y) over L, P the factor with α read as y.
  const NfPoly step{gamma, l.from_i64(-factor.shift)};
  NfPoly h;
  for (size_t i = factor.factor.size(); i-- > 0;) {
    h = nf_poly_add(l, nf_poly_mul(l, h, step), constants(l, factor.factor[i]));
  }
  const NfPoly common = *nf_poly_gcd(l, constants(l, k.modulus()), h, budget);
  if (nf_poly_degree(l, common) != 1) contract_fail("a squarefree norm leaves α one image in the extension");
  QPoly alpha = l.neg(common[0]);
  QPoly beta = l.sub(gamma, l.mul(l.from_i64(factor.shift), alpha));
  return NfExtension{std::move(l), std::move(alpha), std::move(beta)};
}

QPoly nf_embed(const NumberField& l, const QPoly& alpha, const QPoly& element) {
  QPoly r;
  for (size_t i = element.size(); i-- > 0;) r = l.add(l.mul(r, alpha), l.from_base(element[i]));
  return r;
}

}  // namespace quorvane
