// Radicals over one exponential or logarithmic level: the conversions into
// the level and into K(t)[y]/(y^n − a), the numeric sampling check, and the
// integration method with its routing through the tower driver.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/integrate/integrate.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/risch/exp_times_radical.hpp"
#include "core/integrate/risch/radical_over_tower.hpp"
#include "core/integrate/risch/residue_criterion.hpp"
#include "core/integrate/risch/sampling.hpp"
#include "core/integrate/risch/tower_convert.hpp"
#include "core/integrate/risch/tower_integrate.hpp"
#include "core/kernel/subs.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

// The two radical methods on f's one radical over a generator, found as the
// driver finds it (the integrand's classification); none (no radical, or
// several) is not applicable, as the driver never calls them then.
template <class Method>
IntegrationAttempt on_tower_radical(Method method, ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr) {
  const std::optional<TowerRadical> r = find_tower_radical(pool, f, x);
  if (!r) return IntegrationNotApplicable{};
  return method(pool, f, x, *r, budget);
}
IntegrationAttempt over_transcendental(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr) {
  return on_tower_radical(
      [](ExprPool& p, ExprId g, ExprId v, const TowerRadical& r, Budget* b) {
        return risch_radical_over_transcendental(p, g, v, r, b);
      },
      pool, f, x, budget);
}
IntegrationAttempt exp_times_radical(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr) {
  return on_tower_radical(risch_exp_times_radical_over_tower, pool, f, x, budget);
}

using testing::IntegrateTest;

// Integrands real only for x > 1 (a root of log(x)) are checked there.
inline constexpr std::pair<int64_t, int64_t> kAboveOne[] = {{3, 2}, {2, 1}, {7, 3}, {13, 4}, {9, 2}};

class RadicalTowerTest : public IntegrateTest {
 protected:
  ExprId ex() { return pool.func("exp", {x}); }
  ExprId lx() { return pool.func("log", {x}); }
  ExprId root(ExprId b, int32_t p, int32_t q) { return pool.pow(b, pool.rational_i32(p, q)); }
  TExpr tx() { return TExpr::from_ratfn(RatFn::from_poly(QPoly{BigRat(BigInt(0)), BigRat(BigInt(1))})); }
  TExpr tq(int64_t p, int64_t q) { return TExpr::from_ratfn(ratfn_from_rational(BigRat(BigInt(p), BigInt(q)))); }
  std::optional<TExpr> level(ExprId e, ExprId t) { return expr_to_texpr(pool, e, x, t); }

  // cbrt(g) as g^(1/3), which the ball evaluator knows (equal for g > 0).
  ExprId real_roots(ExprId e) {
    const ExprId g = pool.add({ex(), n(1)});
    return substitute(pool, e, SubstitutionMap{{pool.func("cbrt", {g}), root(g, 1, 3)}});
  }
  IntegrationAttempt method(ExprId f) { return over_transcendental(pool, f, x); }
};

// The level's elements: numbers, x, t, sums, products and integer powers,
// and nothing else.
TEST_F(RadicalTowerTest, LevelConversionKnowsItsShapes) {
  const ExprId t = lx();
  const TExpr T = TExpr::theta();
  EXPECT_EQ(level(pw(t, -2), t), TExpr::inv(TExpr::mul(T, T)));
  EXPECT_EQ(level(pool.add({x, pool.mul({n(3), t})}), t), TExpr::add(tx(), TExpr::mul(tq(3, 1), T)));
  EXPECT_EQ(level(pool.rational_i32(-5, 7), t), tq(-5, 7));
  // (x + t)/(x·t) is 1/t + 1/x: the quotient is canonical whatever the shape.
  const ExprId q = pool.mul({pool.add({x, t}), pw(pool.mul({x, t}), -1)});
  EXPECT_EQ(level(q, t), TExpr::add(*TExpr::inv(T), *TExpr::inv(tx())));
  const ExprId absent[] = {
      pw(n(0), -1),                                  // a negative power of zero
      pool.mul({pool.float_(0.5, 53), t}),           // a Float
      pool.add({x, pool.symbol("c", Domain::Real)}),  // another symbol
      pool.func("exp", {x}),                         // another generator
      pool.pow(t, pool.rational_i32(1, 2)),          // a root
      pw(t, kMaxConversionPower + 1),                // beyond the power cap
  };
  for (ExprId e : absent) EXPECT_FALSE(level(e, t)) << text(e);
  // Powers by squaring: (1 + t/x)^40 is its 20th power squared; an integer past 64 bits is a number like any other; a chain
  // that uses each level twice (a tree of 2^200 leaves) is read node by node.
  const ExprId base = pool.add({n(1), pool.mul({t, pw(x, -1)})});
  const std::optional<TExpr> half = level(pw(base, 20), t);
  ASSERT_TRUE(half);
  EXPECT_EQ(level(pw(base, 40), t), TExpr::mul(*half, *half));
  EXPECT_EQ(level(pool.integer(BigInt::pow(BigInt(2), 70)), t),
            TExpr::from_ratfn(ratfn_from_rational(BigRat(BigInt::pow(BigInt(2), 70)))));
  ExprId chain = t;
  for (int i = 0; i < 200; ++i) chain = pool.mul({pool.add({chain, chain}), pool.rational_i32(1, 2)});
  EXPECT_EQ(level(chain, t), T);
}

// The read-back is unsimplified and keeps t^1; a round trip through the
// level returns the same value at sample points.
TEST_F(RadicalTowerTest, ReadBackIsTheSameFunction) {
  const ExprId t = ex();
  const TExpr v = TExpr::add(tx(), TExpr::mul(tq(3, 1), TExpr::theta()));
  EXPECT_EQ(theta_poly_to_expr(pool, v.numerator(), x, t), pool.add({x, pool.mul({n(3), pw(t, 1)})}));
  EXPECT_EQ(theta_poly_to_expr(pool, {}, x, t), n(0));
  const char* cases[] = {"(x^2 + 1)/(exp(x) - x)", "exp(x)^3/(2*x) - 1/exp(x)^2", "(exp(x) + x)^2*(exp(x) - 1)"};
  for (const char* c : cases) {
    const std::optional<TExpr> e = level(this->e(c), t);
    ASSERT_TRUE(e) << c;
    const ExprId back = texpr_to_expr(pool, *e, x, t);
    for (double p : {0.3, 1.7, 2.9}) {
      const double want = *numeric_eval_at(pool, this->e(c), x, p), got = *numeric_eval_at(pool, back, x, p);
      EXPECT_NEAR(got, want, 1e-9 * (1 + std::fabs(want))) << c << " at " << p;
    }
  }
}

// Powers of the radicand node become powers of y reduced modulo y^n − a;
// roots that are no power of y are absent.
TEST_F(RadicalTowerTest, RadicalElementsReduceModuloTheModulus) {
  const ExprId t = lx();
  const ExprId r = pool.add({t, n(1)});  // a = log(x) + 1
  const TExpr a = *level(r, t);
  const LogTowerField L(RatFn(QPoly{BigRat(BigInt(1))}, QPoly{BigRat(BigInt(0)), BigRat(BigInt(1))}));
  auto elem = [&](ExprId e, int64_t n_) {
    const auto ext = tower_radical_extension(L, n_, a);
    return expr_to_tower_radical_elem(pool, e, n_, r, ext, x, t);
  };
  using Elem = TowerRadicalElem<LogTowerField>;
  EXPECT_EQ(elem(root(r, 3, 2), 2), (Elem{TExpr(), a}));                  // y^3 = a·y
  EXPECT_EQ(elem(root(r, -1, 2), 2), (Elem{TExpr(), *TExpr::inv(a)}));    // 1/y = y/a
  EXPECT_EQ(elem(pool.func("cbrt", {r}), 6), (Elem{TExpr(), TExpr(), TExpr::from_i64(1)}));
  EXPECT_EQ(elem(pool.mul({pool.func("sqrt", {r}), pool.func("sqrt", {r})}), 2), (Elem{a}));
  // x·y + t: the level's parts are constants in y.
  EXPECT_EQ(elem(pool.add({pool.mul({x, root(r, 1, 2)}), t}), 2), (Elem{TExpr::theta(), tx()}));
  const std::pair<ExprId, int64_t> absent[] = {
      {pool.func("sqrt", {r}), 3},              // 2 does not divide 3
      {root(r, 1, 4), 2},                       // 4 does not divide 2
      {root(pool.add({t, n(2)}), 1, 2), 2},     // a root of another radicand
      {pool.func("sqrt", {pool.add({t, n(2)})}), 2},
      {pool.func("sin", {x}), 2},
  };
  for (const auto& [e, k] : absent) EXPECT_FALSE(elem(e, k)) << text(e) << " with n = " << k;
}

// The evaluator knows numbers, x, +, ·, ^, every call of the function table
// and the cube root call; NaN and infinities are values.
TEST_F(RadicalTowerTest, NumericEvaluation) {
  EXPECT_EQ(numeric_eval_at(pool, x, x, 1.3), 1.3);
  EXPECT_EQ(numeric_eval_at(pool, n(7), x, 0.1), 7.0);
  EXPECT_EQ(numeric_eval_at(pool, root(x, 1, 2), x, 2.1), std::pow(2.1, 0.5));
  EXPECT_EQ(numeric_eval_at(pool, pool.func("cbrt", {n(-8)}), x, 0.0), -2.0);
  EXPECT_TRUE(std::isnan(*numeric_eval_at(pool, pool.func("log", {n(-1)}), x, 0.0)));
  EXPECT_TRUE(std::isinf(*numeric_eval_at(pool, pw(x, -1), x, 0.0)));
  const ExprId absent[] = {pool.float_(0.5, 53), pool.symbol("c", Domain::Real), pool.func("myfunc", {x}),
                           pool.func("cbrt", {x, x})};
  for (ExprId e : absent) EXPECT_FALSE(numeric_eval_at(pool, pool.add({x, e}), x, 1.0)) << text(e);
  // The one double evaluation: a chain that uses each level twice, 10^5
  // deep (a tree of 2^100000 leaves), is read node by node without
  // recursion; the table of calls is the caller's.
  ExprId g = x;
  for (int i = 0; i < 100000; ++i) g = pool.mul({pool.add({g, g}), pool.rational_i32(1, 2)});
  EXPECT_EQ(numeric_eval_at(pool, g, x, 0.75), 0.75);
  // Every row by its point kernel: the same doubles as eval_expr.
  for (const char* c : {"atan(x)", "sin(x) + gamma(x)", "EllipticF(x, 1/2)", "atan2(x, 2)", "erf(x)*x"}) {
    const ExprId g = this->e(c);
    for (double t : {0.37, 1.9}) {
      ASSERT_TRUE(numeric_eval_at(pool, g, x, t)) << c;
      EXPECT_EQ(numeric_eval_at(pool, g, x, t), eval_expr(g, EvalBindings{{x, t}}, pool)) << c;
    }
  }
  EXPECT_NEAR(*numeric_eval_at(pool, pool.func("cbrt", {x}), x, -27.0), -3.0, 1e-15);
}

// The check accepts only after two finite agreeing points; NaN points are no
// evidence, and further points stand in for them.
TEST_F(RadicalTowerTest, SamplingNeedsTwoFiniteAgreeingPoints) {
  struct Case {
    const char* F;
    const char* f;
    bool accepted;
  };
  const Case cases[] = {
      {"x*log(x) - x", "log(x)", true},
      {"x*log(x)", "log(x)", false},                      // off by 1 everywhere
      {"(x - 1)*log(x - 1) - x", "log(x - 1)", true},     // NaN at 0.55 only
      {"(x - 2)*log(x - 2) - x", "log(x - 2)", true},     // finite from 2.1 on
      {"(x - 8)*log(x - 8) - x", "log(x - 8)", true},     // finite at 9.3, then on the grid
      {"(x - 8)*log(x - 8)", "log(x - 8)", false},        // there off by 1
      {"(x - 60)*log(x - 60) - x", "log(x - 60)", false},  // finite beyond every point of the check
      {"x + (-x)^(1/2)", "1", false},                     // the derivative has no value anywhere
      {"2*log(-x)^(1/2)", "1/(x*log(-x)^(1/2))", false},  // both NaN everywhere: no evidence
      {"x*sin(x)", "sin(x)", false},                      // wrong where it has a value
      {"x*y", "y", false},
      // Relative to the integrand's scale, with no absolute floor: 0 for a
      // tiny integrand was within (|f| + 1)·1e-6 of it.
      {"0", "exp(x)/1000000000", false},
      {"exp(x)/1000000000", "exp(x)/1000000000", true},
      {"1000000000*exp(x)", "1000000000*exp(x)", true},
      {"1000000000*exp(x) + exp(3*x)", "1000000000*exp(x)", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verify_by_sampling(pool, s(c.F), s(c.f), x), c.accepted) << c.F << " for " << c.f;
  }
}

// Elementary integrands: Done with one step, the derivative of the answer is
// the integrand, through the method and through integrate().
TEST_F(RadicalTowerTest, ElementaryIntegrands) {
  const ExprId L = lx(), E = ex();
  const ExprId cases[] = {
      pool.mul({pool.func("sqrt", {L}), pw(x, -1)}),                        // sqrt(log x)/x
      pool.mul({root(L, 3, 2), pw(x, -1)}),                                 // log(x)^(3/2)/x
      pw(pool.mul({x, pool.func("sqrt", {L})}), -1),                        // 1/(x·sqrt(log x))
      pool.mul({E, pool.func("sqrt", {pool.add({E, n(1)})})}),              // e^x·sqrt(e^x + 1)
      pool.mul({E, pool.func("cbrt", {pool.add({E, n(1)})})}),              // e^x·cbrt(e^x + 1)
      pool.mul({E, root(pool.add({E, n(1)}), -1, 2)}),                      // e^x/sqrt(e^x + 1)
      pool.mul({pool.add({pw(L, 2), n(1)}), pw(x, -1), root(pool.add({L, n(2)}), 1, 3)}),
      pool.func("sqrt", {E}),                                               // sqrt(e^x)
      pool.add({pool.mul({pool.func("sqrt", {L}), pw(x, -1)}), x}),         // a c_0 for the driver
  };
  for (ExprId f : cases) {
    IntegrationAttempt a = method(f);
    auto* done = std::get_if<IntegrationDone>(&a);
    ASSERT_NE(done, nullptr) << text(f);
    EXPECT_EQ(rules(done->result.log), std::vector<std::string>{"risch_radical_over_transcendental"}) << text(f);
    EXPECT_TRUE(is_antiderivative(real_roots(f), real_roots(done->result.value), kAboveOne)) << text(f);
    const DerivedResult viaDriver = integrate(pool, f, x);
    EXPECT_TRUE(is_antiderivative(real_roots(f), real_roots(viaDriver.value), kAboveOne)) << text(f);
  }
}

// Shapes the method does not handle are NotApplicable, never an error.
TEST_F(RadicalTowerTest, ShapesOutsideTheMethodAreNotApplicable) {
  const ExprId E = ex(), L = lx();
  const ExprId e1 = pool.add({E, n(1)});
  const ExprId cases[] = {
      pool.add({pool.func("sqrt", {e1}), pool.func("cbrt", {e1})}),         // two radicals
      pool.func("sqrt", {pool.add({E, L})}),                                 // two levels in the radicand
      pool.func("sqrt", {pool.func("exp", {pw(x, -1)})}),                    // 1/x is no polynomial
      pool.func("sqrt", {pool.add({x, n(1)})}),                              // no level
      pool.func("exp", {pool.func("sqrt", {L})}),                            // the radical inside a call
      pool.mul({pool.func("sin", {x}), pool.func("sqrt", {L})}),             // sin: no conversion
      pool.func("sqrt", {e1}),                                                // needs a log of y: not found
      root(e1, 1, 200),                                                       // index beyond the cap
  };
  for (ExprId f : cases) EXPECT_TRUE(std::holds_alternative<IntegrationNotApplicable>(method(f))) << text(f);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

class ResidueCriterionTest : public testing::IntegrateTest {
 protected:
  // The verdict of the whole method: Failed with NonElementary, or not.
  bool proven_non_elementary(ExprId f) {
    IntegrationAttempt a = over_transcendental(pool, f, x);
    if (auto* failed = std::get_if<IntegrationFailed>(&a)) {
      EXPECT_EQ(failed->error.kind(), IntegrationErrorKind::NonElementary) << text(f);
      return failed->error.kind() == IntegrationErrorKind::NonElementary;
    }
    return false;
  }
};

// Known non-elementary integrands (a residue that depends on x) are proven
// so; known elementary ones, including those whose logarithmic part the
// method cannot build, are never called non-elementary.
TEST_F(ResidueCriterionTest, VerdictsOnKnownIntegrands) {
  struct Case {
    const char* f;
    bool non_elementary;
  };
  const Case cases[] = {
      {"sqrt(log(x) + 1)/log(x)", true},            // residue ±x at log(x) = 0
      {"sqrt(log(x) + x)/log(x)", true},            // residue ±x^(3/2)
      {"sqrt(exp(x) + x)/(exp(x) - 1)", true},      // residue ±sqrt(1 + x) at exp(x) = 1
      {"x/(log(x)^2 - 4)*sqrt(log(x) + 5)", true},  // residues ±sqrt(7)·x²/4 and ±sqrt(3)·x²/4
      // Elementary: 2·log((u − 1)/(u + 1))-type answers with u = sqrt(a).
      {"sqrt(exp(x) + 1)/(exp(x) - 1)", false},
      {"1/(x*log(x)*sqrt(log(x) + 1))", false},
      {"sqrt(log(x))/x", false},
      {"1/(x*sqrt(log(x)))", false},
      {"exp(x)/sqrt(exp(x) + 1)", false},
      // No pole in t, or t | L over exp: the criterion decides nothing.
      {"sqrt(log(x))", false},
      {"sqrt(exp(x) + 1)/exp(x)", false},
      {"sqrt(log(x) + 1)/log(x)^2", false},  // L = t² is not squarefree
      // y^n − a reducible: the resultant also runs over the branch the
      // integrand does not take. For x > 1 the first is 1/(x(log x − 2)) + x,
      // whose residue 1 is constant; the spurious y = −x·log(x) gives 1 − 4x².
      {"(1/x - 2*x + sqrt(x^2*log(x)^2))/(log(x) - 2)", false},
      {"(1/x - 2*x + sqrt(x^2*(log(x)^2)))/(log(x) - 2)", false},
      {"(1 - 3*x + x*((log(x) + 1)^3)^(1/3))/(x*(log(x) - 2))", false},
      {"(1 - x + sqrt(x^2*exp(x)^2))/(exp(x) - 1)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(proven_non_elementary(s(c.f)), c.non_elementary) << c.f;
}

// The fault this pins: the resultants ran on symbols of fixed names, so a
// variable of one of those names was eliminated with the auxiliary symbol.
// The verdicts do not depend on the variable's name.
TEST_F(ResidueCriterionTest, AVariableNamedLikeTheAuxiliarySymbolsIsNotCaptured) {
  const std::pair<const char*, bool> cases[] = {
      {"sqrt(log(x) + 1)/log(x)", true},
      {"sqrt(exp(x) + x)/(exp(x) - 1)", true},
      {"1/(x*log(x)*sqrt(log(x) + 1))", false},
      {"sqrt(exp(x) + 1)/(exp(x) - 1)", false},
  };
  for (const char* name : {"$p1_t$", "$p1_y$", "$p1_z$"}) {
    const ExprId v = pool.symbol(name, Domain::Complex, true);
    for (const auto& [f, verdict] : cases) {
      const ExprId g = substitute(pool, s(f), SubstitutionMap{{x, v}});
      IntegrationAttempt a = over_transcendental(pool, g, v);
      const auto* failed = std::get_if<IntegrationFailed>(&a);
      const bool proven = failed != nullptr && failed->error.kind() == IntegrationErrorKind::NonElementary;
      EXPECT_EQ(proven, verdict) << f << " in " << name;
    }
  }
}

// The verdict rests on balls: an expression that is zero but cancels
// catastrophically in doubles proves nothing; a tiny nonzero one is proven.
TEST_F(ResidueCriterionTest, NonzeroOnlyWhenTheBallExcludesZero) {
  const ExprId big = pool.integer(BigInt::pow(BigInt(10), 20));
  // (x + 10^20)² − x² − 2·10^20·x − 10^40, left unexpanded.
  const ExprId zero = pool.add({pw(pool.add({x, big}), 2), pool.mul({n(-1), pw(x, 2)}),
                                pool.mul({n(-2), big, x}), pool.mul({n(-1), pw(big, 2)})});
  EXPECT_FALSE(proven_nonzero_somewhere(pool, zero, x));
  EXPECT_TRUE(proven_nonzero_somewhere(pool, pool.mul({pw(big, -2), x}), x));
  EXPECT_FALSE(proven_nonzero_somewhere(pool, pool.func("log", {pool.mul({n(-1), x})}), x));  // NaN everywhere
  EXPECT_FALSE(proven_nonzero_somewhere(pool, pool.add({x, pool.symbol("c", Domain::Real)}), x));
}

TEST_F(ResidueCriterionTest, NumeratorDenominatorAndTaylorCoefficients) {
  EXPECT_EQ(numerator_denominator(pool, pw(x, -2)), std::pair(pw(n(1), 2), pw(x, 2)));
  EXPECT_EQ(numerator_denominator(pool, pool.rational_i32(1, 2)), std::pair(pool.rational_i32(1, 2), n(1)));
  const ExprId z = pool.symbol("z", Domain::Complex);
  // (z + x)³ = x³ + 3x²z + 3xz² + z³.
  const std::vector<ExprId> r = taylor_coefficients(pool, pw(pool.add({z, x}), 3), z, 4);
  ASSERT_EQ(r.size(), 5u);
  const char* want[] = {"x^3", "3*x^2", "3*x", "1", "0"};
  for (size_t k = 0; k < 5; ++k) {
    for (double p : {0.5, 2.25}) {
      EXPECT_DOUBLE_EQ(*numeric_eval_at(pool, r[k], x, p), *numeric_eval_at(pool, e(want[k]), x, p)) << text(r[k]);
    }
  }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

class ExpTimesRadicalTest : public testing::IntegrateTest {};

// exp(η)·g with g over another level: answers differentiate back (through
// the method and through integrate()), and every shape outside the method is
// NotApplicable.
TEST_F(ExpTimesRadicalTest, AnswersAndShapes) {
  // The parser leaves 1/3 as 3^-1, so rational powers are built as nodes.
  const ExprId L = pool.func("log", {x});
  const ExprId cube_root_case = pool.mul(
      {pool.func("exp", {pool.mul({n(2), x})}),
       pool.add({pool.mul({n(2), pool.pow(L, pool.rational_i32(1, 3))}),
                 pw(pool.mul({n(3), x, pool.pow(L, pool.rational_i32(2, 3))}), -1)})});
  const ExprId elementary[] = {
      s("exp(x)*(sqrt(log(x)) + 1/(2*x*sqrt(log(x))))"),                   // (exp(x)·sqrt(log x))′
      s("exp(x^2)*(2*x*sqrt(exp(x) + 1) + exp(x)/(2*sqrt(exp(x) + 1)))"),  // (exp(x²)·sqrt(eˣ + 1))′
      cube_root_case,                                                      // (exp(2x)·log(x)^(1/3))′
  };
  for (ExprId f : elementary) {
    const std::string c = text(f);
    IntegrationAttempt a = exp_times_radical(pool, f, x);
    auto* done = std::get_if<IntegrationDone>(&a);
    ASSERT_NE(done, nullptr) << c;
    EXPECT_EQ(rules(done->result.log), std::vector<std::string>{"risch_exp_times_radical_over_tower"});
    EXPECT_TRUE(is_antiderivative(f, done->result.value, kAboveOne)) << c;
    EXPECT_TRUE(is_antiderivative(f, integrate(pool, f, x).value, kAboveOne)) << c;
  }
  const char* not_applicable[] = {
      "exp(x)*sqrt(exp(x) + 1)",          // the only exponential is the radicand's own level
      "exp(x)*exp(x^2)*sqrt(log(x))",     // two outer exponentials
      "exp(1/x)*sqrt(log(x))",            // the other exponential's argument is no polynomial
      "exp(x)*sqrt(log(x))",              // non-elementary (erfi-like): no solution found
      "exp(x)*sin(exp(x))*sqrt(log(x))",  // exp(x) left inside sin after dividing it out
      "sqrt(log(x))/x",                   // no outer exponential at all
  };
  for (const char* c : not_applicable) {
    EXPECT_TRUE(std::holds_alternative<IntegrationNotApplicable>(exp_times_radical(pool, s(c), x)))
        << c;
  }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

class RadicalTowerBudgetTest : public testing::IntegrateTest {};

// The budget reaches the conversions, the equations and the criterion: a
// poll stops the call, and an exhausted work limit ends it rather than being
// read as "not applicable" (after which the elementary path would run on).
TEST_F(RadicalTowerBudgetTest, BudgetEndsTheCallNotTheMethod) {
  using Method = IntegrationAttempt (*)(ExprPool&, ExprId, ExprId, Budget*);
  const std::pair<const char*, Method> cases[] = {
      {"sqrt(log(x))/x", over_transcendental},
      {"sqrt(log(x) + 1)/log(x)", over_transcendental},  // the residue criterion's work
      {"exp(x)*(sqrt(log(x)) + 1/(2*x*sqrt(log(x))))", exp_times_radical},
  };
  for (const auto& [c, method] : cases) {
    const ExprId f = s(c);
    testing::expect_budget_handed_on([&](Budget* b) {
      IntegrationAttempt a = method(pool, f, x, b);
      return std::string(std::holds_alternative<IntegrationNotApplicable>(a) ? "not applicable" : "answered");
    });
    Budget tiny(1);
    EXPECT_THROW(method(pool, f, x, &tiny), LimitExceeded) << c;
  }
}

// y² reduces to a, leaving only c_0 for the driver; the single step remains.
TEST_F(RadicalTowerBudgetTest, OnlyTheFreeCoefficientLeft) {
  const ExprId L = pool.func("log", {x});
  const ExprId f = pool.mul({pw(pool.func("sqrt", {L}), 2), pw(x, -1)});  // sqrt(log x)²/x, unsimplified
  IntegrationAttempt a = over_transcendental(pool, f, x);
  auto* done = std::get_if<IntegrationDone>(&a);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(rules(done->result.log), std::vector<std::string>{"risch_radical_over_transcendental"});
  EXPECT_TRUE(is_antiderivative(f, done->result.value, kAboveOne));
}

}  // namespace
}  // namespace quorvane
