// Newton polygons: the fixed cases, and random supports against a brute-force
// lower hull (every pair of points whose line leaves no point below it).
#include <gtest/gtest.h>

#include <random>

#include "core/puiseux/newton_polygon.hpp"
#include "tests/cpp/puiseux/puiseux_fixture.hpp"

namespace quorvane {
namespace {

using namespace test;

// Points written "v,j".
std::vector<SupportPoint> support(std::initializer_list<std::pair<const char*, uint32_t>> points) {
  std::vector<SupportPoint> out;
  for (const auto& [v, j] : points) out.push_back(SupportPoint{rat(v), j});
  return out;
}

std::string text(const SupportPoint& p) { return "(" + test::text(p.x_exponent) + "," + std::to_string(p.y_degree) + ")"; }

// "s=1/2:(0,2)(1,0)" per edge.
std::vector<std::string> describe_edges(const std::vector<NewtonEdge>& edges) {
  std::vector<std::string> out;
  for (const NewtonEdge& e : edges) {
    std::string s = "s=" + test::text(e.slope) + ":";
    for (const SupportPoint& p : e.points) s += text(p);
    out.push_back(s);
  }
  return out;
}

TEST(NewtonPolygon, Table) {
  struct Case {
    std::vector<SupportPoint> points;
    std::vector<std::string> edges;
  };
  const std::vector<Case> cases = {
      {support({{"3", 1}}), {}},
      {support({}), {}},
      {support({{"0", 2}, {"1", 2}, {"5", 2}}), {}},
      {support({{"0", 2}, {"1", 0}}), {"s=1/2:(0,2)(1,0)"}},
      {support({{"0", 1}, {"1", 0}, {"2", 0}}), {"s=1:(0,1)(1,0)"}},
      {support({{"0", 3}, {"1", 1}, {"3", 0}}), {"s=2:(1,1)(3,0)", "s=1/2:(0,3)(1,1)"}},
      {support({{"0", 2}, {"1", 1}, {"2", 0}}), {"s=1:(0,2)(1,1)(2,0)"}},
      {support({{"0", 0}, {"1", 1}}), {}},
      {support({{"0", 1}, {"0", 2}, {"1", 0}}), {"s=1:(0,1)(1,0)"}},
      // Points above the hull, on a shared vertex, and repeated y-degrees.
      {support({{"0", 4}, {"1/2", 2}, {"2", 2}, {"1", 1}, {"3", 0}, {"4", 0}, {"7/2", 1}}),
       {"s=2:(1,1)(3,0)", "s=1/2:(1/2,2)(1,1)", "s=1/4:(0,4)(1/2,2)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_edges(newton_polygon_lower_hull(c.points)), c.edges);
}

TEST(NewtonPolygon, OnEdgeLine) {
  EXPECT_TRUE(on_edge_line(SupportPoint{rat(1), 1}, rat(2), rat(3)));
  EXPECT_FALSE(on_edge_line(SupportPoint{rat(1), 1}, rat(2), rat(4)));
  EXPECT_TRUE(on_edge_line(SupportPoint{rat(1, 2), 4294967295u}, rat(1, 4294967295), rat(3, 2)));
}

// The hull edges of positive slope found by brute force: for each pair of
// points of different y-degree, the line through them is an edge when no point
// lies below it; its points are those on it, in input order.
std::vector<std::string> brute_force_edges(const std::vector<SupportPoint>& points) {
  std::map<BigRat, std::string> by_slope;  // one edge per slope
  for (const SupportPoint& a : points) {
    for (const SupportPoint& b : points) {
      if (a.y_degree >= b.y_degree) continue;
      BigRat s = (a.x_exponent - b.x_exponent) / BigRat::from_i64(int64_t(b.y_degree) - int64_t(a.y_degree));
      if (s.sign() <= 0) continue;
      BigRat c = a.x_exponent + s * BigRat::from_i64(a.y_degree);
      bool below = false;
      std::string on;
      for (const SupportPoint& p : points) {
        BigRat value = p.x_exponent + s * BigRat::from_i64(p.y_degree);
        if (value < c) below = true;
        if (value == c) on += text(p);
      }
      if (!below) by_slope[s] = "s=" + test::text(s) + ":" + on;
    }
  }
  std::vector<std::string> out;
  for (auto it = by_slope.rbegin(); it != by_slope.rend(); ++it) out.push_back(it->second);
  return out;
}

TEST(NewtonPolygon, RandomSupportsMatchTheBruteForceHull) {
  std::mt19937_64 rng(121);
  std::uniform_int_distribution<int> count(1, 12), degree(0, 7), num(0, 12), den(1, 3);
  for (int trial = 0; trial < 500; ++trial) {
    SCOPED_TRACE("seed 121, trial " + std::to_string(trial));
    std::vector<SupportPoint> points;
    for (int i = 0, n = count(rng); i < n; ++i) {
      SupportPoint p{BigRat(BigInt(num(rng)), BigInt(den(rng))), static_cast<uint32_t>(degree(rng))};
      if (std::find(points.begin(), points.end(), p) == points.end()) points.push_back(p);
    }
    EXPECT_EQ(describe_edges(newton_polygon_lower_hull(points)), brute_force_edges(points));
  }
}

}  // namespace
}  // namespace quorvane
