#include "core/integrate/algebraic/log_part.hpp"

#include <algorithm>
#include <vector>

#include "core/algebra/dense_poly.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/algebra/factor_q.hpp"
#include "core/algebra/number_field.hpp"
#include "core/integrate/algebraic/residues.hpp"

namespace quorvane {

namespace {

struct Divisor {
  std::vector<PlaceResidue> places;
  std::vector<ConjugatePole> conjugate;
  std::vector<ExpansionGap> gaps;
};

Divisor collect(const QPoly& p, const RatFn& b, Budget* budget) {
  const std::vector<RatFn> r{RatFn(), b};
  Divisor d;
  d.places = residues_at_places(2, p, r, budget, &d.gaps);
  for (PlaceResidue& place : residues_at_infinity(2, p, r, budget, &d.gaps)) d.places.push_back(std::move(place));
  d.conjugate = conjugate_pole_residues(2, p, r, budget);
  return d;
}

bool has_gap(const std::vector<ExpansionGap>& gaps, const BigRat& x0, bool at_infinity) {
  return std::any_of(gaps.begin(), gaps.end(), [&](const ExpansionGap& g) {
    return g.at_infinity == at_infinity && (at_infinity || g.x0 == x0);
  });
}

bool complete(const QPoly& p, const RatFn& b, const Divisor& d, Budget* budget) {
  const QPoly pt = qpoly_trim(p);
  if (pt.empty()) return false;
  const bool odd = (pt.size() - 1) % 2 == 1;
  if (!odd && (!rational_square(pt.back()) || has_gap(d.gaps, BigRat(), true))) return false;
  if (b.is_zero()) return true;
  for (const MonicFactor& factor : monic_factors_over_q(b.denominator(), budget)) {
    const QPoly& f = factor.coefficients;
    const bool on_branch_point = qpoly_degree(qpoly_gcd(f, pt, budget)) >= 1;
    if (f.size() == 2) {
      const BigRat alpha = -f[0];
      if (on_branch_point) continue;
      if (rational_square(poly_eval(RationalField{}, pt, alpha))) {
        if (has_gap(d.gaps, alpha, false)) return false;
        continue;
      }
    } else if (on_branch_point) {
      return false;
    }
    const bool covered = std::any_of(d.conjugate.begin(), d.conjugate.end(),
                                      [&](const ConjugatePole& c) { return qpoly_eq(qpoly_trim(c.minpoly), f); });
    if (!covered) return false;
  }
  return true;
}

BigRat sum_of(const Divisor& d) {
  BigRat s;
  for (const PlaceResidue& place : d.places) s += place.residue;
  for (const ConjugatePole& pole : d.conjugate) {
    s += BigRat(BigInt(2)) * NumberField(qpoly_trim(pole.minpoly)).trace(pole.res0);
  }
  return s;
}

}  // namespace

bool residue_divisor_complete(const QPoly& p, const RatFn& b, Budget* budget) {
  return complete(p, b, collect(p, b, budget), budget);
}

IntegrationError decide_sqrt_log_part(const QPoly& p, const RatFn& b, Budget* budget) {
  const Divisor d = collect(p, b, budget);
  if (!sum_of(d).is_zero() || !complete(p, b, d, budget)) return integration_not_implemented(kResidueDivisorIncomplete);
  // Algebraic residues need Trager's criterion over the residue field.
  if (!d.conjugate.empty()) return integration_not_implemented(kAlgebraicResiduesUndecided);
  if (d.places.empty()) return integration_non_elementary(kNoLogNoAlgebraicPart);
  // A nonempty rational divisor needs the torsion order of its class.
  return integration_not_implemented(kTorsionUndecided);
}

}  // namespace quorvane
