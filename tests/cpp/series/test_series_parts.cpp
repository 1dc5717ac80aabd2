// The sibling pieces of a series: the queries of an expression as written
// (degree, generators, polynomial shape), the truncated reading of
// polynomial parts against the expansion itself, and the lazy builder's
// nodes against coefficients known in closed form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/algebra/rational_field.hpp"
#include "core/series/coefficient_domain.hpp"
#include "core/series/lazy_series.hpp"
#include "core/series/series.hpp"
#include "core/series/series_builder.hpp"
#include "core/series/truncated_reading.hpp"
#include "core/series/written_shape.hpp"
#include "tests/cpp/support/parsed_fixture.hpp"

namespace quorvane {
namespace {

using SeriesParts = test::ParsedExprFixture;

TEST_F(SeriesParts, WrittenDegreeAsWritten) {
  struct Case {
    const char* text;
    uint64_t degree;
  };
  const Case cases[] = {
      {"7", 0}, {"x", 1}, {"x*y + x", 2}, {"(x - x)^5", 5}, {"sin(x^3) + y", 3}, {"x^y", 2},
      {"(x^1000000)^1000000", 1000000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(written_degree(pool, e(c.text)), c.degree);
  }
  // Rational exponents count their numerator.
  EXPECT_EQ(written_degree(pool, pw(x, q(2, 3))), 2u);
  EXPECT_EQ(written_degree(pool, pw(mul({x, y}), n(-4))), 8u);
  // Saturating, never wrapping.
  const ExprId huge = pw(pw(x, n(int64_t(1) << 40)), n(int64_t(1) << 40));
  EXPECT_EQ(written_degree(pool, huge), UINT64_MAX);
}

TEST_F(SeriesParts, GeneratorsInTheOrderTheReadingMeetsThem) {
  // The point's first, then the expression's constants where a walk in
  // operand order meets them; rational ones need none.
  const std::vector<ExprId> g = written_generators(pool, e("x*y + sin(2)*x + 3"), x, e("log(3)"), false, nullptr);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0], e("log(3)"));
  EXPECT_EQ(std::count(g.begin(), g.end(), y), 1);
  EXPECT_TRUE(is_polynomial_shape(pool, e("(x + y)^3*x - 2"), x, nullptr));
  EXPECT_FALSE(is_polynomial_shape(pool, e("sin(x) + x"), x, nullptr));
  EXPECT_FALSE(is_polynomial_shape(pool, e("x^(-1)"), x, nullptr));
}

// The truncated reading's values of the polynomial parts of an expression
// are the expansion's own coefficients of those parts.
TEST_F(SeriesParts, PolynomialPartsAreTheExpansionsOfThoseParts) {
  const RationalField field;
  const CoefficientDomain<RationalField> dom(pool, field, nullptr);
  const ExprId inner = e("(x + 2)^3 - x");
  const ExprId whole = pool.func("sin", {inner});
  const auto parts = polynomial_parts(dom, whole, x, field.from_i64(1), 5, nullptr);
  ASSERT_EQ(parts.size(), 1u);
  const auto& coefficients = parts.at(inner);
  const SeriesCoefficients want = series_coefficients(pool, inner, x, n(1), 6);
  ASSERT_EQ(want.start, 0);
  for (size_t i = 0; i < want.coefficients.size(); ++i) {
    SCOPED_TRACE(i);
    const BigRat got = i < coefficients.size() ? coefficients[i] : BigRat(BigInt(int64_t{0}));
    EXPECT_EQ(text(rational_to_expr(pool, got)), text(want.coefficients[i]));
  }
  // Nothing polynomial below a call of x alone.
  EXPECT_TRUE(polynomial_parts(dom, e("sin(x)"), x, field.zero(), 5, nullptr).empty());
}

// The builder's graph of 1/(1 − x) + exp(x) at 0: 1 + 1/k! for the k-th
// coefficient.
TEST_F(SeriesParts, TheBuildersGraphHasTheExpansionsCoefficients) {
  const RationalField field;
  const CoefficientDomain<RationalField> dom(pool, field, nullptr);
  LazySeries<RationalField> graph(field, nullptr);
  SeriesBuilder<RationalField> builder(dom, graph, x, field.zero(), true, 16, {}, 0, nullptr);
  const SeriesNodeId root = builder.build(e("1/(1 - x) + exp(x)"));
  BigInt factorial(1);
  for (size_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    if (k > 0) factorial *= BigInt(static_cast<int64_t>(k));
    EXPECT_EQ(graph.coefficient(root, k), BigRat(BigInt(int64_t{1})) + BigRat(BigInt(int64_t{1}), factorial));
  }
  // A pole inside a call is refused, never a coefficient.
  LazySeries<RationalField> other(field, nullptr);
  SeriesBuilder<RationalField> refusing(dom, other, x, field.zero(), true, 16, {}, 0, nullptr);
  EXPECT_THROW(refusing.build(e("exp(1/x)")), SeriesError);
}

// A function bounded near the point but not known there (a step whose side
// is not found) times s: its coefficients below s's first nonzero one are 0,
// the next is refused with that function's DiffError. A refused coefficient
// leaves the graph as it was: a node over the refused one is refused the
// same way on a later request (it was "does not determine its own leading
// terms", the waiting nodes left marked in progress).
TEST_F(SeriesParts, UnknownFactorsAndRefusedCoefficients) {
  const RationalField field;
  LazySeries<RationalField> graph(field, nullptr);
  const auto refused_naming = [&](SeriesNodeId id, size_t index, const std::string& name) {
    try {
      graph.coefficient(id, index);
    } catch (const SeriesError& error) {
      EXPECT_EQ(error.kind(), SeriesErrorKind::Diff);
      EXPECT_NE(error.message().find("cannot differentiate " + name), std::string::npos) << error.message();
      return;
    }
    ADD_FAILURE() << "coefficient " << index << " was not refused";
  };
  const SeriesNodeId h2 = graph.polynomial(0, {field.zero(), field.zero(), field.one()});
  const SeriesNodeId u = graph.unknown_times(h2, "floor");
  ASSERT_TRUE(graph.unknown_factor(u).has_value());
  EXPECT_EQ(graph.unknown_factor(u)->first, h2);
  EXPECT_FALSE(graph.unknown_factor(h2).has_value());
  EXPECT_TRUE(field.is_zero(graph.coefficient(u, 0)));
  EXPECT_TRUE(field.is_zero(graph.coefficient(u, 1)));
  refused_naming(u, 2, "floor");
  refused_naming(graph.unknown_times(graph.constant(field.one()), "sign"), 0, "sign");

  const SeriesNodeId inner = graph.sum({graph.opaque(field.zero(), "min"), graph.constant(field.one())});
  const SeriesNodeId outer = graph.sum({inner, graph.constant(field.one())});
  EXPECT_EQ(graph.coefficient(outer, 0), field.from_i64(2));
  refused_naming(inner, 1, "min");
  refused_naming(outer, 1, "min");
  refused_naming(inner, 1, "min");
}

}  // namespace
}  // namespace quorvane
