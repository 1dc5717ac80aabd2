#include "core/matrix/nullspace.hpp"

#include <optional>
#include <vector>

#include "core/algebra/fraction_free.hpp"
#include "core/algebra/polled_arithmetic.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/kernel/queries.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/exact_reading.hpp"
#include "core/matrix/gauss_jordan.hpp"
#include "core/matrix/pivot_plan.hpp"
#include "core/matrix/reduced_row_echelon.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// The basis of the null space of rows in reduced row echelon form: for each
// free column f, 1 at f, −R[k][f] at the pivot column of each pivot row k.
template <class E, class Neg>
std::vector<std::vector<E>> basis_from_reduced(const std::vector<std::vector<E>>& rows, const RowReduction& red,
                                               size_t n, const E& one, const E& zero, Neg&& neg) {
  std::vector<bool> is_pivot(n, false);
  for (size_t c : red.pivot_columns) is_pivot[c] = true;
  std::vector<std::vector<E>> out;
  for (size_t f = 0; f < n; ++f) {
    if (is_pivot[f]) continue;
    std::vector<E> v(n, zero);
    v[f] = one;
    for (size_t k = 0; k < red.pivot_columns.size(); ++k) v[red.pivot_columns[k]] = neg(rows[k][f]);
    out.push_back(std::move(v));
  }
  return out;
}

template <Field F>
std::vector<std::vector<FieldElement<F>>> field_nullspace(const F& f, std::vector<std::vector<FieldElement<F>>> rows,
                                                          size_t n, Budget* budget) {
  const RowReduction red = gauss_jordan(FieldRows<F>{f}, rows, budget);
  return basis_from_reduced(rows, red, n, f.one(), f.zero(), [&](const FieldElement<F>& e) { return f.neg(e); });
}

// Gauss–Jordan on the expressions, its pivots planned exactly where the
// entries read over Z[symbols], else judged by the zero test one by one.
RowReduction symbolic_reduction(const Matrix& m, std::vector<std::vector<ExprId>>& rows, ExprPool& pool,
                                Budget* budget) {
  if (std::optional<PivotPlan> plan = exact_pivot_plan(m, pool, budget)) {
    return gauss_jordan(PlannedExprRows{{pool, budget}, *plan}, rows, budget);
  }
  return gauss_jordan(ExprRows{pool, budget}, rows, budget);
}

std::vector<std::vector<ExprId>> symbolic_nullspace(const Matrix& m, ExprPool& pool, Budget* budget) {
  std::vector<std::vector<ExprId>> rows = m.to_rows();
  const RowReduction red = symbolic_reduction(m, rows, pool, budget);
  const ExprId minus_one = pool.integer_i64(-1);
  return basis_from_reduced(rows, red, m.cols, pool.integer_i64(1), pool.integer_i64(0), [&](ExprId e) {
    return simplified(pool.mul({minus_one, e}), pool, budget);
  });
}

// The closed form of a singular 2×2 matrix that is not zero: [−q, p] for its
// first nonzero row (p, q). Absent when the one zero test does not prove the
// determinant zero and an entry of the row it takes nonzero (the general
// elimination then decides, or says it cannot).
std::optional<std::vector<Matrix>> nullspace_2x2(const Matrix& m, ExprPool& pool, Budget* budget,
                                                 bool known_singular) {
  const ExprId a = simplified(m.at(0, 0), pool, budget);
  const ExprId b = simplified(m.at(0, 1), pool, budget);
  const ExprId c = simplified(m.at(1, 0), pool, budget);
  const ExprId d = simplified(m.at(1, 1), pool, budget);
  const ExprId minus_one = pool.integer_i64(-1);
  if (!known_singular) {
    const ExprId det =
        simplified(sum2(pool.mul({a, d}), pool.mul({minus_one, pool.mul({b, c})}), pool), pool, budget);
    if (decide_zero(det, pool, budget).truth != Truth::True) return std::nullopt;
  }
  auto proven_nonzero = [&](ExprId e) { return decide_zero(e, pool, budget).truth == Truth::False; };
  ExprId p, q;
  if (proven_nonzero(a) || proven_nonzero(b)) {
    p = a;
    q = b;
  } else if (proven_nonzero(c) || proven_nonzero(d)) {
    p = c;
    q = d;
  } else {
    return std::nullopt;
  }
  return expr_vectors_as_columns({{simplified(pool.mul({minus_one, q}), pool, budget), p}});
}

}  // namespace

std::vector<std::vector<BigRat>> rational_nullspace(RationalGrid rows, size_t cols, Budget* budget) {
  if (std::optional<ReducedRowEchelon> echelon = reduced_row_echelon(rows, cols, budget)) {
    return nullspace_from_echelon(*echelon, cols);
  }
  // Entries of millions of bits: each operation on their fractions (a gcd
  // of seconds) hears a stop during it and is checked for room.
  return field_nullspace(PolledRationalField(budget), std::move(rows), cols, budget);
}

ExprId imaginary_unit(ExprPool& pool) { return pool.func(FunctionHead::Sqrt, {pool.integer_i64(-1)}); }

std::vector<Matrix> Matrix::nullspace(const Matrix& a, ExprPool& pool, Budget* budget) {
  refuse_undefined_entries(a, pool, budget);
  // A matrix of numbers (past the 2×2 closed form) is read in place,
  // without a copy of its entries.
  if (a.rows != 2 || a.cols != 2) {
    if (std::optional<std::vector<RationalRef>> refs = number_refs(a, pool)) {
      check_minor_size("exact elimination", a.rows, a.cols, *refs);
      if (std::optional<ReducedRowEchelon> echelon = reduced_row_echelon(a.rows, a.cols, *refs, budget)) {
        return rational_vectors_as_columns(nullspace_from_echelon(*echelon, a.cols), pool);
      }
    }
  }
  // Read first: the closed form multiplies entries whose size the reading
  // checks.
  std::optional<RationalGrid> rows = rational_grid(a, pool);
  if (a.rows == 2 && a.cols == 2) {
    // Numbers are singular or not by FLINT's determinant, heard during
    // entries of millions of bits, where the simplifier's a·d − b·c was deaf
    // to Ctrl-C for seconds.
    const bool singular = rows && rational_determinant(*rows, budget).is_zero();
    if (!rows || singular) {
      if (std::optional<std::vector<Matrix>> closed = nullspace_2x2(a, pool, budget, singular)) {
        return std::move(*closed);
      }
    }
  }
  if (rows) {
    return rational_vectors_as_columns(rational_nullspace(std::move(*rows), a.cols, budget), pool);
  }
  if (auto q = exact_quadratic_rows(a, pool)) {
    const QuadraticField f{q->root.d};
    return quadratic_vectors_as_columns(field_nullspace(f, std::move(q->rows), a.cols, budget), q->root.node, pool,
                                        budget);
  }
  return expr_vectors_as_columns(symbolic_nullspace(a, pool, budget));
}

size_t staged_rank(const Matrix& m, ExprPool& pool, Budget* budget) {
  refuse_undefined_entries(m, pool, budget);
  if (auto rows = rational_grid(m, pool)) {
    if (std::optional<ReducedRowEchelon> echelon = reduced_row_echelon(*rows, m.cols, budget)) {
      return echelon->pivot_columns.size();
    }
    const PolledRationalField f(budget);
    return gauss_jordan(FieldRows<PolledRationalField>{f}, *rows, budget).pivot_columns.size();
  }
  if (auto q = exact_quadratic_rows(m, pool)) {
    const QuadraticField f{q->root.d};
    return gauss_jordan(FieldRows<QuadraticField>{f}, q->rows, budget).pivot_columns.size();
  }
  if (std::optional<PivotPlan> plan = exact_pivot_plan(m, pool, budget)) return plan->reduction.pivot_columns.size();
  std::vector<std::vector<ExprId>> rows = m.to_rows();
  return gauss_jordan(ExprRows{pool, budget}, rows, budget).pivot_columns.size();
}

}  // namespace quorvane
