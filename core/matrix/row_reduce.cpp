#include "core/matrix/row_reduce.hpp"

#include <optional>
#include <utility>

#include "core/matrix/entry_ops.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/rational_grid.hpp"
#include "core/matrix/zero_test.hpp"

namespace quorvane {

namespace {

// The elimination over Q.
struct RationalRows {
  using Element = BigRat;
  // The candidate's value for the pivot test; absent when it is zero.
  std::optional<BigRat> pivot_value(const BigRat& e) const {
    if (e.is_zero()) return std::nullopt;
    return e;
  }
  BigRat inverse(const BigRat& v) const {
    BigRat r = v;
    r.invert();
    return r;
  }
  BigRat times(const BigRat& a, const BigRat& b) const { return a * b; }
  bool factor_is_zero(const BigRat& f) const { return f.is_zero(); }
  BigRat factor(const BigRat& e) const { return e; }
  void sub_product(BigRat& a, const BigRat& f, const BigRat& b, BigRat& scratch) const {
    a.sub_product(f, b, scratch);
  }
};

// The elimination over pool expressions, each new entry simplified.
struct ExprRows {
  using Element = ExprId;
  ExprPool& pool;
  Budget* budget;
  std::optional<ExprId> pivot_value(ExprId e) const {
    const ExprId s = simplified(e, pool, budget);
    if (is_zero_value(s, pool)) return std::nullopt;
    return s;
  }
  ExprId inverse(ExprId v) const { return simplified_inverse(v, pool, budget); }
  ExprId times(ExprId a, ExprId b) const { return simplified(pool.mul({a, b}), pool, budget); }
  ExprId factor(ExprId e) const { return simplified(e, pool, budget); }
  bool factor_is_zero(ExprId f) const { return is_numeric_zero(pool, f); }
  void sub_product(ExprId& a, ExprId f, ExprId b, ExprId&) const { a = simplified_sub_product(a, f, b, pool, budget); }
};

template <class D>
RowReduction eliminate(const D& d, std::vector<std::vector<typename D::Element>> rows, Budget* budget) {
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

}  // namespace

RowReduction row_reduce(const Matrix& m, ExprPool& pool, Budget* budget) {
  if (std::optional<RationalGrid> grid = rational_grid(m, pool)) {
    return eliminate(RationalRows{}, std::move(*grid), budget);
  }
  return eliminate(ExprRows{pool, budget}, m.to_rows(), budget);
}

size_t rank_of(const Matrix& m, ExprPool& pool, Budget* budget) {
  return row_reduce(m, pool, budget).pivot_columns.size();
}

size_t Matrix::rank(const Matrix& a, ExprPool& pool, Budget* budget) { return rank_of(a, pool, budget); }

std::vector<Matrix> Matrix::row_space(const Matrix& a, ExprPool& pool, Budget* budget) {
  return rows_as_row_vectors(a, row_reduce(a, pool, budget).pivot_rows);
}

std::vector<Matrix> Matrix::column_space(const Matrix& a, ExprPool& pool, Budget* budget) {
  return columns_as_column_vectors(a, row_reduce(a, pool, budget).pivot_columns);
}

}  // namespace quorvane
