/*
 * Moves data between Matrix and the plain vectors that solvers work with, and stops a computation
 * whose symbolic entries cannot be relied on. Computed lists of rationals, quadratic numbers or
 * expressions become pool nodes where needed and then n×1 matrices through column_vector. Zero
 * questions end in a definite answer or a thrown ZeroUndecided, so callers of entry_is_zero handle
 * no third case. refuse_undefined_entries applies the same policy to a whole matrix, before an
 * elimination could take an entry without a value for a zero or a pivot.
 */
#include "core/matrix/entry_ops.hpp"

#include "core/matrix/expr_arith.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/matrix/rational_grid.hpp"
#include "core/render/display.hpp"
#include "core/zero_test/undefined_at.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// A column vector of `entries` (none: the 0×0 matrix, as from_rows gives),
// built in place: a column space of n columns would otherwise allocate n
// one-entry rows per column.
Matrix column_vector(const std::vector<ExprId>& entries) {
  Matrix m;
  if (entries.empty()) return m;
  // The shape has to agree with entries.size(): storage is row by row, so with one column the list
  // is already in storage order.
  m.rows = entries.size();
  m.cols = 1;
  m.entries = entries;
  return m;
}

}  // namespace

std::vector<std::string> matrix_row_texts(const Matrix& m, const ExprPool& pool) {
  std::vector<std::string> out;
  out.reserve(m.rows);
  for (size_t i = 0; i < m.rows; ++i) {
    std::string text = "[";
    for (size_t j = 0; j < m.cols; ++j) {
      if (j > 0) text += ", ";
      // Entries lie row by row: in a 2×3 matrix, entry (1, 2) is at 1·3 + 2 = 5.
      write_plain(pool, m.entries[i * m.cols + j], text);
    }
    out.push_back(text + "]");
  }
  return out;
}

// Reads column 0 only, so `column` is expected to be n×1. The scalar stands first in each product,
// and the result is a bare list of ids rather than a Matrix.
std::vector<ExprId> scale_column_vector(ExprId scalar, const Matrix& column, ExprPool& pool, Budget* budget) {
  std::vector<ExprId> out;
  out.reserve(column.rows);
  for (size_t i = 0; i < column.rows; ++i) out.push_back(simplified(pool.mul({scalar, column.at(i, 0)}), pool, budget));
  return out;
}

std::vector<std::vector<BigRat>> rows_from_column(const std::vector<std::vector<BigRat>>& rows, size_t start) {
  std::vector<std::vector<BigRat>> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    // Checked before the iterator is formed, since moving begin() past end() is undefined. A start
    // equal to the length is allowed and gives an empty row; start 3 on a row of 6 keeps positions
    // 3 to 5.
    if (start > r.size()) contract_fail("rows_from_column: start past the row");
    out.emplace_back(r.begin() + static_cast<ptrdiff_t>(start), r.end());
  }
  return out;
}

BigRat rational_one() { return BigRat::from_i64(1); }

// Keeps row i where flags[i] is nonzero, in matrix order. The shorter of the two lengths ends the
// loop, so rows beyond the flags are left out and surplus flags are ignored.
std::vector<Matrix> rows_as_row_vectors(const Matrix& m, const std::vector<uint8_t>& flags) {
  std::vector<Matrix> out;
  for (size_t i = 0; i < m.rows && i < flags.size(); ++i) {
    if (flags[i] == 0) continue;
    try {
      out.push_back(Matrix::from_rows({m.row(i)}));
    } catch (const MatrixError& e) {
      matrix_contract_fail("row vector", e);
    }
  }
  return out;
}

// The result follows the order of `columns`, not that of the matrix, and an index listed twice
// gives two equal vectors.
std::vector<Matrix> columns_as_column_vectors(const Matrix& m, const std::vector<size_t>& columns) {
  std::vector<Matrix> out;
  out.reserve(columns.size());
  for (size_t c : columns) out.push_back(column_vector(m.column(c)));
  return out;
}

std::vector<Matrix> rational_vectors_as_columns(const std::vector<std::vector<BigRat>>& vectors, ExprPool& pool) {
  std::vector<Matrix> out;
  out.reserve(vectors.size());
  std::vector<ExprId> ids;
  for (const auto& v : vectors) {
    // One buffer serves all vectors; this is sound because column_vector copies the list into its
    // matrix.
    ids.clear();
    for (const BigRat& q : v) ids.push_back(rational_node(q, pool));
    out.push_back(column_vector(ids));
  }
  return out;
}

std::vector<Matrix> expr_vectors_as_columns(const std::vector<std::vector<ExprId>>& vectors) {
  std::vector<Matrix> out;
  out.reserve(vectors.size());
  for (const auto& v : vectors) out.push_back(column_vector(v));
  return out;
}

namespace {

// The plain text of an entry for a message, cut after kUndecidedTextBytes.
std::string entry_text(ExprId e, const ExprPool& pool) { return to_plain_capped(pool, e, kUndecidedTextBytes); }

// Being noreturn lets entry_is_zero end in this call without a return value.
[[noreturn]] void throw_zero_undecided(ExprId e, const ExprPool& pool) {
  throw make_linear_algebra_error(LinearAlgebraErrorKind::ZeroUndecided, entry_text(e, pool));
}

}  // namespace

// A false result means the entry was proven nonzero, not merely that no proof of zero was found,
// so a caller may divide by it.
bool entry_is_zero(ExprId e, ExprPool& pool, Budget* budget) {
  const Truth t = decide_zero(e, pool, budget).truth;
  if (t != Truth::Unknown) return t == Truth::True;
  throw_zero_undecided(e, pool);
}

namespace {

[[noreturn]] void throw_no_value(ExprId entry, const std::string& why, const ExprPool& pool) {
  LinearAlgebraError error(LinearAlgebraErrorKind::ZeroUndecided, "the entry " + entry_text(entry, pool) +
                                                                       " has no value" + why);
  error.set_remediation(
      "an entry without a value (a division by zero, a function at a pole, an infinity or NaN) cannot enter a "
      "matrix operation: substitute a value, or take the limit first");
  throw error;
}

}  // namespace

void refuse_undefined_entries(const Matrix& a, ExprPool& pool, Budget* budget) {
  std::vector<ExprId> entries;
  for (const ExprId e : a.entries) {
    // A number has a value: a matrix of numbers needs no search.
    if (pool.kind(e) == NodeKind::Integer || pool.kind(e) == NodeKind::Rational) continue;
    entries.push_back(e);
  }
  // Leaves before the question is asked, so a matrix of Integers and Rationals spends no budget
  // here.
  if (entries.empty()) return;
  // A base or argument proven zero (at the pole) leaves its entry no value
  // (1/(x - x), 1/sin(0), log(1 - 1)); one the zero test cannot decide may
  // leave it none, so the entry is no value the elimination may use either.
  // A pole written with numbers, ∞ or a BigO is named first, wherever it
  // stands.
  const std::vector<UndefinedAnswer> answers =
      undefined_at_each(entries, pool, budget, /*stop_at_doubt=*/true, InfinityIs::NoValue);
  // Answers are matched by index with the filtered list, not with a.entries. This pass looks only
  // for entries undefined without a culprit subexpression: if answer 0 has an `at` and answer 2
  // has none, entry 2 is the one reported.
  for (size_t i = 0; i < answers.size(); ++i) {
    if (answers[i].truth == Truth::True && !answers[i].at) throw_no_value(entries[i], "", pool);
  }
  // A True answer that gets this far has its `at`, because the first pass threw on the others, so
  // it can be dereferenced. Proven and undecided entries are now reported in list order, whichever
  // comes first.
  for (size_t i = 0; i < answers.size(); ++i) {
    const UndefinedAnswer& u = answers[i];
    if (u.truth == Truth::True) throw_no_value(entries[i], ": " + entry_text(*u.at, pool) + " is zero", pool);
    if (u.truth == Truth::Unknown) {
      throw make_linear_algebra_error(LinearAlgebraErrorKind::ZeroUndecided,
                                      entry_text(*u.at, pool) + ", on which the value of the entry " +
                                          entry_text(entries[i], pool) + " depends,");
    }
  }
}

// Nothing checks `root` against z: the caller must pass the node of the square root z was read
// with, or the expression stands for another number.
ExprId quadratic_to_expr(const QuadraticNumber& z, ExprId root, ExprPool& pool, Budget* budget) {
  const ExprId h = rational_node(z.a, pool);
  if (z.b.is_zero()) return h;
  const ExprId t = rational_node(z.b, pool);
  const ExprId w = simplified(pool.mul({t, root}), pool, budget);
  return simplified(sum2(h, w, pool), pool, budget);
}

std::vector<Matrix> quadratic_vectors_as_columns(const std::vector<std::vector<QuadraticNumber>>& vectors,
                                                 ExprId root, ExprPool& pool, Budget* budget) {
  std::vector<Matrix> out;
  out.reserve(vectors.size());
  std::vector<ExprId> ids;
  for (const auto& v : vectors) {
    ids.clear();
    for (const QuadraticNumber& z : v) ids.push_back(quadratic_to_expr(z, root, pool, budget));
    out.push_back(column_vector(ids));
  }
  return out;
}

Matrix block_diagonal(const std::vector<Matrix>& blocks, ExprPool& pool) {
  // The first pass checks the shapes and sums the sizes, so the output is allocated once and no
  // block is copied before every block is known to be square.
  size_t n = 0;
  for (const Matrix& b : blocks) {
    if (!b.is_square()) contract_fail("block_diagonal: a block is not square");
    n += b.rows;
  }
  Matrix out = Matrix::zeros(n, n, pool);
  size_t offset = 0;
  for (const Matrix& b : blocks) {
    for (size_t i = 0; i < b.rows; ++i) {
      // With blocks of sizes 2 and 1, n is 3 and the second block has offset 2, so its entry (0,
      // 0) lands at (2 + 0)·3 + 2 + 0 = 8, the last position.
      for (size_t j = 0; j < b.cols; ++j) out.entries[(offset + i) * n + offset + j] = b.at(i, j);
    }
    offset += b.rows;
  }
  return out;
}

std::optional<Matrix> unit_column(size_t n, size_t k, ExprPool& pool) {
  // Guards the write to ids[k] below; with n = 0 no k passes, so the result is absent.
  if (k >= n) return std::nullopt;
  std::vector<ExprId> ids(n, pool.integer_i64(0));
  ids[k] = pool.integer_i64(1);
  return Matrix::from_columns({ids}, n);
}

}  // namespace quorvane
