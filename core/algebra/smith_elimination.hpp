// The Smith normal form by elementary unimodular steps, written once over a
// Euclidean domain (the integers in smith_form_integer.cpp, Q[x] in
// smith_form_poly.cpp), with the list-of-rows operations it is made of.
//
// Contract:
// - A working matrix is a list of rows of equal length; the recursive core
//   consumes its input and returns the min(m, n) diagonal entries with U
//   (m×m) and V (n×n), U·A·V = the m×n matrix of that diagonal. Every step is
//   unimodular, and every row step on A is made on U, every column step on V.
// - The diagonal is a divisibility chain of normalised entries (the domain's
//   unit choice: non-negative integers, monic polynomials), zeros last.
// - The outputs are fixed step by step, transforms included: the pivot is the
//   first nonzero entry of column 0, else of row 0 (no size is compared); the
//   corner becomes the gcd of its row and column through exact steps and
//   extended-gcd steps; the lower-right block is reduced recursively; one
//   left-to-right pass then restores the chain. Recursion depth min(m, n) − 1;
//   every step is made on U and V as it is made on A, so a level costs its
//   row and column steps, never a product of whole transforms.
//
// The domain is a EuclideanDomain (core/algebra/ring.hpp): IntegerRing for Z,
// RatPolyDomain for Q[x].
// - The budget (the thread's current one when none is given) is charged for
//   every row or column step (its width in entries) and polled at every
//   clearing step, so Ctrl-C stops an elimination whose entries have grown.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/ring.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

template <EuclideanDomain D>
using WorkingRows = std::vector<std::vector<typename D::Element>>;

template <EuclideanDomain D>
struct SmithCore {
  std::vector<typename D::Element> diagonal;
  WorkingRows<D> u;
  WorkingRows<D> v;
};

namespace smith_detail {

// p·x + q·y, with the products by 0 and 1 that the unimodular steps are full
// of left out.
template <EuclideanDomain D, class E = typename D::Element>
E combine(const D& d, const E& one, const E& p, const E& x, const E& q, const E& y) {
  auto times = [&](const E& c, const E& e) { return c == one ? e : d.mul(c, e); };
  if (d.is_zero(q) || d.is_zero(y)) return d.is_zero(p) ? d.zero() : times(p, x);
  if (d.is_zero(p) || d.is_zero(x)) return times(q, y);
  return d.add(times(p, x), times(q, y));
}

}  // namespace smith_detail

// Rows i and j become [[p, q], [r, s]] times (row i, row j), over the columns
// of row 0.
template <EuclideanDomain D, class E = typename D::Element>
void rows_row_op(const D& d, WorkingRows<D>& rows, size_t i, size_t j, const E& p, const E& q, const E& r,
                 const E& s) {
  const E one = d.one();
  const bool keep_i = d.is_zero(q) && p == one, keep_j = d.is_zero(r) && s == one;
  const size_t width = rows.front().size();
  for (size_t k = 0; k < width; ++k) {
    E& x = rows[i][k];
    E& y = rows[j][k];
    E new_x = keep_i ? E() : smith_detail::combine(d, one, p, x, q, y);
    if (!keep_j) y = smith_detail::combine(d, one, r, x, s, y);
    if (!keep_i) x = std::move(new_x);
  }
}

// In every row, entry i becomes p·x + q·y and entry j becomes r·x + s·y, for
// x, y its old entries i and j.
template <EuclideanDomain D, class E = typename D::Element>
void rows_col_op(const D& d, WorkingRows<D>& rows, size_t i, size_t j, const E& p, const E& q, const E& r,
                 const E& s) {
  const E one = d.one();
  const bool keep_i = d.is_zero(q) && p == one, keep_j = d.is_zero(r) && s == one;
  for (auto& row : rows) {
    E& x = row[i];
    E& y = row[j];
    E new_x = keep_i ? E() : smith_detail::combine(d, one, p, x, q, y);
    if (!keep_j) y = smith_detail::combine(d, one, r, x, s, y);
    if (!keep_i) x = std::move(new_x);
  }
}

template <EuclideanDomain D>
WorkingRows<D> rows_identity(const D& d, size_t n) {
  WorkingRows<D> r(n, std::vector<typename D::Element>(n, d.zero()));
  for (size_t i = 0; i < n; ++i) r[i][i] = d.one();
  return r;
}

namespace smith_detail {

// One sweep step that clears entry i of the pivot line of a (a row step when
// `rows`, else a column step), made on a and then on the transform t, whose
// line `off + k` stands for line k of a.
template <EuclideanDomain D>
void clear_against_pivot(const D& d, WorkingRows<D>& a, WorkingRows<D>& t, size_t off, size_t i, bool rows,
                         Budget* budget) {
  using E = typename D::Element;
  // One step on grown polynomials can take long: poll at every step.
  charge(budget, a.size() + a[0].size() + t.size());
  poll(budget);
  const E& p = a[0][0];
  const E& e = rows ? a[i][0] : a[0][i];
  auto apply = [&](const E& w, const E& x, const E& y, const E& z) {
    if (rows) {
      rows_row_op(d, a, 0, i, w, x, y, z);
      rows_row_op(d, t, off, off + i, w, x, y, z);
    } else {
      rows_col_op(d, a, 0, i, w, x, y, z);
      rows_col_op(d, t, off, off + i, w, x, y, z);
    }
  };
  if (std::optional<E> q = d.quotient_if_divides(e, p)) {
    // Line i minus q times line 0.
    apply(d.one(), d.zero(), d.neg(*q), d.one());
    return;
  }
  // Line 0 becomes s·line 0 + t·line i, line i becomes α·line 0 − π·line i:
  // the pivot becomes g and entry i zero, with determinant −(s·π + t·α) = −1.
  auto x = d.xgcd(p, e);
  E alpha = d.exquo(e, x.g);
  E pi = d.exquo(p, x.g);
  apply(x.s, x.t, alpha, d.neg(pi));
}

// The elimination of the m×n matrix a, whose rows are rows off … off+m−1 of
// the whole problem and its columns columns off … off+n−1. Each step is made
// on the rows of u and the columns of v that stand for them, at the moment it
// is made: the block transforms of a level are applied where a separate
// product 1 ⊕ U′ would be multiplied in, which is the same product taken in
// another order, and costs one row or column step instead of a full matrix
// product per level.
template <EuclideanDomain D>
std::vector<typename D::Element> eliminate(const D& d, WorkingRows<D> a, size_t m, size_t n, WorkingRows<D>& u,
                                           WorkingRows<D>& v, size_t off, Budget* budget) {
  using E = typename D::Element;

  // Pivot placement, once: the first nonzero of column 0, else of row 0.
  size_t r = 0;
  while (r < m && d.is_zero(a[r][0])) ++r;
  if (r < m && r != 0) {
    std::swap(a[0], a[r]);
    std::swap(u[off], u[off + r]);
  } else {
    size_t c = 0;
    while (c < n && d.is_zero(a[0][c])) ++c;
    if (c < n && c != 0) {
      for (auto& row : a) std::swap(row[0], row[c]);
      for (auto& row : v) std::swap(row[off], row[off + c]);
    }
  }

  // Clearing: a column sweep can refill column 0, so sweep until both lines
  // are clear. Each extended-gcd step lowers the corner's size strictly.
  for (;;) {
    bool clear = true;
    for (size_t j = 1; j < n && clear; ++j) clear = d.is_zero(a[0][j]);
    for (size_t i = 1; i < m && clear; ++i) clear = d.is_zero(a[i][0]);
    if (clear) break;
    for (size_t i = 1; i < m; ++i) {
      if (!d.is_zero(a[i][0])) clear_against_pivot(d, a, u, off, i, true, budget);
    }
    for (size_t j = 1; j < n; ++j) {
      if (!d.is_zero(a[0][j])) clear_against_pivot(d, a, v, off, j, false, budget);
    }
  }

  if (!d.is_zero(a[0][0])) {
    if (std::optional<E> unit = d.normalizing_unit(a[0][0])) {
      a[0][0] = d.mul(a[0][0], *unit);
      for (auto& e : u[off]) e = d.mul(e, *unit);
    }
  }

  std::vector<E> sub;
  if (m >= 2 && n >= 2) {
    WorkingRows<D> b(m - 1);
    for (size_t i = 1; i < m; ++i) {
      b[i - 1].reserve(n - 1);
      for (size_t j = 1; j < n; ++j) b[i - 1].push_back(std::move(a[i][j]));
    }
    sub = eliminate(d, std::move(b), m - 1, n - 1, u, v, off + 1, budget);
  }

  std::vector<E> diagonal;
  diagonal.reserve(std::min(m, n));
  if (d.is_zero(a[0][0])) {
    // Row 0 and column 0 are zero: their place is at the end of the chain.
    if (m >= 2) std::rotate(u.begin() + off, u.begin() + off + 1, u.begin() + off + m);
    if (n >= 2) {
      for (auto& row : v) std::rotate(row.begin() + off, row.begin() + off + 1, row.begin() + off + n);
    }
    for (auto& e : sub) diagonal.push_back(std::move(e));
    diagonal.push_back(d.zero());
    return diagonal;
  }
  diagonal.push_back(std::move(a[0][0]));
  for (auto& e : sub) diagonal.push_back(std::move(e));

  // One pass restores the chain: the tail is a chain already, so the first
  // pair in order ends it.
  for (size_t i = 0; i + 1 < diagonal.size(); ++i) {
    const E& x = diagonal[i];
    const E& y = diagonal[i + 1];
    if (d.is_zero(y) || d.quotient_if_divides(y, x)) break;
    charge(budget, u.size() + v.size());
    auto g = d.xgcd(x, y);
    E xi = d.exquo(x, g.g);
    E eta = d.exquo(y, g.g);
    const E one = d.one(), zero = d.zero();
    const size_t k = off + i;
    // [[s, 1], [−(1 − ξ·s), ξ]] in three steps, then the columns
    // [[1, −η], [t, 1 − t·η]] in two: diag(x, y) becomes diag(g, lcm).
    rows_row_op(d, u, k, k + 1, one, zero, g.s, one);
    rows_row_op(d, u, k, k + 1, one, d.neg(xi), zero, one);
    rows_row_op(d, u, k, k + 1, zero, one, d.neg(one), zero);
    rows_col_op(d, v, k, k + 1, one, g.t, zero, one);
    rows_col_op(d, v, k, k + 1, one, zero, d.neg(eta), one);
    E lcm = d.mul(y, xi);
    diagonal[i] = std::move(g.g);
    diagonal[i + 1] = std::move(lcm);
  }
  return diagonal;
}

}  // namespace smith_detail

// The diagonal of a (consumed, m rows of n entries) with U and V.
template <EuclideanDomain D>
SmithCore<D> smith_form_rec(const D& d, WorkingRows<D> a, size_t m, size_t n, Budget* budget = nullptr) {
  SmithCore<D> out{{}, rows_identity(d, m), rows_identity(d, n)};
  if (m == 0 || n == 0) return out;
  out.diagonal = smith_detail::eliminate(d, std::move(a), m, n, out.u, out.v, 0, budget);
  return out;
}

}  // namespace quorvane
