// The matrix tests' fixture, on the shared expression fixture: building
// matrices from small integers, rationals and symbols, and checking
// identities exactly or at sample points.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/matrix/matrix.hpp"
#include "core/matrix/rational_grid.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/render/display.hpp"
#include "core/simplify/engine.hpp"
#include "core/zero_test/zero_test.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane::test {

struct MatrixFixture : ExprFixture {
  Matrix ints(const std::vector<std::vector<int64_t>>& rows) {
    std::vector<std::vector<ExprId>> ids;
    for (const auto& r : rows) {
      ids.emplace_back();
      for (int64_t v : r) ids.back().push_back(n(v));
    }
    return Matrix::from_rows(ids);
  }

  using ExprFixture::text;
  std::string text(const Matrix& m) { return Matrix::to_text(m, pool); }

  // The rational value of every entry; fails the test when one is not rational.
  RationalGrid values(const Matrix& m) {
    std::optional<RationalGrid> g = rational_grid(m, pool);
    EXPECT_TRUE(g.has_value()) << text(m);
    return g.value_or(RationalGrid{});
  }

  // Whether a − b simplifies, expanded, to zero.
  bool equal_polynomially(ExprId a, ExprId b) {
    const ExprId diff = pool.add_pair(a, pool.mul({n(-1), b}));
    const ExprId s = simplify_expanded(diff, pool).value;
    return zero_test(s, pool, ZeroStrength::Structural) == Truth::True;
  }

  // Entry-wise agreement of a and b at `points` random points of x, y, z in
  // [0.5, 2], to a relative 1e-9; entries that do not evaluate fail.
  void expect_numerically_equal(const Matrix& a, const Matrix& b, int points = 3) {
    ASSERT_EQ(a.rows, b.rows);
    ASSERT_EQ(a.cols, b.cols);
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> u(0.5, 2.0);
    for (int p = 0; p < points; ++p) {
      EvalBindings at{{x, u(rng)}, {y, u(rng)}, {z, u(rng)}};
      for (size_t k = 0; k < a.entries.size(); ++k) {
        std::optional<double> va = eval_expr(a.entries[k], at, pool);
        std::optional<double> vb = eval_expr(b.entries[k], at, pool);
        ASSERT_TRUE(va && vb) << "entry " << k << " of " << text(a) << " vs " << text(b);
        EXPECT_NEAR(*va, *vb, 1e-9 * (1 + std::fabs(*vb))) << "entry " << k << ": " << text(a) << " vs " << text(b);
      }
    }
  }
};

}  // namespace quorvane::test
