/*
 * Factors a rational polynomial by scaling it to integer coefficients, factoring that model with
 * MultiPoly, and turning each factor back into a monic rational polynomial. The scaling is by a
 * nonzero constant, a unit over Q, so it does not change the factors. The squarefree part is then
 * the product of those factors.
 */
#include "core/ideal/gbpoly_factor.hpp"

#include "core/algebra/clear_denominators.hpp"
#include "core/base/contract.hpp"
#include "core/poly/multipoly.hpp"

namespace quorvane {

namespace {

// Variables of the model are numbered 0 .. n-1: the list only has to be one
// list for every polynomial of a call, it names no pool node.
std::vector<ExprId> model_variables(size_t n) {
  std::vector<ExprId> vars(n);
  for (size_t i = 0; i < n; ++i) vars[i] = static_cast<ExprId>(i);
  return vars;
}

MultiPoly integer_model(const GbPoly& p) {
  std::vector<BigInt> cleared = integer_multiple(p.coefficients());
  std::vector<std::pair<ExponentKey, BigInt>> terms;
  terms.reserve(p.term_count());
  for (size_t k = 0; k < p.term_count(); ++k) {
    ExponentView e = p.exponents(k);
    // Trailing zeros are cut from the key, so (2, 0, 0) becomes (2) and a constant term gets an
    // empty key; from_model pads them back.
    ExponentKey key(e.begin(), e.end());
    while (!key.empty() && key.back() == 0) key.pop_back();
    terms.emplace_back(std::move(key), std::move(cleared[k]));
  }
  return MultiPoly::from_terms(model_variables(p.n_vars()), terms);
}

GbPoly from_model(const MultiPoly& m, size_t n) {
  std::vector<uint32_t> exps;
  std::vector<BigRat> coeffs;
  for (auto& [key, c] : m.terms()) {
    // GbPoly takes one flat exponent array with n entries per term, so a short key must be filled
    // with zeros or later terms would shift.
    std::vector<uint32_t> e(n, 0);
    for (size_t i = 0; i < key.size(); ++i) e[i] = key[i];
    exps.insert(exps.end(), e.begin(), e.end());
    coeffs.emplace_back(c);
  }
  // Fixes the constant multiple left open by the integer model: 2x + 1 becomes x + 1/2.
  return GbPoly::from_terms(n, std::move(exps), std::move(coeffs)).monic(MonomialOrder::Lex);
}

}  // namespace

std::vector<std::pair<GbPoly, uint32_t>> factor_gbpoly(const GbPoly& p) {
  if (p.is_zero()) contract_fail("factor_gbpoly: the zero polynomial has no factorisation");
  std::vector<std::pair<GbPoly, uint32_t>> out;
  if (p.total_degree() == 0) return out;
  size_t n = p.n_vars();
  MultiPolyFactorization f = integer_model(p).factor_z();
  for (const auto& [factor, e] : f.factors) {
    if (e <= 0 || factor.total_degree() == 0) continue;
    out.emplace_back(from_model(factor, n), static_cast<uint32_t>(e));
  }
  return out;
}

GbPoly squarefree_part(const GbPoly& p) {
  GbPoly out = GbPoly::constant(BigRat(BigInt(1)), p.n_vars());
  // The multiplicity is ignored: x^2·(y + 1)^3 gives x·(y + 1). A constant has no factors and
  // leaves the initial 1.
  for (const auto& [f, e] : factor_gbpoly(p)) out = GbPoly::mul(out, f);
  return out;
}

}  // namespace quorvane
