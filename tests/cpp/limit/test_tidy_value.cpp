// The tidying of limit values: each fold on its own (exact values of calls,
// exp of a log, powers of 0 and 1, numbers over one square root or one
// radical), poles kept, and a folded value equal to its input at a point.
#include <gtest/gtest.h>

#include <optional>

#include "core/limit/tidy_value.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "tests/cpp/support/parsed_fixture.hpp"

namespace quorvane {
namespace {

using TidyValue = test::ParsedExprFixture;

TEST_F(TidyValue, EachFoldGivesTheNumberItIs) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"sin(0) + cos(0)", "1"},         {"exp(log(3))", "3"},          {"log(1)*x + tanh(0)", "0"},
      {"1^y", "1"},                     {"0^(1/2)", "0"},              {"sqrt(2)^2 - 2", "0"},
      {"(1 + sqrt(2))*(1 - sqrt(2))", "-1"}, {"(2^(1/3))^3 - 2", "0"}, {"exp(2*log(x))", "x^2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text(tidy_limit_value(pool, e(c.text), nullptr)), c.folded);
  }
}

TEST_F(TidyValue, PolesStayAndValuesKeepTheirValue) {
  // A negative power of zero is a pole: kept, never folded to a number.
  const ExprId pole = tidy_limit_value(pool, pw(n(0), n(-1)), nullptr);
  EXPECT_NE(text(pole), "0");
  EXPECT_NE(text(pole), "1");
  // A value with symbols keeps its value at a point.
  const ExprId v = e("sin(0)*y + sqrt(8)/sqrt(2) + exp(log(y))*cos(0)");
  const ExprId t = tidy_limit_value(pool, v, nullptr);
  for (double at : {0.5, 2.0, 7.25}) {
    const std::optional<double> before = eval_expr(v, {{y, at}}, pool), after = eval_expr(t, {{y, at}}, pool);
    ASSERT_TRUE(before && after);
    EXPECT_NEAR(*after, *before, 1e-12);
  }
}

}  // namespace
}  // namespace quorvane
