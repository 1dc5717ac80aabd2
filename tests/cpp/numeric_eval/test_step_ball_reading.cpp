#include "core/numeric_eval/step_ball_reading.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/primitive/builtin_table.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class StepBallReadingTest : public test::ExprFixture {
 protected:
  StepBallReading read(const char* step, ExprId arg, const EvalBindings& bindings, uint32_t top) {
    const PrimitiveRow* row = builtin_row(pool.function_head(fn(step, {arg})));
    EXPECT_NE(row, nullptr);
    const std::optional<double> a = eval_expr(arg, bindings, pool);
    EXPECT_TRUE(a.has_value());
    return read_step_in_balls(*row, arg, *a, bindings, pool, top);
  }
};

// Rows: step function, argument, bindings, top precision, and the reading:
// its verdict, the value where decided, the precision it ended at. An
// argument exactly on its step stands at the first precision; one that its
// distinct inputs bring nearer the step than a 128-bit ball tells (terms
// cancelling by an identity of functions that grow, or by an integer
// relation among the inputs) is read higher and decided there, exactly; at
// the top the double stands; an argument that does not follow its inputs,
// or whose first ball may hold two steps, is left to the whole value.
TEST_F(StepBallReadingTest, ReadsUpItsOwnLadderToTheStepsTheInputsMayReach) {
  const ExprId u = sym("u"), v = sym("v");
  const ExprId log10 = mul({fn("log", {x}), pw(fn("log", {n(10)}), n(-1))});
  const ExprId log_ratio = mul({fn("log", {x}), pw(fn("log", {y}), n(-1))});
  const ExprId sinh_less_cosh = sub(fn("sinh", {x}), fn("cosh", {y}));
  const ExprId coth = mul({fn("cosh", {x}), pw(fn("sinh", {y}), n(-1))});
  // x·y·z − u·v = −3 among 53-bit doubles: the sum of logs lies 2^-157 below 0.
  const ExprId log_sum =
      add({fn("log", {x}), fn("log", {y}), fn("log", {z}), neg(fn("log", {u})), neg(fn("log", {v}))});
  const EvalBindings relation = {{x, 7717278040182271.0}, {y, 7620794181466543.0}, {z, 3486911866039789.0},
                                 {u, 8183705236531465.0 * 0x1p53}, {v, 2782054297073399.0}};
  // And the square root of x·y·z/(u·v) lies 2^-158 below 1.
  const ExprId root = mul({fn("sqrt", {x}), fn("sqrt", {y}), fn("sqrt", {z}), pw(fn("sqrt", {u}), n(-1)),
                           pw(fn("sqrt", {v}), n(-1))});
  using V = StepBallVerdict;
  struct Row {
    const char* step;
    ExprId arg;
    EvalBindings bindings;
    uint32_t top;
    V verdict;
    double value;
    uint32_t precision;
  };
  const Row rows[] = {
      {"floor", log10, {{x, 1000.0}}, 2048, V::DoubleStands, 0.0, 128},
      {"floor", log10, {{x, std::nextafter(1000.0, 2000.0)}}, 2048, V::Decided, 3.0, 128},
      {"ceil", log10, {{x, std::nextafter(1000.0, 0.0)}}, 2048, V::Decided, 3.0, 128},
      {"round", mul({log10, q(1, 2)}), {{x, std::nextafter(1000.0, 2000.0)}}, 2048, V::Decided, 2.0, 128},
      {"ceil", sub(log10, n(3)), {{x, std::nextafter(1000.0, 0.0)}}, 2048, V::Decided, -0.0, 128},
      {"floor", log_ratio, {{x, 243.0}, {y, 3.0}}, 2048, V::DoubleStands, 0.0, 128},
      // sqrt(2^100)·sqrt(2^-96) is 16: a power's size brings no coincidence.
      {"floor", mul({fn("sqrt", {x}), fn("sqrt", {y})}), {{x, 0x1p100}, {y, 0x1p-96}}, 2048, V::DoubleStands, 0.0, 128},
      // −e^-45 and e^-45: 2^-130 of sinh(45).
      {"sign", sinh_less_cosh, {{x, 45.0}, {y, 45.0}}, 2048, V::Decided, -1.0, 512},
      {"ceil", sinh_less_cosh, {{x, 45.0}, {y, 45.0}}, 2048, V::Decided, -0.0, 512},
      {"floor", sub(fn("cosh", {x}), fn("sinh", {y})), {{x, 45.0}, {y, 45.0}}, 2048, V::Decided, 0.0, 512},
      // coth(300) is 1 + 2^-864; cosh(60)·e^-60 is 1/2 + 2^-174.
      {"ceil", coth, {{x, 300.0}, {y, 300.0}}, 2048, V::Decided, 2.0, 2048},
      {"ceil", coth, {{x, 300.0}, {y, 300.0}}, 512, V::DoubleStands, 0.0, 512},
      {"round", mul({fn("cosh", {x}), fn("exp", {neg(y)})}), {{x, 60.0}, {y, 60.0}}, 2048, V::Decided, 1.0, 512},
      {"sign", log_sum, relation, 2048, V::Decided, -1.0, 512},
      {"floor", log_sum, relation, 2048, V::Decided, -1.0, 512},
      {"floor", root, relation, 2048, V::Decided, 0.0, 512},
      {"ceil", root, relation, 2048, V::Decided, 1.0, 512},
      // The terms near 2^143: a 128-bit ball holds many steps.
      {"sign", sinh_less_cosh, {{x, 100.0}, {y, 100.0}}, 2048, V::Undecided, 0.0, 0},
      // cos(x) does not follow x at 1e-300; Γ(x) lies past 2^51.
      {"floor", fn("cos", {x}), {{x, 1e-300}}, 2048, V::Undecided, 0.0, 0},
      {"floor", fn("gamma", {x}), {{x, -4.0834396671474316e-131}}, 2048, V::Undecided, 0.0, 0},
  };
  for (const Row& r : rows) {
    const StepBallReading got = read(r.step, r.arg, r.bindings, r.top);
    const std::string what = std::string(r.step) + "(" + text(r.arg) + ") up to " + std::to_string(r.top);
    EXPECT_EQ(got.verdict, r.verdict) << what;
    EXPECT_EQ(got.precision, r.precision) << what;
    if (r.verdict == V::Decided) {
      EXPECT_EQ(got.value, r.value) << what;
      EXPECT_EQ(std::signbit(got.value), std::signbit(r.value)) << what;
    }
  }
}

}  // namespace
}  // namespace quorvane
