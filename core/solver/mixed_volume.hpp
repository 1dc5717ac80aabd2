// Newton polygons of two polynomials in two variables, their mixed volume
// and the choice between the polyhedral and the total-degree start system.
//
// Contract:
// - Exact integer plane geometry: a lattice point is (e0, e1), the first two
//   exponents of a term (a missing entry is 0), held in 64 bits so that no
//   exponent below 2^32 wraps; products, areas and sums of them are formed in
//   128 bits. Only exponent vectors are read, never coefficients.
// - convex_hull_2d is Andrew's monotone chain: the corners in
//   counter-clockwise order from the smallest x (then smallest y), duplicates
//   and collinear boundary points removed; one or two points for a point or
//   a segment, none for no points.
// - mixed_area_2d(A, B) = area(P + Q) − area(P) − area(Q) for the hulls P, Q
//   (the Minkowski sum by merging edge sequences): for generic coefficients,
//   the number of solutions with nonzero coordinates. Results past 2^64 − 1
//   saturate.
// - prefer_polyhedral_start: two polynomials in two variables whose supports
//   both hold the origin (so the mixed volume also counts the solutions with
//   a zero coordinate) and 0 < mixed volume < d1·d2. A system without a
//   constant term in some equation takes the total-degree start, which loses
//   no solution on the coordinate axes.
// - bezout_product saturates at 2^64 − 1 (and goes on multiplying).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/groebner/gb_poly.hpp"

namespace quorvane {

struct LatticePoint {
  int64_t x = 0;
  int64_t y = 0;
  friend bool operator==(const LatticePoint&, const LatticePoint&) = default;
};

// Copies of the exponent vectors in map order, with the number of variables.
std::pair<std::vector<std::vector<uint32_t>>, size_t> gbpoly_support(const GbPoly& p);
// The lattice points of p's terms, in map order.
std::vector<LatticePoint> support_points(const GbPoly& p);

std::vector<LatticePoint> convex_hull_2d(std::vector<LatticePoint> points);
// Twice the area of a convex polygon (0 below three vertices).
unsigned __int128 doubled_area(const std::vector<LatticePoint>& polygon);
uint64_t mixed_area_2d(const std::vector<LatticePoint>& a, const std::vector<LatticePoint>& b);
// Present exactly for two polynomials in two variables.
std::optional<uint64_t> mixed_volume_2d(const std::vector<GbPoly>& system);
bool prefer_polyhedral_start(const std::vector<GbPoly>& system);
uint64_t bezout_product(const std::vector<GbPoly>& system);

}  // namespace quorvane
