// The fourth stage: ends into candidate simple roots and clusters with
// multiplicities, and the stops of failed paths ended by Newton or left lost.
#include <gtest/gtest.h>

#include <vector>

#include "core/solver/homotopy_settle.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"

namespace quorvane {
namespace {

ComplexPoint at(double x, double y, double xi = 0.0, double yi = 0.0) { return {Complex{x, xi}, Complex{y, yi}}; }

TEST(HomotopySettle, EndsAreCandidateRootsOrClustersWithTheirMultiplicity) {
  // (x − 1)²·(x + 2) = 0, y = 3: a simple root at (−2, 3), a double one at
  // (1, 3). Ends as a tracker leaves them: 10^-6 off the simple root, the
  // double root's two about 10^-8 on either side of it, and a point that is
  // no root, where the Jacobian is singular (x = −1).
  test::PolyText p({"x", "y"});
  const CompiledSystem f(p({"(x - 1)^2*(x + 2)", "y - 3"}));
  const SettledRun settled = settle_ends(
      f, {at(-2 + 1e-6, 3 - 1e-6), at(1 + 1e-8, 3, 1e-8), at(1 - 1e-8, 3, -1e-8), at(-1, 3)}, {}, 0, HomotopyOpts{},
      nullptr);
  ASSERT_EQ(settled.simple.size(), 1u);
  EXPECT_NEAR(settled.simple[0][0].re, -2.0, 1e-15);
  EXPECT_NEAR(settled.simple[0][1].re, 3.0, 1e-15);
  ASSERT_EQ(settled.clusters.size(), 2u);
  EXPECT_EQ(settled.clusters[0].ends, 2u);
  EXPECT_NEAR(settled.clusters[0].point[0].re, 1.0, 1e-7);
  EXPECT_EQ(settled.clusters[1].ends, 1u);
  EXPECT_EQ(settled.clusters[1].point[0].re, -1.0);
  EXPECT_EQ(settled.lost, 0u);
}

TEST(HomotopySettle, AFailedPathNewtonEndsNearbyCountsAndAFarOneStaysLost) {
  // x² = 2, y = x: a path that stopped 10^-3 from (√2, √2) is ended there;
  // one that stopped at (30, −30) would need Newton to run far, past a
  // tenth of its size, and stays lost.
  test::PolyText p({"x", "y"});
  const CompiledSystem f(p({"x^2 - 2", "y - x"}));
  const double r = 1.4142135623730951;
  const SettledRun settled =
      settle_ends(f, {}, {at(r + 1e-3, r - 1e-3), at(30, -30)}, 2, HomotopyOpts{}, nullptr);
  EXPECT_EQ(settled.ended_by_newton, 1u);
  EXPECT_EQ(settled.lost, 1u);
  ASSERT_EQ(settled.simple.size(), 1u);
  EXPECT_NEAR(settled.simple[0][0].re, r, 1e-15);
  EXPECT_NEAR(settled.simple[0][1].re, r, 1e-15);
}

TEST(HomotopySettle, PolishingBringsAnEndToItsRootsLastPlaces) {
  // Two lines nearly parallel at 10^4: the tracker's end 10^-5 off leaves
  // F far above its rounding; Newton brings it within rounding.
  test::PolyText p({"x", "y"});
  const CompiledSystem f(p({"x - 10000", "x - 1.0001*y"}));
  ComplexPoint end = at(10000 + 1e-5, 9999.00010001 - 1e-5);
  const double residual = polish_end(f, end, 48, nullptr);
  EXPECT_LT(residual, 1e-15);
  EXPECT_NEAR(end[0].re, 10000.0, 1e-11);
}

}  // namespace
}  // namespace quorvane
