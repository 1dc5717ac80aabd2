// The one reading of a radical as written: sqrt and cbrt calls and powers
// with a Rational exponent read as radicand^(p/q), every other node refused,
// and the real cube root's point kernel against the double cube root.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "core/integrate/radical_reader.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

using RadicalReader = test::ExprFixture;

TEST_F(RadicalReader, ReadsCallsAndRationalPowersAsWritten) {
  const ExprId g = add({pw(x, n(2)), n(1)});
  struct Case {
    const char* what;
    ExprId node;
    std::optional<RadicalRead> want;
  } cases[] = {
      {"sqrt(g)", pool.func(FunctionHead::Sqrt, {g}), RadicalRead{g, 1, 2, true}},
      {"cbrt(g)", fn("cbrt", {g}), RadicalRead{g, 1, 3, true}},
      {"g^(1/2)", pw(g, q(1, 2)), RadicalRead{g, 1, 2, false}},
      {"g^(-3/2)", pw(g, q(-3, 2)), RadicalRead{g, -3, 2, false}},
      {"x^(5/7)", pw(x, q(5, 7)), RadicalRead{x, 5, 7, false}},
      {"g^2", pw(g, n(2)), std::nullopt},
      {"g^x", pw(g, x), std::nullopt},
      {"g^(1/2^70)", pw(g, pool.rational(BigInt(1), BigInt::pow(BigInt(2), 70))), std::nullopt},
      {"sqrt(g, x)", pool.func(FunctionHead::Sqrt, {g, x}), std::nullopt},
      {"cbrt()", fn("cbrt", {}), std::nullopt},
      {"sin(g)", fn("sin", {g}), std::nullopt},
      {"x", x, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<RadicalRead> r = read_radical(pool, c.node);
    ASSERT_EQ(r.has_value(), c.want.has_value());
    if (!r) continue;
    EXPECT_EQ(r->radicand, c.want->radicand);
    EXPECT_EQ(r->numerator, c.want->numerator);
    EXPECT_EQ(r->index, c.want->index);
    EXPECT_EQ(r->call, c.want->call);
  }
}

// cbrt is the real cube root, negative for a negative radicand; no other
// node has a kernel here (sqrt has its own row in the function table).
TEST_F(RadicalReader, CubeRootKernelIsTheRealRoot) {
  const PointKernel k = radical_call_kernel(pool, fn("cbrt", {x}));
  ASSERT_TRUE(k);
  for (double v : {-27.0, -2.0, 0.0, 1e-300, 8.0, 1e300}) {
    const double args[] = {v};
    EXPECT_DOUBLE_EQ(k(args), std::cbrt(v)) << v;
  }
  EXPECT_FALSE(radical_call_kernel(pool, pool.func(FunctionHead::Sqrt, {x})));
  EXPECT_FALSE(radical_call_kernel(pool, pw(x, q(1, 3))));
  EXPECT_FALSE(radical_call_kernel(pool, fn("cbrt", {x, y})));
}

}  // namespace
}  // namespace quorvane
