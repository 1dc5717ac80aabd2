#include "core/solver/regular_chains.hpp"

#include <string>

#include "core/algebra/factor_q.hpp"
#include "core/errors/area_error.hpp"
#include "core/ideal/ideal_ops.hpp"
#include "core/ideal/univariate_model.hpp"
#include "core/base/contract.hpp"
#include "core/groebner/buchberger.hpp"
#include "core/groebner/reduce.hpp"
#include "core/solver/poly_system.hpp"

namespace quorvane {

RegularChain RegularChain::from_basis(const std::vector<GbPoly>& basis, size_t n_vars, MonomialOrder order) {
  std::vector<std::optional<std::pair<GbPoly, uint32_t>>> slots(n_vars);
  for (const GbPoly& b : basis) {
    std::optional<size_t> v = b.main_variable();
    if (!v) continue;
    if (*v >= n_vars) contract_fail("RegularChain::from_basis: a main variable past the variable count");
    uint32_t d = b.degree_in(*v);
    if (!slots[*v] || d < slots[*v]->second) slots[*v].emplace(b.monic(order), d);
  }
  RegularChain chain;
  chain.n_vars = n_vars;
  for (auto& slot : slots) {
    if (slot) chain.polys.push_back(std::move(slot->first));
  }
  return chain;
}

GbPoly initial_of(const GbPoly& p) {
  std::optional<size_t> v = p.main_variable();
  if (!v) contract_fail("initial_of: a constant has no main variable");
  uint32_t d = p.degree_in(*v);
  std::vector<uint32_t> exps;
  std::vector<BigRat> coeffs;
  for (size_t k = 0; k < p.term_count(); ++k) {
    ExponentView e = p.exponents(k);
    if (e[*v] != d) continue;
    size_t at = exps.size();
    exps.insert(exps.end(), e.begin(), e.end());
    exps[at + *v] = 0;
    coeffs.push_back(p.coefficient(k));
  }
  return GbPoly::from_terms(p.n_vars(), std::move(exps), std::move(coeffs));
}

namespace {

[[noreturn]] void incomplete(const std::string& why) {
  throw SolverError(SolverErrorKind::TriangularDecomposition, "triangularize: " + why);
}

// The chain, split on the irreducible factors of its polynomial in the last
// variable alone.
void split_on_last_variable(const RegularChain& C, std::vector<RegularChain>& out, Budget* budget) {
  size_t n = C.n_vars;
  const GbPoly* u = nullptr;
  size_t at = 0;
  for (size_t k = 0; k < C.polys.size(); ++k) {
    const GbPoly& p = C.polys[k];
    if (p.only_variables_from(n - 1) && (u == nullptr || p.degree_in(n - 1) >= u->degree_in(n - 1))) {
      u = &p;
      at = k;
    }
  }
  if (u == nullptr) {
    out.push_back(C);
    return;
  }
  FlintPoly s = squarefree_part(*to_flint_integer_poly(univariate_coefficients(*u, n - 1)));
  if (s.degree() < 2) {
    out.push_back(C);
    return;
  }
  auto factored = factor_integer_poly(s, budget);
  if (!factored) {
    // The solver's text-carrying variant: the only failure the factor split
    // itself can report.
    throw SolverError(SolverErrorKind::NotPolynomial,
                      "triangularize factorization: FLINT could not factor the univariate polynomial");
  }
  size_t count = 0;
  for (const auto& f : factored->factors) count += f.first.degree() > 0 ? 1 : 0;
  if (count < 2) {
    out.push_back(C);
    return;
  }
  for (const auto& [f, e] : factored->factors) {
    if (f.degree() <= 0) continue;
    RegularChain piece = C;
    piece.polys[at] = gbpoly_from_univariate(f, n, n - 1);
    out.push_back(std::move(piece));
  }
}

void decompose(const std::vector<GbPoly>& B, size_t n, size_t depth, Budget* budget, std::vector<RegularChain>& out) {
  if (is_unit_ideal(B)) return;
  if (depth > kMaxTriangularDepth) incomplete("the splitting on initials exceeded its depth");
  RegularChain C = RegularChain::from_basis(B, n, MonomialOrder::Lex);
  GbPoly h = GbPoly::constant(BigRat(BigInt(1)), n);
  for (const GbPoly& p : C.polys) h = GbPoly::mul(h, initial_of(p));
  bool constant_initials = h.total_degree() == 0;
  GroebnerBasis saturated_basis =
      constant_initials ? GroebnerBasis{B, MonomialOrder::Lex} : saturate_by_polynomial(B, h, budget);
  // When B : h^∞ is the unit ideal every zero of B lies on h: the chain has
  // nothing to describe and only the points on h follow.
  if (!is_unit_ideal(saturated_basis.generators)) {
    // The chain describes V(B) away from h exactly when (C) : h^∞ = B : h^∞.
    GroebnerBasis saturated_chain = constant_initials
                                        ? GroebnerBasis{buchberger(C.polys, MonomialOrder::Lex, nullptr, budget),
                                                        MonomialOrder::Lex}
                                        : saturate_by_polynomial(C.polys, h, budget);
    if (!same_ideal(saturated_chain, saturated_basis)) {
      incomplete("the chain read off the lex basis does not describe its zero set (a basis with " +
                 std::to_string(B.size()) + " elements of which the chain keeps " + std::to_string(C.polys.size()) +
                 ")");
    }
    split_on_last_variable(C, out, budget);
  }
  if (constant_initials) return;
  if (!normal_form(h, B, MonomialOrder::Lex).is_zero()) {
    std::vector<GbPoly> more = B;
    more.push_back(h);
    decompose(buchberger(std::move(more), MonomialOrder::Lex, nullptr, budget), n, depth + 1, budget, out);
    return;
  }
  // h already lies in (B), so B + (h) would be B again and the splitting would
  // never move on. No initial alone lies in (B) (its leading monomial properly
  // divides that of a reduced basis element), so V(B) is covered by the
  // strictly larger ideals B + (initial), one per nonconstant initial.
  for (const GbPoly& p : C.polys) {
    GbPoly initial = initial_of(p);
    if (initial.total_degree() == 0) continue;
    std::vector<GbPoly> more = B;
    more.push_back(std::move(initial));
    decompose(buchberger(std::move(more), MonomialOrder::Lex, nullptr, budget), n, depth + 1, budget, out);
  }
}

}  // namespace

std::vector<RegularChain> triangularize_polys(std::vector<GbPoly> polys, size_t n_vars, Budget* budget) {
  if (n_vars == 0) return {};
  std::vector<GbPoly> B = buchberger(std::move(polys), MonomialOrder::Lex, nullptr, budget);
  if (B.empty()) return {RegularChain{{}, n_vars}};
  std::vector<RegularChain> found;
  decompose(B, n_vars, 0, budget, found);
  // Different branches of the splitting on initials can reach the same chain.
  std::vector<RegularChain> out;
  for (RegularChain& C : found) {
    bool repeated = false;
    for (const RegularChain& D : out) repeated = repeated || D.polys == C.polys;
    if (!repeated) out.push_back(std::move(C));
  }
  return out;
}

std::vector<RegularChain> triangularize(const ExprPool& pool, const std::vector<ExprId>& equations,
                                        const std::vector<ExprId>& vars, Budget* budget) {
  if (vars.empty()) return {};
  return triangularize_polys(exprs_to_gbpolys(pool, equations, vars, budget), vars.size(), budget);
}

}  // namespace quorvane
