#include "core/ideal/radical.hpp"

#include "core/ideal/gbpoly_factor.hpp"
#include "core/ideal/ideal_error.hpp"
#include "core/ideal/ideal_ops.hpp"
#include "core/ideal/linear_part.hpp"
#include "core/ideal/monomial_ideal.hpp"
#include "core/ideal/primary.hpp"
#include "core/ideal/univariate_model.hpp"
#include "core/ideal/zero_dimensional.hpp"
#include "core/groebner/buchberger.hpp"

namespace quorvane {

namespace {

// Appends the squarefree part of the first element univariate in each
// variable while that changes the basis; the radical stays the same.
std::vector<GbPoly> adjoin_squarefree_parts(std::vector<GbPoly> G, size_t n, MonomialOrder order, Budget* budget) {
  for (size_t pass = 1; pass <= n + 4 && !G.empty(); ++pass) {
    bool changed = false;
    for (size_t i = 0; i < n; ++i) {
      const GbPoly* g = nullptr;
      for (const GbPoly& candidate : G) {
        if (is_univariate_in(candidate, i)) {
          g = &candidate;
          break;
        }
      }
      if (g == nullptr) continue;
      FlintPoly s = squarefree_part(*to_flint_integer_poly(univariate_coefficients(*g, i)));
      GbPoly part = gbpoly_from_univariate(s, n, i).monic(order);
      if (!(part == *g)) {
        G.push_back(std::move(part));  // may move G's storage: g is not used again
        changed = true;
      }
    }
    if (!changed) break;
    G = buchberger(std::move(G), order, nullptr, budget);
  }
  return buchberger(std::move(G), order, nullptr, budget);
}

// Every variable has a squarefree element in it alone: by Seidenberg's lemma
// the ideal is radical (and zero-dimensional), with no linear algebra in the
// quotient, whose dimension is the product of those degrees.
bool squarefree_in_every_variable(const std::vector<GbPoly>& G, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    bool found = false;
    for (const GbPoly& g : G) {
      if (!is_univariate_in(g, i)) continue;
      found = is_squarefree(*to_flint_integer_poly(univariate_coefficients(g, i)));
      break;
    }
    if (!found) return false;
  }
  return true;
}

GroebnerBasis in_order(std::vector<GbPoly> polys, MonomialOrder order, Budget* budget) {
  return {buchberger(std::move(polys), order, nullptr, budget), order};
}

}  // namespace

GroebnerBasis radical(std::vector<GbPoly> generators, MonomialOrder order, Budget* budget) {
  check_generators(generators);
  // A zero-dimensional ideal is read in its quotient from the generators'
  // Grevlex basis: the route through the Lex basis converts that back to
  // Grevlex, minutes where the generators' own basis takes a millisecond.
  if (auto ring = QuotientRing::of(generators, budget)) return zero_dimensional_radical(*ring, order, budget);
  std::vector<GbPoly> B = buchberger(std::move(generators), order, nullptr, budget);
  return radical_of_basis(B, order, budget);
}

GroebnerBasis radical_of_basis(const std::vector<GbPoly>& B, MonomialOrder order, Budget* budget) {
  if (B.empty()) return {{}, order};
  size_t n = B.front().n_vars();
  std::vector<GbPoly> G = adjoin_squarefree_parts(B, n, order, budget);
  if (is_unit_ideal(G) || n == 0 || squarefree_in_every_variable(G, n)) return {std::move(G), order};
  if (auto ring = QuotientRing::of(G, budget)) return zero_dimensional_radical(*ring, order, budget);
  std::vector<GbPoly> lex = order == MonomialOrder::Lex ? G : buchberger(G, MonomialOrder::Lex, nullptr, budget);
  LinearPart parts = split_linear_part(lex);
  if (parts.rest.empty()) return {std::move(G), order};  // prime
  if (!parts.linear.empty()) {
    GroebnerBasis rest = radical_of_basis(parts.rest, MonomialOrder::Lex, budget);
    std::vector<GbPoly> out = parts.linear;
    out.insert(out.end(), rest.generators.begin(), rest.generators.end());
    return in_order(std::move(out), order, budget);
  }
  if (lex.size() == 1) return in_order({squarefree_part(lex.front())}, order, budget);
  if (is_monomial_ideal(lex)) return monomial_radical(lex, order);
  std::vector<PrimaryComponent> components;
  try {
    components = primary_split({lex, MonomialOrder::Lex}, MonomialOrder::Lex, 0, budget);
  } catch (const IdealError& e) {
    if (e.kind() != IdealError::Kind::NotCertified) throw;
    throw IdealError::not_certified("radical", "its primary decomposition could not be certified");
  }
  // The radical is the intersection of the associated primes.
  std::vector<GbPoly> acc;
  for (size_t k = 0; k < components.size(); ++k) {
    const std::vector<GbPoly>& p = components[k].associated_prime.generators;
    acc = k == 0 ? p : intersect_ideals(acc, p, budget).generators;
  }
  return in_order(std::move(acc), order, budget);
}

}  // namespace quorvane
