#include "core/numeric_eval/relative_error_bound.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/primitive/builtin_table.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class RelativeErrorBoundTest : public test::ExprFixture {
 protected:
  std::optional<BoundedValue> bound(ExprId e, double xv, double yv = 0.5) {
    return relative_error_bound(e, {{x, xv}, {y, yv}}, pool);
  }
};

// Rows: expression, x, y, the largest bound in units (nullopt: none). The
// exact steps are found exact; what may cancel, rounds a call's argument or
// underflows has no bound.
TEST_F(RelativeErrorBoundTest, WhereABoundIsAndIsNot) {
  struct Row {
    ExprId e;
    double x, y;
    std::optional<double> units;
  };
  const Row rows[] = {
      {x, 0.3, 0.7, 0.0},
      {mul({x, n(2)}), 0.3, 0.7, 0.0},               // a product by 2 rounds nothing
      {mul({x, y}), 0.3, 0.7, 1.0},                  // one rounding
      {mul({x, q(1, 3)}), 3.0, 0.7, 2.0},            // 1/3 rounded once, then the product
      {add({x, y}), 0.3, 0.7, 1.0},                  // one sign
      {sub(x, y), 0.3, 0.5, 0.0},                    // exact (Sterbenz)
      {sub(x, x), 0.3, 0.7, 0.0},                    // an exact 0
      {sub(x, y), 0.3, 7.0, std::nullopt},           // rounds, and may cancel
      {fn("sin", {x}), 0.3, 0.7, 4.0},               // a library call at an exact argument
      {fn("sin", {mul({x, y})}), 0.3, 0.7, std::nullopt},  // at a rounded one
      {fn("exp", {x}), -1000.0, 0.7, std::nullopt},  // 0: an underflow
      {mul({x, x}), 1e-200, 0.7, std::nullopt},      // underflowed
      {pw(x, n(-1)), 3.0, 0.7, 4.0},
      {pw(x, q(1, 2)), 2.0, 0.7, 4.0},               // 1/2 is a double
      {fn("sin", {z}), 0.3, 0.7, std::nullopt},      // unbound
      {fn("erfc", {x}), 0.3, 0.7, 12.0},             // the C library's erfc: 5 units in the last place
      {fn("sqrt", {x}), 0.3, 0.7, 1.0},              // correctly rounded
      {fn("floor", {x}), 2.5, 0.7, 0.0},             // exact
      {fn("elliptic_k", {x}), 0.3, 0.7, std::nullopt},  // no kernel of one double claims its error
      // Below 2^-969 fma may round a product's residual to 0: 2^-1000·(1 +
      // 2^-52)^2 rounds, its residual 2^-1104 lying under the least
      // subnormal, and the step counts as rounded.
      {mul({x, y}), 1 + 0x1p-52, 0x1p-1000 * (1 + 0x1p-52), 1.0},
      {mul({x, y}), 0.75, 0x1p-1000, 1.0},            // exact, but below 2^-969 counted as rounded
  };
  for (const Row& r : rows) {
    const std::optional<BoundedValue> b = bound(r.e, r.x, r.y);
    ASSERT_EQ(b.has_value(), r.units.has_value()) << text(r.e) << " at " << r.x << ", " << r.y;
    if (b) {
      EXPECT_LE(b->error, *r.units) << text(r.e) << " at " << r.x << ", " << r.y;
    }
  }
  // The rounded product underflowing its residual is no exact step: the
  // bound must not call it exact, nor the difference from its double an
  // exact 0.
  const double tiny_x = 1 + 0x1p-52, tiny_y = 0x1p-1000 * (1 + 0x1p-52);
  const std::optional<BoundedValue> rounded = bound(mul({x, y}), tiny_x, tiny_y);
  ASSERT_TRUE(rounded);
  EXPECT_GE(rounded->error, 1.0);
  EXPECT_FALSE(relative_error_bound(sub(mul({x, y}), z), {{x, tiny_x}, {y, tiny_y}, {z, tiny_x * tiny_y}}, pool));
}

// Rows: expression, x, y, whether the double moves with each leaf. Values
// that follow their inputs move; a call near a point where it is flat or
// saturated (cos at 1e-300, tanh at 400), a term a sum absorbs (exp(-100)
// beside 3, 10^-60 beside log(x)/log(10), where the 10 of log(10) moves the
// sum but not that of 10^-60) do not; a leaf at
// 0 is no input to follow, and a walk with no bound (a call at a rounded
// argument) or no leaf tells nothing.
TEST_F(RelativeErrorBoundTest, WhetherTheDoubleMovesWithEveryLeaf) {
  struct Row {
    ExprId e;
    double x, y;
    bool moves;
  };
  const ExprId log10 = mul({fn("log", {x}), pw(fn("log", {n(10)}), n(-1))});
  const Row rows[] = {
      {log10, 1000.0, 0.5, true},
      {sub(log10, n(3)), 1000.0, 0.5, true},                              // a sum of both signs at 0
      {mul({fn("sqrt", {x}), fn("sqrt", {y})}), 2.0, 8.0, true},
      {mul({fn("cos", {y}), log10}), 1000.0, 0.0, true},                  // y at 0 is no leaf
      {pw(fn("log", {x}), n(2)), 1000.0, 0.5, true},                      // the exponent 2 stays
      {fn("cos", {x}), 1e-300, 0.5, false},
      {fn("tanh", {x}), 400.0, 0.5, false},
      {mul({fn("sin", {x}), pw(x, n(-1))}), 1e-100, 0.5, false},          // sin(x)/x beside 1
      {add({n(3), fn("exp", {neg(x)})}), 100.0, 0.5, false},
      {mul({x, fn("cos", {y})}), 3.0, 1e-200, false},
      // sin(x)/x beside 1 within a product that moves with x: each node
      // must follow its leaves.
      {mul({fn("sin", {x}), pw(x, n(-1)), fn("log", {x}), pw(fn("log", {n(2)}), n(-1))}), 0x1p-300, 0.5, false},
      {add({log10, pw(n(10), n(-60))}), 1000.0, 0.5, false},
      {fn("sin", {mul({x, y})}), 0.3, 0.7, false},                        // no bound
      {n(3), 0.3, 0.7, true},
      {mul({x, y}), 0.0, 0.7, false},                                     // 0: no scale
  };
  for (const Row& r : rows) {
    EXPECT_EQ(moves_with_every_leaf(r.e, {{x, r.x}, {y, r.y}}, pool).has_value(), r.moves) << text(r.e) << " at " << r.x << ", " << r.y;
  }
}

// The bits a coincidence may take: each input's significant bits (1000 has
// seven, 10 three), and twice what a call grows past its argument (sinh(45)
// near 2^63 against 45's 2^5), beside the margin. Rows: argument, x, y, the
// bits less the margin.
TEST_F(RelativeErrorBoundTest, CoincidenceBitsCountTheInputsAndTheCallsThatGrow) {
  struct Row {
    ExprId arg;
    double x, y;
    double bits;
  };
  const Row rows[] = {
      {mul({fn("log", {x}), pw(fn("log", {n(10)}), n(-1))}), 1000.0, 0.5, 7 + 3 + 1},  // −1 has one
      {sub(fn("sinh", {x}), fn("cosh", {y})), 45.0, 45.0, 6 + 6 + 1 + 2 * 58 + 2 * 58},
      {mul({fn("sqrt", {x}), fn("sqrt", {y})}), 0x1p100, 3.0, 1 + 2},
      // x^(3/2): the base counts thrice (x³ against a square; 0.1 has 52
      // bits), 3/2 three and 3 two.
      {mul({pw(x, q(3, 2)), y}), 0.1, 3.0, 3 * 52 + 3 + 2},
  };
  for (const Row& r : rows) {
    const std::optional<FollowedLeaves> f = moves_with_every_leaf(r.arg, {{x, r.x}, {y, r.y}}, pool);
    ASSERT_TRUE(f.has_value()) << text(r.arg);
    EXPECT_EQ(f->coincidence_bits, r.bits + kCoincidenceMargin) << text(r.arg);
  }
}

// Random products, quotients, integer powers, sums of one sign and calls of
// every row whose kernel claims its error, over x and y in [0.05, 20] and
// z in (-1, 1) (asin and acos) at random points: wherever a bound is given,
// the double lies within it of the exact value (a 512-bit ball, symbols
// bound exactly). The calls at points where glibc's erfc is furthest off
// (4.7 and 5.9 units of 2^-53) are among the leaves.
TEST_F(RelativeErrorBoundTest, BoundsHoldTheExactValueAtRandomPoints) {
  const unsigned seed = 3917;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.05, 20.0), unit(-0.99, 0.99);
  std::vector<std::string> calls;
  for (const PrimitiveRow& row : builtin_rows()) {
    if (row.eval_expr != nullptr && row.eval_expr_error) calls.emplace_back(function_head_name(row.head));
  }
  ASSERT_EQ(calls.size(), 20u) << "the rows that claim their kernel's error";
  const double erfc_worst[] = {0x1.385671bf7df2cp+0, 0x1.3f78e41c01eb0p+0};
  const auto leaf = [&]() -> ExprId {
    switch (rng() % 5) {
      case 0: return x;
      case 1: return y;
      case 2: return q(static_cast<int64_t>(rng() % 40) + 1, static_cast<int64_t>(rng() % 29) + 2);
      case 3: return fn("erfc", {flt(erfc_worst[rng() % 2])});
      default: {
        const std::string& name = calls[rng() % calls.size()];
        return fn(name, {name == "asin" || name == "acos" ? z : (rng() % 2 ? x : y)});
      }
    }
  };
  std::vector<int> bounded_calls(calls.size());
  int bounded = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    ExprId e = leaf();
    for (int depth = 0, steps = static_cast<int>(rng() % 4); depth < steps; ++depth) {
      switch (rng() % 4) {
        case 0: e = mul({e, leaf()}); break;
        case 1: e = add({e, leaf()}); break;  // of one sign where the terms are
        case 2: e = pw(e, n(static_cast<int64_t>(rng() % 5) - 2)); break;
        default: e = mul({e, pw(leaf(), n(-1))}); break;
      }
    }
    const double xv = u(rng), yv = u(rng), zv = unit(rng);
    const std::optional<BoundedValue> b = relative_error_bound(e, {{x, xv}, {y, yv}, {z, zv}}, pool);
    if (!b) continue;
    ++bounded;
    for (size_t i = 0; i < calls.size(); ++i) bounded_calls[i] += text(e).find(calls[i] + "(") != std::string::npos;
    BallEvaluator exact(512);
    exact.bind(x, ArbBall::from_f64(xv, 512));
    exact.bind(y, ArbBall::from_f64(yv, 512));
    exact.bind(z, ArbBall::from_f64(zv, 512));
    const std::optional<ArbBall> ball = exact.eval(e, pool);
    ASSERT_TRUE(ball) << text(e);
    const double ref = ball->mid().to_double();
    const double slack = (b->error * 0x1p-53 + 0x1p-60) * std::fabs(ref);
    EXPECT_LE(std::fabs(b->value - ref), slack)
        << text(e) << " at x = " << xv << ", y = " << yv << ", z = " << zv << ": " << b->value << " against " << ref
        << " with " << b->error << " units, seed " << seed;
  }
  EXPECT_GT(bounded, 600) << "most draws have a bound";
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_GT(bounded_calls[i], 5) << calls[i] << " is hardly drawn";
}

}  // namespace
}  // namespace quorvane
