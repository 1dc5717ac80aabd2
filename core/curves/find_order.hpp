// Whether the residue divisor of ∫ B·sqrt(P) dx is a torsion class of the
// Jacobian of y^2 = P(x): genus 0 at once, genus 1 by exact point arithmetic
// on a short Weierstrass model (core/curves/elliptic.hpp), genus
// ≥ 2 by a Jacobian torsion test that the caller passes in. Also the choice of
// that model for a genus-1 curve and the map of places onto it, shared with
// the genus-1 logarithmic part.
//
// Contract: pure and exact; inputs are read (polynomials may carry trailing
// zeros). Codes: 0 torsion, 1 not torsion, 2 undecided; no obstacle is an
// error, each gives 2 (no genus, no model, a place off the curve, a
// multiplicity beyond 64 bits, a multiple whose coordinates pass the size cap
// of the point arithmetic, no torsion test for genus ≥ 2). A budget, when
// given, is charged by the point arithmetic.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"
#include "core/curves/elliptic.hpp"
#include "core/curves/places.hpp"

namespace quorvane {

// The short model of a genus-1 curve and how its places map onto it.
struct Genus1Model {
  struct Cubic {
    BigRat lead, c2;
  };
  struct QuarticRoot {
    BigRat root, lead, c2;
  };
  // Through a rational point of y^2 = P, or, when `reversed`, of
  // w^2 = u^4·P(1/u) in u = 1/x, w = y/x^2 (through a place above infinity).
  struct QuarticPoint {
    QuarticPointModel model;
    BigRat lead, c2;
    bool reversed = false;
  };
  EllipticCurve curve;
  std::variant<Cubic, QuarticRoot, QuarticPoint> map;
};

// The genus of y^n = P(x) for a squarefree P (Riemann–Hurwitz); absent for
// n < 2, a constant or zero P, or a P with a repeated factor.
std::optional<uint64_t> superelliptic_genus(uint64_t n, const QPoly& p, Budget* budget = nullptr);

// The first rational root in the candidate order ±p/q, p over the divisors of
// the integer constant term, q over those of the leading coefficient, both in
// positive_divisors order (core/algebra/rational_roots.hpp), 0 at once when
// the constant term is 0; absent when there is none.
std::optional<BigRat> rational_root(const QPoly& p, Budget* budget = nullptr);

// A point (x, y), y > 0, on y^2 = P(x) for P of degree 4, with x = v/u for
// u = 1..4 and v = −8..8; absent when none of them gives a rational square.
std::optional<std::pair<BigRat, BigRat>> find_rational_point(const QPoly& p);

std::optional<Genus1Model> genus1_model(const QPoly& p, const std::vector<PlaceResidue>& divisor);
// The place's point on the model: O for the place above infinity of a cubic
// and for the base point of a quartic model ((root, 0), or (x0, −y0) of a
// model through (x0, y0)); the places above infinity of a quartic by their
// sign y0 (residues_at_infinity records it).
CurvePoint map_place(const Genus1Model& model, const PlaceResidue& place);

// The primitive integer multiple (L/G)·D of a residue divisor D: L the lcm
// of the residues' denominators, G the gcd of the integers residue·L (0 when
// every residue is 0, the multiplicities then all 0).
struct PrimitiveMultiple {
  std::vector<BigInt> multiplicity;
  BigInt lcm;
  BigInt gcd;
};
PrimitiveMultiple primitive_multiple(const std::vector<PlaceResidue>& divisor);

// The places mapped onto the model with their multiplicities (0 for those
// mapped to O), and the sum Σ k·p on the model; absent when a multiplicity passes 64 bits, a mapped
// place is off the model, or a multiple passes the size cap.
struct MappedDivisor {
  std::vector<std::pair<CurvePoint, int64_t>> points;
  CurvePoint sum;
};
std::optional<MappedDivisor> map_divisor(const Genus1Model& model, const std::vector<PlaceResidue>& divisor,
                                         const std::vector<BigInt>& multiplicity, Budget* budget = nullptr);

// 0, 1 or 2 as above; for genus ≥ 2 the code of `torsion` (2 when absent).
uint32_t find_order(const QPoly& p, const std::vector<PlaceResidue>& divisor, Budget* budget = nullptr,
                    const JacobianTorsionTest& torsion = {});

// Divisors given as (x0, residue) pairs only: 2 for a nonzero degree, 0 when
// every residue is zero or the curve has genus 0, 2 otherwise.
uint32_t find_order_genus0(uint64_t n, const QPoly& p, const std::vector<std::pair<BigRat, BigRat>>& entries);
BigRat sum_place_residues(const std::vector<std::pair<BigRat, BigRat>>& entries);

}  // namespace quorvane
