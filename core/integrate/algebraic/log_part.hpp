// The decision on the logarithmic part of ∫ B·sqrt(P) dx, P squarefree of
// degree ≥ 3, once no algebraic primitive exists: from the residues of
// ω = B·y dx at the places of y^2 = P. No answer is built here; the result is
// always the error to report.
//
// An empty residue divisor proves the integral non-elementary only when every
// place that can carry a residue was examined:
// - above infinity: deg P odd (one ramified place, where ω is even in the
//   local parameter and has no residue) or a leading coefficient that is a
//   rational square (two rational places, both expanded far enough);
// - every pole of B: at a rational x with P(x) a nonzero rational square,
//   its rational places were expanded far enough; at a rational branch
//   point (no residue there, ω being even in the local parameter); else a
//   simple pole whose conjugate places' residues were computed. A pole at an
//   irrational branch point leaves the divisor incomplete.
// Otherwise the answer is NotImplemented ("residue divisor incomplete …"),
// never NonElementary.
#pragma once

#include "core/algebra/qpoly.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/base/budget.hpp"
#include "core/integrate/integration_error.hpp"

namespace quorvane {

inline constexpr const char* kResidueDivisorIncomplete =
    "residue divisor incomplete (missing places not yet supported)";
inline constexpr const char* kAlgebraicResiduesUndecided =
    "genus ≥ 2 logarithmic part with algebraic residues: not decided (torsion log not yet emittable, or out of the "
    "handled scope — non-Galois tower / base degree ≥ 3)";
inline constexpr const char* kNoLogNoAlgebraicPart =
    "∫ B·√P over a genus ≥ 1 curve with no logarithmic part and no algebraic primitive: non-elementary";
inline constexpr const char* kTorsionUndecided =
    "genus ≥ 2 logarithmic part: torsion/undecided, log argument not yet constructible (Coates)";

// True when every place of y^2 = P where B·y dx can have a residue is one
// the residue lists cover (see above).
bool residue_divisor_complete(const QPoly& p, const RatFn& b, Budget* budget = nullptr);

// The verdict for ∫ B·sqrt(P) dx: NonElementary only for a complete, empty
// residue divisor; NotImplemented otherwise.
IntegrationError decide_sqrt_log_part(const QPoly& p, const RatFn& b, Budget* budget = nullptr);

}  // namespace quorvane
