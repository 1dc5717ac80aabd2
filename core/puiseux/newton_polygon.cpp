#include "core/puiseux/newton_polygon.hpp"

#include <algorithm>

namespace quorvane {

namespace {

BigRat degree_as_rational(uint32_t j) { return BigRat::from_i64(static_cast<int64_t>(j)); }

// (b − a) for y-degrees, without wrap-around.
BigRat degree_difference(uint32_t b, uint32_t a) {
  return BigRat::from_i64(static_cast<int64_t>(b) - static_cast<int64_t>(a));
}

struct Vertex {
  uint32_t j;
  const BigRat* v;
};

// > 0 when A → B → P turns left, that is B lies strictly below the segment AP.
int turn(const Vertex& a, const Vertex& b, const Vertex& p) {
  BigRat left = degree_difference(b.j, a.j) * (*p.v - *b.v);
  BigRat right = degree_difference(p.j, b.j) * (*b.v - *a.v);
  return (left - right).sign();
}

}  // namespace

bool on_edge_line(const SupportPoint& point, const BigRat& s, const BigRat& c) {
  BigRat value = s * degree_as_rational(point.y_degree);
  value += point.x_exponent;
  return value == c;
}

std::vector<NewtonEdge> newton_polygon_lower_hull(std::span<const SupportPoint> points) {
  // The lowest x-exponent of every y-degree, by increasing y-degree: sorted by
  // (j, v), the first point of each j.
  std::vector<const SupportPoint*> order;
  order.reserve(points.size());
  for (const SupportPoint& p : points) order.push_back(&p);
  std::sort(order.begin(), order.end(), [](const SupportPoint* a, const SupportPoint* b) {
    if (a->y_degree != b->y_degree) return a->y_degree < b->y_degree;
    return a->x_exponent < b->x_exponent;
  });
  std::vector<Vertex> hull;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && order[i]->y_degree == order[i - 1]->y_degree) continue;
    const Vertex p{order[i]->y_degree, &order[i]->x_exponent};
    // Monotone chain: a vertex on a straight piece (turn 0) is dropped too.
    while (hull.size() >= 2 && turn(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
    hull.push_back(p);
  }
  if (hull.size() < 2) return {};

  struct Line {
    BigRat slope, constant;
    size_t edge;  // index into the result
  };
  std::vector<NewtonEdge> edges;
  std::vector<Line> lines(hull.size() - 1);  // one per hull segment
  std::vector<bool> kept(hull.size() - 1, false);
  for (size_t i = 0; i + 1 < hull.size(); ++i) {
    const Vertex& a = hull[i];
    const Vertex& b = hull[i + 1];
    BigRat s = (*a.v - *b.v) / degree_difference(b.j, a.j);
    if (s.sign() <= 0) continue;
    BigRat c = s * degree_as_rational(a.j);
    c += *a.v;
    lines[i] = Line{s, std::move(c), edges.size()};
    kept[i] = true;
    edges.push_back(NewtonEdge{std::move(s), {}});
  }
  // A point can lie only on a segment whose y-degree range holds its own: the
  // one starting at the last vertex at or before it, and at a vertex the one
  // ending there too (past its ends a segment's line runs strictly below the
  // hull, whose vertices are all corners). Points are visited in input order,
  // so every edge lists them in that order.
  for (const SupportPoint& p : points) {
    auto after = std::upper_bound(hull.begin(), hull.end(), p.y_degree,
                                  [](uint32_t j, const Vertex& v) { return j < v.j; });
    const size_t right = static_cast<size_t>(after - hull.begin());  // first vertex past p
    for (size_t seg = right >= 2 ? right - 2 : 0; seg < right && seg + 1 < hull.size(); ++seg) {
      if (!kept[seg]) continue;
      if (on_edge_line(p, lines[seg].slope, lines[seg].constant)) edges[lines[seg].edge].points.push_back(p);
    }
  }
  return edges;
}

}  // namespace quorvane
