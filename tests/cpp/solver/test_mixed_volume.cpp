// Newton polygons and mixed volumes: the hull's corner cases, mixed areas
// against closed forms (rectangles, scaled simplices, a polygon with
// itself), the choice of the polyhedral start (with the origin rule that
// keeps the solutions on the axes), Bézout products and exponents past 2^31.
#include <gtest/gtest.h>

#include <random>

#include "core/solver/mixed_volume.hpp"
#include "tests/cpp/support/groebner_systems.hpp"

namespace quorvane {
namespace {

using test::gb;
using test::rat;
using Points = std::vector<LatticePoint>;

TEST(ConvexHull, CornersCounterClockwiseFromTheSmallestX) {
  EXPECT_EQ(convex_hull_2d({{0, 0}, {1, 0}, {2, 0}, {1, 1}, {1, 0}}), (Points{{0, 0}, {2, 0}, {1, 1}}));
  EXPECT_EQ(convex_hull_2d({{2, 2}, {0, 0}, {1, 1}}), (Points{{0, 0}, {2, 2}}));
  EXPECT_EQ(convex_hull_2d({{3, 4}, {3, 4}}), (Points{{3, 4}}));
  EXPECT_EQ(convex_hull_2d({}), Points{});
  EXPECT_EQ(convex_hull_2d({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}, {1, 0}}),
            (Points{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
}

TEST(MixedVolume, ClosedForms) {
  // Rectangles [0,a]×[0,b] and [0,c]×[0,d]: a·d + b·c.
  auto rectangle = [](int64_t a, int64_t b) { return Points{{0, 0}, {a, 0}, {a, b}, {0, b}}; };
  EXPECT_EQ(mixed_area_2d(rectangle(2, 3), rectangle(5, 7)), 2u * 7 + 3 * 5);
  // Simplices d1·Δ and d2·Δ: d1·d2, the Bézout number.
  auto simplex = [](int64_t d) { return Points{{0, 0}, {d, 0}, {0, d}}; };
  EXPECT_EQ(mixed_area_2d(simplex(4), simplex(7)), 28u);
  // A polygon with itself: twice its area.
  std::mt19937_64 rng(3);
  for (int round = 0; round < 20; ++round) {
    Points p;
    for (int k = 0; k < 8; ++k) p.push_back({int64_t(rng() % 12), int64_t(rng() % 12)});
    EXPECT_EQ(mixed_area_2d(p, p), static_cast<uint64_t>(doubled_area(convex_hull_2d(p)))) << round;
    // Symmetric, and translation does not change it.
    Points q;
    for (int k = 0; k < 5; ++k) q.push_back({int64_t(rng() % 9), int64_t(rng() % 9)});
    Points shifted = q;
    for (LatticePoint& v : shifted) v = {v.x + 5, v.y + 2};
    EXPECT_EQ(mixed_area_2d(p, q), mixed_area_2d(q, p));
    EXPECT_EQ(mixed_area_2d(p, q), mixed_area_2d(p, shifted));
  }
}

TEST(MixedVolume, WorkedExamples) {
  const GbPoly xy_1 = gb(2, {{rat(1), {1, 1}}, {rat(-1), {0, 0}}});
  const GbPoly xy_x_2 = gb(2, {{rat(1), {1, 1}}, {rat(1), {1, 0}}, {rat(-2), {0, 0}}});
  EXPECT_EQ(mixed_volume_2d({xy_1, xy_x_2}), uint64_t{1});
  EXPECT_TRUE(prefer_polyhedral_start({xy_1, xy_x_2}));
  // x² + y² − 1, x − y: 2, not below the Bézout number 2.
  const GbPoly circle = gb(2, {{rat(1), {2, 0}}, {rat(1), {0, 2}}, {rat(-1), {0, 0}}});
  const GbPoly diagonal = gb(2, {{rat(1), {1, 0}}, {rat(-1), {0, 1}}});
  EXPECT_EQ(mixed_volume_2d({circle, diagonal}), uint64_t{2});
  EXPECT_FALSE(prefer_polyhedral_start({circle, diagonal}));
  // A single term: a point, mixed volume 0.
  EXPECT_EQ(mixed_volume_2d({gb(2, {{rat(3), {2, 1}}}), circle}), uint64_t{0});
  EXPECT_FALSE(prefer_polyhedral_start({gb(2, {{rat(3), {2, 1}}}), circle}));
  // Supports on one line through the origin: the sum is a segment.
  const GbPoly x2y2_3 = gb(2, {{rat(1), {2, 2}}, {rat(-3), {0, 0}}});
  EXPECT_EQ(mixed_volume_2d({xy_1, x2y2_3}), uint64_t{0});
  // Present only for two polynomials in two variables.
  EXPECT_FALSE(mixed_volume_2d({xy_1, xy_1, xy_1}));
  EXPECT_FALSE(mixed_volume_2d({xy_1, gb(3, {{rat(1), {1, 1, 1}}})}));
  EXPECT_FALSE(prefer_polyhedral_start({xy_1, gb(3, {{rat(1), {1, 1, 1}}})}));
}

TEST(MixedVolume, PolyhedralStartNeedsTheOriginInBothSupports) {
  // x·y − x, x + y − 2: mixed volume 1 below the Bézout number 2, but the
  // solution (0, 2) lies on an axis, which the torus count misses.
  const GbPoly f1 = gb(2, {{rat(1), {1, 1}}, {rat(-1), {1, 0}}});
  const GbPoly f2 = gb(2, {{rat(1), {1, 0}}, {rat(1), {0, 1}}, {rat(-2), {0, 0}}});
  EXPECT_EQ(mixed_volume_2d({f1, f2}), uint64_t{1});
  EXPECT_FALSE(prefer_polyhedral_start({f1, f2}));
  // With a constant term (x·y − x + 1) the count covers the plane: 2.
  const GbPoly f1c = gb(2, {{rat(1), {1, 1}}, {rat(-1), {1, 0}}, {rat(1), {0, 0}}});
  EXPECT_EQ(mixed_volume_2d({f1c, f2}), uint64_t{2});
}

TEST(MixedVolume, ExponentsPastTwoToTheThirtyOneDoNotWrap) {
  // x^(2^31)·y − 1 and x + y − 1: the segment to (2^31, 1) against the unit
  // simplex has mixed volume 2^31 + 1.
  const GbPoly f1 = gb(2, {{rat(1), {0x80000000u, 1}}, {rat(-1), {0, 0}}});
  const GbPoly f2 = gb(2, {{rat(1), {1, 0}}, {rat(1), {0, 1}}, {rat(-1), {0, 0}}});
  EXPECT_EQ(mixed_volume_2d({f1, f2}), uint64_t{0x80000001u});
}

TEST(BezoutProduct, SaturatesAndCountsConstantsAsZero) {
  const GbPoly big = gb(1, {{rat(1), {1u << 20}}});
  EXPECT_EQ(bezout_product({big, big, big}), uint64_t{1} << 60);
  EXPECT_EQ(bezout_product({big, big, big, big}), UINT64_MAX);
  EXPECT_EQ(bezout_product({big, big, big, big, GbPoly::constant(rat(2), 1)}), 0u);
  EXPECT_EQ(bezout_product({GbPoly(1)}), 1u);  // the zero polynomial counts 1
  const auto [vectors, n] = gbpoly_support(gb(2, {{rat(1), {1, 2}}, {rat(3), {0, 0}}}));
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(vectors, (std::vector<std::vector<uint32_t>>{{0, 0}, {1, 2}}));
}

}  // namespace
}  // namespace quorvane
