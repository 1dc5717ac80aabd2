// Small operations the matrix code shares: rows and columns out of a Matrix,
// row and column vectors built from computed data, and exact numbers turned
// into pool expressions.
//
// Contract: plain functions of their inputs. Index arguments outside the
// matrix are ContractViolations. The vector builders cannot meet a shape
// error (a column vector is built in place; a row vector has the source
// row's length); should a row vector meet one, the call ends with the
// builder's context text and the error's debug rendering
// (matrix_contract_fail).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/algebra/quadratic_field.hpp"
#include "core/base/bignum.hpp"
#include "core/matrix/matrix.hpp"

namespace quorvane {

// "[a, b]" per row, entries in plain text.
std::vector<std::string> matrix_row_texts(const Matrix& m, const ExprPool& pool);
// simplify(s · M(i, 0)) for every row of the column vector M.
std::vector<ExprId> scale_column_vector(ExprId scalar, const Matrix& column, ExprPool& pool,
                                        Budget* budget = nullptr);
// Each row's entries from position `start` on (the right half of an augmented matrix).
std::vector<std::vector<BigRat>> rows_from_column(const std::vector<std::vector<BigRat>>& rows, size_t start);
BigRat rational_one();

std::vector<Matrix> rows_as_row_vectors(const Matrix& m, const std::vector<uint8_t>& flags);
std::vector<Matrix> columns_as_column_vectors(const Matrix& m, const std::vector<size_t>& columns);
std::vector<Matrix> rational_vectors_as_columns(const std::vector<std::vector<BigRat>>& vectors, ExprPool& pool);
std::vector<Matrix> expr_vectors_as_columns(const std::vector<std::vector<ExprId>>& vectors);
// Vectors of a + b·u, u the node of the field's square root (sqrt(−1) for Q(i)).
std::vector<Matrix> quadratic_vectors_as_columns(const std::vector<std::vector<QuadraticNumber>>& vectors,
                                                 ExprId root, ExprPool& pool, Budget* budget = nullptr);
// The n×1 column with Integer 1 at row k and Integer 0 elsewhere; absent when k ≥ n.
std::optional<Matrix> unit_column(size_t n, size_t k, ExprPool& pool);

// The square blocks along the diagonal in list order, the Integer 0 elsewhere;
// no blocks give the 0×0 matrix. A block that is not square is a
// ContractViolation.
Matrix block_diagonal(const std::vector<Matrix>& blocks, ExprPool& pool);

// Whether an entry the computation turns on is zero, as the one zero test
// (core/zero_test) proves it; where it proves neither, the computation cannot
// go on without a guess: LinearAlgebraError::ZeroUndecided naming the entry
// (its plain text, cut after kUndecidedTextBytes bytes).
inline constexpr size_t kUndecidedTextBytes = 200;
bool entry_is_zero(ExprId e, ExprPool& pool, Budget* budget = nullptr);
// Refuses, as entry_is_zero does an undecided entry, a matrix with an entry
// that has no value the field operations keep (∞, ∞ − ∞, 0·∞, a BigO:
// holds_non_value; no value or a doubt by undefined_at, core/zero_test: a
// Float NaN or ∞, a negative power of a base, or a call at a pole of its
// function, where the zero test proves the base or the argument zero or
// cannot decide it: 1/0, 1/(x − x), 1/sin(0), log(1 − 1), tan(2·atan(1))):
// the simplifier and the generator readings would fold ∞ − ∞ to 0, x/(x − x)
// to a quotient, and a NaN ball excludes zero, so such an entry would be
// taken for a zero or a pivot. One question of undefined_at about all the
// entries, with `budget`, stopping at the first doubt.
void refuse_undefined_entries(const Matrix& a, ExprPool& pool, Budget* budget);

// a + b·u: the Rational node a alone when b = 0, else simplify(a + simplify(b·u)).
ExprId quadratic_to_expr(const QuadraticNumber& z, ExprId root, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
