/*
 * Chooses which algorithm computes a basis and pairs the result with its order, which later
 * reductions need. The Lex route tries the cheaper Grevlex basis first and converts it, with a
 * direct Lex run as fallback. Membership rests on reduction: a normal form of zero means the
 * polynomial lies in the ideal, which holds because the generators form a Groebner basis for the
 * stored order.
 */
#include "core/groebner/groebner_basis.hpp"

#include "core/groebner/buchberger.hpp"
#include "core/groebner/fglm.hpp"
#include "core/groebner/reduce.hpp"

namespace quorvane {

GroebnerBasis GroebnerBasis::compute(std::vector<GbPoly> polys, MonomialOrder order, GroebnerStats* stats,
                                     Budget* budget) {
  return GroebnerBasis{buchberger(std::move(polys), order, stats, budget), order};
}

GroebnerBasis GroebnerBasis::compute_lex(std::vector<GbPoly> polys, GroebnerStats* stats, Budget* budget) {
  // Must come first, since front() needs an element.
  if (polys.empty()) return GroebnerBasis{{}, MonomialOrder::Lex};
  const size_t n = polys.front().n_vars();
  // With at most one variable the orders agree, so a conversion would gain nothing.
  if (n <= 1) {
    return GroebnerBasis{buchberger(std::move(polys), MonomialOrder::Lex, stats, budget), MonomialOrder::Lex};
  }
  // Passes a copy, because the fallback at the end still needs the input.
  std::vector<GbPoly> grevlex = buchberger(polys, MonomialOrder::Grevlex, stats, budget);
  if (is_zero_dimensional(grevlex, n)) {
    if (auto lex = fglm(grevlex, n, budget)) return GroebnerBasis{std::move(*lex), MonomialOrder::Lex};
  }
  return GroebnerBasis{buchberger(std::move(polys), MonomialOrder::Lex, stats, budget), MonomialOrder::Lex};
}

GroebnerBasis GroebnerBasis::compute_f5(std::vector<GbPoly> polys, MonomialOrder order, GroebnerStats* stats,
                                        Budget* budget) {
  // Its own limit, the poll of the caller's budget or of the call's own.
  Budget* caller = budget_or_current(budget);
  Budget work = caller != nullptr ? caller->with_work_limit(kSignatureWorkLimit) : Budget(kSignatureWorkLimit);
  return GroebnerBasis{f5_basis(std::move(polys), order, work, stats), order};
}

GbPoly GroebnerBasis::reduce(const GbPoly& p, Budget* budget) const {
  return normal_form(p, generators, order, budget);
}

bool GroebnerBasis::contains(const GbPoly& p, Budget* budget) const { return reduce(p, budget).is_zero(); }

// The result generates the elimination ideal when the order is Lex and positions are the leading
// variables 0 to j-1; otherwise this is just a filter. From x0 - x1 and x1^2 - 2, position 0 keeps
// x1^2 - 2. Positions past the last variable are ignored.
GroebnerBasis GroebnerBasis::eliminate(const std::vector<size_t>& positions) const {
  GroebnerBasis out{{}, order};
  for (const GbPoly& g : generators) {
    bool involves = false;
    for (size_t t = 0; t < g.term_count() && !involves; ++t) {
      ExponentView e = g.exponents(t);
      for (size_t k : positions) {
        if (k < e.size() && e[k] != 0) {
          involves = true;
          break;
        }
      }
    }
    if (!involves) out.generators.push_back(g);
  }
  return out;
}

}  // namespace quorvane
