// The Newton–Puiseux recursion: the branches y(x) → 0 of f(x, y) = 0 as
// x → 0+, found edge by edge of the Newton polygon, one series term per level
// (y = x^s·(c + y') for an edge of slope s and a root c of its polynomial).
// The walk is written once over any Field; which roots of an edge polynomial
// it follows is the caller's: all rational roots over Q (newton_recursion),
// the root of a linear edge over a number field (nf_newton_recursion).
//
// Contract: f is read, never changed. A branch ends exact when the remaining
// polynomial vanishes or is divisible by y (then y = Σ terms solves f = 0),
// and cut (not exact) when its exponent budget is spent or the depth limit is
// passed. The recursion is at most depth_limit + 2 calls deep. Substitutions
// past the size caps stop with LimitExceeded (core/puiseux/puiseux_poly.hpp).
// A budget, when given, is charged at every level for the terms of its
// polynomial and polled there, so Ctrl-C stops a deep or wide recursion.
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

template <Field F, class EdgeRoots>
void grow_branches(const F& field, PuiseuxPolyOver<F> f, const BigRat& remaining, uint32_t depth,
                   uint32_t depth_limit, const EdgeRoots& edge_roots, std::vector<SeriesTerm<FieldElement<F>>>& path,
                   std::vector<SeriesBranch<FieldElement<F>>>& out, Budget* budget) {
  auto emit = [&](bool exact) { out.push_back(SeriesBranch<FieldElement<F>>{path, exact}); };
  if (budget != nullptr) {
    budget->charge(f.size() + 1);
    budget->check();
  }
  if (f.empty()) return emit(true);
  if (depth > depth_limit) return emit(false);
  if (const uint32_t m = f.lowest_y_degree(); m > 0) {
    emit(true);
    f.divide_by_y_power(m);
  }
  const BigRat sigma = path.empty() ? BigRat() : path.back().exponent;
  for (const NewtonEdge& edge : newton_polygon_lower_hull(f.keys())) {
    if (edge.slope.sign() <= 0) continue;
    const BigRat rem = remaining - edge.slope;
    for (FieldElement<F>& c : edge_roots(field, f, edge)) {
      path.push_back({sigma + edge.slope, c});
      if (rem.sign() <= 0) {
        emit(false);
      } else {
        grow_branches(field, substitute_branch(field, f, edge.slope, c), rem, depth + 1, depth_limit, edge_roots,
                      path, out, budget);
      }
      path.pop_back();
    }
  }
}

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
  puiseux_detail::grow_branches(field, f, remaining, depth, depth_limit, edge_roots, path, out, budget);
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
