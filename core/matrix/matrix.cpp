/*
 * Builds and combines matrices whose entries are ids of expression nodes in a pool, held row by
 * row, so entry (i, j) sits at entries[i * cols + j]. Arithmetic makes its new nodes in the pool
 * and returns a new matrix, leaving the operands as they were. Only simplify runs the simplifier,
 * so code that needs reduced entries after a product, as jordan_form does for its powers, calls it
 * separately. Operands of unfit shape throw a DimensionMismatch, while a bad index goes to
 * contract_fail.
 */
#include "core/matrix/matrix.hpp"

#include <algorithm>

#include "core/algebra/row_major.hpp"
#include "core/base/contract.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/render/display.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// The escaped bytes are the UTF-8 multiplication sign, so two rows and three columns read 2×3.
std::string shape_text(const Matrix& m) {
  return std::to_string(m.rows) + "\xC3\x97" + std::to_string(m.cols);
}

void require_same_shape(const Matrix& a, const Matrix& b) {
  if (a.rows != b.rows || a.cols != b.cols) {
    throw make_matrix_error(MatrixErrorKind::DimensionMismatch, shape_text(a) + " vs " + shape_text(b));
  }
}

// The pool's sum of several terms: one term stands alone, none is 0.
ExprId sum_of_terms(std::vector<ExprId> terms, ExprPool& pool) {
  if (terms.empty()) return pool.integer_i64(0);
  if (terms.size() == 1) return terms[0];
  return pool.add(std::move(terms));
}

}  // namespace

Matrix Matrix::from_rows(const std::vector<std::vector<ExprId>>& rows) {
  Matrix m;
  // With no rows there is no first row to take the width from, so the default matrix is returned.
  if (rows.empty()) return m;
  m.cols = rows[0].size();
  for (const auto& r : rows) {
    if (r.size() != m.cols) {
      throw make_matrix_error(MatrixErrorKind::DimensionMismatch,
                              "expected " + std::to_string(m.cols) + " columns, got " + std::to_string(r.size()));
    }
  }
  m.rows = rows.size();
  m.entries = flattened_rows(rows, m.cols);
  return m;
}

// The height is a parameter because an empty column list cannot supply it; the result then has
// that many rows and no columns.
Matrix Matrix::from_columns(const std::vector<std::vector<ExprId>>& columns, size_t rows) {
  Matrix m;
  m.rows = rows;
  m.cols = columns.size();
  m.entries.resize(rows * m.cols);
  for (size_t j = 0; j < m.cols; ++j) {
    if (columns[j].size() != rows) contract_fail("Matrix::from_columns: column of the wrong length");
    // Column j is spread with a stride of m.cols: with 3 columns, element 2 of column 1 lands in
    // slot 2·3 + 1 = 7.
    for (size_t i = 0; i < rows; ++i) m.entries[i * m.cols + j] = columns[j][i];
  }
  return m;
}

// Unlike the overload above, bad input gives an absent result instead of a failure. An empty list
// is absent too, which the Jordan code reads as rank 0 when it ranks a set of columns.
std::optional<Matrix> Matrix::from_columns(const std::vector<Matrix>& columns) {
  if (columns.empty()) return std::nullopt;
  const size_t rows = columns[0].rows;
  std::vector<std::vector<ExprId>> entries;
  entries.reserve(columns.size());
  for (const Matrix& c : columns) {
    if (c.cols != 1 || c.rows != rows) return std::nullopt;
    entries.push_back(c.entries);
  }
  return from_columns(entries, rows);
}

Matrix Matrix::identity(size_t n, ExprPool& pool) {
  Matrix m = zeros(n, n, pool);
  const ExprId one = pool.integer_i64(1);
  for (size_t i = 0; i < n; ++i) m.entries[i * n + i] = one;
  return m;
}

Matrix Matrix::zeros(size_t rows, size_t cols, ExprPool& pool) {
  Matrix m;
  m.rows = rows;
  m.cols = cols;
  m.entries.assign(checked_entry_count(rows, cols), pool.integer_i64(0));
  return m;
}

Matrix Matrix::add(const Matrix& a, const Matrix& b, ExprPool& pool) {
  require_same_shape(a, b);
  Matrix m = a;
  for (size_t k = 0; k < m.entries.size(); ++k) m.entries[k] = pool.add_pair(a.entries[k], b.entries[k]);
  return m;
}

Matrix Matrix::sub(const Matrix& a, const Matrix& b, ExprPool& pool) {
  require_same_shape(a, b);
  const ExprId minus_one = pool.integer_i64(-1);
  Matrix m = a;
  for (size_t k = 0; k < m.entries.size(); ++k) {
    // The difference is formed as a + (−1)·b.
    m.entries[k] = pool.add_pair(a.entries[k], pool.mul({minus_one, b.entries[k]}));
  }
  return m;
}

// The products a(r, k)·b(k, c) for k in [begin, end), left unsummed. The factor from a is written
// first, since entries need not commute. begin must not exceed end, or the unsigned size passed to
// reserve wraps.
std::vector<ExprId> matrix_product_terms(const Matrix& a, const Matrix& b, size_t r, size_t c, size_t begin,
                                         size_t end, ExprPool& pool) {
  std::vector<ExprId> terms;
  terms.reserve(end - begin);
  for (size_t k = begin; k < end; ++k) terms.push_back(pool.mul({a.at(r, k), b.at(k, c)}));
  return terms;
}

Matrix Matrix::matmul(const Matrix& a, const Matrix& b, ExprPool& pool) {
  if (a.cols != b.rows) {
    throw make_matrix_error(MatrixErrorKind::DimensionMismatch,
                            "cannot multiply " + shape_text(a) + " by " + shape_text(b));
  }
  Matrix m;
  m.rows = a.rows;
  m.cols = b.cols;
  m.entries.reserve(m.rows * m.cols);
  for (size_t i = 0; i < a.rows; ++i) {
    for (size_t j = 0; j < b.cols; ++j) {
      // With an inner dimension of 0 there are no terms and the sum is the Integer 0, so a 2×0
      // matrix times a 0×3 one is a 2×3 matrix of zeros.
      m.entries.push_back(sum_of_terms(matrix_product_terms(a, b, i, j, 0, a.cols, pool), pool));
    }
  }
  return m;
}

Matrix Matrix::transpose(const Matrix& a) {
  Matrix m;
  m.rows = a.cols;
  m.cols = a.rows;
  m.entries = transposed_entries(a.entries, a.rows, a.cols);
  return m;
}

Matrix Matrix::scale(const Matrix& a, ExprId scalar, ExprPool& pool) {
  Matrix m = a;
  for (ExprId& e : m.entries) e = pool.mul({scalar, e});
  return m;
}

Matrix Matrix::sub_scalar_identity(const Matrix& a, ExprId lambda, ExprPool& pool) {
  if (!a.is_square()) contract_fail("Matrix::sub_scalar_identity: the matrix is not square");
  Matrix m = a;
  const ExprId minus_lambda = pool.mul({pool.integer_i64(-1), lambda});
  for (size_t i = 0; i < a.rows; ++i) m.entries[i * a.cols + i] = pool.add_pair(a.at(i, i), minus_lambda);
  return m;
}

ExprId Matrix::at(size_t i, size_t j) const {
  // Both indices are tested, as a column past the end could still hit a valid slot: in a 2×3
  // matrix (0, 3) would read slot 3, the entry (1, 0).
  if (i >= rows || j >= cols) contract_fail("Matrix: index out of range");
  return entries[i * cols + j];
}

std::vector<ExprId> Matrix::row(size_t i) const {
  if (i >= rows) contract_fail("Matrix::row: index out of range");
  return {entries.begin() + static_cast<ptrdiff_t>(i * cols), entries.begin() + static_cast<ptrdiff_t>((i + 1) * cols)};
}

std::vector<ExprId> Matrix::column(size_t j, size_t start, size_t end) const {
  // The column index matters only when the range holds a row, so an empty range is accepted for
  // any j. Refusing start > end also keeps end - start from wrapping.
  if (start > end || end > rows || (start < end && j >= cols)) contract_fail("Matrix::column: index out of range");
  std::vector<ExprId> out;
  out.reserve(end - start);
  for (size_t i = start; i < end; ++i) out.push_back(entries[i * cols + j]);
  return out;
}

std::vector<std::vector<ExprId>> Matrix::to_rows() const { return entries_to_rows(entries, rows, cols); }

Matrix Matrix::simplify(const Matrix& a, ExprPool& pool, Budget* budget) {
  Matrix m = a;
  // The qualification is needed: inside this member the bare name would find Matrix::simplify, not
  // the expression simplifier.
  for (ExprId& e : m.entries) e = quorvane::simplify(e, pool, budget).value;
  return m;
}

// Rows are bracketed lists inside an outer pair, as in [[a, b], [c, d]]; no rows gives [].
std::string Matrix::to_text(const Matrix& a, const ExprPool& pool) {
  std::string out = "[";
  for (size_t i = 0; i < a.rows; ++i) {
    if (i > 0) out += ", ";
    out += "[";
    for (size_t j = 0; j < a.cols; ++j) {
      if (j > 0) out += ", ";
      write_plain(pool, a.entries[i * a.cols + j], out);
    }
    out += "]";
  }
  out += "]";
  return out;
}

}  // namespace quorvane
