/*
 * Works on monomial ideals through exponent vectors alone, turning results back into Groebner
 * bases at the end. The radical caps exponents at 1; the decomposition splits generators
 * recursively until each is a power of one variable, drops components that contain another, and
 * pairs each survivor with its prime. Both read one term per basis element, so callers test the
 * basis with is_monomial_ideal first.
 */
#include "core/ideal/monomial_ideal.hpp"

#include <algorithm>
#include <set>

#include "core/groebner/buchberger.hpp"

namespace quorvane {

namespace {

using Monomial = std::vector<uint32_t>;

// The minimal generators: no one divides another; sorted, so the result does
// not depend on the list order.
std::vector<Monomial> minimise(std::vector<Monomial> gens) {
  std::sort(gens.begin(), gens.end());
  // Duplicates must go before the divisibility test: equal monomials divide each other, so both
  // copies would be dropped.
  gens.erase(std::unique(gens.begin(), gens.end()), gens.end());
  std::vector<Monomial> out;
  for (size_t i = 0; i < gens.size(); ++i) {
    bool redundant = false;
    for (size_t j = 0; j < gens.size() && !redundant; ++j) {
      redundant = j != i && monomial_divides(gens[j], gens[i]);
    }
    if (!redundant) out.push_back(gens[i]);
  }
  return out;
}

GroebnerBasis to_basis(const std::vector<Monomial>& gens, MonomialOrder order) {
  std::vector<GbPoly> polys;
  for (const Monomial& m : gens) polys.push_back(GbPoly::monomial(m, BigRat(BigInt(1))));
  return {buchberger(std::move(polys), order), order};
}

// Irreducible components by splitting a generator x_i^a * m' (m' coprime to
// x_i, not 1) into x_i^a and m'.
void irreducible(std::vector<Monomial> gens, std::set<std::vector<Monomial>>& out) {
  gens = minimise(std::move(gens));
  for (const Monomial& m : gens) {
    size_t support = 0;
    size_t first = 0;
    for (size_t i = 0; i < m.size(); ++i) {
      if (m[i] != 0 && support++ == 0) first = i;
    }
    if (support < 2) continue;
    Monomial power(m.size(), 0);
    power[first] = m[first];
    Monomial rest = m;
    rest[first] = 0;
    // For (x^2, xy, y^2), xy splits into x and y, giving (x, y^2) and (x^2, y) after minimising.
    // Each part divides the split generator, so the recursive call discards it and the recursion
    // ends.
    std::vector<Monomial> a = gens;
    a.push_back(power);
    std::vector<Monomial> b = gens;
    b.push_back(rest);
    irreducible(std::move(a), out);
    irreducible(std::move(b), out);
    return;
  }
  // No generator mixes variables here. Because minimise sorts, the set merges equal components
  // reached through different branches.
  out.insert(gens);
}

// True when every generator of `big` is divisible by a generator of `small`:
// (big) ⊆ (small).
bool contained_in(const std::vector<Monomial>& big, const std::vector<Monomial>& small) {
  for (const Monomial& m : big) {
    bool divided = false;
    for (const Monomial& d : small) divided = divided || monomial_divides(d, m);
    if (!divided) return false;
  }
  return true;
}

std::vector<Monomial> exponents_of(const std::vector<GbPoly>& basis) {
  std::vector<Monomial> gens;
  for (const GbPoly& g : basis) {
    ExponentView e = g.exponents(0);
    gens.emplace_back(e.begin(), e.end());
  }
  return gens;
}

}  // namespace

bool is_monomial_ideal(const std::vector<GbPoly>& basis) {
  // The zero ideal has an empty basis and is not accepted here.
  if (basis.empty()) return false;
  for (const GbPoly& g : basis) {
    if (g.term_count() != 1) return false;
  }
  return true;
}

GroebnerBasis monomial_radical(const std::vector<GbPoly>& basis, MonomialOrder order) {
  std::vector<Monomial> gens = exponents_of(basis);
  for (Monomial& m : gens) {
    // Capping can create new divisibilities, so the result is minimised again: x^2 and xy become x
    // and xy, leaving x.
    for (uint32_t& e : m) e = std::min<uint32_t>(e, 1);
  }
  return to_basis(minimise(std::move(gens)), order);
}

std::vector<std::pair<GroebnerBasis, GroebnerBasis>> monomial_primary_components(const std::vector<GbPoly>& basis,
                                                                                MonomialOrder order) {
  std::set<std::vector<Monomial>> parts;
  irreducible(exponents_of(basis), parts);
  std::vector<std::vector<Monomial>> list(parts.begin(), parts.end());
  std::vector<std::pair<GroebnerBasis, GroebnerBasis>> out;
  for (size_t i = 0; i < list.size(); ++i) {
    // A component containing another adds nothing to the intersection.
    bool redundant = false;
    for (size_t j = 0; j < list.size() && !redundant; ++j) {
      // Component i goes when it contains component j. If each contains the other, the lower index
      // stays, so equal ideals do not eliminate each other.
      redundant = j != i && contained_in(list[j], list[i]) && (!contained_in(list[i], list[j]) || j < i);
    }
    if (redundant) continue;
    std::vector<Monomial> prime;
    for (const Monomial& m : list[i]) {
      Monomial v(m.size(), 0);
      for (size_t k = 0; k < m.size(); ++k) v[k] = m[k] != 0 ? 1 : 0;
      prime.push_back(v);
    }
    // Components may share a prime: (x, y^2) and (x^2, y) both pair with (x, y) and are not merged
    // here.
    out.emplace_back(to_basis(list[i], order), to_basis(minimise(std::move(prime)), order));
  }
  return out;
}

}  // namespace quorvane
