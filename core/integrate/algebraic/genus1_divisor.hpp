// The logarithm of a genus-1 residue divisor that holds conjugate places:
// rational residues at the places over the roots of an irreducible
// polynomial of degree ≥ 2 (the odd part of c·log(A + B·sqrt(P)), whose
// divisor sits over the roots of A^2 − B^2·P), with or without rational
// places. The divisor, rational as a whole, is carried onto the short
// Weierstrass model Y^2 = X^3 + a·X + b of the curve in Mumford form, one
// pair (u(X), v(X)) per set of conjugate places; each set is first traded
// for the other zeros (a point or none) of the function α(X) + β(X)·Y of
// least pole order that vanishes on it (from Euclid's algorithm on u and v:
// a + b·y itself for the odd part of log(a + b·y)), and what is left is
// summed by Cantor's algorithm (core/curves/mumford.hpp), whose steps give
// the rest of the function. Cantor's reduction alone would take Y − v(X),
// whose coefficients grow at every step: 30 s where this takes 1 for a of
// degree 20.
//
// Contract: pure and exact; inputs are read.
// - rational_conjugate_places: for each pole (α the roots of its minimal
//   polynomial f) whose residues res0 ± res1·sqrt(P(α)) are rational, r0
//   and ±s: the places (α, w(α)) with residue r0 + s and (α, −w(α)) with
//   r0 − s, w = s/res1 modulo f; for res1 = 0 the places over α on both
//   sheets with residue r0 (a vertical set). Sets with residue 0 are left
//   out. Absent when some residue is not rational.
// - genus1_divisor_function: with D the residue divisor of `places` and
//   `sets` on the curve's model (genus1_model), a function h with
//   div h = (n·L/G)·D and
//   the coefficient G/(n·L) of log h in the integral (L the lcm of the
//   residues' denominators, G the gcd of the integers L·residue, n ≤ 12 the
//   order of the class); h is the product of its factors p(X) + q(X)·Y to
//   their signed exponents, X and Y the model's coordinates: first the
//   factors of Cantor's steps in their order, the additions taken in turn
//   from every entry (so the partial sums, and the steps' coefficients,
//   stay small, and every partial product is the function of a small
//   divisor), then the short functions and the vertical sets. Absent for a
//   vertical set on a model through a point (whose X depends on y), a set
//   whose X does not generate its field, residues that do not sum to 0, a class of order above 12 (or not
//   torsion), a multiplicity whose n-fold passes kMaxCantorSteps (also the
//   largest exponent of a factor), more than kMaxCantorSteps additions, or
//   a class whose coefficients pass kMaxPointBits; where `stop` is given,
//   it is set to the cap that was met (Genus1LogStop). A budget,
//   when given, is charged a unit per word of the operands of each addition
//   of the steps (one unit per addition of the class's sum).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"
#include "core/curves/find_order.hpp"
#include "core/curves/mumford.hpp"
#include "core/curves/places.hpp"
#include "core/integrate/algebraic/residues.hpp"

namespace quorvane {

// More additions than this build a function too large for the check to
// evaluate; the rational places' own method stops at a similar size.
inline constexpr uint64_t kMaxCantorSteps = 256;

// The allowance, in units of work (about a word of the operands of each
// product, more for large ones), of the reading of a logarithm over
// conjugate places: the sum on the model and the function written out
// from its steps. Random logs of sets of degree 4 to 8 beside logs over
// rational places, whose answers come within a second, take at most a
// quarter of it; past it, seconds of work, the reading stops.
inline constexpr uint64_t kMaxConjugateLogWork = uint64_t(1) << 19;

// Where the search for the logarithm of a divisor with conjugate places
// stopped, for the refusal to name: no model of the curve through its
// places, a set whose abscissae do not generate its field (or a vertical set
// on a model through a point), a multiplicity past kMaxCantorSteps, a class
// of order above 12 (or not torsion), more additions than kMaxCantorSteps,
// coefficients past kMaxPointBits, the reading past kMaxConjugateLogWork
// (Work, genus1_elliptic_log); or the function was found but the answer
// written from it is none, or fails its check, as when an elliptic integral
// lies beside the logarithm (Unchecked, genus1_elliptic_log). None where no
// cap was met.
enum class Genus1LogStop { None, NoModel, SetField, Multiplicity, Order, Additions, Bits, Work, Unchecked };

struct ConjugatePlaceSet {
  QPoly minpoly;  // monic, irreducible
  QPoly y;        // w(z) modulo minpoly; empty for a vertical set
  BigRat residue;
};

std::optional<std::vector<ConjugatePlaceSet>> rational_conjugate_places(const QPoly& p,
                                                                        const std::vector<ConjugatePole>& poles);

struct Genus1DivisorFunction {
  std::vector<std::pair<CurveLinearForm<RationalField>, int64_t>> factors;
  BigRat coefficient;
};

std::optional<Genus1DivisorFunction> genus1_divisor_function(const Genus1Model& model,
                                                             const std::vector<PlaceResidue>& places,
                                                             const std::vector<ConjugatePlaceSet>& sets,
                                                             Budget* budget = nullptr,
                                                             Genus1LogStop* stop = nullptr);

}  // namespace quorvane
