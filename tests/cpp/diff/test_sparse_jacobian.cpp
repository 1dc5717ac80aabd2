// The sparse Jacobian agrees with the dense one wherever the dense one is
// defined, lists only nonzero entries, and derives no function by a variable
// it does not hold.
#include <gtest/gtest.h>

#include <random>

#include "core/diff/jacobian.hpp"
#include "core/errors/area_error.hpp"
#include "tests/cpp/support/exact_eval.hpp"

namespace quorvane {
namespace {

TEST(SparseJacobian, AgreesWithTheDenseJacobian) {
  ExprPool pool;
  std::vector<ExprId> vars;
  for (const char* name : {"a", "b", "c", "d", "e"}) vars.push_back(pool.symbol(name, Domain::Real));
  std::mt19937_64 rng(2024);
  for (int trial = 0; trial < 20; ++trial) {
    // Each function over a random subset of the variables.
    std::vector<ExprId> functions;
    for (int i = 0; i < 4; ++i) {
      std::vector<ExprId> subset;
      for (ExprId v : vars) {
        if (rng() % 2 == 0) subset.push_back(v);
      }
      if (subset.empty()) subset.push_back(vars[0]);
      functions.push_back(testing::random_expr(pool, rng, subset, 3));
    }
    // A variable listed twice and one that is not a symbol.
    std::vector<ExprId> columns = vars;
    columns.push_back(vars[2]);
    columns.push_back(pool.mul({pool.integer_i64(2), vars[1]}));
    const std::vector<ExprId> dense = jacobian(functions, columns, pool);
    const SparseJacobian sparse = sparse_jacobian(functions, columns, pool);
    ASSERT_EQ(sparse.rows, functions.size());
    ASSERT_EQ(sparse.cols, columns.size());
    const ExprId zero = pool.integer_i64(0);
    for (size_t i = 0; i < functions.size(); ++i) {
      std::vector<ExprId> row(columns.size(), zero);
      size_t last = 0;
      for (const auto& [j, value] : sparse.row_entries[i]) {
        EXPECT_TRUE(j >= last) << "columns ascending";
        last = j;
        EXPECT_NE(value, zero);
        row[j] = value;
      }
      for (size_t j = 0; j < columns.size(); ++j) EXPECT_EQ(row[j], dense[i * columns.size() + j]);
    }
  }
}

TEST(SparseJacobian, DerivesOnlyByTheVariablesAFunctionHolds) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real);
  const ExprId p = pool.symbol("p", Domain::Real);
  const ExprId f = pool.func("abs", {p});
  // abs(p) holds no x: both forms take it for a constant (the dense one
  // refused it once, as if abs were asked to be derived).
  EXPECT_EQ(jacobian(std::vector<ExprId>{f}, std::vector<ExprId>{x}, pool), std::vector<ExprId>{pool.integer_i64(0)});
  EXPECT_TRUE(sparse_jacobian(std::vector<ExprId>{f}, std::vector<ExprId>{x}, pool).row_entries[0].empty());
  EXPECT_THROW(sparse_jacobian(std::vector<ExprId>{f}, std::vector<ExprId>{p}, pool), DiffError);
}

}  // namespace
}  // namespace quorvane
