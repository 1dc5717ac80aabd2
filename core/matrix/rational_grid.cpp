#include "core/matrix/rational_grid.hpp"

#include "core/algebra/dag_eval.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/queries.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// The rational values of `ids` (absent where one is not rational), each
// distinct node once across all of them.
std::vector<std::optional<BigRat>> rational_values(const std::vector<ExprId>& ids, const ExprPool& pool) {
  using Value = std::optional<BigRat>;
  auto children = [&](ExprId e, std::vector<ExprId>& out) {
    const ExprNode& n = pool.node(e);
    if (const auto* a = n.get_if<AddNode>()) out.insert(out.end(), a->terms.begin(), a->terms.end());
    if (const auto* m = n.get_if<MulNode>()) out.insert(out.end(), m->factors.begin(), m->factors.end());
  };
  return dag_evaluate_all<Value>(ids, children, [&](ExprId e, const std::vector<const Value*>& kids) -> Value {
    const ExprNode& n = pool.node(e);
    switch (n.kind()) {
      case NodeKind::Integer: return BigRat(n.as<IntegerNode>().value);
      case NodeKind::Rational: return n.as<RationalNode>().value;
      case NodeKind::Add:
      case NodeKind::Mul: {
        const bool sum = n.kind() == NodeKind::Add;
        BigRat acc = BigRat::from_i64(sum ? 0 : 1);
        for (const Value* k : kids) {
          if (!k->has_value()) return std::nullopt;
          if (sum) {
            acc += **k;
          } else {
            acc *= **k;
          }
        }
        return acc;
      }
      default: return std::nullopt;
    }
  });
}

}  // namespace

std::optional<BigRat> entry_to_rational(ExprId id, const ExprPool& pool) {
  if (auto value = rational_value(pool, id)) return value;
  return std::move(rational_values({id}, pool)[0]);
}

std::optional<RationalGrid> rational_grid(const Matrix& m, const ExprPool& pool) {
  // A matrix of numbers needs no walk.
  bool numbers = true;
  for (ExprId e : m.entries) numbers = numbers && (pool.kind(e) == NodeKind::Integer || pool.kind(e) == NodeKind::Rational);
  std::vector<std::optional<BigRat>> values;
  if (!numbers) values = rational_values(m.entries, pool);
  RationalGrid grid(m.rows);
  for (size_t i = 0; i < m.rows; ++i) {
    grid[i].reserve(m.cols);
    for (size_t j = 0; j < m.cols; ++j) {
      const size_t k = i * m.cols + j;
      std::optional<BigRat> q = numbers ? rational_value(pool, m.entries[k]) : std::move(values[k]);
      if (!q) return std::nullopt;
      grid[i].push_back(std::move(*q));
    }
  }
  return grid;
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

ExprId rational_node(const BigRat& q, ExprPool& pool) { return pool.intern(RationalNode{q}); }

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

std::optional<BigInt> exact_integer_sqrt(const BigInt& m) {
  if (m < 0) return std::nullopt;
  BigInt s = BigInt::isqrt(m);
  if (s * s != m) return std::nullopt;
  return s;
}

std::optional<BigRat> exact_rational_sqrt(const BigRat& q) {
  std::optional<BigInt> num = exact_integer_sqrt(q.numerator());
  if (!num) return std::nullopt;
  std::optional<BigInt> den = exact_integer_sqrt(q.denominator());
  if (!den) return std::nullopt;
  return BigRat(*num, *den);
}

ExprId rational_sqrt_expr(const BigRat& q, ExprPool& pool, Budget* budget) {
  if (std::optional<BigRat> root = exact_rational_sqrt(q)) return rational_node(*root, pool);
  const ExprId value = q.is_integer() ? pool.integer(q.numerator()) : pool.rational(q.numerator(), q.denominator());
  return simplify(pool.func(FunctionHead::Sqrt, {value}), pool, budget).value;
}

bool is_numeric_zero(const ExprPool& pool, ExprId id) {
  const ExprNode& n = pool.node(id);
  if (const auto* i = n.get_if<IntegerNode>()) return i->value.is_zero();
  if (const auto* q = n.get_if<RationalNode>()) return q->value.is_zero();
  return false;
}

}  // namespace quorvane
