#include "core/ideal/primary.hpp"

#include <string>

#include "core/ideal/gbpoly_factor.hpp"
#include "core/ideal/ideal_error.hpp"
#include "core/ideal/ideal_ops.hpp"
#include "core/ideal/linear_part.hpp"
#include "core/ideal/monomial_ideal.hpp"
#include "core/ideal/univariate_model.hpp"
#include "core/ideal/zero_dimensional.hpp"
#include "core/groebner/buchberger.hpp"

namespace quorvane {

namespace {

GroebnerBasis in_order(std::vector<GbPoly> polys, MonomialOrder order, Budget* budget) {
  return {buchberger(std::move(polys), order, nullptr, budget), order};
}

PrimaryComponent component(std::vector<GbPoly> primary, std::vector<GbPoly> prime, MonomialOrder order,
                           Budget* budget) {
  return {in_order(std::move(primary), order, budget), in_order(std::move(prime), order, budget)};
}

void append(std::vector<PrimaryComponent>& out, std::vector<PrimaryComponent> more) {
  for (PrimaryComponent& c : more) out.push_back(std::move(c));
}

// A split of I into A ∩ B, taken when the intersection is checked to be I.
bool splits_into(const GroebnerBasis& I, const GroebnerBasis& A, const GroebnerBasis& B, Budget* budget) {
  if (is_unit_ideal(A.generators) || is_unit_ideal(B.generators)) return false;
  if (same_ideal(A, I) || same_ideal(B, I)) return false;
  return same_ideal(intersect_ideals(A.generators, B.generators, budget), I);
}

// The splits may leave components that share a prime or that the others
// already cut out (a saturation side and a sum side can both carry the same
// embedded prime). Components with one prime are intersected into one, which
// is primary for that prime; then each component whose removal leaves the
// intersection equal to I is dropped. What remains is irredundant with
// distinct primes, so its primes are exactly the associated primes of I.
std::vector<PrimaryComponent> irredundant(std::vector<PrimaryComponent> C, const GroebnerBasis& I,
                                          MonomialOrder order, Budget* budget) {
  std::vector<PrimaryComponent> merged;
  for (PrimaryComponent& c : C) {
    PrimaryComponent* same = nullptr;
    for (PrimaryComponent& m : merged) {
      if (same_ideal(m.associated_prime, c.associated_prime)) {
        same = &m;
        break;
      }
    }
    if (same == nullptr) {
      merged.push_back(std::move(c));
    } else if (!same_ideal(same->primary, c.primary)) {
      same->primary =
          in_order(intersect_ideals(same->primary.generators, c.primary.generators, budget).generators, order, budget);
    }
  }
  for (size_t i = 0; i < merged.size() && merged.size() > 1;) {
    std::vector<GbPoly> rest;
    bool first = true;
    for (size_t j = 0; j < merged.size(); ++j) {
      if (j == i) continue;
      rest = first ? merged[j].primary.generators : intersect_ideals(rest, merged[j].primary.generators, budget).generators;
      first = false;
    }
    if (same_ideal(in_order(std::move(rest), order, budget), I)) {
      merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return merged;
}

std::vector<PrimaryComponent> split(const GroebnerBasis& I, MonomialOrder order, size_t depth, bool may_reverse,
                                    Budget* budget);
std::vector<PrimaryComponent> certify(const GroebnerBasis& I, MonomialOrder order, size_t depth, bool may_reverse,
                                      Budget* budget);

}  // namespace

std::vector<PrimaryComponent> primary_decomposition(std::vector<GbPoly> generators, MonomialOrder order,
                                                    Budget* budget) {
  check_generators(generators);
  // A zero-dimensional ideal is decomposed in its quotient ring, read from
  // the generators' Grevlex basis: its components are unique, one for each
  // point of its variety up to conjugacy, and the parts the minimal
  // polynomial's factors cut out are pairwise comaximal, so they are the
  // irredundant decomposition. The splits by saturation below work in Lex
  // with an extra variable, minutes on ideals of a few dozen points.
  if (auto ring = QuotientRing::of(generators, budget)) {
    std::vector<PrimaryComponent> out;
    for (auto& [q, p] : zero_dimensional_primary(*ring, order, budget)) out.push_back({std::move(q), std::move(p)});
    return out;
  }
  GroebnerBasis B = in_order(std::move(generators), order, budget);
  if (is_unit_ideal(B.generators)) return {};
  return irredundant(primary_split(B, order, 0, budget), B, order, budget);
}

std::vector<PrimaryComponent> primary_split(const GroebnerBasis& I, MonomialOrder order, size_t depth,
                                            Budget* budget) {
  return split(I, order, depth, true, budget);
}

namespace {

std::vector<PrimaryComponent> split(const GroebnerBasis& I, MonomialOrder order, size_t depth, bool may_reverse,
                                    Budget* budget) {
  if (depth > kMaxPrimarySplitDepth) throw IdealError::recursion_depth();
  if (is_unit_ideal(I.generators)) return {};
  // The zero ideal is prime: its own component and associated prime.
  if (I.generators.empty()) return {PrimaryComponent{{{}, order}, {{}, order}}};
  size_t n = I.generators.front().n_vars();
  for (size_t i = 0; i < n; ++i) {
    GroebnerBasis J = saturate_by_variable(I.generators, i, budget);
    if (order != MonomialOrder::Lex) J = in_order(std::move(J.generators), order, budget);
    GroebnerBasis K = add_generators(I.generators, {GbPoly::variable(n, i)}, order, budget);
    if (!splits_into(I, J, K, budget)) continue;
    std::vector<PrimaryComponent> out = split(J, order, depth + 1, may_reverse, budget);
    append(out, split(K, order, depth + 1, may_reverse, budget));
    return out;
  }
  if (order == MonomialOrder::Lex) {
    if (auto lists = factor_univariate_gbpoly(I.generators, n)) {
      std::vector<PrimaryComponent> out;
      for (std::vector<GbPoly>& list : *lists) {
        append(out, split(in_order(std::move(list), MonomialOrder::Lex, budget), MonomialOrder::Lex, depth + 1,
                          may_reverse, budget));
      }
      return out;
    }
  }
  return certify(I, order, depth, may_reverse, budget);
}

// I is split by no variable and no univariate factor: show its components
// primary directly, or fail.
std::vector<PrimaryComponent> certify(const GroebnerBasis& I, MonomialOrder order, size_t depth, bool may_reverse,
                                      Budget* budget) {
  if (auto ring = QuotientRing::of(I.generators, budget)) {
    std::vector<PrimaryComponent> out;
    for (auto& [q, p] : zero_dimensional_primary(*ring, order, budget)) out.push_back({std::move(q), std::move(p)});
    return out;
  }
  GroebnerBasis lex = order == MonomialOrder::Lex ? I : in_order(I.generators, MonomialOrder::Lex, budget);
  LinearPart parts = split_linear_part(lex.generators);
  if (parts.rest.empty()) return {component(I.generators, I.generators, order, budget)};
  if (!parts.linear.empty()) {
    // Q[x]/I is Q[other variables]/(rest): decompose the rest and add the
    // linear elements back to every component and prime.
    std::vector<PrimaryComponent> out;
    for (PrimaryComponent& c :
         split({parts.rest, MonomialOrder::Lex}, MonomialOrder::Lex, depth + 1, may_reverse, budget)) {
      std::vector<GbPoly> q = parts.linear;
      q.insert(q.end(), c.primary.generators.begin(), c.primary.generators.end());
      std::vector<GbPoly> p = parts.linear;
      p.insert(p.end(), c.associated_prime.generators.begin(), c.associated_prime.generators.end());
      out.push_back(component(std::move(q), std::move(p), order, budget));
    }
    return out;
  }
  const std::vector<GbPoly>& G = lex.generators;
  if (G.size() == 1) {
    // (g) is the intersection of the powers of its irreducible factors.
    std::vector<PrimaryComponent> out;
    for (auto& [f, e] : factor_gbpoly(G.front())) {
      GbPoly power = GbPoly::constant(BigRat(BigInt(1)), f.n_vars());
      for (uint32_t k = 0; k < e; ++k) power = GbPoly::mul(power, f);
      out.push_back(component({power}, {f}, order, budget));
    }
    return out;
  }
  if (is_monomial_ideal(G)) {
    std::vector<PrimaryComponent> out;
    for (auto& [q, p] : monomial_primary_components(G, order)) out.push_back({std::move(q), std::move(p)});
    return out;
  }
  for (const GbPoly& g : G) {
    auto factors = factor_gbpoly(g);
    if (factors.size() < 2) continue;
    GbPoly a = GbPoly::constant(BigRat(BigInt(1)), g.n_vars());
    GbPoly b = a;
    for (size_t k = 0; k < factors.size(); ++k) {
      for (uint32_t e = 0; e < factors[k].second; ++e) {
        if (k == 0) {
          a = GbPoly::mul(a, factors[k].first);
        } else {
          b = GbPoly::mul(b, factors[k].first);
        }
      }
    }
    GroebnerBasis A = add_generators(G, {a}, MonomialOrder::Lex, budget);
    GroebnerBasis B = add_generators(G, {b}, MonomialOrder::Lex, budget);
    if (!splits_into(lex, A, B, budget)) continue;
    std::vector<PrimaryComponent> out = split(in_order(std::move(A.generators), order, budget), order, depth + 1,
                                              may_reverse, budget);
    append(out, split(in_order(std::move(B.generators), order, budget), order, depth + 1, may_reverse, budget));
    return out;
  }
  if (may_reverse && G.front().n_vars() > 1) {
    // The linear part depends on the variable order: the other extreme often
    // has one (the twisted cubic with its parameter first). Components found
    // there are mapped back.
    std::vector<PrimaryComponent> out;
    GroebnerBasis reversed = in_order(reverse_variables(G), MonomialOrder::Lex, budget);
    for (PrimaryComponent& c : split(reversed, MonomialOrder::Lex, depth + 1, false, budget)) {
      out.push_back(component(reverse_variables(c.primary.generators),
                              reverse_variables(c.associated_prime.generators), order, budget));
    }
    return out;
  }
  throw IdealError::not_certified(
      "primary decomposition",
      "no method at hand shows a component primary (a positive-dimensional ideal with a basis of " +
          std::to_string(G.size()) + " elements that no variable or factor splits)");
}

}  // namespace

}  // namespace quorvane
