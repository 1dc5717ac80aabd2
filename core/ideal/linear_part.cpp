/*
 * Sorts Lex basis elements by the total degree of their leading monomial, and mirrors the variable
 * numbering of polynomials term by term.
 */
#include "core/ideal/linear_part.hpp"

namespace quorvane {

LinearPart split_linear_part(const std::vector<GbPoly>& lex) {
  LinearPart out;
  for (const GbPoly& g : lex) {
    auto lead = g.leading_monomial(MonomialOrder::Lex);
    uint64_t degree = 0;
    if (lead) {
      // Only a lone first power sums to 1: x^2 and xy give 2, and a missing leading monomial
      // leaves 0.
      for (uint32_t e : *lead) degree += e;
    }
    (degree == 1 ? out.linear : out.rest).push_back(g);
  }
  return out;
}

GbPoly reverse_variables(const GbPoly& p) {
  size_t n = p.n_vars();
  std::vector<uint32_t> exps;
  std::vector<BigRat> coeffs;
  exps.reserve(n * p.term_count());
  for (size_t k = 0; k < p.term_count(); ++k) {
    ExponentView e = p.exponents(k);
    // Exponents (2,0,1) become (1,0,2), so a second reversal restores the term.
    exps.insert(exps.end(), e.rbegin(), e.rend());
    coeffs.push_back(p.coefficient(k));
  }
  return GbPoly::from_terms(n, std::move(exps), std::move(coeffs));
}

std::vector<GbPoly> reverse_variables(const std::vector<GbPoly>& polys) {
  std::vector<GbPoly> out;
  out.reserve(polys.size());
  for (const GbPoly& p : polys) out.push_back(reverse_variables(p));
  return out;
}

}  // namespace quorvane
