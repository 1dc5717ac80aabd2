/*
 * Equations become polynomials, then a sorted Lex basis, and back-substitution turns that basis
 * into explicit solutions. Each stage runs only when the one before it has not settled the answer:
 * the unit test, a walk through the basis, then a walk through a regular chain taken from it. Both
 * walks receive the full basis as their fourth argument, so it has to stay intact until the final
 * return moves it out.
 */
#include "core/solver/solve_groebner.hpp"

#include <algorithm>

#include "core/solver/back_substitution.hpp"
#include "core/solver/poly_system.hpp"
#include "core/solver/regular_chains.hpp"

namespace quorvane {

namespace {

bool is_unit(const std::vector<GbPoly>& basis) {
  // An empty basis, left when every equation is zero, is not a unit and goes on to the walk.
  return basis.size() == 1 && basis[0].term_count() == 1 && basis[0].total_degree() == 0;
}

SolveOutcome solutions(std::vector<std::vector<ExprId>> values) {
  return SolveOutcome{SolveOutcome::Kind::Solutions, std::move(values), {}};
}

}  // namespace

SolveOutcome solve_groebner(ExprPool& pool, const std::vector<ExprId>& equations, const std::vector<ExprId>& vars,
                            Budget* budget) {
  std::vector<GbPoly> polys = exprs_to_gbpolys(pool, equations, vars, budget);
  const size_t n = vars.size();
  if (n == 0) {
    // Constants only: a nonzero one leaves nothing to solve for.
    bool consistent = std::all_of(polys.begin(), polys.end(), [](const GbPoly& p) { return p.is_zero(); });
    return consistent ? solutions({{}}) : SolveOutcome{};
  }
  GroebnerBasis basis = GroebnerBasis::compute_lex(std::move(polys), nullptr, budget);
  std::sort(basis.generators.begin(), basis.generators.end(), [](const GbPoly& a, const GbPoly& b) {
    // Both leading monomials are dereferenced, so no zero polynomial may be among the generators.
    return MonomialOrder::compare(MonomialOrder::Lex, *a.leading_monomial(MonomialOrder::Lex),
                                  *b.leading_monomial(MonomialOrder::Lex)) < 0;
  });
  if (is_unit(basis.generators)) return SolveOutcome{};
  BackSubstitution walk = back_substitute(pool, basis.generators, vars, basis.generators, budget);
  if (walk.kind == BackSubstitution::Kind::Solved) return solutions(std::move(walk.solutions));
  if (walk.kind == BackSubstitution::Kind::Inconsistent) return SolveOutcome{};
  RegularChain chain = RegularChain::from_basis(basis.generators, n, MonomialOrder::Lex);
  if (!chain.polys.empty()) {
    walk = back_substitute(pool, chain.polys, vars, basis.generators, budget);
    // Only Solved counts here. Any other result of the chain walk, Inconsistent included, falls
    // through to returning the basis.
    if (walk.kind == BackSubstitution::Kind::Solved) return solutions(std::move(walk.solutions));
  }
  return SolveOutcome{SolveOutcome::Kind::Basis, {}, std::move(basis)};
}

}  // namespace quorvane
