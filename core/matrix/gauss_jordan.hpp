// Gauss–Jordan elimination written once over an element domain: exact over a
// field (the rationals, the Gaussian rationals) or over pool expressions
// simplified after every step. Row reduction reads the pivots off it; the
// null space also reads the reduced rows.
//
// Contract: `rows` is reduced in place to reduced row echelon form (each
// pivot 1, zeros above and below it); rows keep their identity through the
// swaps, so `pivot_rows` flags the input rows that supplied pivots. A domain
// offers pivot_value (absent for a zero), inverse, times, factor,
// factor_is_zero and sub_product. Over a field every divisor is a pivot
// already found nonzero. Over expressions a pivot is a candidate whose
// simplified value is not zero, structurally or numerically (core/zero_test),
// so the reduction is the one the simplifier sees. The budget is charged one
// unit per entry updated.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/field.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/rational_grid.hpp"
#include "core/matrix/row_reduce.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

// The elimination over an exact field F.
template <Field F>
struct FieldRows {
  using Element = FieldElement<F>;
  const F& field;
  std::optional<Element> pivot_value(const Element& e) const {
    if (field.is_zero(e)) return std::nullopt;
    return e;
  }
  Element inverse(const Element& v) const { return *field.inv(v); }
  Element times(const Element& a, const Element& b) const { return field.mul(a, b); }
  Element factor(const Element& e) const { return e; }
  bool factor_is_zero(const Element& f) const { return field.is_zero(f); }
  void sub_product(Element& a, const Element& f, const Element& b, Element& scratch) const {
    field_sub_product(field, a, f, b, scratch);
  }
};

// The elimination over pool expressions, each new entry simplified.
struct ExprRows {
  using Element = ExprId;
  ExprPool& pool;
  Budget* budget;
  std::optional<ExprId> pivot_value(ExprId e) const {
    const ExprId s = simplified(e, pool, budget);
    if (zero_test(s, pool, ZeroStrength::Numeric) == Truth::True) return std::nullopt;
    return s;
  }
  ExprId inverse(ExprId v) const { return simplified_inverse(v, pool, budget); }
  ExprId times(ExprId a, ExprId b) const { return simplified(pool.mul({a, b}), pool, budget); }
  ExprId factor(ExprId e) const { return simplified(e, pool, budget); }
  bool factor_is_zero(ExprId f) const { return zero_test(f, pool, ZeroStrength::Structural) == Truth::True; }
  void sub_product(ExprId& a, ExprId f, ExprId b, ExprId&) const { a = simplified_sub_product(a, f, b, pool, budget); }
};

template <class D>
RowReduction gauss_jordan(const D& d, std::vector<std::vector<typename D::Element>>& rows, Budget* budget) {
  using E = typename D::Element;
  const size_t r = rows.size();
  const size_t n = r == 0 ? 0 : rows[0].size();
  RowReduction out;
  out.pivot_rows.assign(r, 0);
  std::vector<size_t> origin(r);
  for (size_t i = 0; i < r; ++i) origin[i] = i;
  E scratch{};
  size_t p = 0;
  for (size_t c = 0; c < n && p < r; ++c) {
    std::optional<E> v;
    size_t k = p;
    for (; k < r; ++k) {
      if ((v = d.pivot_value(rows[k][c]))) break;
    }
    if (!v) continue;
    if (k != p) {
      std::swap(rows[k], rows[p]);
      std::swap(origin[k], origin[p]);
    }
    const E inv = d.inverse(*v);
    for (E& e : rows[p]) e = d.times(inv, e);
    for (size_t i = 0; i < r; ++i) {
      if (i == p) continue;
      const E f = d.factor(rows[i][c]);
      if (d.factor_is_zero(f)) continue;
      if (budget != nullptr) budget->charge(n);
      for (size_t j = 0; j < n; ++j) d.sub_product(rows[i][j], f, rows[p][j], scratch);
    }
    out.pivot_columns.push_back(c);
    out.pivot_rows[origin[p]] = 1;
    ++p;
  }
  return out;
}

}  // namespace quorvane
