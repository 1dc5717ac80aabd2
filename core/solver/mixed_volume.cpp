/*
 * Turns the exponents of two polynomials into plane points and computes from them a mixed area,
 * which decides between two start systems. Control runs from prefer_polyhedral_start through
 * mixed_volume_2d and support_points to mixed_area_2d, which takes three hulls: one per input and
 * one of their edge-merged sum. The functions share no state, and integer arithmetic keeps every
 * turn test and area free of rounding.
 */
#include "core/solver/mixed_volume.hpp"

#include <algorithm>

namespace quorvane {

namespace {

using Wide = __int128;

// Positive when o, a, p turn left, zero when they are collinear: (0,0), (1,0), (0,1) gives 1. The
// differences are taken in 64 bits, and only the products need the wider type.
Wide cross(const LatticePoint& o, const LatticePoint& a, const LatticePoint& p) {
  return Wide(a.x - o.x) * Wide(p.y - o.y) - Wide(a.y - o.y) * Wide(p.x - o.x);
}

uint64_t saturate(Wide v) {
  if (v <= 0) return 0;
  return v > Wide(UINT64_MAX) ? UINT64_MAX : static_cast<uint64_t>(v);
}

// The degree a start-system count gives a polynomial: its total degree, 1
// for the zero polynomial.
uint64_t counted_degree(const GbPoly& p) { return p.is_zero() ? 1 : p.total_degree(); }

bool holds_origin(const std::vector<LatticePoint>& support) {
  return std::find(support.begin(), support.end(), LatticePoint{0, 0}) != support.end();
}

}  // namespace

std::pair<std::vector<std::vector<uint32_t>>, size_t> gbpoly_support(const GbPoly& p) {
  std::vector<std::vector<uint32_t>> vectors;
  vectors.reserve(p.term_count());
  for (size_t k = 0; k < p.term_count(); ++k) {
    ExponentView e = p.exponents(k);
    vectors.emplace_back(e.begin(), e.end());
  }
  return {std::move(vectors), p.n_vars()};
}

std::vector<LatticePoint> support_points(const GbPoly& p) {
  std::vector<LatticePoint> points;
  points.reserve(p.term_count());
  for (size_t k = 0; k < p.term_count(); ++k) {
    ExponentView e = p.exponents(k);
    points.push_back(LatticePoint{e.size() > 0 ? int64_t{e[0]} : 0, e.size() > 1 ? int64_t{e[1]} : 0});
  }
  return points;
}

std::vector<LatticePoint> convex_hull_2d(std::vector<LatticePoint> points) {
  if (points.size() <= 1) return points;
  std::sort(points.begin(), points.end(),
            [](const LatticePoint& a, const LatticePoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return points;
  std::vector<LatticePoint> lower, upper;
  // Popping on zero as well as on a right turn leaves strict corners only, so collinear input
  // shrinks to its two extremes.
  auto chain = [](std::vector<LatticePoint>& c, const LatticePoint& p) {
    while (c.size() >= 2 && cross(c[c.size() - 2], c.back(), p) <= 0) c.pop_back();
    c.push_back(p);
  };
  for (const LatticePoint& p : points) chain(lower, p);
  for (auto it = points.rbegin(); it != points.rend(); ++it) chain(upper, *it);
  // Each chain ends at the point where the other begins, so both last points go before joining.
  lower.pop_back();
  upper.pop_back();
  lower.insert(lower.end(), upper.begin(), upper.end());
  return lower;
}

// The shoelace sum; staying doubled avoids halves, as the triangle (0,0), (1,0), (0,1) gives 1.
unsigned __int128 doubled_area(const std::vector<LatticePoint>& v) {
  if (v.size() < 3) return 0;
  Wide sum = 0;
  for (size_t t = 0; t < v.size(); ++t) {
    const LatticePoint& a = v[t];
    const LatticePoint& b = v[(t + 1) % v.size()];
    sum += Wide(a.x) * Wide(b.y) - Wide(b.x) * Wide(a.y);
  }
  return static_cast<unsigned __int128>(sum < 0 ? -sum : sum);
}

uint64_t mixed_area_2d(const std::vector<LatticePoint>& a, const std::vector<LatticePoint>& b) {
  const std::vector<LatticePoint> p = convex_hull_2d(a), q = convex_hull_2d(b);
  std::vector<LatticePoint> sums;
  if (!p.empty() && !q.empty()) {
    // From the lowest, then leftmost corner, a counter-clockwise hull's edge directions turn
    // steadily from angle 0, so the sign of a cross product can merge two edge lists.
    auto lowest = [](const std::vector<LatticePoint>& poly) {
      size_t best = 0;
      for (size_t k = 1; k < poly.size(); ++k) {
        if (poly[k].y < poly[best].y || (poly[k].y == poly[best].y && poly[k].x < poly[best].x)) best = k;
      }
      return best;
    };
    const size_t m = p.size(), n = q.size();
    size_t i = lowest(p), j = lowest(q), steps_p = 0, steps_q = 0;
    do {
      sums.push_back(LatticePoint{p[i].x + q[j].x, p[i].y + q[j].y});
      const size_t i2 = (i + 1) % m, j2 = (j + 1) % n;
      const LatticePoint u{p[i2].x - p[i].x, p[i2].y - p[i].y}, v{q[j2].x - q[j].x, q[j2].y - q[j].y};
      const Wide c = Wide(u.x) * Wide(v.y) - Wide(u.y) * Wide(v.x);
      if (c > 0 || steps_q == n) {
        i = i2;
        ++steps_p;
      } else if (steps_p == m || c < 0) {
        j = j2;
        ++steps_q;
      } else {
        // Parallel edges advance together and become one edge of the sum. A one-point hull has a
        // zero edge, which also lands here.
        i = i2;
        j = j2;
        ++steps_p;
        ++steps_q;
      }
    } while (steps_p < m || steps_q < n);
  }
  // Two copies of the triangle above sum to one of doubled area 4, so d = 4 − 1 − 1 = 2 and the
  // result is 1. An empty input leaves no sums, so d is not positive and the result is 0.
  const Wide d = Wide(doubled_area(convex_hull_2d(std::move(sums)))) - Wide(doubled_area(p)) - Wide(doubled_area(q));
  return d > 0 ? saturate(d / 2) : 0;
}

std::optional<uint64_t> mixed_volume_2d(const std::vector<GbPoly>& system) {
  if (system.size() != 2 || system[0].n_vars() != 2 || system[1].n_vars() != 2) return std::nullopt;
  return mixed_area_2d(support_points(system[0]), support_points(system[1]));
}

bool prefer_polyhedral_start(const std::vector<GbPoly>& system) {
  const std::optional<uint64_t> mv = mixed_volume_2d(system);
  if (!mv || *mv == 0) return false;
  if (!holds_origin(support_points(system[0])) || !holds_origin(support_points(system[1]))) return false;
  const Wide bezout = Wide(counted_degree(system[0])) * Wide(counted_degree(system[1]));
  // Two supports filling the unit square give 2 against 2·2 = 4, so polyhedral wins; a tie keeps
  // total degree.
  return Wide(*mv) < bezout;
}

uint64_t bezout_product(const std::vector<GbPoly>& system) {
  uint64_t product = 1;
  for (const GbPoly& p : system) {
    const uint64_t d = counted_degree(p);
    // Testing d first avoids dividing by zero; a zero degree makes the product 0, even after
    // saturation.
    product = (d != 0 && product > UINT64_MAX / d) ? UINT64_MAX : product * d;
  }
  return product;
}

}  // namespace quorvane
