// The Newton–Puiseux recursion: the branches y(x) → 0 of f(x, y) = 0 as
// x → 0+, found edge by edge of the Newton polygon, one series term per level
// (y = x^s·(c + y') for an edge of slope s and a root c of its polynomial).
// The walk is written once over any Field; which roots of an edge polynomial
// it follows, and in which field, is the caller's: all rational roots over Q
// (newton_recursion), every root over a number field, in an extension where
// it lies outside (nf_newton_recursion).
//
// Contract: f is read, never changed. A branch ends exact when the remaining
// polynomial vanishes or is divisible by y (then y = Σ terms solves f = 0),
// and cut (not exact) when its exponent budget is spent or the depth limit is
// passed. The recursion is at most depth_limit + 2 calls deep. Substitutions
// past the size caps stop with LimitExceeded (core/puiseux/puiseux_poly.hpp).
// The budget (the thread's current one when none is given) is charged at
// every level for the terms of its polynomial and polled there, so Ctrl-C
// stops a deep or wide recursion.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/budget.hpp"
#include "core/puiseux/newton_polygon.hpp"
#include "core/puiseux/puiseux_poly.hpp"

namespace quorvane {

// coefficient · x^exponent.
template <class E>
struct SeriesTerm {
  BigRat exponent;
  E coefficient;
};

template <class E>
struct SeriesBranch {
  std::vector<SeriesTerm<E>> terms;  // exponents positive and strictly increasing
  bool exact = false;
};

using PuiseuxTerm = SeriesTerm<BigRat>;
using PuiseuxBranch = SeriesBranch<BigRat>;

// Calls at depths 0 … 64 proceed; a deeper one ends its branch, cut.
inline constexpr uint32_t kRationalBranchDepthLimit = 64;

namespace puiseux_detail {

// One level of the recursion, written once: the exact and cut ends of a
// branch, then every edge of positive slope handed to the walk, which
// decides which roots to follow (follow_root) and in which field. A walk
// offers depth_limit, budget, emit(field, path, exact) and
// on_edge(field, f, edge, sigma, rem, depth, path).
template <Field F, class Walk>
void grow_level(const F& field, PuiseuxPolyOver<F> f, const BigRat& remaining, uint32_t depth,
                std::vector<SeriesTerm<FieldElement<F>>>& path, Walk& walk) {
  charge(walk.budget, f.size() + 1);
  poll(walk.budget);
  if (f.empty()) return walk.emit(field, path, true);
  if (depth > walk.depth_limit) return walk.emit(field, path, false);
  if (const uint32_t m = f.lowest_y_degree(); m > 0) {
    walk.emit(field, path, true);
    f.divide_by_y_power(m);
  }
  const BigRat sigma = path.empty() ? BigRat() : path.back().exponent;
  for (const NewtonEdge& edge : newton_polygon_lower_hull(f.keys())) {
    if (edge.slope.sign() <= 0) continue;
    walk.on_edge(field, f, edge, sigma, remaining - edge.slope, depth, path);
  }
}

// The term c·x^(σ + s) on the path, then the branch below it (cut at once
// when the budget of exponents rem is spent).
template <Field F, class Walk>
void follow_root(const F& field, const PuiseuxPolyOver<F>& f, const BigRat& s, const FieldElement<F>& c,
                 const BigRat& sigma, const BigRat& rem, uint32_t depth,
                 std::vector<SeriesTerm<FieldElement<F>>>& path, Walk& walk) {
  path.push_back({sigma + s, c});
  if (rem.sign() <= 0) {
    walk.emit(field, path, false);
  } else {
    grow_level(field, substitute_branch(field, f, s, c), rem, depth + 1, path, walk);
  }
  path.pop_back();
}

// The walk of newton_branches: the roots edge_roots lists, in one field.
template <Field F, class EdgeRoots>
struct RootsWalk {
  uint32_t depth_limit;
  Budget* budget;
  const EdgeRoots& edge_roots;
  std::vector<SeriesBranch<FieldElement<F>>>& out;

  void emit(const F&, const std::vector<SeriesTerm<FieldElement<F>>>& path, bool exact) {
    out.push_back(SeriesBranch<FieldElement<F>>{path, exact});
  }
  void on_edge(const F& field, const PuiseuxPolyOver<F>& f, const NewtonEdge& edge, const BigRat& sigma,
               const BigRat& rem, uint32_t depth, std::vector<SeriesTerm<FieldElement<F>>>& path) {
    for (const FieldElement<F>& c : edge_roots(field, f, edge)) {
      follow_root(field, f, edge.slope, c, sigma, rem, depth, path, *this);
    }
  }
};

}  // namespace puiseux_detail

// The branches of f, exponents measured in the x of f. edge_roots(field, f,
// edge) lists the nonzero roots of the edge's polynomial to follow, in order.
template <Field F, class EdgeRoots>
std::vector<SeriesBranch<FieldElement<F>>> newton_branches(const F& field, const PuiseuxPolyOver<F>& f,
                                                           const BigRat& remaining, uint32_t depth,
                                                           uint32_t depth_limit, const EdgeRoots& edge_roots,
                                                           Budget* budget = nullptr) {
  std::vector<SeriesTerm<FieldElement<F>>> path;
  std::vector<SeriesBranch<FieldElement<F>>> out;
  puiseux_detail::RootsWalk<F, EdgeRoots> walk{depth_limit, budget, edge_roots, out};
  puiseux_detail::grow_level(field, f, remaining, depth, path, walk);
  return out;
}

// The branches over Q whose every coefficient is rational: each edge's
// nonzero rational roots in rational_roots order; depth 0 on the first call.
std::vector<PuiseuxBranch> newton_recursion(const PuiseuxPoly& f, const BigRat& remaining, uint32_t depth,
                                            Budget* budget = nullptr);

// The polynomial of an edge over Q divided by the power of its variable at the
// edge's left end, as a dense list.
QPoly rational_edge_polynomial(const PuiseuxPoly& f, const NewtonEdge& edge);

}  // namespace quorvane
