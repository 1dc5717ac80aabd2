// Smale certification: the alpha estimate on closed forms, enclosures that
// hold the exact root (rational roots, so containment is decided exactly),
// their radius of at least twice the proven Newton step with the double
// evaluation's rounding counted, and points that are not certified saying
// so.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/solver/smale_certify.hpp"
#include "tests/cpp/solver/homotopy_fixtures.hpp"
#include "tests/cpp/support/ball_check.hpp"
#include "tests/cpp/support/groebner_systems.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using test::gb;
using test::rat;

TEST(SmaleCertify, SquareRootOfTwo) {
  const std::vector<GbPoly> f = {gb(1, {{rat(1), {2}}, {rat(-2), {0}}})};
  const double x = std::sqrt(2.0);
  const CertifiedSolution s = certify_solution(f, {x}, 128);
  EXPECT_TRUE(s.smale_certified);
  ASSERT_TRUE(s.smale_alpha);
  // α = β·(1·(N·M)) with N = 1/(2x) and M = 2: β/x, β about 1e-16.
  EXPECT_LT(*s.smale_alpha, 1e-15);
  EXPECT_NEAR(s.max_residual, std::fabs(x * x - 2), 0.0);
  ASSERT_EQ(s.enclosures.size(), 1u);
  EXPECT_EQ(s.enclosures[0].prec(), 128u);
  // The enclosure holds √2 (as a 256-bit ball strictly inside it), and its
  // radius is at least the distance from the double.
  std::optional<ArbBall> root = ArbBall::from_f64(2.0, 256).sqrt();
  ASSERT_TRUE(root);
  EXPECT_TRUE(testing_ball::holds(s.enclosures[0], root->lo().to_rational()));
  EXPECT_TRUE(testing_ball::holds(s.enclosures[0], root->hi().to_rational()));
  EXPECT_LT(s.enclosures[0].rad_f64(), 1e-15);
}

TEST(SmaleCertify, TheRadiusCountsTheRoundingOfTheEvaluation) {
  // x − (10^20 + 1) at x = 10^20: in doubles the residual is 0 (the
  // coefficient rounds to 10^20), in truth 1. The enclosure must reach the
  // root at distance 1, beyond any cap of 0.05.
  const BigRat root(BigInt::pow(BigInt(int64_t{10}), 20) + BigInt(int64_t{1}));
  const std::vector<GbPoly> f = {gb(1, {{rat(1), {1}}, {-root, {0}}})};
  const CertifiedSolution s = certify_solution(f, {1e20}, 128);
  EXPECT_EQ(s.max_residual, 0.0);
  EXPECT_TRUE(s.smale_certified);
  EXPECT_TRUE(testing_ball::holds(s.enclosures[0], root));
  EXPECT_GE(s.enclosures[0].rad_f64(), 2.0);  // 2β, β = 1 exactly
  EXPECT_LT(s.enclosures[0].rad_f64(), 2.01);
}

TEST(SmaleCertify, SingularPointsAreNotCertifiedAndClaimNothing) {
  // A double root: J = 0, α absent.
  const std::vector<GbPoly> square = {gb(1, {{rat(1), {2}}, {rat(-2), {1}}, {rat(1), {0}}})};
  const CertifiedSolution d = certify_solution(square, {1.0}, 64);
  EXPECT_FALSE(d.smale_alpha);
  EXPECT_FALSE(d.smale_certified);
  // A triple root met where refinement stops (residual below 1e-12, 5e-5
  // from the root): an enclosure of radius 1e-6 would miss the root; the
  // uncertified point's has infinite radius.
  const std::vector<GbPoly> cube = {gb(1, {{rat(1), {3}}, {rat(-3), {2}}, {rat(3), {1}}, {rat(-1), {0}}})};
  const CertifiedSolution t = certify_solution(cube, {1.00005}, 128);
  EXPECT_FALSE(t.smale_certified);
  EXPECT_TRUE(std::isinf(t.enclosures[0].rad_f64()));
  EXPECT_TRUE(testing_ball::holds(t.enclosures[0], rat(1)));
  EXPECT_NEAR(t.max_residual, std::pow(5e-5, 3), 1e-15);
}

TEST(SmaleCertify, EnclosuresHoldTheExactIntersectionsOfLines) {
  // Products of lines meet at rational points; a certified enclosure of a
  // double near one holds it exactly.
  std::mt19937_64 rng(41);
  for (int round = 0; round < 10; ++round) {
    const std::vector<test::AffineForm> l1 = test::random_forms(rng, 1, 2), l2 = test::random_forms(rng, 1, 2);
    const test::AffineForm& a = l1[0];
    const test::AffineForm& b = l2[0];
    const int64_t det = a.a[0] * b.a[1] - a.a[1] * b.a[0];
    if (det == 0) continue;
    const BigRat px(BigInt(-a.c * b.a[1] + b.c * a.a[1]), BigInt(det));
    const BigRat py(BigInt(-a.a[0] * b.c + b.a[0] * a.c), BigInt(det));
    // A quadratic system through the point: (line 1)·(x + 7), (line 2)·(y − 9).
    const std::vector<GbPoly> f = {GbPoly::mul(test::affine_poly(a), test::affine_poly({{1, 0}, 7})),
                                   GbPoly::mul(test::affine_poly(b), test::affine_poly({{0, 1}, -9}))};
    const CertifiedSolution s = certify_solution(f, {coefficient_f64(px), coefficient_f64(py)}, 96);
    ASSERT_TRUE(s.smale_certified) << round;
    EXPECT_TRUE(testing_ball::holds(s.enclosures[0], px)) << round;
    EXPECT_TRUE(testing_ball::holds(s.enclosures[1], py)) << round;
    EXPECT_EQ(s.enclosures[1].prec(), 96u);
  }
}

TEST(SmaleCertify, AFarPointIsNotCertified) {
  // x² − 2 at 1: β = 1/2, N = 1/2, M = 2, so α = 1/2: not certified, and
  // its enclosure claims nothing.
  const std::vector<GbPoly> f = {gb(1, {{rat(1), {2}}, {rat(-2), {0}}})};
  const CertifiedSolution s = certify_solution(f, {1.0}, 128);
  ASSERT_TRUE(s.smale_alpha);
  EXPECT_NEAR(*s.smale_alpha, 0.5, 1e-12);
  EXPECT_FALSE(s.smale_certified);
  EXPECT_TRUE(std::isinf(s.enclosures[0].rad_f64()));
  EXPECT_EQ(s.max_residual, 1.0);
}

TEST(SmaleCertify, TheBudgetStopsIt) {
  const std::vector<GbPoly> f = test::dense_total_degree_system({3, 3, 3}, 6);
  EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* b) { certify_solution(f, {0.1, 0.2, 0.3}, 128, b); }));
}

}  // namespace
}  // namespace quorvane
