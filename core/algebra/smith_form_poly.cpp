/*
 * Runs the shared elimination on a polynomial matrix, with kDomain supplying the Q[x] arithmetic.
 * The matrix goes in as rows; the diagonal that comes back is spread into a full matrix and both
 * transforms are rebuilt from their rows. The row, column and identity helpers bind the same
 * domain to the generic operations.
 */
#include "core/algebra/smith_form_poly.hpp"

#include <utility>

#include "core/algebra/smith_elimination.hpp"

namespace quorvane {

namespace {

const RatPolyDomain kDomain{};

}  // namespace

std::optional<RatUniPoly> RatPolyDomain::quotient_if_divides(const RatUniPoly& a, const RatUniPoly& p) const {
  RatUniPolyDivRem d = RatUniPoly::divrem(a, p);
  if (!d.remainder.is_zero()) return std::nullopt;
  return std::move(d.quotient);
}

std::optional<RatUniPoly> RatPolyDomain::normalizing_unit(const RatUniPoly& a) const {
  if (a.lc().is_one()) return std::nullopt;
  // The inverse exists only for a nonzero a. For 2x + 4 the unit is 1/2, which scales it to x + 2.
  BigRat c = a.lc();
  c.invert();
  return RatUniPoly::constant(c);
}

void poly_row_op(PolyRows& rows, size_t i, size_t j, const RatUniPoly& p, const RatUniPoly& q, const RatUniPoly& r,
                 const RatUniPoly& s) {
  rows_row_op(kDomain, rows, i, j, p, q, r, s);
}

void poly_col_op(PolyRows& rows, size_t i, size_t j, const RatUniPoly& p, const RatUniPoly& q, const RatUniPoly& r,
                 const RatUniPoly& s) {
  rows_col_op(kDomain, rows, i, j, p, q, r, s);
}

PolyRows poly_identity(size_t n) { return rows_identity(kDomain, n); }

template <>
PolySmithForm PolyMatrix::smith_form(const PolyMatrix& m) {
  return smith_form_poly(m);
}

PolySmithForm smith_form_poly(const PolyMatrix& m, Budget* budget) {
  const size_t rows = m.rows, cols = m.cols;
  // A list of no rows cannot carry a column count, so empty shapes are built here: 0×3 gives a 0×3
  // D and a 3×3 identity V.
  if (rows == 0 || cols == 0) {
    return PolySmithForm{PolyMatrix::zeros(rows, cols), PolyMatrix::from_rows(poly_identity(rows)),
                         PolyMatrix::from_rows(poly_identity(cols))};
  }
  SmithCore<RatPolyDomain> core = smith_form_rec(kDomain, m.to_rows(), rows, cols, budget);
  PolyRows d(rows, std::vector<RatUniPoly>(cols));
  for (size_t i = 0; i < core.diagonal.size(); ++i) d[i][i] = std::move(core.diagonal[i]);
  return PolySmithForm{PolyMatrix::from_rows(std::move(d)), PolyMatrix::from_rows(std::move(core.u)),
                       PolyMatrix::from_rows(std::move(core.v))};
}

}  // namespace quorvane
