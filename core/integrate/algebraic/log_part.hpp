// The decision on the logarithmic part of ∫ B·sqrt(P) dx, P squarefree of
// degree ≥ 3, once no algebraic primitive exists: from the residues of
// ω = B·y dx at the places of y^2 = P. No answer is built here; the result is
// always the error to report.
//
// An empty residue divisor proves the integral non-elementary only when every
// place that can carry a residue was examined:
// - above infinity: deg P odd (one ramified place, where ω is even in the
//   local parameter and has no residue) or a leading coefficient that is a
//   rational square (two rational places, both expanded far enough), or
//   ω without a pole there (deg B + deg P/2 ≤ −2);
// - every pole of B: at a rational x with P(x) a nonzero rational square,
//   its rational places were expanded far enough; at a rational branch
//   point (no residue there, ω being even in the local parameter); else a
//   simple pole whose conjugate places' residues were computed. A pole at an
//   irrational branch point leaves the divisor incomplete.
// Otherwise the answer is NotImplemented ("residue divisor incomplete …"),
// never NonElementary.
#pragma once

#include <cstdint>
#include <span>

#include "core/algebra/qpoly.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/base/budget.hpp"
#include "core/integrate/algebraic/genus1_divisor.hpp"
#include "core/integrate/algebraic/residues.hpp"
#include "core/integrate/algebraic/trager.hpp"
#include "core/integrate/integration_error.hpp"

namespace quorvane {

inline constexpr const char* kResidueDivisorIncomplete =
    "residue divisor incomplete (missing places not yet supported)";
inline constexpr const char* kAlgebraicResiduesUndecided =
    "genus ≥ 2 logarithmic part with algebraic residues: not decided (torsion log not yet emittable, or out of the "
    "handled scope — non-Galois tower / base degree ≥ 3)";
inline constexpr const char* kTragerNonTorsion =
    "Trager ℚ-basis criterion: a residue component is non-torsion ⇒ no elementary logarithmic part";
inline constexpr const char* kNoLogNoAlgebraicPart =
    "∫ B·√P over a genus ≥ 1 curve with no logarithmic part and no algebraic primitive: non-elementary";
inline constexpr const char* kFindOrderNonTorsion =
    "residue divisor is non-torsion (FIND-ORDER): no elementary log part";
inline constexpr const char* kTorsionUndecided =
    "genus ≥ 2 logarithmic part: torsion/undecided, log argument not yet constructible (Coates)";
// The same two refusals on a curve of genus 1, where the genus-1 method
// (point arithmetic on the model) was tried and found no logarithm.
inline constexpr const char* kGenus1TorsionUndecided =
    "genus 1 logarithmic part: torsion/undecided, no logarithm found on the Weierstrass model";
inline constexpr const char* kGenus1AlgebraicResiduesUndecided =
    "genus 1 logarithmic part with algebraic residues: not decided (torsion log not yet emittable, or out of the "
    "handled scope — non-Galois tower / base degree ≥ 3)";
// Rational residues at places over the roots of an irreducible polynomial
// of degree ≥ 2 (c·d/dx log(A + B·sqrt(P)) where (A/B)^2 − P has no
// rational root) whose logarithm the genus-1 method did not find: its
// divisor's class has no order up to 12 on the Weierstrass model, or the
// curve (a quartic) has no model it can reach.
inline constexpr const char* kGenus1IrrationalPlaces =
    "genus 1 logarithmic part not decided: the residues are rational but sit at places that are not rational (over "
    "the roots of an irreducible polynomial of degree ";

// The squarefree integer d with v = d·r^2 for a rational r, with the sign of
// v; v nonzero.
BigInt squarefree_kernel(const BigRat& v);

// Trager's criterion when every conjugate pole lies at a rational x = α: the
// residues r_0 ± r_1·sqrt(P(α)) lie in Q(sqrt(d)), d the squarefree kernel
// of P(α), and 1 with the distinct sqrt(d) is a Q-basis of their span. The
// code of trager_log, or 3 for records of another shape.
uint32_t trager_rational_poles(const QPoly& p, std::span<const RatFn> r, std::span<const ConjugatePole> records,
                               const JacobianTorsionTest& torsion, Budget* budget = nullptr);

// Trager's criterion for one pair of conjugate poles at the roots of a
// quadratic: the residues lie in Q(w, sqrt(u)), w^2 = Δ, written over the
// power basis of a primitive element of that tower (or of its degree-8
// closure). The code of trager_log, or 3 for records of another shape or a
// tower that cannot be built.
uint32_t trager_quadratic_pole(const QPoly& p, std::span<const RatFn> r, std::span<const ConjugatePole> records,
                               const JacobianTorsionTest& torsion, Budget* budget = nullptr);

// True when every place of y^2 = P where B·y dx can have a residue is one
// the residue lists cover (see above).
bool residue_divisor_complete(const QPoly& p, const RatFn& b, Budget* budget = nullptr);

// The verdict for ∫ B·sqrt(P) dx: NonElementary for a complete, empty
// residue divisor, a rational one that find_order shows non-torsion (by point
// arithmetic in genus 1, by `torsion` in genus ≥ 2), or a residue component
// shown non-torsion by `torsion`;
// NotImplemented otherwise (always so for algebraic residues while no torsion
// test is given). For rational residues at conjugate places on a genus-1
// curve the refusal names the cap `stop` where the search on the model
// stopped (genus1_elliptic_log), or every cap where it is None.
IntegrationError decide_sqrt_log_part(const QPoly& p, const RatFn& b, Budget* budget = nullptr,
                                      const JacobianTorsionTest& torsion = {},
                                      Genus1LogStop stop = Genus1LogStop::None);

}  // namespace quorvane
