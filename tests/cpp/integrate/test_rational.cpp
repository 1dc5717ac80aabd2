// Rational-function integration: the parts it assembles, the logarithmic
// part with rational and with algebraic residues, a table of integrands of
// growing degree with known antiderivatives, and random rational functions,
// each answer's derivative decided exactly against the integrand.
#include <gtest/gtest.h>

#include <random>

#include "core/algebra/expr_qpoly.hpp"
#include "core/integrate/integrate.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/subs.hpp"
#include "core/integrate/risch/rational_integrate.hpp"
#include "core/integrate/risch/rothstein_trager.hpp"
#include "core/integrate/risch/rothstein_trager_algebraic.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

class RationalTest : public IntegrateTest {
 protected:
  static QPoly q(std::initializer_list<int64_t> c) {
    QPoly p;
    for (int64_t v : c) p.push_back(BigRat::from_i64(v));
    return qpoly_trim(std::move(p));
  }
  ExprId poly(const QPoly& p) { return qpoly_to_expr(pool, p, x); }
  ExprId fraction(const QPoly& a, const QPoly& d) { return pool.mul({poly(a), pool.pow(poly(d), n(-1))}); }
  ExprId log_(ExprId a) { return pool.func("log", {a}); }
  ExprId sqrt_(int64_t v) { return pool.func("sqrt", {n(v)}); }
  ExprId r(int a, int b) { return pool.rational_i32(a, b); }
  ExprId integral(ExprId f) {
    const std::optional<ExprId> F = rational_integrate(pool, f, x);
    EXPECT_TRUE(F) << text(f);
    return F ? *F : n(0);
  }
  // The sum of the terms, the form rational_integrate assembles.
  ExprId sum(const std::vector<ExprId>& terms) {
    if (terms.empty()) return n(0);
    if (terms.size() == 1) return terms[0];
    return pool.add(terms);
  }
};

TEST_F(RationalTest, PartsAreAssembledInTheirShapes) {
  // 1/x: the bare logarithm.
  EXPECT_EQ(integral(pw(x, -1)), log_(x));
  // −1/x²: one Hermite term B·x^(−1) with B = 1, no logarithm.
  EXPECT_EQ(integral(pool.mul({n(-1), pw(x, -2)})), pool.mul({n(1), pw(x, -1)}));
  // 1/x³: (−1/2)·x^(−2) and the zero term of j = 1, kept.
  EXPECT_EQ(integral(pw(x, -3)), pool.add({pool.mul({r(-1, 2), pw(x, -2)}), pool.mul({n(0), pw(x, -1)})}));
  // (x − 1)/(x² − 1) is reduced first.
  EXPECT_EQ(integral(fraction(q({-1, 1}), q({-1, 0, 1}))), log_(pool.add({n(1), x})));
  // 1/(x²·(x + 1)): −x^(−1), −log(x), log(x + 1).
  const ExprId f = fraction(q({1}), q({0, 0, 1, 1}));
  const ExprId F = integral(f);
  EXPECT_EQ(F, pool.add({pool.mul({n(-1), pw(x, -1)}), pool.mul({n(-1), log_(x)}), log_(pool.add({n(1), x}))}));
  EXPECT_TRUE(is_antiderivative(f, F));
  // (x³ + x + 1)/(x² + 1): x²/2 and the arctangent.
  const ExprId g = fraction(q({1, 1, 0, 1}), q({1, 0, 1}));
  const ExprId G = integral(g);
  EXPECT_EQ(pool.node(G).as<AddNode>().terms.size(), 2u);
  EXPECT_TRUE(is_antiderivative(g, G));
}

TEST_F(RationalTest, PolynomialsAreIntegratedTooAndAnythingElseIsAbsent) {
  EXPECT_EQ(integral(s("x^2 + 1")), pool.add({x, pool.mul({r(1, 3), pw(x, 3)})}));
  EXPECT_EQ(integral(n(0)), n(0));
  const ExprId product = e("(x + 1)*(2*x - 3)");
  EXPECT_TRUE(is_antiderivative(product, integral(product)));
  for (const char* t : {"sin(x)/x", "y/(x + 1)", "x^(1/2)", "1/(x + 0.5)"}) {
    EXPECT_FALSE(rational_integrate(pool, e(t), x)) << t;
  }
}

TEST_F(RationalTest, RationalResiduesGiveLogarithms) {
  struct Case {
    QPoly a, d;
    std::vector<ExprId> terms;  // absent: no rational residues
    bool present;
  };
  const ExprId xm1 = pool.add({n(-1), x});
  const ExprId xp1 = pool.add({n(1), x});
  const std::vector<Case> cases = {
      {q({1}), q({0, 1}), {log_(x)}, true},
      {q({1}), q({-1, 0, 1}), {pool.mul({r(1, 2), log_(xm1)}), pool.mul({r(-1, 2), log_(xp1)})}, true},
      {q({0, 2}), q({1, 0, 1}), {log_(pool.add({n(1), pw(x, 2)}))}, true},
      {q({-1}), q({0, 1, 1}), {pool.mul({n(-1), log_(x)}), log_(xp1)}, true},
      {q({1}), q({1, 0, 1}), {}, false},
  };
  for (const Case& c : cases) {
    const auto got = rothstein_trager_rational(c.a, c.d, qpoly_derivative(c.d), x, pool);
    ASSERT_EQ(got.has_value(), c.present);
    if (!got) continue;
    // The terms in any order: the Add the caller builds sorts them.
    EXPECT_EQ(sum(*got), sum(c.terms));
  }
}

TEST_F(RationalTest, AlgebraicResiduesGiveArctangentsLogarithmsAndRootSums) {
  const ExprId two_x = pool.mul({n(2), x});
  const ExprId g0 = pool.add({two_x, n(0)});
  // 1/(x² + 1): 2·√4^(−1)·atan((2x + 0)·√4^(−1)), √4 left as a call.
  {
    const auto got = rothstein_trager_algebraic(q({1}), q({1, 0, 1}), x, pool);
    ASSERT_TRUE(got);
    const ExprId t = pool.pow(sqrt_(4), n(-1));
    EXPECT_EQ(*got, (std::vector<ExprId>{pool.mul({pool.mul({n(2), t}), pool.func("atan", {pool.mul({g0, t})})})}));
  }
  // 1/(x² − 2): (1·√8^(−1))·(log(2x + 0 − √8) − log(2x + 0 + √8)).
  {
    const auto got = rothstein_trager_algebraic(q({1}), q({-2, 0, 1}), x, pool);
    ASSERT_TRUE(got);
    const ExprId s8 = sqrt_(8);
    const ExprId t = pool.pow(s8, n(-1));
    const ExprId logs = pool.add({log_(pool.add({g0, pool.mul({n(-1), s8})})),
                                  pool.mul({n(-1), log_(pool.add({g0, s8}))})});
    EXPECT_EQ(*got, (std::vector<ExprId>{pool.mul({pool.mul({n(1), t}), logs})}));
  }
  // x/(x² + 1) directly: (1/2)·log(x² + 1) alone, k = 0.
  {
    const auto got = rothstein_trager_algebraic(q({0, 1}), q({1, 0, 1}), x, pool);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (std::vector<ExprId>{pool.mul({r(1, 2), log_(pool.add({n(1), pw(x, 2)}))})}));
  }
  // 1/((x − 1)(x² + 1)): (1/2)·log(x − 1), (−1/4)·log(x² + 1) and an arctangent.
  {
    const QPoly d = qpoly_mul(q({-1, 1}), q({1, 0, 1}));
    const auto got = rothstein_trager_algebraic(q({1}), d, x, pool);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 3u);
    EXPECT_TRUE(is_antiderivative(fraction(q({1}), d), sum(*got)));
  }
  // 1/(x³ − 2): one RootSum over a cubic in $root$, its body α·log(1·x + c·α).
  {
    const auto got = rothstein_trager_algebraic(q({1}), q({-2, 0, 0, 1}), x, pool);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 1u);
    const auto* rs = pool.node((*got)[0]).get_if<RootSumNode>();
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(pool.node(rs->var).as<SymbolNode>().name.rfind("$root$", 0), 0u);
    EXPECT_EQ(*expr_to_qpoly(pool, rs->poly, rs->var), (QPoly{BigRat(BigInt(-1), BigInt(108)), {}, {}, BigRat::from_i64(1)}));
    EXPECT_TRUE(is_antiderivative(fraction(q({1}), q({-2, 0, 0, 1})), (*got)[0]));
  }
  // The fault this pins: the bound variable was the symbol "$root$" itself,
  // so integrating in a variable of that name bound the variable too and
  // the answer lost x. A generated name never meets a symbol of the pool.
  {
    const ExprId t = pool.symbol("$root$", Domain::Complex);
    const ExprId f = pool.pow(pool.add({pool.pow(t, n(3)), n(-2)}), n(-1));
    const DerivedResult r = integrate(pool, f, t);
    const auto* rs = pool.node(r.value).get_if<RootSumNode>();
    ASSERT_NE(rs, nullptr) << text(r.value);
    EXPECT_NE(rs->var, t);
    EXPECT_FALSE(free_of(pool, rs->body, t)) << text(r.value);
    const ExprId back = substitute(pool, r.value, SubstitutionMap{{t, x}});
    EXPECT_TRUE(is_antiderivative(fraction(q({1}), q({-2, 0, 0, 1})), back)) << text(back);
  }
  // A factor whose numerator is zero gives nothing; a repeated factor makes
  // the partial fractions, and so the whole, absent.
  {
    const auto got = rothstein_trager_algebraic(q({1, 1}), qpoly_mul(q({1, 1}), q({2, 0, 1})), x, pool);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 1u);
    EXPECT_FALSE(rothstein_trager_algebraic(q({1}), qpoly_mul(q({1, 0, 1}), q({1, 0, 1})), x, pool));
  }
}

// Integrands F′ of known antiderivatives F, of growing degree: logarithms of
// x^n + c, powers of quadratics (deep Hermite reductions), arctangents of
// x^n (algebraic residues over cyclotomic factors).
TEST_F(RationalTest, TableOfGrowingDegreeWithKnownAntiderivatives) {
  std::vector<std::pair<ExprId, std::string>> known;
  for (int k = 1; k <= 12; ++k) {
    known.emplace_back(log_(pool.add({pw(x, k), n(k + 1)})), "log(x^k + k + 1)");
    known.emplace_back(pw(pool.add({pw(x, 2), x, n(k)}), -k), "(x^2 + x + k)^(-k)");
  }
  for (int k = 1; k <= 4; ++k) known.emplace_back(pool.func("atan", {pw(x, k)}), "atan(x^k)");
  known.emplace_back(pool.mul({pool.add({pw(x, 5), n(3)}), pw(pool.add({pw(x, 3), n(-2)}), -4)}),
                     "(x^5 + 3)/(x^3 - 2)^4");
  for (const auto& [F, name] : known) {
    const ExprId f = diff(F, x, pool).value;
    const std::optional<ExprId> G = rational_integrate(pool, f, x);
    ASSERT_TRUE(G) << name;
    EXPECT_TRUE(is_antiderivative(f, *G)) << name;
    // G and F differ by a constant: their difference has derivative zero at
    // every point, which is_antiderivative of the zero integrand states.
    EXPECT_TRUE(is_antiderivative(n(0), pool.add({*G, pool.mul({n(-1), F})}))) << name;
  }
}

TEST_F(RationalTest, RandomRationalFunctionsIntegrateExactly) {
  std::mt19937_64 rng(2037);
  std::uniform_int_distribution<int> c(-5, 5);
  for (int round = 0; round < 24; ++round) {
    QPoly d = qpoly_one();
    const int parts = 1 + round % 4;
    for (int i = 0; i < parts; ++i) {
      // Linear, quadratic or cubic factors, some repeated, some reducible.
      QPoly f = round % 3 == 0 ? q({c(rng), 1}) : round % 3 == 1 ? q({1 + (c(rng) + 5), c(rng), 1})
                                                                 : q({c(rng) == 0 ? 1 : c(rng), c(rng), 0, 1});
      d = qpoly_mul(d, qpoly_pow(f, static_cast<uint32_t>(1 + (round + i) % 3)));
    }
    QPoly a;
    for (int64_t i = 0; i <= qpoly_degree(d) + 1; ++i) a.push_back(BigRat::from_i64(c(rng)));
    const ExprId f = fraction(a, d);
    const std::optional<ExprId> F = rational_integrate(pool, f, x);
    ASSERT_TRUE(F) << text(f);
    EXPECT_TRUE(is_antiderivative(f, *F)) << "round " << round << ": " << text(f);
  }
}

TEST_F(RationalTest, DegreeCapIsAnIntegrationError) {
  const ExprId f = pool.pow(pool.add({pw(x, kMaxRationalIntegrandDegree + 1), n(1)}), n(-1));
  EXPECT_THROW(rational_integrate(pool, f, x), IntegrationError);
  const ExprId at_cap = pool.pow(pool.add({pw(x, 2), n(1)}), n(-kMaxRationalIntegrandDegree / 2));
  EXPECT_TRUE(rational_integrate(pool, pool.mul({x, at_cap}), x));
}

// The gcd over the residue field grows so fast with the factor's degree that
// a factor with algebraic residues above the cap is refused; one with a
// rational residue costs no number field and is integrated at any degree.
TEST_F(RationalTest, RootSumFactorCapIsAnIntegrationErrorOnlyForAlgebraicResidues) {
  QPoly f(kMaxRootSumFactorDegree + 2);  // x^(cap + 1) + x + 1, irreducible (its degree is not 2 mod 3)
  static_assert((kMaxRootSumFactorDegree + 1) % 3 != 2);
  f[0] = f[1] = f.back() = BigRat::from_i64(1);
  EXPECT_THROW(rational_integrate(pool, fraction(q({1}), f), x), IntegrationError);
  // f′/f + 1/(x² + 1): the arctangent's residues ±i/2 send the whole to the
  // algebraic residues, where f has the rational residue 1.
  const QPoly q2 = q({1, 0, 1});
  const ExprId g = fraction(qpoly_add(qpoly_mul(qpoly_derivative(f), q2), f), qpoly_mul(f, q2));
  const std::optional<ExprId> G = rational_integrate(pool, g, x);
  ASSERT_TRUE(G);
  EXPECT_TRUE(is_antiderivative(g, *G));
}

}  // namespace
}  // namespace quorvane
