/*
 * Computes the full-division remainder and the S-polynomial of rational polynomials: the first
 * packs its inputs into integer form, runs the shared reduction and converts back, the second
 * works on the rational terms directly.
 */
#include "core/groebner/reduce.hpp"

#include <algorithm>

#include "core/groebner/reducer.hpp"

namespace quorvane {

GbPoly normal_form(const GbPoly& p, const std::vector<GbPoly>& divisors, MonomialOrder order, Budget* budget) {
  if (p.is_zero()) return GbPoly(p.n_vars());
  uint64_t max_degree = p.total_degree();
  for (const GbPoly& d : divisors) {
    if (d.n_vars() == p.n_vars()) max_degree = std::max(max_degree, d.total_degree());
  }
  return run_widening(order, p.n_vars(), max_degree, [&](const MonomialLayout& layout) {
    // Sized once up front because the set keeps pointers to these elements; an overflow rebuilds
    // them all for the wider layout.
    std::vector<PackedPoly> packed(divisors.size());
    DivisorSet set(layout);
    for (size_t k = 0; k < divisors.size(); ++k) {
      if (divisors[k].is_zero() || divisors[k].n_vars() != p.n_vars()) {
        set.push_absent();
        continue;
      }
      packed[k] = pack_poly(divisors[k], layout);
      set.push(&packed[k]);
    }
    // P = factor * p; the reduction multiplies the remainder by scale.num.
    BigRat factor;
    PackedPoly work = pack_poly(p, layout, &factor);
    Reducer reducer(layout);
    reducer.set_budget(budget);
    reducer.work().add(std::move(work));
    PackedPoly remainder;
    ScaleTracker scale;
    reducer.reduce_full(set, remainder, kNoDivisor, &scale);
    // For p = x/2 + 1/3 and divisor 2x - 1, factor is 6 and the work is 3x + 2; the one step
    // scales by 2 and leaves 7, so the result is 7 / (2 * 6) = 7/12.
    BigRat divisor(integer_from_fmpz(scale.num));
    divisor *= factor;
    return unpack_poly(remainder, layout, divisor);
  });
}

GbPoly s_polynomial(const GbPoly& f, const GbPoly& g, MonomialOrder order) {
  auto lf = f.leading_term(order);
  auto lg = g.leading_term(order);
  if (!lf || !lg) return GbPoly(f.n_vars());
  std::vector<uint32_t> lcm = monomial_lcm(lf->exponents, lg->exponents);
  std::vector<uint32_t> qa(lcm.size());
  std::vector<uint32_t> qb(lcm.size());
  for (size_t k = 0; k < lcm.size(); ++k) {
    qa[k] = lcm[k] - lf->exponents[k];
    qb[k] = lcm[k] - lg->exponents[k];
  }
  BigRat ia = lf->coefficient;
  BigRat ib = lg->coefficient;
  ia.invert();
  ib.invert();
  GbPoly a = GbPoly::mul_term(f, qa, ia);
  GbPoly b = GbPoly::mul_term(g, qb, ib);
  // Both products lead with coefficient 1 on the lcm, so the leading terms cancel.
  return GbPoly::add(a, GbPoly::neg(b));
}

}  // namespace quorvane
