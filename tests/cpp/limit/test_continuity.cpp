// Continuity at a point, the guard of substitution: a node of every kind of
// singularity at its singular point and beside it, values the zero test
// cannot place, and powers whose base and exponent vanish together.
#include <gtest/gtest.h>

#include "core/limit/continuity.hpp"
#include "tests/cpp/support/parsed_fixture.hpp"

namespace quorvane {
namespace {

using Continuity = test::ParsedExprFixture;

TEST_F(Continuity, EverySingularityKindAtItsPointAndBesideIt) {
  struct Case {
    const char* text;
    const char* point;
    bool continuous;
  };
  const Case cases[] = {
      {"log(x)", "0", false},          {"log(x)", "1", true},            {"1/x", "0", false},
      {"x^(-2) + 1", "1", true},        {"gamma(x)", "-2", false},        {"gamma(x)", "1/2", true},
      {"tan(x)", "2*atan(1)", false},  {"tan(x)", "1", true},            {"sign(x)", "0", false},
      {"floor(x)", "2", false},        {"floor(x)", "5/2", true},        {"round(x)", "1/2", false},
      {"atan2(x, -1)", "0", false},    {"atan2(x, 1)", "0", true},       {"EllipticK(x)", "1", false},
      {"(1 + x)^(1/x)", "0", false},   {"x^x", "0", true},               {"sqrt(x^2 + 1)", "0", true},
      {"log(x - sqrt(2)^2 + 2)", "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + c.point);
    EXPECT_EQ(continuous_at(pool, e(c.text), x, e(c.point), nullptr), c.continuous);
  }
}

}  // namespace
}  // namespace quorvane
