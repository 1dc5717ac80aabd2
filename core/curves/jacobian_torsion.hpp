// Whether a divisor class on the Jacobian of y^2 = P(x) over Q (deg P ≥ 5)
// has finite order, and which: the curve and the divisor are carried to a
// monic model, reduced modulo up to four odd primes of good reduction below
// 200, the order of each reduced class found by stepping its multiples, the
// orders combined prime by prime into a candidate N (the ℓ-part of a torsion
// order is seen unchanged modulo every p ≠ ℓ), and N confirmed by exact
// arithmetic over Q when the divisor has rational points only.
//
// Contract: three-valued and never raising on any input: every case the
// method cannot treat is Undecided. Inputs are read. The search is bounded:
// each prime's order search takes at most `steps_per_prime` group additions
// (past them the prime gives no record), the exact confirmation refuses
// classes whose coefficients pass `exact_bits` bits (Undecided), and the
// budget is charged one unit per group addition, so a caller's Ctrl-C stops
// the search with Interrupted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/curves/places.hpp"

namespace quorvane {

// TorsionVerdict codes; the order word means something with kTorsion only.
enum TorsionCode : uint32_t { kTorsion = 0, kNotTorsion = 1, kUndecided = 2 };
using TorsionVerdict = TorsionAnswer;

// One place of the curve with a rational multiplicity. The coordinates of a
// place above infinity are zero; branch and ramification describe the place
// for its maker and are not read here.
struct DivisorPlace {
  bool at_infinity = false;
  BigRat x;
  BigRat y;
  BigRat multiplicity;
  uint64_t branch = 0;
  uint64_t ramification = 1;
};

// The points (a(α), b(α)) at the roots α of u, each with the multiplicity;
// with all_roots clear, one root only (modulo p the smallest residue root, the
// same for every family with the same u, so families written over one
// primitive element reduce at one prime above p). Single points are decided
// only over one irreducible u or over linearly disjoint quadratic fields, where
// those picks are one prime of the compositum; otherwise Undecided.
struct ConjugatePoints {
  QPoly u;
  QPoly a;
  QPoly b;
  BigInt multiplicity;
  bool all_roots = false;
};

// A finite point with a nonzero integer multiplicity.
struct WeightedPoint {
  BigRat x;
  BigRat y;
  BigInt multiplicity;
};

struct TorsionPrimeRecord {
  uint64_t p = 0;
  uint64_t order = 0;  // the order of the reduced class
};

// The Hasse–Weil bound (sqrt(199) + 1)^4 ≈ 52085 of genus 2 lies below this,
// so genus-2 orders are always found; higher genera may exhaust it.
inline constexpr uint64_t kTorsionStepsPerPrime = uint64_t(1) << 16;
// 512 KiB of coefficients in one class over Q.
inline constexpr uint64_t kTorsionExactBits = uint64_t(1) << 22;

struct TorsionLimits {
  uint64_t steps_per_prime = kTorsionStepsPerPrime;
  uint64_t exact_bits = kTorsionExactBits;
};

// The curve is y^n = P; only n = 2 is handled.
TorsionVerdict jacobian_torsion(uint64_t n, const QPoly& p, std::span<const DivisorPlace> places,
                                std::span<const ConjugatePoints> families, Budget* budget = nullptr,
                                const TorsionLimits& limits = {});
TorsionVerdict jacobian_torsion_points(uint64_t n, const QPoly& p, std::span<const DivisorPlace> places,
                                       Budget* budget = nullptr, const TorsionLimits& limits = {});

// The core, for P of odd degree ≥ 5 (checked: otherwise Undecided).
TorsionVerdict torsion_by_reduction(const QPoly& p, std::span<const WeightedPoint> points,
                                    std::span<const ConjugatePoints> families, Budget* budget = nullptr,
                                    const TorsionLimits& limits = {});

// y^2 = P of even degree d moved by x = r + 1/t to Y^2 = R(t) = t^d·P(r + 1/t)
// of degree d − 1, with the points moved along; absent unless r is a simple
// root of P and no point lies at x = r.
struct OddModel {
  QPoly r;
  std::vector<WeightedPoint> points;
};
std::optional<OddModel> odd_model_from_root(const QPoly& p, const BigRat& r, std::span<const WeightedPoint> points);

// For each record with p ≠ ℓ, in order, the exponent of ℓ in its order; ℓ ≥ 2.
std::vector<uint32_t> order_valuations(std::span<const TorsionPrimeRecord> records, uint64_t ell);

// r^k; r = 0 with k < 0 is the rational arithmetic's "division by zero".
BigRat rational_pow(const BigRat& r, int64_t k);

// The residue divisor of the logarithmic part (rational places with their
// residues as multiplicities, algebraic places each standing for itself over
// its field) handed to jacobian_torsion.
TorsionVerdict residue_divisor_torsion(uint64_t n, const QPoly& p, std::span<const PlaceResidue> rational,
                                       std::span<const AlgebraicPlace> algebraic, Budget* budget = nullptr,
                                       const TorsionLimits& limits = {});
// That decision as the torsion test of trager_log and decide_sqrt_log_part;
// the budget must outlive the test.
JacobianTorsionTest jacobian_torsion_test(Budget* budget = nullptr);

}  // namespace quorvane
