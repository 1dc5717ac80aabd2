/*
 * Computes saturations and intersections of ideals by adding a variable t, building a Lex Groebner
 * basis and keeping what is free of t. Inputs are lifted into the larger ring, joined with
 * generators that involve t, and passed to eliminate_extra_variable, which drops t again. The
 * membership tests reduce by a basis under the order stored with it, so they need real Groebner
 * bases, not arbitrary generators.
 */
#include "core/ideal/ideal_ops.hpp"

#include "core/ideal/ideal_error.hpp"
#include "core/base/contract.hpp"
#include "core/groebner/buchberger.hpp"
#include "core/groebner/reduce.hpp"

namespace quorvane {

void check_generators(const std::vector<GbPoly>& generators) {
  if (generators.empty()) throw IdealError::empty_generators();
  for (const GbPoly& g : generators) {
    if (g.n_vars() != generators.front().n_vars()) throw IdealError::inconsistent_n_vars();
  }
}

// Looks only at the listed elements: {x, x + 1} generates the whole ring yet gives false, so pass
// a Groebner basis for a test of the ideal itself.
bool is_unit_ideal(const std::vector<GbPoly>& polys) {
  for (const GbPoly& p : polys) {
    if (p.term_count() != 1) continue;
    ExponentView e = p.exponents(0);
    bool constant = true;
    for (uint32_t x : e) constant = constant && x == 0;
    if (constant) return true;
  }
  return false;
}

GbPoly lift_extra_variable(const GbPoly& p) {
  size_t n = p.n_vars();
  std::vector<uint32_t> exps;
  std::vector<BigRat> coeffs;
  exps.reserve((n + 1) * p.term_count());
  coeffs.reserve(p.term_count());
  for (size_t k = 0; k < p.term_count(); ++k) {
    // The zero for t goes in front of each term's exponents: (2, 1) becomes (0, 2, 1).
    exps.push_back(0);
    ExponentView e = p.exponents(k);
    exps.insert(exps.end(), e.begin(), e.end());
    coeffs.push_back(p.coefficient(k));
  }
  return GbPoly::from_terms(n + 1, std::move(exps), std::move(coeffs));
}

GbPoly drop_extra_variable(const GbPoly& p) {
  size_t n = p.n_vars();
  if (n == 0) contract_fail("drop_extra_variable: the polynomial has no variable");
  std::vector<uint32_t> exps;
  std::vector<BigRat> coeffs;
  for (size_t k = 0; k < p.term_count(); ++k) {
    ExponentView e = p.exponents(k);
    // Terms containing t are discarded, not evaluated: t·x + y becomes y. eliminate_extra_variable
    // passes only polynomials without such terms.
    if (e[0] != 0) continue;
    exps.insert(exps.end(), e.begin() + 1, e.end());
    coeffs.push_back(p.coefficient(k));
  }
  return GbPoly::from_terms(n - 1, std::move(exps), std::move(coeffs));
}

GroebnerBasis eliminate_extra_variable(std::vector<GbPoly> L, Budget* budget) {
  if (L.empty()) return {{}, MonomialOrder::Lex};
  std::vector<GbPoly> G = buchberger(std::move(L), MonomialOrder::Lex, nullptr, budget);
  std::vector<GbPoly> kept;
  for (const GbPoly& g : G) {
    // Under Lex with t as the largest variable, the basis elements without t generate all of the
    // ideal's elements without t.
    if (g.degree_in(0) == 0) kept.push_back(drop_extra_variable(g));
  }
  // A reduced Lex basis with t first restricts to the reduced basis of the
  // elimination ideal; the recomputation only fixes the list's conventions.
  if (kept.empty()) return {{}, MonomialOrder::Lex};
  return {buchberger(std::move(kept), MonomialOrder::Lex, nullptr, budget), MonomialOrder::Lex};
}

GroebnerBasis saturate_by_polynomial(const std::vector<GbPoly>& I, const GbPoly& h, Budget* budget) {
  if (I.empty()) return {{}, MonomialOrder::Lex};
  std::vector<GbPoly> L;
  L.reserve(I.size() + 1);
  for (const GbPoly& g : I) L.push_back(lift_extra_variable(g));
  // 1 - t*h
  GbPoly th = GbPoly::mul_by_first_variable(lift_extra_variable(h));
  // This generator makes h invertible, with t as its inverse. For I = (x·y) and h = x, y = y·(1 -
  // t·x) + t·(x·y), so y survives the elimination. For h = 0 the generator is 1 and the result is
  // the whole ring.
  L.push_back(GbPoly::sub(GbPoly::constant(BigRat(BigInt(1)), h.n_vars() + 1), th));
  return eliminate_extra_variable(std::move(L), budget);
}

GroebnerBasis saturate_by_variable(const std::vector<GbPoly>& I, size_t i, Budget* budget) {
  if (I.empty()) return {{}, MonomialOrder::Lex};
  // For a monomial ideal I : x_i^∞ drops x_i from every generator; the route
  // through 1 - t*x_i would take a reduction step per unit of x_i's degree.
  bool monomial = true;
  // A zero generator has no terms, so it sends the list down the general route.
  for (const GbPoly& g : I) monomial = monomial && g.term_count() == 1;
  if (monomial) {
    std::vector<GbPoly> out;
    out.reserve(I.size());
    for (const GbPoly& g : I) {
      ExponentView e = g.exponents(0);
      std::vector<uint32_t> v(e.begin(), e.end());
      // With i = 0, 3·x^2·y becomes y; the coefficient can be replaced by 1 because scaling a
      // generator leaves the ideal unchanged. i must be below the number of variables.
      v[i] = 0;
      out.push_back(GbPoly::monomial(v, BigRat(BigInt(1))));
    }
    return {buchberger(std::move(out), MonomialOrder::Lex, nullptr, budget), MonomialOrder::Lex};
  }
  return saturate_by_polynomial(I, GbPoly::variable(I.front().n_vars(), i), budget);
}

GroebnerBasis intersect_ideals(const std::vector<GbPoly>& A, const std::vector<GbPoly>& B, Budget* budget) {
  if (A.empty() || B.empty()) return {{}, MonomialOrder::Lex};
  std::vector<GbPoly> L;
  L.reserve(A.size() + B.size());
  for (const GbPoly& a : A) L.push_back(GbPoly::mul_by_first_variable(lift_extra_variable(a)));
  for (const GbPoly& b : B) {
    GbPoly lifted = lift_extra_variable(b);
    // This is (t - 1)·b, paired with t·a above. For A = (x) and B = (y), y·(t·x) - x·(t·y - y) =
    // x·y, which is free of t and lies in both ideals.
    L.push_back(GbPoly::sub(GbPoly::mul_by_first_variable(lifted), lifted));
  }
  return eliminate_extra_variable(std::move(L), budget);
}

// An empty F gives true, as the zero ideal lies in every ideal.
bool contains_all(const GroebnerBasis& A, const std::vector<GbPoly>& F) {
  for (const GbPoly& f : F) {
    if (!normal_form(f, A.generators, A.order).is_zero()) return false;
  }
  return true;
}

// Both inclusions are needed: (x^2) lies in (x) but not the reverse. The two bases may use
// different orders, since each reduction uses its own.
bool same_ideal(const GroebnerBasis& A, const GroebnerBasis& B) {
  return contains_all(B, A.generators) && contains_all(A, B.generators);
}

GroebnerBasis add_generators(const std::vector<GbPoly>& I, const std::vector<GbPoly>& extra, MonomialOrder order,
                             Budget* budget) {
  std::vector<GbPoly> L = I;
  L.insert(L.end(), extra.begin(), extra.end());
  return {buchberger(std::move(L), order, nullptr, budget), order};
}

}  // namespace quorvane
