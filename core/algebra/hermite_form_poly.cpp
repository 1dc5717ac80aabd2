#include "core/algebra/hermite_form_poly.hpp"

#include <utility>

#include "core/algebra/smith_form_poly.hpp"

namespace quorvane {

namespace {

// 1/lc(p) as a constant polynomial; p nonzero.
RatUniPoly inverse_leading_coefficient(const RatUniPoly& p) {
  BigRat c = p.lc();
  c.invert();
  return RatUniPoly::constant(c);
}

}  // namespace

PolyHermiteForm hermite_form_poly(const PolyMatrix& m, Budget* budget) {
  const size_t rows = m.rows, cols = m.cols;
  if (rows == 0 || cols == 0) return PolyHermiteForm{PolyMatrix::zeros(rows, cols), PolyMatrix::from_rows(poly_identity(cols))};
  PolyRows a = m.to_rows();
  PolyRows v = poly_identity(cols);
  const RatUniPoly one = RatUniPoly::one(), zero;
  size_t r = rows, k = cols;
  // One column step on grown polynomials can take long: poll at every one.
  auto step = [&] {
    charge(budget, rows + cols);
    poll(budget);
  };
  while (r > 0 && k > 0) {
    --r;
    const size_t c = k - 1;
    // Clear row r left of column c, each step of determinant s·γ + t·δ = 1.
    for (size_t j = c; j-- > 0;) {
      if (a[r][j].is_zero()) continue;
      step();
      const RatUniPoly& pivot = a[r][c];
      RatUniPolyXgcd x = RatUniPoly::xgcd(pivot, a[r][j]);
      // When the pivot divides the entry, keep the pivot column a multiple of
      // itself rather than mixing in column j.
      if (!pivot.is_zero() && RatUniPoly::divrem(a[r][j], pivot).remainder.is_zero()) {
        x.s = inverse_leading_coefficient(pivot);
        x.t = RatUniPoly();
      }
      RatUniPoly gamma = RatUniPoly::exquo(pivot, x.g);
      RatUniPoly minus_delta = RatUniPoly::neg(RatUniPoly::exquo(a[r][j], x.g));
      poly_col_op(a, c, j, x.s, x.t, minus_delta, gamma);
      poly_col_op(v, c, j, x.s, x.t, minus_delta, gamma);
    }
    if (a[r][c].is_zero()) continue;  // no pivot: the row above gets column c
    if (a[r][c].lc().sign() < 0) {
      for (auto& row : a) row[c] = RatUniPoly::neg(row[c]);
      for (auto& row : v) row[c] = RatUniPoly::neg(row[c]);
    }
    const RatUniPoly pivot = a[r][c];
    for (size_t j = c + 1; j < cols; ++j) {
      step();
      RatUniPoly minus_q = RatUniPoly::neg(RatUniPoly::divrem(a[r][j], pivot).quotient);
      poly_col_op(a, j, c, one, minus_q, zero, one);
      poly_col_op(v, j, c, one, minus_q, zero, one);
    }
    k = c;
  }
  return PolyHermiteForm{PolyMatrix::from_rows(std::move(a)), PolyMatrix::from_rows(std::move(v))};
}

PolyRowHermiteForm transposed_normal_form_poly(const PolyMatrix& m, Budget* budget) {
  PolyHermiteForm f = hermite_form_poly(PolyMatrix::transpose(m), budget);
  return PolyRowHermiteForm{PolyMatrix::transpose(f.h), PolyMatrix::transpose(f.v)};
}

}  // namespace quorvane
