// Truncated series: coefficients against derivatives at the point divided by
// factorials, Laurent terms of sums and quotients, the remainder exact to the
// order whatever the valuation, and the refusals (a pole or branch point is
// never returned as a coefficient).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/budget.hpp"
#include "core/diff/diff.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/subs.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/series/rational_series.hpp"
#include "core/series/series.hpp"
#include "core/simplify/engine.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

struct SeriesFixture : test::ExprFixture {
  ExprId f(FunctionHead h, ExprId a) { return pool.func(h, {a}); }
  ExprId at(ExprId e, ExprId value) { return substitute(pool, e, SubstitutionMap{{x, value}}); }
  double num(ExprId e) {
    std::optional<double> v = eval_expr(e, {}, pool);
    return v ? *v : NAN;
  }
  std::vector<std::string> texts(const SeriesCoefficients& s) {
    std::vector<std::string> out;
    for (ExprId c : s.coefficients) out.push_back(text(c));
    return out;
  }
};

// c_j·j! equals the j-th derivative at the point, for expressions analytic
// there (numerically, since the derivatives carry sin(1)-style constants).
TEST_F(SeriesFixture, CoefficientsAreDerivativesOverFactorials) {
  const ExprId one_minus_x = add({n(1), neg(x)});
  const ExprId exprs[] = {
      f(FunctionHead::Exp, x),
      mul({f(FunctionHead::Sin, x), f(FunctionHead::Exp, mul({n(2), x}))}),
      f(FunctionHead::Tan, x),
      pw(one_minus_x, n(-3)),
      f(FunctionHead::Log, add({n(1), x, pw(x, n(2))})),
      f(FunctionHead::Sqrt, add({n(4), x})),
      f(FunctionHead::Sqrt, add({n(1), f(FunctionHead::Sin, x)})),
      mul({f(FunctionHead::Cos, x), pw(add({n(2), x}), n(-1))}),
      f(FunctionHead::Exp, f(FunctionHead::Sin, x)),
      pw(add({n(1), x}), q(1, 3)),
  };
  for (ExprId e : exprs) {
    for (ExprId point : {n(0), q(1, 2)}) {
      const SeriesCoefficients s = series_coefficients(pool, e, x, point, 7);
      ASSERT_GE(s.start, 0) << text(e);
      ExprId d = e;
      double factorial = 1;
      for (int j = 0; j < 7; ++j) {
        if (j > 0) {
          d = diff(d, x, pool).value;
          factorial *= j;
        }
        const double expect = num(at(d, point)) / factorial;
        const int idx = j - s.start;
        const double got = idx < 0 || idx >= int(s.coefficients.size()) ? 0.0 : num(s.coefficients[idx]);
        EXPECT_NEAR(got, expect, 1e-9 * (1 + std::fabs(expect))) << text(e) << " at " << text(point) << ", x^" << j;
      }
    }
  }
}

TEST_F(SeriesFixture, ExactRationalCoefficients) {
  SeriesCoefficients s = series_coefficients(pool, f(FunctionHead::Sin, x), x, n(0), 8);
  EXPECT_EQ(texts(s), (std::vector<std::string>{"1", "0", "-1/6", "0", "1/120", "0", "-1/5040"}));
  EXPECT_EQ(s.start, 1);
  EXPECT_EQ(s.base, x);
  // exp(x)/x: a pole of order one, every exponent from −1 up to order − 1.
  s = series_coefficients(pool, mul({f(FunctionHead::Exp, x), pw(x, n(-1))}), x, n(0), 3);
  EXPECT_EQ(s.start, -1);
  EXPECT_EQ(texts(s), (std::vector<std::string>{"1", "1", "1/2", "1/6"}));
  // 1/sin(x): the divisor's leading term found, then the Laurent series.
  s = series_coefficients(pool, pw(f(FunctionHead::Sin, x), n(-1)), x, n(0), 4);
  EXPECT_EQ(s.start, -1);
  EXPECT_EQ(texts(s), (std::vector<std::string>{"1", "0", "1/6", "0", "7/360"}));
  // Symbolic coefficients stay exact: a·x/(1 − a·x) = Σ a^j x^j.
  const ExprId a = sym("a");
  s = series_coefficients(pool, mul({a, x, pw(add({n(1), neg(mul({a, x}))}), n(-1))}), x, n(0), 4);
  EXPECT_EQ(texts(s), (std::vector<std::string>{"a", "a^2", "a^3"}));
  // Vanishing below the order.
  s = series_coefficients(pool, pw(x, n(2)), x, n(0), 2);
  EXPECT_TRUE(s.coefficients.empty());
  EXPECT_EQ(s.start, 2);
  // At a point other than 0 the base is x − a.
  s = series_coefficients(pool, pw(x, n(2)), x, n(1), 3);
  EXPECT_EQ(text(s.base), text(add({x, mul({n(-1), n(1)})})));
  EXPECT_EQ(texts(s), (std::vector<std::string>{"1", "2", "1"}));
}

// A call whose argument has negative powers that cancel: log(1 + x)/x starts
// at x^0, so exp of it expands (it was refused as not determining its own
// leading terms). exp(log(1 + x)/x) = e·(1 − x/2 + 11x²/24 − …).
TEST_F(SeriesFixture, CallOfAnArgumentWhoseNegativePowersCancel) {
  const ExprId u = mul({f(FunctionHead::Log, add({n(1), x})), pw(x, n(-1))});
  const SeriesCoefficients s = series_coefficients(pool, f(FunctionHead::Exp, u), x, n(0), 3);
  ASSERT_EQ(s.start, 0);
  ASSERT_EQ(s.coefficients.size(), 3u);
  const double e1 = std::exp(1.0);
  EXPECT_NEAR(num(s.coefficients[0]), e1, 1e-12);
  EXPECT_NEAR(num(s.coefficients[1]), -e1 / 2, 1e-12);
  EXPECT_NEAR(num(s.coefficients[2]), 11 * e1 / 24, 1e-12);
}

TEST_F(SeriesFixture, RemainderIsExactToTheOrder) {
  // 1/(x²(1 − x)) to order 2 keeps x^-2, x^-1, 1 and x, and the remainder is
  // O(x^2), not O(x).
  const ExprId e = pw(mul({pw(x, n(2)), add({n(1), neg(x)})}), n(-1));
  const ExprId s = series_expand(pool, e, x, n(0), 2);
  const auto& terms = pool.node(s).as<AddNode>().terms;
  std::vector<std::string> got;
  for (ExprId t : terms) got.push_back(text(t));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"(1 * 1)", "(1 * x^-1)", "(1 * x^-2)", "(x * 1)", "O(x^2)"}));
  // x² to order 2: only the remainder.
  EXPECT_EQ(text(series_expand(pool, pw(x, n(2)), x, n(0), 2)), "(O(x^2))");
  // Sums expand term by term, Laurent terms included.
  const ExprId sum = add({f(FunctionHead::Exp, x), pw(x, n(-2)), mul({n(-1), pw(x, n(-2))})});
  const SeriesCoefficients c = series_coefficients(pool, sum, x, n(0), 3);
  EXPECT_EQ(c.start, 0);
  EXPECT_EQ(texts(c), (std::vector<std::string>{"1", "1", "1/2"}));
  const SeriesCoefficients l = series_coefficients(pool, add({f(FunctionHead::Cos, x), pw(x, n(-3))}), x, n(0), 1);
  EXPECT_EQ(l.start, -3);
  EXPECT_EQ(texts(l), (std::vector<std::string>{"1", "0", "0", "1"}));
}

TEST_F(SeriesFixture, Refusals) {
  struct Case {
    const char* what;
    ExprId expr;
    uint32_t order;
    SeriesErrorKind kind;
  } cases[] = {
      {"order 0", x, 0, SeriesErrorKind::InvalidOrder},
      {"log at its branch point", f(FunctionHead::Log, x), 3, SeriesErrorKind::NotExpandable},
      {"sqrt at its branch point", f(FunctionHead::Sqrt, x), 3, SeriesErrorKind::NotExpandable},
      {"essential singularity", f(FunctionHead::Exp, pw(x, n(-1))), 3, SeriesErrorKind::NotExpandable},
      {"pole through a derivative", f(FunctionHead::Log, f(FunctionHead::Sin, x)), 2, SeriesErrorKind::NotExpandable},
      {"no derivative rule", f(FunctionHead::Floor, add({x, n(1)})), 2, SeriesErrorKind::Diff},
  };
  for (const Case& c : cases) {
    try {
      series_coefficients(pool, c.expr, x, n(0), c.order);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const SeriesError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.message();
    }
  }
  try {
    series_expand(pool, x, x, n(0), 0);
    ADD_FAILURE();
  } catch (const SeriesError& e) {
    EXPECT_EQ(e.message(), "series order must be >= 1");
  }
  // Order 1 of a function without a derivative is its value: floor(3/2) = 1,
  // and floor(1/2) = 0, which the zero test proves through the interval
  // evaluator, leaves no term at all.
  EXPECT_EQ(texts(series_coefficients(pool, f(FunctionHead::Floor, add({x, q(3, 2)})), x, n(0), 1)).size(), 1u);
  EXPECT_TRUE(texts(series_coefficients(pool, f(FunctionHead::Floor, add({x, q(1, 2)})), x, n(0), 1)).empty());
  // The term cap is a typed refusal, not a long computation.
  try {
    series_coefficients(pool, f(FunctionHead::Exp, x), x, n(0), 1u << 30);
    ADD_FAILURE();
  } catch (const SeriesError& e) {
    EXPECT_EQ(e.kind(), SeriesErrorKind::TooLarge);
    EXPECT_STREQ(e.code(), "E-SERIES-004");
  }
}


// More irrational constants than the field takes are refused before the
// expansion, whose every start would stop at one new constant: the work is
// a few walks of the expression, not one expansion per constant (65 of them
// cost seconds on a chain 10^5 deep). A count at the cap still expands.
TEST_F(SeriesFixture, TooManyConstantsAreRefusedBeforeExpanding) {
  constexpr int kLevels = 4000;
  auto chain = [&](const std::vector<ExprId>& leaves) {
    ExprId e = x;
    for (int i = 0; i < kLevels; ++i) {
      e = i % 2 == 0 ? add({e, leaves[static_cast<size_t>(i / 2) % leaves.size()]}) : mul({e, n(i % 7 + 2)});
    }
    return e;
  };
  std::vector<ExprId> symbols, exps;
  for (int i = 0; i < 65; ++i) {
    symbols.push_back(sym("s" + std::to_string(i)));
    exps.push_back(f(FunctionHead::Exp, n(i + 1)));
  }
  const std::vector<ExprId> half(symbols.begin(), symbols.begin() + 40);
  struct Case {
    const char* what;
    ExprId expr;
    ExprId point;
  } cases[] = {
      {"65 symbols", chain(symbols), n(0)},
      {"65 symbols under a division", pw(add({n(1), chain(symbols)}), n(-1)), n(0)},
      {"65 exponentials under a call", f(FunctionHead::Sin, chain(exps)), n(0)},
      {"40 symbols and 25 in the point", chain(half), add(std::vector<ExprId>(symbols.begin() + 40, symbols.end()))},
  };
  for (const Case& c : cases) {
    Budget budget;
    try {
      series_coefficients(pool, c.expr, x, c.point, 3, &budget);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const SeriesError& e) {
      EXPECT_EQ(e.kind(), SeriesErrorKind::TooLarge) << c.what;
      EXPECT_EQ(e.message(), "series: more than 64 constants that are not rational") << c.what;
    }
    EXPECT_LT(budget.used(), uint64_t{16} * kLevels) << c.what;
  }
  const std::vector<ExprId> at_cap(symbols.begin(), symbols.begin() + 64);
  EXPECT_EQ(series_coefficients(pool, chain(at_cap), x, n(0), 3).coefficients.size(), 3u);
}

// FLINT's series arithmetic answers for rational expansions, poles that
// cancel included (they cost precision and a second pass), and leaves to the
// general expansion everything it cannot vouch for.
TEST_F(SeriesFixture, RationalFastPathAnswersOnlyWhereItCanVouch) {
  const ExprId sin_x = f(FunctionHead::Sin, x);
  // 1/x − 1/sin(x) = −x/6 − 7x³/360 − …
  const std::optional<RationalSeries> cancel =
      rational_series(pool, add({pw(x, n(-1)), neg(pw(sin_x, n(-1)))}), x, n(0), 4, nullptr);
  ASSERT_TRUE(cancel.has_value());
  EXPECT_EQ(cancel->start, 1);
  EXPECT_EQ(cancel->body.coefficient(0), BigRat(BigInt(-1), BigInt(6)));
  EXPECT_TRUE(cancel->body.coefficient_is_zero(1));
  EXPECT_EQ(cancel->body.coefficient(2), BigRat(BigInt(-7), BigInt(360)));
  // x³/(x − sin x)² starts at x^(−3): 36/x³ + …
  const std::optional<RationalSeries> pole =
      rational_series(pool, mul({pw(x, n(3)), pw(add({x, neg(sin_x)}), n(-2))}), x, n(0), 2, nullptr);
  ASSERT_TRUE(pole.has_value());
  EXPECT_EQ(pole->start, -3);
  EXPECT_EQ(pole->body.coefficient(0), BigRat(BigInt(36)));
  // x − sin x vanishes below x³: nothing below the order 3.
  const std::optional<RationalSeries> none = rational_series(pool, add({x, neg(sin_x)}), x, n(0), 3, nullptr);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->start, 3);
  EXPECT_TRUE(none->body.is_zero());
  const ExprId a = sym("a");
  const ExprId left[] = {
      f(FunctionHead::Sin, add({n(1), x})),          // sin(1) is no rational
      f(FunctionHead::Sqrt, add({n(1), x})),         // a fractional power
      mul({a, x}),                                   // a symbolic constant
      f(FunctionHead::Log, x),                       // a branch point
      f(FunctionHead::Exp, pw(x, n(-1))),            // an essential singularity
      f(FunctionHead::Floor, add({n(1), x})),        // no FLINT series
      pw(add({x, neg(x)}), n(-1)),                   // a divisor zero to every precision
      pw(x, n(int64_t{1} << 40)),                     // an exponent past the power cap
  };
  for (ExprId e : left) EXPECT_FALSE(rational_series(pool, e, x, n(0), 4, nullptr).has_value()) << text(e);
  EXPECT_FALSE(rational_series(pool, f(FunctionHead::Exp, x), x, n(0), kMaxFlintSeriesOrder + 1, nullptr).has_value());
}

}  // namespace
}  // namespace quorvane
