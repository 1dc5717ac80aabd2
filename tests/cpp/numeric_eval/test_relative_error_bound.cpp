#include "core/numeric_eval/relative_error_bound.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/numeric_eval/ball_evaluator.hpp"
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
  };
  for (const Row& r : rows) {
    const std::optional<BoundedValue> b = bound(r.e, r.x, r.y);
    ASSERT_EQ(b.has_value(), r.units.has_value()) << text(r.e) << " at " << r.x << ", " << r.y;
    if (b) {
      EXPECT_LE(b->error, *r.units) << text(r.e) << " at " << r.x << ", " << r.y;
    }
  }
}

// Random products, quotients, integer powers, sums of one sign and library
// calls over x and y at random points: wherever a bound is given, the
// double lies within it of the exact value (a 512-bit ball, symbols bound
// exactly).
TEST_F(RelativeErrorBoundTest, BoundsHoldTheExactValueAtRandomPoints) {
  const unsigned seed = 3917;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.05, 20.0);
  const char* calls[] = {"sin", "cos", "exp", "log", "sqrt", "atan", "tanh", "erf", "gamma", "cosh"};
  std::uniform_int_distribution<int> pick(0, 9);
  const auto leaf = [&]() -> ExprId {
    switch (rng() % 4) {
      case 0: return x;
      case 1: return y;
      case 2: return q(static_cast<int64_t>(rng() % 40) + 1, static_cast<int64_t>(rng() % 29) + 2);
      default: return fn(calls[pick(rng)], {rng() % 2 ? x : y});
    }
  };
  int bounded = 0;
  for (int trial = 0; trial < 400; ++trial) {
    ExprId e = leaf();
    for (int depth = 0; depth < 4; ++depth) {
      switch (rng() % 4) {
        case 0: e = mul({e, leaf()}); break;
        case 1: e = add({e, leaf()}); break;  // all positive here: one sign
        case 2: e = pw(e, n(static_cast<int64_t>(rng() % 5) - 2)); break;
        default: e = mul({e, pw(leaf(), n(-1))}); break;
      }
    }
    const double xv = u(rng), yv = u(rng);
    const std::optional<BoundedValue> b = bound(e, xv, yv);
    if (!b) continue;
    ++bounded;
    BallEvaluator exact(512);
    exact.bind(x, ArbBall::from_f64(xv, 512));
    exact.bind(y, ArbBall::from_f64(yv, 512));
    const std::optional<ArbBall> ball = exact.eval(e, pool);
    ASSERT_TRUE(ball) << text(e);
    const double ref = ball->mid().to_double();
    const double slack = (b->error * 0x1p-53 + 0x1p-60) * std::fabs(ref);
    EXPECT_LE(std::fabs(b->value - ref), slack)
        << text(e) << " at x = " << xv << ", y = " << yv << ": " << b->value << " against " << ref << " with "
        << b->error << " units, seed " << seed;
  }
  EXPECT_GT(bounded, 100) << "most draws have a bound";
}

}  // namespace
}  // namespace quorvane
