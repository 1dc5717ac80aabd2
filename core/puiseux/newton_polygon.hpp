// The Newton polygon of a polynomial in rational powers of x and integer
// powers of y: the edges of the lower convex hull of its support points
// (y-degree j, x-exponent v) along which a branch y ≈ c·x^s with s > 0 starts.
//
// Contract: exact rational arithmetic throughout; inputs are read, never
// changed, and need not be sorted (the points of one call are distinct).
// Nothing fails.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <vector>

#include "core/base/bignum.hpp"

namespace quorvane {

// The key of one term: x^x_exponent · y^y_degree. Ordered by x_exponent, then
// y_degree.
struct SupportPoint {
  BigRat x_exponent;
  uint32_t y_degree = 0;

  friend bool operator==(const SupportPoint& a, const SupportPoint& b) noexcept {
    return a.y_degree == b.y_degree && a.x_exponent == b.x_exponent;
  }
  friend std::strong_ordering operator<=>(const SupportPoint& a, const SupportPoint& b) noexcept {
    if (auto c = a.x_exponent <=> b.x_exponent; c != 0) return c;
    return a.y_degree <=> b.y_degree;
  }
};

struct NewtonEdge {
  BigRat slope;                       // s > 0: v + s·j is constant along the edge
  std::vector<SupportPoint> points;  // every input point on the edge, in input order
};

// The edges of positive slope, left ends by increasing y-degree (so slopes
// decreasing). Collinear hull points make one edge.
std::vector<NewtonEdge> newton_polygon_lower_hull(std::span<const SupportPoint> points);

// v + s·j = c exactly.
bool on_edge_line(const SupportPoint& point, const BigRat& s, const BigRat& c);

}  // namespace quorvane
