// Matrix: a rectangular array of expressions of one ExprPool.
//
// Contract:
// - A plain value: `entries` holds rows·cols ids in row-major order (entry
//   (i, j) at i·cols + j), all of the pool passed to every operation. Empty
//   shapes are allowed: 0×0, r×0 and 0×c. Copying copies the ids; nodes stay
//   in the pool.
// - Every operation reads its matrices, returns a new value and interns the
//   nodes it makes in the pool it is given. Sum, difference, product,
//   transpose and scaling build nodes without simplifying them; only det,
//   simplify and the decompositions (their own files) simplify.
// - Shape errors are MatrixError (DimensionMismatch, NotSquare); the
//   decompositions report LinearAlgebraError. An index outside the shape is a
//   ContractViolation.
// - The operations that simplify or eliminate take an optional Budget: it is
//   charged per simplification and per elimination step, and its poll can
//   stop a long computation (Interrupted).
// - The determinant of a small symbolic matrix (order at most
//   kCofactorMaxOrder) is the cofactor expansion along row 0, simplified at
//   every minor; a matrix of rational entries, and a larger symbolic one, is
//   eliminated fraction-free (Bareiss) and costs O(n³) ring operations, never
//   n! products. Both give the same value. A symbolic determinant whose
//   polynomial could pass the coefficient-size cap (kMaxPowerBits, from its
//   degree, term and 1-norm bounds) is refused before the elimination, and an
//   elimination step past that cap after it, both with LimitExceeded naming
//   the cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// Symbolic matrices up to this order keep the cofactor expansion (at most 3! = 6
// products); bench/python/matrix.py times the fraction-free path from order 4 on.
inline constexpr size_t kCofactorMaxOrder = 3;
// Entries that do not commute have no polynomial ring to eliminate in: their
// cofactor expansion is refused beyond this order (LimitExceeded).
inline constexpr size_t kNonCommutativeCofactorMaxOrder = 7;

struct LuResult;
struct QrResult;
struct LambdaPolynomial;
struct Eigenvalue;
struct EigenTriple;
struct Diagonalization;
struct JordanDecomposition;
struct RationalCanonicalForm;

struct Matrix {
  std::vector<ExprId> entries;
  size_t rows = 0;
  size_t cols = 0;

  // --- construction -----------------------------------------------------------
  // No rows: 0×0. Rows of unequal length: DimensionMismatch "expected {} columns, got {}".
  static Matrix from_rows(const std::vector<std::vector<ExprId>>& rows);
  // The columns side by side; each must have `rows` entries (ContractViolation otherwise).
  static Matrix from_columns(const std::vector<std::vector<ExprId>>& columns, size_t rows);
  // Column vectors (n×1 each) side by side; absent when there are none or one
  // is not a column of the first one's height.
  static std::optional<Matrix> from_columns(const std::vector<Matrix>& columns);
  static Matrix identity(size_t n, ExprPool& pool);
  static Matrix zeros(size_t rows, size_t cols, ExprPool& pool);

  // --- entry-wise and shape operations (unsimplified) ---------------------------
  static Matrix add(const Matrix& a, const Matrix& b, ExprPool& pool);
  static Matrix sub(const Matrix& a, const Matrix& b, ExprPool& pool);
  static Matrix matmul(const Matrix& a, const Matrix& b, ExprPool& pool);
  static Matrix transpose(const Matrix& a);
  static Matrix scale(const Matrix& a, ExprId scalar, ExprPool& pool);
  // a − λ·I for a square a: the diagonal entries a(i, i) + (−1)·λ, the others as they are.
  static Matrix sub_scalar_identity(const Matrix& a, ExprId lambda, ExprPool& pool);

  // --- accessors ------------------------------------------------------------------
  ExprId at(size_t i, size_t j) const;
  std::vector<ExprId> row(size_t i) const;
  std::vector<ExprId> column(size_t j) const { return column(j, 0, rows); }
  // The ids of column j for rows [start, end).
  std::vector<ExprId> column(size_t j, size_t start, size_t end) const;
  std::vector<std::vector<ExprId>> to_rows() const;
  bool is_square() const noexcept { return rows == cols; }

  // --- simplifying operations ------------------------------------------------------
  static ExprId det(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static Matrix simplify(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static std::string to_text(const Matrix& a, const ExprPool& pool);

  // --- operations of their own files --------------------------------------------------
  static size_t rank(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static std::vector<Matrix> row_space(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static std::vector<Matrix> column_space(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static Matrix inverse(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static Matrix cholesky(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static LuResult lu(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static QrResult qr(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static std::vector<Matrix> nullspace(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);

  // --- eigen-structure and canonical forms (their own files) ----------------------------
  static LambdaPolynomial characteristic_polynomial_lambda_minus_m(const Matrix& a, ExprPool& pool,
                                                                   Budget* budget = nullptr);
  static std::vector<Eigenvalue> eigenvals(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static std::vector<EigenTriple> eigenvects(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static Diagonalization diagonalize(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static LambdaPolynomial minimal_polynomial(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static RationalCanonicalForm rational_canonical_form(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static JordanDecomposition jordan_form(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
  static Matrix matrix_exp(const Matrix& a, ExprPool& pool, Budget* budget = nullptr);
};

// P·A = L·U, row i of P·A being row perm[i] of A.
struct LuResult {
  Matrix l;
  Matrix u;
  std::vector<size_t> perm;
};

// A = Q·R; R is upper triangular, Q has orthonormal or zero columns: for the
// Hermitian product where every entry's conjugate is known, for the sum of
// products Σ u_t·v_t (no conjugates) where one is not (Complex symbols).
struct QrResult {
  Matrix q;
  Matrix r;
};

// A polynomial in a fresh symbol λ ("__eigen_lambda_{N}"), with that symbol.
struct LambdaPolynomial {
  ExprId polynomial;
  ExprId lambda;
};

// An eigenvalue with its algebraic multiplicity.
struct Eigenvalue {
  ExprId value;
  uint64_t multiplicity;
};

// An eigenvalue, its algebraic multiplicity and a basis of its eigenspace
// (column matrices; fewer than the multiplicity for a defective eigenvalue).
struct EigenTriple {
  ExprId value;
  uint64_t multiplicity;
  std::vector<Matrix> vectors;
};

// M·P = P·D with D diagonal.
struct Diagonalization {
  Matrix p;
  Matrix d;
};

// M = P·J·P⁻¹ with J block diagonal of Jordan blocks.
struct JordanDecomposition {
  Matrix p;
  Matrix j;
};

// A·P = P·C with C block diagonal of companion blocks.
struct RationalCanonicalForm {
  Matrix p;
  Matrix c;
};

// The products A(r, k)·B(k, c) for k in [begin, end), unsimplified, in order.
std::vector<ExprId> matrix_product_terms(const Matrix& a, const Matrix& b, size_t r, size_t c, size_t begin,
                                         size_t end, ExprPool& pool);

}  // namespace quorvane
