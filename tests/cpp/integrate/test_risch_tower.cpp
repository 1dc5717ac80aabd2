// The Risch tower driver and its exponential and logarithmic cases: every
// answer's derivative is its integrand, non-elementary verdicts only on
// integrands known to be non-elementary, NotImplemented for every shape
// outside the fields the solvers are complete for, and the step names.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "core/integrate/integrate.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/risch/exp_case.hpp"
#include "core/integrate/risch/exp_rde.hpp"
#include "core/integrate/risch/log_case.hpp"
#include "core/integrate/risch/tower_integrate.hpp"
#include "core/risch/tower.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

class RischTowerTest : public IntegrateTest {
 protected:
  // The tower driver's answer, which must be a success.
  DerivedResult tower(ExprId f) {
    IntegrationAttempt a = risch_integrate_tower(pool, f, x, classify_integrand(pool, f, x));
    if (auto* done = std::get_if<IntegrationDone>(&a)) return std::move(done->result);
    if (auto* failed = std::get_if<IntegrationFailed>(&a)) {
      ADD_FAILURE() << text(f) << " failed: " << failed->error.message();
    } else {
      ADD_FAILURE() << text(f) << " was not applicable";
    }
    return DerivedResult{{}, n(0)};
  }
  // The tower driver's error, which must be a failure.
  IntegrationError tower_error(ExprId f) {
    IntegrationAttempt a = risch_integrate_tower(pool, f, x, classify_integrand(pool, f, x));
    if (auto* failed = std::get_if<IntegrationFailed>(&a)) return failed->error;
    ADD_FAILURE() << text(f) << " did not fail";
    return integration_division_by_zero();
  }
  ExprId exp_(ExprId a) { return pool.func("exp", {a}); }
  ExprId log_(ExprId a) { return pool.func("log", {a}); }
  TowerLevel exp_level(ExprId eta) { return {TowerLevelKind::Exp, eta, exp_(eta)}; }
  TowerLevel log_level(ExprId u) { return {TowerLevelKind::Log, u, log_(u)}; }
};

// Answers of both cases, and of the driver around them, differentiate back
// to their integrands.
TEST_F(RischTowerTest, AnswersAreAntiderivatives) {
  const char* cases[] = {
      "x^2*exp(x)",
      "(x^3 - 2*x + 5)*exp(3*x)",
      "x*exp(x^2)",
      "(2*x^2 + 1)*exp(x^2)",           // one power, two summands: summed first
      "exp(x^2)*2*x^3 + exp(x^2)*2*x",  // the same, spread over the sum
      "exp(1/x)/x^2",
      "(x - 1)/x^2*exp(x)",  // a rational solution exp(x)/x
      "exp(2*x + 1)*x^2",    // exp(c)·exp(x)^n beside nothing else
      "exp(2*x)*x + exp(x)*x^2 + exp(x + 3)",
      "exp(x)^2*x",
      "exp(x/2)*exp(x)*x^2",     // one generator exp(x/2) for both
      "exp(exp(x))*exp(x)",      // nested: the derivative of exp(exp(x))
      "exp(exp(x))*exp(2*x)",    // the cascade: (exp(x) − 1)·exp(exp(x))
      "exp(exp(x))*exp(x)^3",    // the cascade, three levels of t
      "exp(-2*exp(x))*exp(x)*(1 + exp(x))",
      "exp(exp(2*x))*exp(4*x)",  // t = exp(2·x), λ = 2
      "exp(exp(x) + x)",         // η′ = t + 1: the chain stops at t^(−1)
      "exp(exp(x) + 2*x)*(exp(x) + 3)",
      "exp(x^2)*x + 1/(x^2 + 1)",  // the part free of θ through the driver
      "log(x)^2",
      "log(x)^3*x^2",
      "log(x)/x",
      "x*log(x)",
      "(1/x + 1)*log(x)",
      "log(x^2 + 1)*x",
      "log(x)^2/x",
      "log(x)*(x^2 + 1)",
      "log(2*x + 3)^2",
      "log(x)*log(x)*x",
      "log(x)*(x + 1)/x^2",  // ∫ (x + 1)/x² = log(x) − 1/x: θ′ split off
      "log(2*x + 3)^2/(2*x + 3)",
      "log(3*x)^2*x",        // rational integration's log(x) is log(3·x) − log(3)
      "log(x^2)^2",          // ... and log(x) is log(x²)/2
      "log(x^2)*log(x^2)/x",
  };
  for (const char* c : cases) {
    const ExprId f = e(c);
    const DerivedResult r = tower(f);
    EXPECT_TRUE(is_antiderivative(f, r.value)) << c;
    EXPECT_TRUE(steps_are_named(r.log)) << c;
    // The driver sends what it routes to the tower there, and takes the
    // rest on its own path: either way the same kind of answer.
    EXPECT_TRUE(is_antiderivative(f, integrate(pool, f, x).value)) << c;
  }
}

// The faults the exponential case must not make, each with its answer.
TEST_F(RischTowerTest, ExponentialAnswersOfTheKnownFaults) {
  struct Case {
    const char* f;
    const char* answer;  // the simplified form expected
  };
  const Case cases[] = {
      {"exp(exp(x))*exp(2*x)", "(exp(x) - 1)*exp(exp(x))"},
      {"(2*x^2 + 1)*exp(x^2)", "x*exp(x^2)"},
      {"exp(x^2)*2*x^2 + exp(x^2)", "x*exp(x^2)"},
      {"exp(exp(x))*exp(x)", "exp(exp(x))"},
  };
  for (const Case& c : cases) {
    const DerivedResult r = tower(e(c.f));
    EXPECT_EQ(r.value, s(c.answer)) << c.f << " gave " << text(r.value);
  }
}

// Every NonElementary verdict is on an integrand known to have no
// elementary antiderivative (Ei, erf, li and their relatives), with the
// criterion's text.
TEST_F(RischTowerTest, NonElementaryVerdictsOnKnownCases) {
  struct Case {
    const char* f;
    const char* text;  // a piece of the message
  };
  const Case cases[] = {
      {"exp(x^2)", "has no rational solution"},
      {"exp(x)/x", "has no rational solution"},
      {"exp(x)/(x^2 + 1)", "has no rational solution"},
      {"exp(-x^2)*x^2", "has no rational solution"},
      {"exp(1/x)", "has no rational solution"},
      {"exp(1/x)*x", "has no rational solution"},  // −∫ e^u/u³ du
      {"x*exp(exp(x))", "coefficient has no inner-tower exp factor"},
      {"exp(exp(x))/exp(x)", "coefficient has no inner-tower exp factor"},
      {"exp(exp(x))*exp(x)^2*x", "consistency check failed"},
      {"exp(x^2) + exp(x)", "has no rational solution"},
      {"exp(exp(x) + x)*x", "no inner-tower exp factor"},  // ∫ e^u·log(u) du
      {"exp(x)*log(x)", "no rational solution"},             // e^x·log(x) − Ei(x)
      // η′ with a polynomial part or a double pole: exp(η) is transcendental.
      {"exp(x + log(x))/x^2", "has no rational solution"},  // e^x/x
      {"exp(1/x + log(x))", "has no rational solution"},    // x·e^(1/x)
  };
  for (const Case& c : cases) {
    try {
      const DerivedResult r = integrate(pool, e(c.f), x);
      ADD_FAILURE() << c.f << " gave " << text(r.value);
    } catch (const IntegrationError& err) {
      EXPECT_EQ(err.kind(), IntegrationErrorKind::NonElementary) << c.f << ": " << err.message();
      EXPECT_NE(err.message().find(c.text), std::string::npos) << c.f << ": " << err.message();
    }
  }
  // li through the driver's own check.
  try {
    integrate(pool, e("1/log(x)"), x);
    ADD_FAILURE() << "1/log(x) integrated";
  } catch (const IntegrationError& err) {
    EXPECT_EQ(err.kind(), IntegrationErrorKind::NonElementary);
  }
}

// Shapes outside the fields the solvers decide are NotImplemented, never a
// verdict: the generator inside another function, a coefficient that is no
// rational function of x, a rational function of the generator.
TEST_F(RischTowerTest, UndecidedShapesAreNotImplemented) {
  const char* cases[] = {
      "sin(exp(x))*exp(exp(x))",     // t inside another function
      "exp(exp(x))*sin(x)",          // a coefficient outside Q(x)(t)
      "exp(x)/(exp(x) + 1)",         // rational, not Laurent, in θ
      "exp(x^2)*sin(log(x))",        // mixed: a coefficient no route reads
      "exp(exp(x) + x^2)",           // η′ neither rational nor μ·t
      "log(x)/(x + 1)",              // a dilogarithm: the base field re-enters itself
      // exp(η) algebraic over Q(x): v′ + k·η′·v = a may lack a rational
      // solution while a logarithm integrates it.
      "exp(-log(x))",                // 1/x
      "exp(log(x))/x^2",             // 1/x
      "exp(-log(x + 1))",            // 1/(x + 1)
      // √(x³) = x·√x only off a sector: no answer over √x alone.
      "exp(x)*(sqrt(x) + sqrt(x^3) + 1/(2*sqrt(x)) + 3*x^2/(2*sqrt(x^3)))",
  };
  for (const char* c : cases) {
    try {
      const DerivedResult r = integrate(pool, e(c), x);
      ADD_FAILURE() << c << " gave " << text(r.value);
    } catch (const IntegrationError& err) {
      EXPECT_EQ(err.kind(), IntegrationErrorKind::NotImplemented) << c << ": " << err.message();
    }
  }
  // exp of a constant the zero test proves 1 is that 1 to rational
  // integration: the logarithm the tower's equation lacks is its answer.
  const ExprId f = e("exp(x - x)*(x + 1)/x");
  EXPECT_TRUE(is_antiderivative(f, integrate(pool, f, x).value));
}

// A coefficient zero in disguise makes the integrand 0: the one zero test
// proves it (its reading splits sqrt(6) and log(4) over primes), so the
// term contributes nothing, where a verdict on its Risch equation was
// withheld as "may be zero".
TEST_F(RischTowerTest, CoefficientsProvenZeroContributeNothing) {
  for (const char* c : {"(sqrt(6) - sqrt(2)*sqrt(3))*exp(x^2)", "(log(4) - 2*log(2))*exp(x)/x",
                        "(log(4) - 2*log(2))*x*exp(exp(x))", "(sqrt(6) - sqrt(2)*sqrt(3))*exp(x^2) + x"}) {
    const DerivedResult r = integrate(pool, e(c), x);
    EXPECT_TRUE(is_antiderivative(e(c), r.value)) << c << " gave " << text(r.value);
  }
}

TEST_F(RischTowerTest, ExponentialSteps) {
  struct Case {
    const char* f;
    std::vector<std::string> named;  // the case's own steps, in order
  };
  const Case cases[] = {
      {"x*exp(x^2)", {"risch_exp_rde", "risch_exp"}},
      {"exp(1/x)/x^2", {"risch_exp_rde_rational_eta_rational_coeff", "risch_exp_rational_eta"}},
      {"exp(1/x)*(2*x - 1)", {"risch_exp_rde_rational_eta", "risch_exp_rational_eta"}},
      {"exp(exp(x))*exp(x)", {"risch_exp_nested_v1", "risch_exp_transcendental_eta"}},
      {"exp(exp(x))*exp(2*x)", {"risch_exp_lower_tower", "risch_exp_transcendental_eta"}},
  };
  static const std::set<std::string> own = {"risch_exp_rde",
                                            "risch_exp_rde_rational",
                                            "risch_exp",
                                            "risch_exp_rational_eta",
                                            "risch_exp_rde_rational_eta",
                                            "risch_exp_rde_rational_eta_rational_coeff",
                                            "risch_exp_nested_v1",
                                            "risch_exp_lower_tower",
                                            "risch_exp_transcendental_eta"};
  for (const Case& c : cases) {
    const ExprId f = e(c.f);
    try {
      const DerivedResult r = tower(f);
      std::vector<std::string> got;
      for (const std::string& name : rules(r.log)) {
        if (own.count(name)) got.push_back(name);
      }
      EXPECT_EQ(got, c.named) << c.f;
      EXPECT_TRUE(is_antiderivative(f, r.value)) << c.f;
    } catch (const IntegrationError& err) {
      ADD_FAILURE() << c.f << ": " << err.message();
    }
  }
  // The final step of the polynomial route starts from the integrand; those
  // of the other routes from the Integer 0.
  const ExprId f = e("x*exp(x^2)");
  EXPECT_EQ(tower(f).log.steps().back().before, f);
  EXPECT_EQ(tower(e("exp(1/x)/x^2")).log.steps().back().before, n(0));
}

// solve_exp_rde on one term: the route, the step, the assembly with the
// constant factor, and the texts of its two failures.
TEST_F(RischTowerTest, OneTermOfTheExponentialEquation) {
  const ExprId theta = exp_(x);
  const QPoly one{BigRat::from_i64(1)};
  DerivationLog log;
  const ExprId v = solve_exp_rde(pool, x, 1, one, n(1), x, theta, x, log);
  EXPECT_EQ(simplify(v, pool).value, s("(x - 1)*exp(x)"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.steps()[0].rule, "risch_exp_rde");
  EXPECT_EQ(log.steps()[0].before, x);
  EXPECT_EQ(log.steps()[0].after, v);
  // A constant factor multiplies the answer from outside.
  const ExprId three_x = pool.mul({n(3), x});
  const ExprId w = solve_exp_rde(pool, three_x, 1, one, n(1), x, theta, x, log);
  EXPECT_EQ(pool.node(w).as<MulNode>().factors.size(), 2u);
  EXPECT_TRUE(is_antiderivative(pool.mul({three_x, theta}), w));
  // k = 2 builds exp(2·x); only k = 1 reuses θ.
  const ExprId u = solve_exp_rde(pool, n(1), 2, one, n(1), x, theta, x, log);
  EXPECT_EQ(u, pool.mul({pool.rational(BigInt(1), BigInt(2)), exp_(pool.mul({n(2), x}))})) << text(u);
  EXPECT_EQ(log.steps().back().rule, "risch_exp_rde");
  // A rational coefficient: route 2.
  const ExprId r = solve_exp_rde(pool, e("(x - 1)/x^2"), 1, one, n(1), x, theta, x, log);
  EXPECT_EQ(log.steps().back().rule, "risch_exp_rde_rational");
  EXPECT_TRUE(is_antiderivative(pool.mul({e("(x - 1)/x^2"), theta}), r));

  const size_t before = log.size();
  const QPoly two_x{BigRat::from_i64(0), BigRat::from_i64(2)};
  try {
    solve_exp_rde(pool, n(1), 1, two_x, e("2*x"), e("x^2"), exp_(e("x^2")), x, log);
    ADD_FAILURE() << "exp(x^2) integrated";
  } catch (const IntegrationError& err) {
    EXPECT_EQ(err.message(),
              "integrate: no elementary antiderivative exists: the Risch DE v'(x) + 1·((x * 2)(x))·v(x) = 1(x) has no "
              "rational solution;\nthe integrand ∫ 1 · exp(η)^1 dx is not an elementary function\n(η = x^2)");
  }
  try {
    solve_exp_rde(pool, e("x*exp(x^2)"), 1, one, n(1), x, theta, x, log);
    ADD_FAILURE() << "an exp coefficient was converted";
  } catch (const IntegrationError& err) {
    EXPECT_EQ(err.kind(), IntegrationErrorKind::NotImplemented);
    EXPECT_NE(err.message().find("is not a polynomial or rational function over a supported algebraic extension"),
              std::string::npos);
  }
  EXPECT_EQ(log.size(), before);  // a failure appends nothing
}

TEST_F(RischTowerTest, LogarithmicSteps) {
  // Two integrations by parts, the inner level's step first.
  DerivationLog log;
  const ExprId v = integrate_log_tower(pool, e("log(x)^2"), log_level(x), x, log);
  EXPECT_EQ(simplify(v, pool).value, s("x*log(x)^2 - 2*x*log(x) + 2*x"));
  std::vector<const DerivationStep*> ibp;
  for (const DerivationStep& st : log.steps()) {
    if (st.rule == "risch_log_ibp") ibp.push_back(&st);
  }
  ASSERT_EQ(ibp.size(), 2u);
  EXPECT_EQ(ibp[1]->before, n(1));
  // A logarithmic derivative.
  DerivationLog log2;
  const ExprId w = integrate_log_tower(pool, e("log(x)/x"), log_level(x), x, log2);
  EXPECT_TRUE(is_antiderivative(e("log(x)/x"), w));
  ASSERT_FALSE(log2.empty());
  EXPECT_EQ(log2.steps().back().rule, "risch_log_deriv_poly");
  // A level of the other kind, in either case.
  DerivationLog log3;
  try {
    integrate_log_tower(pool, e("log(x)"), exp_level(x), x, log3);
    ADD_FAILURE();
  } catch (const IntegrationError& err) {
    EXPECT_EQ(err.message(), "integrate: not implemented: integrate_log_tower called with non-Log level");
  }
  try {
    integrate_exp_tower(pool, e("exp(x)"), log_level(x), x, log3);
    ADD_FAILURE();
  } catch (const IntegrationError& err) {
    EXPECT_EQ(err.message(), "integrate: not implemented: integrate_exp_tower called with non-Exp level");
  }
  // A negative power of the logarithm is no polynomial in it.
  try {
    integrate_log_tower(pool, e("log(x)^(-2)*x"), log_level(x), x, log3);
    ADD_FAILURE();
  } catch (const IntegrationError& err) {
    EXPECT_NE(err.message().find("as a polynomial in log(x)"), std::string::npos) << err.message();
  }
  // A failure of the rules other than NotImplemented ends the base field.
  EXPECT_EQ(integrate_base(pool, n(0), x, log3), n(0));
}

TEST_F(RischTowerTest, DriverChoosesTheTopLevelAndNamesTheGenerators) {
  // exp(x) lies inside exp(exp(x)): the top level is exp(exp(x)).
  EXPECT_EQ(tower(e("exp(x)*exp(exp(x))")).value, e("exp(exp(x))"));
  // A mixed tower whose exponential case declines, summed: term by term.
  const ExprId mixed = e("exp(x)*sin(log(x)) + log(x)^2");
  const IntegrationError err = tower_error(mixed);
  EXPECT_EQ(err.message(),
            "integrate: not implemented: Risch: generators [\"exp(x)\", \"log(x)\"] involve interactions not yet "
            "supported (Talvenor 2005, §5.8–5.9, §8)");
  // ... and when every term integrates, their sum.
  const ExprId fine = e("exp(x^2)*x + log(x)^2");
  EXPECT_TRUE(is_antiderivative(fine, tower(fine).value));
  // No generator at all.
  EXPECT_EQ(tower_error(e("x^2")).message(),
            "integrate: not implemented: Risch: generators [] involve interactions not yet supported (Talvenor "
            "2005, §5.8–5.9, §8)");
  // A quote inside a generator's text is escaped.
  const ExprId odd = pool.symbol("a\"b", Domain::Real);
  const ExprId g = pool.func("log", {pool.mul({odd, x})});
  const ExprId h = pool.add({pool.mul({pool.func("exp", {x}), g}), pool.func("sin", {g})});
  EXPECT_NE(tower_error(h).message().find("a\\\"b"), std::string::npos) << tower_error(h).message();
}

// The tower's bounds live in the run the driver is given, not per thread:
// a run comes back empty, an integrand it already holds is not entered
// again, and a run whose entries are spent refuses at once.
TEST_F(RischTowerTest, TheRunCarriesTheTowerBounds) {
  const ExprId f = e("log(x)^2*x");
  IntegrationRun run;
  const DerivedResult r = integrate(pool, f, x, nullptr, &run);
  EXPECT_TRUE(is_antiderivative(f, r.value));
  EXPECT_TRUE(run.active.empty());
  EXPECT_GT(run.tower_entries, 0u);
  const IntegrandClass c = classify_integrand(pool, f, x);
  IntegrationRun busy;
  busy.active.push_back(f);
  const IntegrationAttempt again = risch_integrate_tower(pool, f, x, c, nullptr, &busy);
  ASSERT_TRUE(std::holds_alternative<IntegrationFailed>(again));
  EXPECT_NE(std::get<IntegrationFailed>(again).error.message().find("generators"), std::string::npos);
  EXPECT_EQ(busy.active, std::vector<ExprId>{f});
  IntegrationRun spent;
  spent.active.push_back(x);
  spent.tower_entries = kMaxTowerEntries;
  const IntegrationAttempt capped = risch_integrate_tower(pool, f, x, c, nullptr, &spent);
  ASSERT_TRUE(std::holds_alternative<IntegrationFailed>(capped));
  EXPECT_NE(std::get<IntegrationFailed>(capped).error.message().find("nested integrations exceed the cap"),
            std::string::npos);
  // A run of its own for a call given none: the same answer.
  EXPECT_EQ(std::get<IntegrationDone>(risch_integrate_tower(pool, f, x, c)).result.value,
            std::get<IntegrationDone>(risch_integrate_tower(pool, f, x, c, nullptr, &run)).result.value);
}

TEST_F(RischTowerTest, BudgetReachesTheCases) {
  for (const char* c : {"exp(x^2)*(2*x^2 + 1)", "log(x)^3*x", "exp(exp(x))*exp(2*x)"}) {
    const ExprId f = e(c);
    testing::expect_budget_handed_on([&](Budget* b) { return text(integrate(pool, f, x, b).value); });
  }
}

}  // namespace
}  // namespace quorvane
