// The exact rational view of a Matrix: the rational value of every entry when
// each is a rational number built from Integer and Rational nodes by sums,
// products and Integer powers (Pow(3, −1) is 1/3), and the way back to a
// Matrix of Rational nodes.
//
// Contract: entry_to_rational reads the pool only and walks each distinct
// node once, without recursion. Any other node (Symbol, Float, Func, a
// non-Integer exponent, the inverse of 0) makes the value absent, so every
// Float is not rational here; a power past the size caps is LimitExceeded. grid_to_matrix interns every value as a Rational node, also
// 0/1 and 1/1.
#pragma once

#include <optional>
#include <vector>

#include "core/algebra/expr_exact.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/flint/rat_mat.hpp"
#include "core/matrix/matrix.hpp"

namespace quorvane {

using RationalGrid = std::vector<std::vector<BigRat>>;

std::optional<BigRat> entry_to_rational(ExprId id, const ExprPool& pool);
// rows × cols rationals, or absent at the first entry (row-major) that is not
// rational. Every caller eliminates over Q, so a grid whose minors could pass
// the size cap is LimitExceeded here (check_minor_size), before GMP allocates;
// a matrix of numbers is measured before its entries are copied, and where
// one holds more than kLargeOperandBits bits, the room for the copy and the
// work after it is checked first (require_room_for_large_entries:
// MemoryError).
std::optional<RationalGrid> rational_grid(const Matrix& m, const ExprPool& pool, const char* op = "exact elimination");
// The entries of a rational matrix, row-major: read in place from the pool's
// nodes when every entry is a number (no copy), else from `grid`, which
// rational_grid fills; absent when some entry is not rational. The size cap
// is checked as by rational_grid.
std::optional<std::vector<RationalRef>> rational_refs(const Matrix& m, const ExprPool& pool, RationalGrid& grid,
                                                      const char* op = "exact elimination");
// LimitExceeded when some minor of the grid (rows of `cols` entries) could
// pass the size cap.
void check_grid_size(const RationalGrid& grid, size_t cols, const char* op = "exact elimination");
// The entries of the grid (rows of `cols` entries), row-major, read in place.
std::vector<RationalRef> grid_refs(const RationalGrid& grid, size_t cols);
// The entries of a matrix of numbers (Integer and Rational nodes only),
// row-major, read in place from the pool's nodes; absent when another node
// kind is among them (rational_grid then reads the sums and products).
std::optional<std::vector<RationalRef>> number_refs(const Matrix& m, const ExprPool& pool);
// Whether some entry holds more than kLargeOperandBits bits (numerator and
// denominator together): one GMP operation on it takes a good part of a
// second, and a gcd of such numbers (canonical fractions) tens of seconds.
bool has_large_entry(const RationalGrid& grid);
// Rows of equal length; a ragged grid is a ContractViolation "rational grid: ...".
Matrix grid_to_matrix(const RationalGrid& grid, ExprPool& pool);
// a·b for grids whose shapes match (a's rows as long as b's row count).
RationalGrid grid_product(const RationalGrid& a, const RationalGrid& b);
// The node of q: an Integer for a whole number (what every rule that looks
// for 0, 1 or an Integer coefficient expects), else a canonical Rational.
ExprId rational_node(const BigRat& q, ExprPool& pool);
// √q for q ≥ 0 as an expression: the Rational node of an exact root, else the
// simplified Func node sqrt(q).
ExprId rational_sqrt_expr(const BigRat& q, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
