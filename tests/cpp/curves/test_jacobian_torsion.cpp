// The torsion decision on genus-2 (and larger) Jacobians: verdicts on
// divisors whose order is known from a function (y − 1 on y² = x⁵ + 1, x − a
// through a point and its mirror image, Weierstrass points), a point of
// infinite order shown so by its orders modulo small primes (each checked
// against the group order from point counts and PARI's), the reduction to an
// odd model, the bounded search, and the verdicts it gives the logarithmic
// part of ∫ B·sqrt(P).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/curves/jacobian_torsion.hpp"
#include "core/curves/mumford.hpp"
#include "tests/cpp/curves/hyperelliptic_reference.hpp"
#include "tests/cpp/curves/qpoly_literals.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using testing::poly;
using testing::q;

DivisorPlace place(int64_t x, int64_t y, BigRat m) { return {false, q(x), q(y), std::move(m)}; }

// y² = x⁵ − x + 1 (points at x = 0, ±1 with y = ±1); y² = x⁵ + 1, where
// y − 1 has divisor 5·(0, 1) − 5·∞.
const QPoly kQuintic = poly({1, -1, 0, 0, 0, 1});
const QPoly kFermat = poly({1, 0, 0, 0, 0, 1});
// (x³ − x)(x³ + 2): even degree, rational roots 0, ±1, and the point (−2, ±6).
const QPoly kSextic = poly({0, -2, 0, 2, -1, 0, 1});

std::string show(const TorsionVerdict& v) {
  return "code " + std::to_string(v.code) + (v.code == kTorsion ? " order " + std::to_string(v.order) : "");
}

struct VerdictCase {
  const char* name;
  uint64_t n;
  QPoly p;
  std::vector<DivisorPlace> places;
  uint32_t code;
  uint32_t order;  // read for kTorsion
};

TEST(JacobianTorsion, VerdictsOnDivisorsOfKnownOrder) {
  const std::vector<VerdictCase> cases = {
      {"cube root: only n = 2", 3, kQuintic, {place(0, 1, q(1))}, kUndecided, 0},
      {"genus 1", 2, poly({1, -1, 0, 0, 1}), {place(0, 1, q(1))}, kUndecided, 0},
      {"every multiplicity zero", 2, kQuintic, {place(0, 1, q(0)), place(1, 1, q(0))}, kUndecided, 0},
      {"only a place at infinity", 2, kQuintic, {{true, q(0), q(0), q(3)}}, kUndecided, 0},
      {"a point and its mirror image", 2, kQuintic, {place(0, 1, q(1)), place(0, -1, q(1))}, kTorsion, 1},
      {"halves are scaled to the primitive divisor", 2, kQuintic, {place(1, 1, q(1, 2)), place(1, -1, q(1, 2))},
       kTorsion, 1},
      {"a Weierstrass point", 2, kFermat, {place(-1, 0, q(1))}, kTorsion, 2},
      {"(0, 1) on y² = x⁵ + 1", 2, kFermat, {place(0, 1, q(1))}, kTorsion, 5},
      {"a common factor of the multiplicities is divided out", 2, kFermat, {place(0, 1, q(5))}, kTorsion, 5},
      {"orders 5 and 2 together", 2, kFermat, {place(0, 1, q(-2)), place(-1, 0, q(2))}, kTorsion, 10},
      // 5·2^40 + 1 times a point of order 5, plus twice a point of order 2.
      {"a 43-bit multiplicity", 2, kFermat,
       {{false, q(0), q(1), BigRat(BigInt(int64_t(5) << 40) + BigInt(int64_t(1)))}, place(-1, 0, q(2))}, kTorsion,
       5},
      {"(0, 1) on y² = x⁵ − x + 1", 2, kQuintic, {place(0, 1, q(1))}, kNotTorsion, 0},
      {"(1, 1) − (−1, 1) on y² = x⁵ − x + 1", 2, kQuintic, {place(1, 1, q(1)), place(-1, 1, q(-1))}, kNotTorsion,
       0},
      // (2, 1) is off the curve, yet on it modulo 3 and 5 (P(2) = 31).
      {"a point off the curve", 2, kQuintic, {place(2, 1, q(1))}, kUndecided, 0},
      {"even degree: two Weierstrass points, moved to an odd model", 2, kSextic,
       {place(0, 0, q(1)), place(1, 0, q(-1))}, kTorsion, 2},
      {"even degree: a point and its mirror image", 2, kSextic, {place(-2, 6, q(1)), place(-2, -6, q(1))},
       kTorsion, 1},
      {"even degree: a place at infinity in the divisor", 2, kSextic,
       {place(0, 0, q(1)), {true, q(0), q(0), q(-1)}}, kUndecided, 0},
      // x⁶ + x: the points sit on both rational roots, and none is left.
      {"even degree: no free rational root", 2, poly({0, 1, 0, 0, 0, 0, 1}),
       {place(0, 0, q(1)), place(-1, 0, q(-1))}, kUndecided, 0},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TorsionVerdict v = jacobian_torsion_points(c.n, c.p, c.places);
    EXPECT_EQ(v.code, c.code) << show(v);
    if (c.code == kTorsion) { EXPECT_EQ(v.order, c.order) << show(v); }
  }
}

// The class of (0, 1) on y² = x⁵ − x + 1 modulo p, with its order found by
// stepping and the group order from the point counts.
TEST(JacobianTorsion, InfiniteOrderIsSeenInTheOrdersModuloPrimes) {
  struct Reduction {
    uint64_t p;
    int64_t group_order;  // PARI: subst(hyperellcharpoly(Mod(1, p)*(x^5 - x + 1)), x, 1)
  };
  std::vector<uint64_t> orders;
  for (const Reduction r : {Reduction{7, 42}, Reduction{11, 237}, Reduction{13, 193}}) {
    const PrimeField k{r.p};
    const HyperellipticFp c{k, *reduce_rationals(k, kQuintic), 2};
    ASSERT_EQ(testing::genus2_jacobian_order(c), r.group_order);
    ASSERT_EQ(testing::all_reduced_classes(c).size(), static_cast<size_t>(r.group_order));
    const uint64_t order = testing::brute_force_order(c, mumford_point_fp(r.p, 0, 1));
    ASSERT_NE(order, 0u);
    EXPECT_EQ(r.group_order % static_cast<int64_t>(order), 0);
    orders.push_back(order);
  }
  // A torsion class of order N would have the same ℓ-part modulo every
  // p ≠ ℓ; here the 3-parts modulo 7 and 13 differ, or the 79-parts modulo
  // 11 and 13 do: whichever holds, the class has infinite order.
  const auto valuation = [](uint64_t n, uint64_t ell) {
    int e = 0;
    for (; n % ell == 0; n /= ell) ++e;
    return e;
  };
  const bool differ = valuation(orders[0], 3) != valuation(orders[2], 3) ||
                      valuation(orders[1], 79) != valuation(orders[2], 79) ||
                      valuation(orders[0], 2) != valuation(orders[1], 2) ||
                      valuation(orders[1], 2) != valuation(orders[2], 2);
  EXPECT_TRUE(differ) << orders[0] << " " << orders[1] << " " << orders[2];
  EXPECT_EQ(jacobian_torsion_points(2, kQuintic, std::vector<DivisorPlace>{place(0, 1, q(1))}).code, kNotTorsion);
}

TEST(JacobianTorsion, ConjugateFamilies) {
  // (x² − 2)(x³ + x + 1): the two Weierstrass points at ±sqrt(2) together.
  const QPoly p = qpoly_mul(poly({-2, 0, 1}), poly({1, 1, 0, 1}));
  const ConjugatePoints weierstrass{poly({-2, 0, 1}), poly({0, 1}), {}, BigInt(int64_t(1)), true};
  const TorsionVerdict w = jacobian_torsion(2, p, {}, std::vector<ConjugatePoints>{weierstrass});
  EXPECT_EQ(w.code, kTorsion);
  EXPECT_EQ(w.order, 2u);

  // (2, ±sqrt(31)) on y² = x⁵ − x + 1, as points over Q(θ), θ² = 31, with
  // opposite multiplicities: the class of 2·(2, sqrt(31)) − 2·∞, of infinite
  // order. Taken as whole conjugate families they cancel.
  const QPoly theta2 = poly({-31, 0, 1});
  const std::vector<ConjugatePoints> one_root{{theta2, poly({2}), poly({0, 1}), BigInt(int64_t(1)), false},
                                              {theta2, poly({2}), poly({0, -1}), BigInt(int64_t(-1)), false}};
  EXPECT_EQ(jacobian_torsion(2, kQuintic, {}, one_root).code, kNotTorsion);
  std::vector<ConjugatePoints> orbits = one_root;
  for (ConjugatePoints& f : orbits) f.all_roots = true;
  const TorsionVerdict orbit_sum = jacobian_torsion(2, kQuintic, {}, orbits);
  EXPECT_EQ(orbit_sum.code, kTorsion);
  EXPECT_EQ(orbit_sum.order, 1u);

  // The residue divisor's algebraic places reach the decision one point each.
  const std::vector<AlgebraicPlace> places{{theta2, poly({2}), poly({0, 1}), BigInt(int64_t(1)), false},
                                           {theta2, poly({2}), poly({0, -1}), BigInt(int64_t(-1)), false}};
  EXPECT_EQ(residue_divisor_torsion(2, kQuintic, {}, places).code, kNotTorsion);
  EXPECT_EQ(jacobian_torsion_test()(2, kQuintic, {}, places).code, kNotTorsion);
  // A family standing for the rational point (0, 1) of order 5 on
  // y² = x⁵ + 1: without an exact check only order 1 or Weierstrass points
  // are trusted.
  const std::vector<ConjugatePoints> rational_root{{poly({0, 1}), poly({0}), poly({1}), BigInt(int64_t(1)), false}};
  EXPECT_EQ(jacobian_torsion(2, kFermat, {}, rational_root).code, kUndecided);
  // A family off the curve (3, sqrt(31)) that lands on it modulo 3 and 5.
  const std::vector<ConjugatePoints> off{{theta2, poly({3}), poly({0, 1}), BigInt(int64_t(1)), false}};
  EXPECT_EQ(jacobian_torsion(2, kQuintic, {}, off).code, kUndecided);
}

TEST(JacobianTorsion, SinglePointsAreDecidedOnlyWhereTheirReductionsAgree) {
  // y² = x⁵ + 49 holds (0, ±7), where y − 7 has divisor 5·(0, 7) − 5·∞, and
  // (1, ±5·sqrt(2)), (−1, ±4·sqrt(3)). A family with all_roots clear is one
  // point; modulo p it becomes the point at the smallest root of its u, so
  // the roots picked must come from one prime of one field.
  const QPoly p = poly({49, 0, 0, 0, 0, 1});
  const auto family = [](QPoly u, QPoly a, QPoly b, int64_t m) {
    return ConjugatePoints{std::move(u), std::move(a), std::move(b), BigInt(m), false};
  };
  struct Case {
    const char* name;
    std::vector<DivisorPlace> places;
    std::vector<ConjugatePoints> families;
    uint32_t code;
  };
  const std::vector<Case> cases = {
      // One point written over θ² = 2 and over θ² = 8 (θ/2 = sqrt(2)) with
      // opposite multiplicities: the divisor 0. Picked independently, the
      // roots disagree modulo some primes, which then reduce
      // (1, 5·sqrt(2)) − (1, −5·sqrt(2)), of infinite order.
      {"one field under two generators",
       {},
       {family(poly({-2, 0, 1}), poly({1}), poly({0, 5}), 1),
        family(poly({-8, 0, 1}), poly({1}), QPoly{BigRat(), q(5, 2)}, -1)},
       kUndecided},
      // u = θ² − 1/9 splits: y = 21θ is 7 or −7. Its smallest residue root
      // is 1/3 modulo 11 and 17 and −1/3 modulo 13 and 19, so the primes
      // see 2·(0, 7) (order 5) and the zero class by turns.
      {"a split u", {place(0, 7, q(1))}, {family(QPoly{q(-1, 9), q(0), q(1)}, poly({0}), poly({0, 21}), 1)},
       kUndecided},
      // Disjoint fields Q(sqrt(2)), Q(sqrt(3)): every pick of roots is one
      // prime of Q(sqrt(2), sqrt(3)). Each point with its mirror image is
      // principal, and so is the whole.
      {"disjoint fields",
       {},
       {family(poly({-2, 0, 1}), poly({1}), poly({0, 5}), 1), family(poly({-2, 0, 1}), poly({1}), poly({0, -5}), 1),
        family(poly({-3, 0, 1}), poly({-1}), poly({0, 4}), 1),
        family(poly({-3, 0, 1}), poly({-1}), poly({0, -4}), 1)},
       kTorsion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jacobian_torsion(2, p, c.places, c.families).code, c.code);
  }
}

TEST(JacobianTorsion, BadPrimesAreSkipped) {
  // A leading coefficient divisible by every odd prime below 199 leaves one
  // usable prime, too few.
  BigInt lead(int64_t(1));
  for (int64_t p = 3; p < 199; p += 2) {
    bool prime = true;
    for (int64_t d = 3; d * d <= p; d += 2) prime = prime && p % d != 0;
    if (prime) lead *= BigInt(p);
  }
  QPoly p = poly({1, 0, 0, 0, 0, 0});
  p[5] = BigRat(lead);
  EXPECT_EQ(jacobian_torsion_points(2, p, std::vector<DivisorPlace>{place(0, 1, q(1))}).code, kUndecided);
  // Denominators divisible by 3 and 5 only cost those primes: the order 5
  // of (0, 1) on y² = x⁵ + 1 survives x ↦ x/15 (y² = x⁵/15⁵ + 1).
  QPoly scaled = kFermat;
  scaled[5] = BigRat(BigInt(int64_t(1)), BigInt::pow(BigInt(int64_t(15)), 5));
  const TorsionVerdict v = jacobian_torsion_points(2, scaled, std::vector<DivisorPlace>{place(0, 1, q(1))});
  EXPECT_EQ(v.code, kTorsion);
  EXPECT_EQ(v.order, 5u);
}

TEST(JacobianTorsion, LargeMultiplicitiesOfAPointOfInfiniteOrder) {
  // Each multiple is formed by double-and-add; over Q the heights grow with
  // the square of the multiplicity, and the size cap ends the exact check.
  for (int64_t m : {int64_t(1) << 40, (int64_t(1) << 62) + 3}) {
    const std::vector<DivisorPlace> places{{false, q(0), q(1), BigRat(BigInt(m))}, place(1, 1, q(1))};
    EXPECT_NE(jacobian_torsion_points(2, kQuintic, places).code, kTorsion) << m;
  }
}

TEST(JacobianTorsion, OddModelCarriesThePointsAlong) {
  const std::vector<WeightedPoint> points{{q(-2), q(6), BigInt(int64_t(1))},
                                          {q(0), q(0), BigInt(int64_t(-3))},
                                          {q(3, 2), q(0), BigInt(int64_t(2))}};
  std::vector<WeightedPoint> on_curve{points[0], points[1]};
  const std::optional<OddModel> m = odd_model_from_root(kSextic, q(-1), on_curve);
  ASSERT_TRUE(m);
  EXPECT_EQ(qpoly_degree(m->r), 5);
  for (size_t i = 0; i < on_curve.size(); ++i) {
    const WeightedPoint& w = m->points[i];
    // Y² = R(t) at the moved point, t = 1/(x + 1), multiplicity kept.
    EXPECT_EQ(w.x, BigRat(q(1)) / (on_curve[i].x + q(1)));
    EXPECT_EQ(w.y * w.y, poly_eval(RationalField{}, m->r, w.x));
    EXPECT_EQ(w.multiplicity, on_curve[i].multiplicity);
  }
  EXPECT_EQ(m->points[0].y, q(-6));
  EXPECT_FALSE(odd_model_from_root(kSextic, q(2), on_curve));   // not a root
  EXPECT_FALSE(odd_model_from_root(kSextic, q(0), on_curve));   // a point sits on it
  EXPECT_FALSE(odd_model_from_root(qpoly_mul(poly({1, 1}), qpoly_mul(poly({1, 1}), poly({0, 0, 0, 0, 1}))), q(-1),
                                   {}));  // a double root
}

TEST(JacobianTorsion, ValuationsAndPowers) {
  const std::vector<TorsionPrimeRecord> records{{3, 12}, {5, 8}, {7, 6}, {11, 1}};
  EXPECT_EQ(order_valuations(records, 2), (std::vector<uint32_t>{2, 3, 1, 0}));
  EXPECT_EQ(order_valuations(records, 3), (std::vector<uint32_t>{0, 1, 0}));
  EXPECT_EQ(rational_pow(q(2, 3), 3), q(8, 27));
  EXPECT_EQ(rational_pow(q(2, 3), -2), q(9, 4));
  EXPECT_EQ(rational_pow(q(0), 0), q(1));
  EXPECT_EQ(rational_pow(q(-1), -7), q(-1));
}

TEST(JacobianTorsion, TheSearchIsBoundedAndInterruptible) {
  const std::vector<DivisorPlace> order5{place(0, 1, q(1))};
  // Past the step limit a prime gives no record: order 5 needs 4 additions.
  EXPECT_EQ(jacobian_torsion_points(2, kFermat, order5, nullptr, {3, kTorsionExactBits}).code, kUndecided);
  EXPECT_EQ(jacobian_torsion_points(2, kFermat, order5, nullptr, {4, kTorsionExactBits}).code, kTorsion);
  // The exact confirmation refuses classes past its size cap.
  EXPECT_EQ(jacobian_torsion_points(2, kFermat, order5, nullptr, {kTorsionStepsPerPrime, 4}).code, kUndecided);

  // Genus 355: the Hasse–Weil bound is no finite double, so only the step
  // limit ends the search at each prime.
  QPoly big(712);
  big[0] = q(1);
  big[1] = q(1);
  big[711] = q(1);
  EXPECT_EQ(jacobian_torsion_points(2, big, order5, nullptr, {16, kTorsionExactBits}).code, kUndecided);
  // The search ran at some prime and stopped at the limit there: 16 more
  // steps allowed cost a positive multiple of 16 more additions.
  const auto units = [&](uint64_t steps) {
    return testing::units_charged(
        [&](Budget* budget) { jacobian_torsion_points(2, big, order5, budget, {steps, kTorsionExactBits}); });
  };
  const uint64_t extra = units(32) - units(16);
  EXPECT_GT(extra, 0u);
  EXPECT_EQ(extra % 16, 0u);
  EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* budget) { jacobian_torsion_points(2, big, order5, budget); }));
  EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* budget) {
    jacobian_torsion_points(2, kQuintic, std::vector<DivisorPlace>{place(0, 1, q(1))}, budget);
  }));
}

}  // namespace
}  // namespace quorvane
