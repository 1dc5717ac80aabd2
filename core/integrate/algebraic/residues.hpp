// Residues of ω = Σ_j R_j(x)·y^j dx on the curve y^n = P(x) over Q, place by
// place, exactly: the places with a nonzero rational residue (the residue
// divisor), the poles of R_0 + R_1·y (n = 2) whose places are not rational,
// with residues in a number field, and the sum over all of them, 0 by the
// residue theorem when no place is missed.
//
// The series along a place are long enough for the data: the precision
// grows with the pole order at finite places and with the numerator degree
// and the index j above infinity, so a nonzero residue is never cut to zero.
// Places that the rational Puiseux expansions cannot reach (an irrational
// y-value, or an expansion cut short by the depth limit) are reported as
// gaps to a caller that asks for them.
//
// Contract: inputs are read; nothing is raised besides the caps of the
// Puiseux expansions (LimitExceeded) and the budget's own stop.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/base/budget.hpp"
#include "core/curves/local_series.hpp"
#include "core/curves/places.hpp"
#include "core/puiseux/puiseux.hpp"

namespace quorvane {

// A pole of R_0 + R_1·y (n = 2) at the roots z of the monic irreducible
// `minpoly` whose places are not rational; the residues at the two places
// above x = z are res0 ± res1·sqrt(P(z)), res0 and res1 in Q[z]/(minpoly).
struct ConjugatePole {
  QPoly minpoly;
  QPoly res0;
  QPoly res1;
  uint64_t degree = 0;
};

// An x-value (or infinity) where the rational expansions found fewer than n
// branches, or where a used expansion is shorter than the series need.
struct ExpansionGap {
  BigRat x0;  // 0 above infinity
  bool at_infinity = false;
};

std::vector<PlaceResidue> residues_at_places(uint64_t n, const QPoly& p, std::span<const RatFn> r,
                                             Budget* budget = nullptr, std::vector<ExpansionGap>* gaps = nullptr);
std::vector<PlaceResidue> residues_at_infinity(uint64_t n, const QPoly& p, std::span<const RatFn> r,
                                               Budget* budget = nullptr, std::vector<ExpansionGap>* gaps = nullptr);
// The residue divisor: the finite places, then those above infinity.
std::vector<PlaceResidue> all_place_residues(uint64_t n, const QPoly& p, std::span<const RatFn> r,
                                             Budget* budget = nullptr);
std::vector<ConjugatePole> conjugate_pole_residues(uint64_t n, const QPoly& p, std::span<const RatFn> r,
                                                   Budget* budget = nullptr);
// Σ of the residues over the places of the three lists above (a conjugate
// pole counts 2·trace(res0), its 2·deg places).
BigRat residue_sum(uint64_t n, const QPoly& p, std::span<const RatFn> r, Budget* budget = nullptr);

// Expansions of w = 1/y at u = 1/x = 0, cut below `order` (in u).
std::vector<PuiseuxExpansion> expansions_at_infinity(uint64_t n, const QPoly& p, uint32_t order,
                                                     Budget* budget = nullptr);
// Σ p_i·t^(−e·i), exponents below prec.
LocalSeries poly_at_infinity(const QPoly& p, int64_t e, int64_t prec);

}  // namespace quorvane
