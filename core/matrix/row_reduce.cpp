#include "core/matrix/row_reduce.hpp"

#include <optional>
#include <utility>

#include "core/matrix/entry_ops.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/rational_grid.hpp"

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
  std::optional<ExprId> pivot_value(ExprId e) const {
    const ExprId s = simplified(e, pool);
    if (is_numeric_zero(pool, s)) return std::nullopt;
    return s;
  }
  ExprId inverse(ExprId v) const { return simplified_inverse(v, pool); }
  ExprId times(ExprId a, ExprId b) const { return simplified(pool.mul({a, b}), pool); }
  ExprId factor(ExprId e) const { return simplified(e, pool); }
  bool factor_is_zero(ExprId f) const { return is_numeric_zero(pool, f); }
  void sub_product(ExprId& a, ExprId f, ExprId b, ExprId&) const { a = simplified_sub_product(a, f, b, pool); }
};

template <class D>
RowReduction eliminate(const D& d, std::vector<std::vector<typename D::Element>> rows) {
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
      for (size_t j = 0; j < n; ++j) d.sub_product(rows[i][j], f, rows[p][j], scratch);
    }
    out.pivot_columns.push_back(c);
    out.pivot_rows[origin[p]] = 1;
    ++p;
  }
  return out;
}

}  // namespace

RowReduction row_reduce(const Matrix& m, ExprPool& pool) {
  if (std::optional<RationalGrid> grid = rational_grid(m, pool)) return eliminate(RationalRows{}, std::move(*grid));
  return eliminate(ExprRows{pool}, m.to_rows());
}

size_t rank_of(const Matrix& m, ExprPool& pool) { return row_reduce(m, pool).pivot_columns.size(); }

size_t Matrix::rank(const Matrix& a, ExprPool& pool) { return rank_of(a, pool); }

std::vector<Matrix> Matrix::row_space(const Matrix& a, ExprPool& pool) {
  return rows_as_row_vectors(a, row_reduce(a, pool).pivot_rows);
}

std::vector<Matrix> Matrix::column_space(const Matrix& a, ExprPool& pool) {
  return columns_as_column_vectors(a, row_reduce(a, pool).pivot_columns);
}

}  // namespace quorvane
