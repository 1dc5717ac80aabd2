// Hypergeometric term ratios, Gosper sums, WZ pairs and products of rational
// terms on pool expressions: the refusals with their texts, every returned
// antidifference checked by S(k+1) − S(k) = t (exactly and at sample points),
// definite sums against the direct sums, the WZ pairs of binomial identities,
// and products against the direct products, Integer bounds included where a
// factor vanishes or Γ would sit at a pole.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/errors/area_error.hpp"
#include "core/kernel/subs.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/simplify/engine.hpp"
#include "core/sum/hypergeometric.hpp"
#include "core/sum/product.hpp"
#include "core/sum/shift_normal_form.hpp"
#include "core/sum/summation.hpp"
#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

struct SumFixture : test::ExprFixture {
  ExprId k = sym("k");
  ExprId nn = sym("n");
  ExprId gamma(ExprId a) { return pool.func(FunctionHead::Gamma, {a}); }
  ExprId binomial(ExprId a, ExprId b) {
    return mul({gamma(add({a, n(1)})), pw(gamma(add({b, n(1)})), n(-1)), pw(gamma(add({a, neg(b), n(1)})), n(-1)),});
  }
  ExprId at(ExprId e, ExprId var, ExprId value) { return substitute(pool, e, SubstitutionMap{{var, value}}); }
  double value(ExprId e, std::initializer_list<std::pair<ExprId, double>> point) {
    EvalBindings b;
    for (auto [s, v] : point) b[s] = v;
    std::optional<double> v = eval_expr(e, b, pool);
    return v ? *v : NAN;
  }
  RatFnK poly_ratio(std::vector<int64_t> num, std::vector<int64_t> den) {
    auto make = [](std::vector<int64_t> c) {
      QPoly q;
      for (int64_t v : c) q.push_back(BigRat::from_i64(v));
      return q;
    };
    return RatFnK(make(num), make(den));
  }
};

TEST_F(SumFixture, TermRatiosAndTheirRefusals) {
  struct Case {
    const char* what;
    ExprId term;
    RatFnK ratio;
  } cases[] = {
      {"k", k, poly_ratio({1, 1}, {0, 1})},
      {"7", n(7), RatFnK::constant(1)},
      {"n", nn, RatFnK::constant(1)},
      {"k^-1", pw(k, n(-1)), poly_ratio({0, 1}, {1, 1})},
      {"k^-2", pw(k, n(-2)), poly_ratio({0, 0, 1}, {1, 2, 1})},
      {"3k^2", mul({n(3), pw(k, n(2))}), poly_ratio({1, 2, 1}, {0, 0, 1})},
      {"gamma(k)", gamma(k), poly_ratio({0, 1}, {1})},
      {"gamma(2k+1)", gamma(add({mul({n(2), k}), n(1)})), poly_ratio({2, 6, 4}, {1})},
      {"n gamma(k+1)", mul({nn, gamma(add({k, n(1)}))}), poly_ratio({1, 1}, {1})},
      {"gamma(5)", gamma(n(5)), RatFnK::constant(1)},
      {"sin(k)^0", pw(fn("sin", {k}), n(0)), RatFnK::constant(1)},
      // Factors free of k are constants of the term, whatever their shape.
      {"2^m k", mul({pw(n(2), sym("m")), k}), poly_ratio({1, 1}, {0, 1})},
      {"sqrt(6) k", mul({fn("sqrt", {n(6)}), k}), poly_ratio({1, 1}, {0, 1})},
      {"log(2) 2^(1/2) k^-1", mul({fn("log", {n(2)}), pw(n(2), q(1, 2)), pw(k, n(-1))}), poly_ratio({0, 1}, {1, 1})},
  };
  for (const Case& c : cases) EXPECT_EQ(hypergeometric_ratio(pool, c.term, k), c.ratio) << c.what;

  struct Refusal {
    ExprId term;
    const char* message;
  } refusals[] = {
      {pw(n(2), k),
       "sum: a power whose exponent depends on k (such as 2^k) is not taken: terms are read as products of "
       "rational functions of k and gamma(a*k + b), each to an integer power"},
      {pw(k, q(1, 2)), "sum: not hypergeometric: non-integer exponent in k^(1/2)"},
      {pw(k, big("2147483648")), "sum: not hypergeometric: exponent too large"},
      {gamma(neg(k)), "sum: not hypergeometric: gamma linear argument with negative slope not supported"},
      {gamma(pw(k, n(2))), "sum: not hypergeometric: gamma argument must be linear in k"},
      {fn("sin", {k}), "sum: not hypergeometric: unsupported hypergeometric factor `sin`"},
      {pool.func(FunctionHead::Gamma, {k, k}), "sum: not hypergeometric: unsupported hypergeometric factor `gamma`"},
      {pool.big_o(k), "sum: not hypergeometric: unsupported expression shape"},
      {pw(add({k, neg(k)}), n(-1)), "sum: not hypergeometric: negative power of a vanishing factor"},
  };
  for (const Refusal& r : refusals) {
    try {
      hypergeometric_ratio(pool, r.term, k);
      ADD_FAILURE() << r.message << ": no error";
    } catch (const SumError& e) {
      EXPECT_EQ(e.kind(), SumErrorKind::NotHypergeometric);
      EXPECT_EQ(e.message(), r.message);
    }
  }
  // A sum with another symbol is not a rational function of k; the conversion says why.
  try {
    hypergeometric_ratio(pool, add({k, nn}), k);
    ADD_FAILURE();
  } catch (const SumError& e) {
    EXPECT_EQ(e.message().rfind("sum: not hypergeometric: expected a rational function of k: ", 0), 0u) << e.message();
  }
  // A power past the degree cap is refused before it is built.
  try {
    hypergeometric_ratio(pool, pw(k, n(1 << 20)), k);
    ADD_FAILURE();
  } catch (const SumError& e) {
    EXPECT_STREQ(e.code(), "E-SUM-004");
    EXPECT_EQ(e.message(), "sum: power of a term: degree 1048576 in k exceeds the cap 4096");
  }
}

// S(k+1) − S(k) = t, exactly (rational normalisation over shifted Gamma
// calls) and numerically at a few integers.
TEST_F(SumFixture, AntidifferencesTelescope) {
  const ExprId terms[] = {
      n(3),
      k,
      pw(k, n(3)),
      mul({k, gamma(add({k, n(1)}))}),
      pw(mul({k, add({k, n(1)})}), n(-1)),
      mul({gamma(add({k, n(1)})), pw(gamma(add({k, n(3)})), n(-1))}),
      mul({k, pw(gamma(add({k, n(2)})), n(-1))}),
      mul({nn, k, add({k, n(2)})}),
      mul({add({pw(k, n(2)), n(1)}), gamma(add({k, n(1)}))}),
  };
  for (ExprId t : terms) {
    SCOPED_TRACE(text(t));
    const DerivedResult r = gosper_indefinite(pool, t, k);
    ASSERT_EQ(rule_names(r), std::vector<std::string>{"gosper_indefinite"});
    const ExprId s = r.value;
    const ExprId diff = add({at(s, k, add({k, n(1)})), neg(s), neg(t)});
    EXPECT_EQ(is_zero_by_shift_normal_form(pool, diff), std::optional<bool>(true)) << text(t) << " -> " << text(s);
    for (double kv : {1.0, 2.0, 5.0}) {
      const double expect = value(t, {{k, kv}, {nn, 3.0}});
      EXPECT_NEAR(value(diff, {{k, kv}, {nn, 3.0}}), 0.0, 1e-9 * (1 + std::fabs(expect))) << text(t) << " at " << kv;
    }
  }
}

// The thread's current budget stops the shift normal form as a passed one
// does: its LimitExceeded propagates, never read as "no reading".
TEST_F(SumFixture, ShiftNormalFormBudgetStopPropagates) {
  // Γ(k + 300) written over Γ(k) takes 300 products.
  const ExprId diff = add({gamma(add({k, n(300)})), gamma(k), neg(gamma(add({k, n(300)}))), neg(gamma(k))});
  EXPECT_EQ(is_zero_by_shift_normal_form(pool, diff), std::optional<bool>(true));
  Budget passed(100);
  EXPECT_THROW(is_zero_by_shift_normal_form(pool, diff, &passed), LimitExceeded);
  Budget current(100);
  CurrentBudgetScope scope(&current);
  EXPECT_THROW(is_zero_by_shift_normal_form(pool, diff), LimitExceeded);
}

TEST_F(SumFixture, SumFailures) {
  for (ExprId t : {pw(k, n(-1)), gamma(add({k, n(1)})), mul({pw(k, n(2)), gamma(add({k, n(1)}))}), mul({pw(n(2), n(-3)), gamma(add({mul({n(2), k}), n(1)}))})}) {
    try {
      gosper_indefinite(pool, t, k);
      ADD_FAILURE() << text(t);
    } catch (const SumError& e) {
      EXPECT_EQ(e.kind(), SumErrorKind::NotGosperSummable);
      EXPECT_EQ(e.message(), "sum: term is not Gosper-summable");
    }
  }
  // Gamma arguments are integer polynomials in k alone.
  try {
    gosper_indefinite(pool, binomial(nn, k), k);
    ADD_FAILURE();
  } catch (const SumError& e) {
    EXPECT_EQ(e.kind(), SumErrorKind::NotHypergeometric);
  }
  // A ratio asking for a polynomial of huge degree is a typed cap, not a hang.
  try {
    gosper_indefinite(pool, mul({gamma(add({k, n(1)})), pw(gamma(add({k, n(1000000)})), n(-1))}), k);
    ADD_FAILURE();
  } catch (const SumError& e) {
    EXPECT_EQ(e.kind(), SumErrorKind::TooLarge);
    EXPECT_STREQ(e.code(), "E-SUM-004");
  }
}

TEST_F(SumFixture, DefiniteSumsEqualTheDirectSums) {
  const ExprId terms[] = {k, pw(k, n(3)), mul({k, gamma(add({k, n(1)}))}), pw(mul({k, add({k, n(1)})}), n(-1))};
  for (ExprId t : terms) {
    for (auto [lo, hi] : {std::pair{1, 1}, std::pair{1, 6}, std::pair{2, 9}, std::pair{3, 2}}) {
      const DerivedResult r = gosper_definite_telescope(pool, t, k, n(lo), n(hi));
      EXPECT_EQ(rule_names(r), std::vector<std::string>{"gosper_definite_telescope"});
      double direct = 0;
      for (int j = lo; j <= hi; ++j) direct += value(t, {{k, double(j)}});
      EXPECT_NEAR(value(r.value, {}), direct, 1e-9 * (1 + std::fabs(direct))) << text(t) << " " << lo << ".." << hi;
    }
  }
  // Σ_{k=1}^{n} k³ = (n(n+1)/2)² as a polynomial identity in n.
  const ExprId s = gosper_definite_telescope(pool, pw(k, n(3)), k, n(1), nn).value;
  const ExprId half = mul({q(1, 2), nn, add({nn, n(1)})});
  EXPECT_EQ(is_zero_by_shift_normal_form(pool, add({s, neg(pw(half, n(2)))})), std::optional<bool>(true)) << text(s);
}

TEST_F(SumFixture, WilfZeilbergerPairs) {
  // Σ_k C(n,k)/2^n = 1 with G = −C(n, k−1)/2^(n+1); Σ_k C(n,k)² / C(2n,n) = 1
  // with G = −C(n, k−1)²(3n − 2k + 3)/(2(2n+1)C(2n,n)).
  const ExprId two = n(2);
  const ExprId f1 = mul({binomial(nn, k), pw(pw(two, nn), n(-1))});
  const ExprId g1 = neg(mul({binomial(nn, add({k, n(-1)})), pw(pw(two, add({nn, n(1)})), n(-1))}));
  EXPECT_TRUE(check_wz_pair(pool, f1, g1, nn, k));
  EXPECT_FALSE(check_wz_pair(pool, f1, mul({n(2), g1}), nn, k));
  const ExprId c2n = binomial(mul({n(2), nn}), nn);
  const ExprId f2 = mul({pw(binomial(nn, k), n(2)), pw(c2n, n(-1))});
  const ExprId g2 = neg(mul({pw(binomial(nn, add({k, n(-1)})), n(2)),
                             add({mul({n(3), nn}), mul({n(-2), k}), n(3)}),
                             pw(mul({n(2), add({mul({n(2), nn}), n(1)}), c2n}), n(-1))}));
  EXPECT_TRUE(check_wz_pair(pool, f2, g2, nn, k));
  EXPECT_FALSE(check_wz_pair(pool, f2, g1, nn, k));
  EXPECT_TRUE(check_wz_pair(pool, n(0), n(0), nn, k));
}

TEST_F(SumFixture, ProductTermsAndErrors) {
  EXPECT_EQ(term_to_ratfn_k(pool, mul({add({mul({n(2), k}), n(2)}), pw(mul({n(4), k}), n(-1))}), k),
            poly_ratio({1, 1}, {0, 2}));
  struct Refusal {
    ExprId term;
    ProductErrorKind kind;
    const char* message;
  } refusals[] = {
      {mul({k, nn}), ProductErrorKind::UnsupportedShape,
       "product: unsupported term shape: free symbol `n` \xE2\x80\x94 term must be unary rational in k"},
      {fn("sin", {k}), ProductErrorKind::UnsupportedShape,
       "product: unsupported term shape: expression is not a rational function of k with integer poly factors"},
      {pw(k, q(1, 2)), ProductErrorKind::UnsupportedShape, "product: unsupported term shape: non-constant exponent"},
      {pw(k, big("4294967296")), ProductErrorKind::UnsupportedShape,
       "product: unsupported term shape: exponent out of range"},
      {add({pw(k, n(2)), n(1)}), ProductErrorKind::NonLinearFactor,
       "product: term has a non-linear irreducible factor over \xE2\x84\xA4"},
  };
  for (const Refusal& r : refusals) {
    try {
      product_definite(pool, r.term, k, n(1), nn);
      ADD_FAILURE() << r.message;
    } catch (const ProductError& e) {
      EXPECT_EQ(e.kind(), r.kind);
      EXPECT_EQ(e.message(), r.message);
    }
  }
  try {
    product_indefinite(pool, n(0), k);
    ADD_FAILURE();
  } catch (const ProductError& e) {
    EXPECT_EQ(e.message(), "product: unsupported term shape: indefinite product of zero unsupported");
  }
  // The exponent is raised by squaring under the degree cap.
  try {
    product_definite(pool, pw(k, n(1 << 20)), k, n(1), n(2));
    ADD_FAILURE();
  } catch (const ProductError& e) {
    EXPECT_EQ(e.kind(), ProductErrorKind::TooLarge);
    EXPECT_STREQ(e.code(), "E-PROD-005");
  }
}

TEST_F(SumFixture, DefiniteProductsWithIntegerBounds) {
  struct Case {
    ExprId term;
    int lo, hi;
    const char* value;
    const char* rule;
  } cases[] = {
      {k, 0, 3, "0", "product_definite_zero"},
      {k, -5, -3, "-60", "product_definite"},
      {k, 1, 10, "3628800", "product_definite"},
      {add({k, q(1, 2)}), 0, 2, "15/8", "product_definite"},
      {mul({pw(k, n(2)), pw(add({k, n(1)}), n(-1))}), 1, 6, "720/7", "product_definite"},
      {add({k, n(3)}), -7, -1, "0", "product_definite_zero"},
      {k, 5, 2, "1", "product_definite_empty"},
      {n(0), 5, 2, "1", "product_definite_empty"},  // the empty product, whatever the term
      {mul({n(2), k}), 1, 4, "384", "product_definite"},
  };
  for (const Case& c : cases) {
    const DerivedResult r = product_definite(pool, c.term, k, n(c.lo), n(c.hi));
    EXPECT_EQ(text(r.value), c.value) << text(c.term) << " " << c.lo << ".." << c.hi;
    EXPECT_EQ(rule_names(r), std::vector<std::string>{c.rule});
  }
  // A pole of the term inside the range is refused, never a Γ at a pole.
  try {
    product_definite(pool, pw(k, n(-1)), k, n(-2), n(2));
    ADD_FAILURE();
  } catch (const ProductError& e) {
    EXPECT_EQ(e.kind(), ProductErrorKind::BoundSubstitution);
  }
  // The conversion comes before the range: sin(k) over an empty range fails.
  EXPECT_THROW(product_definite(pool, fn("sin", {k}), k, n(5), n(2)), ProductError);
  // Bounds past 64 bits are Integer bounds: the zero at k = 0 is found, and
  // an all-negative range takes its sign rather than Γ at a pole.
  const ExprId huge = big("1000000000000000000000000000000");
  EXPECT_EQ(text(product_definite(pool, k, k, big("-1000000000000000000000000000000"), huge).value), "0");
  EXPECT_EQ(text(product_definite(pool, k, k, big("-1000000000000000000000000000000"), n(-1)).value),
            "gamma(1000000000000000000000000000001)");
  // With a symbolic bound the zero of k at 0 may or may not be in the range.
  EXPECT_THROW(product_definite(pool, k, k, n(-3), nn), ProductError);
}

// Symbolic bounds: the Gamma closed form, with the upper bound then set to
// an integer, equals the direct product; the indefinite product F satisfies
// F(k+1)/F(k) = t.
TEST_F(SumFixture, ProductClosedFormsAgreeWithDirectProducts) {
  const ExprId terms[] = {k, mul({n(2), k}), mul({k, q(1, 2)}), add({mul({n(2), k}), n(1)}),
                          mul({pw(k, n(2)), pw(add({k, n(3)}), n(-1))}), mul({add({k, n(2)}), pw(add({mul({n(3), k}), n(1)}), n(-2))})};
  for (ExprId t : terms) {
    const ExprId closed = product_definite(pool, t, k, n(1), nn).value;
    for (int hi = 1; hi <= 6; ++hi) {
      double direct = 1;
      for (int j = 1; j <= hi; ++j) direct *= value(t, {{k, double(j)}});
      EXPECT_NEAR(value(closed, {{nn, double(hi)}}), direct, 1e-9 * std::fabs(direct)) << text(t) << " " << text(closed);
    }
    const ExprId f = product_indefinite(pool, t, k).value;
    for (double kv : {1.0, 2.5, 4.0}) {
      const double ratio = value(at(f, k, add({k, n(1)})), {{k, kv}}) / value(f, {{k, kv}});
      EXPECT_NEAR(ratio, value(t, {{k, kv}}), 1e-9 * (1 + std::fabs(ratio))) << text(t) << " -> " << text(f);
    }
  }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// The integers where a term is undefined as written: the integer roots of
// its denominators (a factor cancelled by the numerator still counts), and
// every integer up to the last pole of a Gamma factor of integer offset.
TEST_F(SumFixture, TermPolesAreTheIntegersWhereTheTermIsUndefined) {
  struct Case {
    const char* what;
    ExprId term;
    std::vector<int64_t> points;
    std::optional<int64_t> up_to;
  } cases[] = {
      {"1/(k^2 - 7k + 12)", pw(add({pw(k, n(2)), mul({n(-7), k}), n(12)}), n(-1)), {3, 4}, std::nullopt},
      {"(k - 3)/((k - 3)(2k + 1)(k + 5))",
       mul({add({k, n(-3)}), pw(mul({add({k, n(-3)}), add({mul({n(2), k}), n(1)}), add({k, n(5)})}), n(-1))}),
       {-5, 3},
       std::nullopt},
      {"k^-2 (a power of k itself)", pw(k, n(-2)), {0}, std::nullopt},
      {"((k + 1)^-1)^-1 (back over the bar)", pw(pw(add({k, n(1)}), n(-1)), n(-1)), {}, std::nullopt},
      {"gamma(2k + 5)", gamma(add({mul({n(2), k}), n(5)})), {}, -3},
      {"k/gamma(k + 2)", mul({k, pw(gamma(add({k, n(2)})), n(-1))}), {}, -2},
      {"gamma(k + 1/2)", gamma(add({k, q(1, 2)})), {}, std::nullopt},
      {"n·k^3", mul({nn, pw(k, n(3))}), {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const TermPoles poles = term_poles(pool, read_hypergeometric_term(pool, c.term, k), k);
    std::vector<int64_t> points;
    for (const BigInt& p : poles.points) points.push_back(p.to_i64());
    EXPECT_EQ(points, c.points) << c.what;
    EXPECT_EQ(poles.every_integer_up_to.has_value(), c.up_to.has_value()) << c.what;
    if (c.up_to && poles.every_integer_up_to) { EXPECT_EQ(poles.every_integer_up_to->to_i64(), *c.up_to) << c.what; }
  }
  // The first pole of a range: the least one from a lower bound, the nearest
  // one below an upper bound alone.
  const TermPoles poles{{BigInt(int64_t{-5}), BigInt(int64_t{3})}, BigInt(int64_t{-8})};
  const auto first = [&](std::optional<int64_t> lo, std::optional<int64_t> hi) -> std::optional<int64_t> {
    auto big = [](std::optional<int64_t> v) { return v ? std::optional<BigInt>(BigInt(*v)) : std::nullopt; };
    const std::optional<BigInt> p = poles.first_in(big(lo), big(hi));
    return p ? std::optional<int64_t>(p->to_i64()) : std::nullopt;
  };
  EXPECT_EQ(first(-4, 2), std::nullopt);
  EXPECT_EQ(first(-4, 3), 3);
  EXPECT_EQ(first(-10, 10), -10);
  EXPECT_EQ(first(-6, std::nullopt), -5);
  EXPECT_EQ(first(std::nullopt, 2), -5);
  EXPECT_EQ(first(std::nullopt, -6), -8);
  EXPECT_EQ(first(4, std::nullopt), std::nullopt);
  EXPECT_EQ(first(2, 1), std::nullopt);
  EXPECT_TRUE(poles.contains(BigInt(int64_t{-100})) && poles.contains(BigInt(int64_t{3})));
  EXPECT_FALSE(poles.contains(BigInt(int64_t{-7})));
}

}  // namespace
}  // namespace quorvane
