// The third stage: the paths of one run. The start points, and counts
// against theory: on generic systems every path ends at a distinct solution,
// as many as the Bézout number or the mixed volume (katsura-n, cyclic-5,
// random dense systems, random sparse ones by the polyhedral start); paths
// that meet are never two ends at one root; without the endgame a path that
// does not end at a regular root fails, and where it stopped is kept.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/solver/homotopy.hpp"
#include "core/solver/homotopy_prepare.hpp"
#include "core/solver/homotopy_track.hpp"
#include "core/solver/mixed_volume.hpp"
#include "tests/cpp/solver/homotopy_fixtures.hpp"
#include "tests/cpp/support/groebner_systems.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"

namespace quorvane {
namespace {

using test::gb;
using test::rat;

TEST(TotalDegreeStart, RootsOfUnityFirstEquationSlowest) {
  const std::vector<ComplexPoint> p = total_degree_start_points({2, 3});
  ASSERT_EQ(p.size(), 6u);
  EXPECT_NEAR(p[2][0].re, 1, 1e-15);            // (r0, s2)
  EXPECT_NEAR(p[2][1].re, -0.5, 1e-15);
  EXPECT_NEAR(p[3][0].re, -1, 1e-15);           // (r1, s0)
  EXPECT_NEAR(p[3][1].re, 1, 1e-15);
  EXPECT_NEAR(p[5][1].im, -std::sqrt(0.75), 1e-15);
}

// Every path ends, at a distinct solution of the system.
void expect_complete(const std::vector<GbPoly>& f, uint64_t expected, bool polyhedral) {
  HomotopyStats stats;
  const std::vector<ComplexPoint> ends = homotopy_endpoints(f, HomotopyOpts{}, nullptr, &stats);
  EXPECT_EQ(stats.polyhedral, polyhedral);
  EXPECT_EQ(ends.size(), expected);
  EXPECT_EQ(test::distinct_points(ends, 1e-7), expected);
  const CompiledSystem compiled(f);
  for (const ComplexPoint& p : ends) EXPECT_LT(test::scaled_residual(compiled, p), 1e-9);
}

TEST(HomotopyCounts, StandardSystems) {
  expect_complete(test::katsura_system(4), 16, false);  // Bézout 2^4, every solution finite
  HomotopyStats stats;
  const std::vector<ComplexPoint> cyclic = homotopy_endpoints(test::cyclic_system(5), HomotopyOpts{}, nullptr, &stats);
  // Bézout 120, 70 solutions: the other 50 paths diverge and fail.
  EXPECT_EQ(stats.paths, 120u);
  EXPECT_EQ(cyclic.size(), 70u);
  EXPECT_EQ(test::distinct_points(cyclic, 1e-7), 70u);
}

TEST(HomotopyCounts, RandomDenseSystemsReachTheBezoutNumber) {
  expect_complete(test::dense_total_degree_system({3, 4}, 1), 12, false);
  expect_complete(test::dense_total_degree_system({2, 2, 3}, 2), 12, false);
  expect_complete(test::dense_total_degree_system({5}, 3), 5, false);
}

TEST(HomotopyCounts, RandomSparseSystemsReachTheMixedVolume) {
  // Every monomial x^i·y^j with i, j ≤ d: mixed volume 2d² < Bézout 4d².
  for (uint32_t d : {2u, 4u}) {
    const std::vector<GbPoly> f = test::dense_bidegree_system(d, 10 + d);
    ASSERT_EQ(mixed_volume_2d(f), uint64_t{2 * d * d});
    expect_complete(f, 2 * d * d, true);
  }
  // Sparser supports with the origin.
  const std::vector<GbPoly> sparse = {
      gb(2, {{rat(3), {0, 0}}, {rat(-2), {3, 1}}, {rat(5), {1, 4}}, {rat(1), {2, 2}}}),
      gb(2, {{rat(-1), {0, 0}}, {rat(7), {4, 0}}, {rat(2), {0, 3}}, {rat(-3), {1, 1}}})};
  const uint64_t mv = *mixed_volume_2d(sparse);
  ASSERT_LT(mv, bezout_product(sparse));
  expect_complete(sparse, mv, true);
}

TEST(HomotopyCounts, PolyhedralPathsWithFractionalHeightsStartSmoothly) {
  // Heights of terms off the cells' edges whose ratios to the least are
  // between 1 and 2 (1.06, 1.17, 1.25...): every path must still leave
  // t = 0 and reach t = 1, one per solution (the mixed volume).
  const std::vector<std::vector<GbPoly>> systems = {
      {gb(2, {{rat(-7), {0, 0}}, {rat(-9), {0, 1}}, {rat(-8), {1, 1}}, {rat(9), {2, 0}}}),
       gb(2, {{rat(-8), {0, 0}}, {rat(1), {1, 3}}, {rat(9), {2, 2}}, {rat(-3), {4, 2}}})},
      {gb(2, {{rat(-1), {0, 0}}, {rat(4), {3, 0}}, {rat(4), {4, 1}}, {rat(-7), {1, 1}}}),
       gb(2, {{rat(-8), {0, 0}}, {rat(-1), {3, 3}}, {rat(8), {1, 2}}, {rat(9), {1, 4}}})},
      {gb(2, {{rat(7), {0, 0}}, {rat(-5), {1, 0}}, {rat(-5), {2, 1}}, {rat(1), {0, 1}}}),
       gb(2, {{rat(-1), {0, 0}}, {rat(-1), {2, 0}}, {rat(-1), {1, 2}}, {rat(-8), {3, 1}}})},
  };
  for (const std::vector<GbPoly>& f : systems) {
    const uint64_t mv = *mixed_volume_2d(f);
    ASSERT_LT(mv, bezout_product(f));
    expect_complete(f, mv, true);
  }
}

// Steps of half the parameter and a loose corrector make paths jump onto
// their neighbours. A path tracked twice reaches the start of the endgame's
// zone where another stands: it is tracked again with shorter steps, or
// counted as lost, and never returned as a second end at one root.
TEST(HomotopyCounts, PathsThatMeetAreNeverTwoEndsAtOneRoot) {
  HomotopyOpts coarse;
  coarse.dt_initial = 0.5;
  coarse.corrector_tol = 1e-4;
  size_t ends_seen = 0;
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    const std::vector<GbPoly> f = test::dense_total_degree_system({3, 3, 3}, seed);
    HomotopyStats stats;
    const std::vector<ComplexPoint> ends = homotopy_endpoints(f, coarse, nullptr, &stats);
    EXPECT_FALSE(stats.polyhedral);
    EXPECT_EQ(test::distinct_points(ends, 1e-7), ends.size()) << "seed " << seed;
    ends_seen += ends.size();
  }
  EXPECT_GT(ends_seen, 6 * 20u);  // most paths still end
}

TEST(HomotopyTrack, WithoutTheEndgamePathsToAMultipleRootFailAndKeepWhereTheyStopped) {
  // (x − 1)²·(x + 2) = 0, y = 3: one path to the simple root at (−2, 3),
  // two to the double root at (1, 3). With the endgame all three end; without
  // it a path into the double root fails unless Newton at t = 1 lands on it
  // exactly, and where a failed path stopped is kept for the settling.
  test::PolyText p({"x", "y"});
  const ScaledSystem scaled(p({"(x - 1)^2*(x + 2)", "y - 3"}));
  HomotopyStats with, without;
  const TrackedRun all = track_run(scaled.system, StartSystem::TotalDegree, kDefaultGammaSeed, true, HomotopyOpts{},
                                   nullptr, with);
  EXPECT_EQ(all.ends.size(), 3u);
  EXPECT_EQ(all.failed, 0u);
  EXPECT_GE(with.ended_by_endgame, 1u);
  const TrackedRun regular = track_run(scaled.system, StartSystem::TotalDegree, kDefaultGammaSeed, false,
                                       HomotopyOpts{}, nullptr, without);
  EXPECT_EQ(regular.ends.size() + regular.failed, 3u);
  EXPECT_GE(regular.failed, 1u);
  EXPECT_EQ(without.ended_by_endgame, 0u);
  ASSERT_EQ(regular.stops.size(), regular.failed);
  ASSERT_TRUE(regular.first_failure.has_value());
  EXPECT_EQ(regular.first_failure->kind(), HomotopyErrorKind::PathTrackerFailed);
  for (const ComplexPoint& stop : regular.stops) {
    EXPECT_NEAR(scaled.unscaled(stop[0].re, 0), 1.0, 1e-2);
    EXPECT_NEAR(scaled.unscaled(stop[1].re, 1), 3.0, 1e-2);
  }
  EXPECT_EQ(without.paths, 3u);
  EXPECT_EQ(without.failed, regular.failed);
  EXPECT_EQ(without.endpoints, regular.ends.size());
}

}  // namespace
}  // namespace quorvane
