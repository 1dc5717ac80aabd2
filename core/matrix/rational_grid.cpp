#include "core/matrix/rational_grid.hpp"

#include <algorithm>

#include "core/algebra/expr_exact.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/field_reading.hpp"
#include "core/algebra/fraction_free.hpp"
#include "core/algebra/polled_arithmetic.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/queries.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// The reading of the grids: that of the exact readings (numbers, sums,
// products, Integer powers of either sign: 2^-1 is 1/2, as the pool keeps
// it).
constexpr ReadingRules kGridRules = kExactReadingRules;

}  // namespace

std::optional<BigRat> entry_to_rational(ExprId id, const ExprPool& pool) {
  if (auto value = rational_value(pool, id)) return value;
  return read_in_field(pool, id, PolledRationalField(nullptr), kGridRules);
}

bool has_large_entry(const RationalGrid& grid) {
  return std::any_of(grid.begin(), grid.end(), [](const std::vector<BigRat>& row) {
    return std::any_of(row.begin(), row.end(), [](const BigRat& q) {
      return q.numerator_bits() + q.denominator_bits() > kLargeOperandBits;
    });
  });
}

std::optional<RationalGrid> rational_grid(const Matrix& m, const ExprPool& pool, const char* op) {
  // A matrix of numbers needs no walk, and is measured in place before it is
  // copied: a copy of entries of 10^8 bits takes tens of megabytes each.
  const std::optional<std::vector<RationalRef>> refs = number_refs(m, pool);
  std::vector<BigRat> values;
  if (refs) {
    check_minor_size(op, m.rows, m.cols, *refs);
    if (has_large_entry(*refs)) require_room_for_large_entries(op, m.rows, m.cols, *refs, nullptr);
  } else {
    // Canonical fractions of millions of bits cost a gcd per sum and product
    // (seconds each): those hear Ctrl-C during them.
    std::optional<std::vector<BigRat>> read =
        read_all_in_field(pool, m.entries, PolledRationalField(nullptr), kGridRules);
    if (!read) return std::nullopt;
    values = std::move(*read);
  }
  RationalGrid grid(m.rows);
  for (size_t i = 0; i < m.rows; ++i) {
    grid[i].reserve(m.cols);
    for (size_t j = 0; j < m.cols; ++j) {
      const size_t k = i * m.cols + j;
      if (refs) {
        grid[i].push_back(copied((*refs)[k]));
      } else {
        grid[i].push_back(std::move(values[k]));
      }
    }
  }
  if (!refs) check_grid_size(grid, m.cols, op);
  return grid;
}

std::optional<std::vector<RationalRef>> rational_refs(const Matrix& m, const ExprPool& pool, RationalGrid& grid,
                                                      const char* op) {
  if (std::optional<std::vector<RationalRef>> refs = number_refs(m, pool)) {
    check_minor_size(op, m.rows, m.cols, *refs);
    return refs;
  }
  std::optional<RationalGrid> read = rational_grid(m, pool, op);
  if (!read) return std::nullopt;
  grid = std::move(*read);
  return grid_refs(grid, m.cols);
}

std::vector<RationalRef> grid_refs(const RationalGrid& grid, size_t cols) {
  std::vector<RationalRef> refs;
  refs.reserve(grid.size() * cols);
  for (const auto& row : grid) {
    for (const BigRat& q : row) refs.push_back({mpq_numref(q.get()), mpq_denref(q.get())});
  }
  return refs;
}

void check_grid_size(const RationalGrid& grid, size_t cols, const char* op) {
  check_minor_size(op, grid.size(), cols, grid_refs(grid, cols));
}

std::optional<std::vector<RationalRef>> number_refs(const Matrix& m, const ExprPool& pool) {
  std::vector<RationalRef> refs;
  refs.reserve(m.entries.size());
  for (ExprId e : m.entries) {
    const ExprNode& node = pool.node(e);
    if (const auto* i = node.get_if<IntegerNode>()) {
      refs.push_back({i->value.get(), nullptr});
    } else if (const auto* r = node.get_if<RationalNode>()) {
      refs.push_back({mpq_numref(r->value.get()), mpq_denref(r->value.get())});
    } else {
      return std::nullopt;
    }
  }
  return refs;
}

RationalGrid grid_product(const RationalGrid& a, const RationalGrid& b) {
  const size_t inner = b.size();
  const size_t cols = inner == 0 ? 0 : b[0].size();
  RationalGrid out(a.size(), std::vector<BigRat>(cols));
  BigRat scratch;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != inner) contract_fail("grid_product: shapes do not match");
    for (size_t k = 0; k < inner; ++k) {
      if (a[i][k].is_zero()) continue;
      for (size_t j = 0; j < cols; ++j) out[i][j].add_product(a[i][k], b[k][j], scratch);
    }
  }
  return out;
}

ExprId rational_node(const BigRat& q, ExprPool& pool) {
  if (q.is_integer()) return pool.integer(q.numerator());
  // A BigRat is in lowest terms already: interned as it is, without the gcd
  // a node built from numerator and denominator pays (most of the cost of
  // an inverse's 900 entries of a hundred digits).
  return pool.intern(RationalNode{q});
}

Matrix grid_to_matrix(const RationalGrid& grid, ExprPool& pool) {
  std::vector<std::vector<ExprId>> rows(grid.size());
  for (size_t i = 0; i < grid.size(); ++i) {
    rows[i].reserve(grid[i].size());
    for (const BigRat& q : grid[i]) rows[i].push_back(rational_node(q, pool));
  }
  try {
    return Matrix::from_rows(rows);
  } catch (const MatrixError& e) {
    matrix_contract_fail("rational grid", e);
  }
}

ExprId rational_sqrt_expr(const BigRat& q, ExprPool& pool, Budget* budget) {
  if (std::optional<BigRat> root = exact_rational_sqrt(q)) return rational_node(*root, pool);
  return simplify(pool.func(FunctionHead::Sqrt, {rational_to_expr(pool, q)}), pool, budget).value;
}

}  // namespace quorvane
