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
  StepBallReading read(const char* step, ExprId arg, const EvalBindings& bindings) {
    const PrimitiveRow* row = builtin_row(pool.function_head(fn(step, {arg})));
    EXPECT_NE(row, nullptr);
    const std::optional<double> a = eval_expr(arg, bindings, pool);
    EXPECT_TRUE(a.has_value());
    return read_step_in_balls(*row, arg, *a, bindings, pool);
  }
};

// Rows: step function, argument, bindings, and the reading: its verdict,
// the value where decided, the precision it ended at. An argument exactly on
// its step stands; one beside it is decided, exactly; an argument that does
// not follow its inputs, lies past 2^51 or whose ball may hold two steps is
// left to the whole value.
TEST_F(StepBallReadingTest, ReadsTheArgumentAloneAgainstItsNearestStep) {
  const ExprId log10 = mul({fn("log", {x}), pw(fn("log", {n(10)}), n(-1))});
  const ExprId sinh_less_cosh = sub(fn("sinh", {x}), fn("cosh", {y}));
  using V = StepBallVerdict;
  struct Row {
    const char* step;
    ExprId arg;
    EvalBindings bindings;
    V verdict;
    double value;
    uint32_t precision;
  };
  const Row rows[] = {
      {"floor", log10, {{x, 1000.0}}, V::DoubleStands, 0.0, 128},
      {"floor", log10, {{x, std::nextafter(1000.0, 2000.0)}}, V::Decided, 3.0, 128},
      {"ceil", log10, {{x, std::nextafter(1000.0, 0.0)}}, V::Decided, 3.0, 128},
      {"round", mul({log10, q(1, 2)}), {{x, std::nextafter(1000.0, 2000.0)}}, V::Decided, 2.0, 128},
      {"floor", mul({fn("log", {x}), pw(fn("log", {y}), n(-1))}), {{x, 243.0}, {y, 3.0}}, V::DoubleStands, 0.0, 128},
      {"ceil", sub(log10, n(3)), {{x, std::nextafter(1000.0, 0.0)}}, V::Decided, -0.0, 128},
      // The terms near 2^143: a 128-bit ball holds many steps.
      {"sign", sinh_less_cosh, {{x, 100.0}, {y, 100.0}}, V::Undecided, 0.0, 0},
      // cos(x) does not follow x at 1e-300; Γ(x) lies past 2^51.
      {"floor", fn("cos", {x}), {{x, 1e-300}}, V::Undecided, 0.0, 0},
      {"floor", fn("gamma", {x}), {{x, -4.0834396671474316e-131}}, V::Undecided, 0.0, 0},
  };
  for (const Row& r : rows) {
    const StepBallReading got = read(r.step, r.arg, r.bindings);
    const std::string what = std::string(r.step) + "(" + text(r.arg) + ")";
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
