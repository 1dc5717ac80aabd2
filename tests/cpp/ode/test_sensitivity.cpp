// Forward sensitivities and adjoints: names, shapes, and the mathematics
// checked against finite differences of an RK4 solution and by the adjoint
// identity d/dt(λᵀS) = λᵀ·∂f/∂p.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "core/errors/area_error.hpp"
#include "core/ode/sensitivity.hpp"
#include "tests/cpp/support/error_text.hpp"
#include "tests/cpp/support/model_fixture.hpp"

namespace quorvane {
namespace {

using test::error_text;

class SensitivityTest : public test::ModelFixture {
 protected:
  ExprId a = sym("a");
  ExprId b = sym("b");
  ExprId k = sym("k");
  ExprId c = sym("c");
  ExprId v = sym("v");

  // x' = v, v' = −k·x − c·v + sin(t): a forced damped oscillator.
  ODE oscillator() {
    const ExprId force = pool.func("sin", {t});
    return ODE::make({x, v}, {v, add({mul({n(-1), k, x}), mul({n(-1), c, v}), force})}, t, pool);
  }
};

TEST_F(SensitivityTest, LinearGrowthExample) {
  const ODE ode = ODE::make({x}, {mul({a, x})}, t, pool);
  const SensitivitySystem s = forward_sensitivity(ode, {a}, pool);
  ASSERT_EQ(s.extended_ode.state_vars.size(), 2u);
  EXPECT_EQ(text(s.extended_ode.state_vars[1]), "dS_x_a");
  EXPECT_EQ(text(s.extended_ode.derivatives[1]), "ddS_x_a/dt");
  const ExprId sx = s.extended_ode.state_vars[1];
  std::mt19937_64 rng(7);
  const auto point = random_point({a, x, sx}, rng);
  EXPECT_EQ(value(s.extended_ode.rhs[1], point), point.at(a) * point.at(sx) + point.at(x));
  EXPECT_EQ(s.original_dim, 1u);
  EXPECT_EQ(s.n_params, 1u);
  const AdjointSystem adj = adjoint_ode(ode, {y}, pool);
  EXPECT_EQ(texts(adj.ode.state_vars), std::vector<std::string>{"lambda_x"});
  EXPECT_EQ(texts(adj.ode.derivatives), std::vector<std::string>{"dlambda_x/dt"});
  const ExprId lx = adj.ode.state_vars[0];
  const auto p2 = random_point({a, lx}, rng);
  EXPECT_EQ(value(adj.ode.rhs[0], p2), -(p2.at(a) * p2.at(lx)));
  EXPECT_EQ(adj.gradient_conditions, (std::vector<std::pair<ExprId, ExprId>>{{lx, y}}));
}

TEST_F(SensitivityTest, ShapeAndOrder) {
  const ODE ode = ODE::make({x, y}, {mul({a, y}), mul({b, x})}, t, pool).with_ic(x, n(1));
  const SensitivitySystem s = forward_sensitivity(ode, {a, b}, pool);
  EXPECT_EQ(texts(s.extended_ode.state_vars),
            (std::vector<std::string>{"x", "y", "dS_x_a", "dS_y_a", "dS_x_b", "dS_y_b"}));
  EXPECT_EQ(s.extended_ode.initial_conditions, ode.initial_conditions);
  EXPECT_EQ(s.sensitivity_vars.size(), 2u);
  EXPECT_EQ(s.sensitivity_vars[1][0], s.extended_ode.state_vars[4]);
  // No parameters: the input system itself.
  const SensitivitySystem none = forward_sensitivity(ode, {}, pool);
  EXPECT_EQ(none.extended_ode.state_vars, ode.state_vars);
  EXPECT_EQ(none.extended_ode.rhs, ode.rhs);
  EXPECT_EQ(none.n_params, 0u);
  // A parameter absent from every rhs: S' = J·S.
  const SensitivitySystem absent = forward_sensitivity(ode, {k}, pool);
  EXPECT_EQ(text(absent.extended_ode.rhs[2]), "(a * dS_y_k)");
}

// Regression: "dS_{state}_{param}" gave state a_b with parameter c and state
// a with parameter b_c the same symbol.
TEST_F(SensitivityTest, NamesTellStateFromParameter) {
  struct Case {
    const char* state;
    const char* param;
    const char* name;
  };
  const Case cases[] = {
      {"x", "a", "dS_x_a"},        {"a", "b_c", "dS_a_b_c"},  {"a_b", "c", "dS_{a_b}_c"},
      {"{a", "c", "dS_{{{a}_c"},   {"a}_", "c", "dS_{a}}_}_c"}, {"", "c", "dS__c"},
  };
  for (const Case& cs : cases) EXPECT_EQ(sensitivity_symbol_name(cs.state, cs.param), cs.name);
  const ExprId ab = sym("a_b");
  const ExprId bc = sym("b_c");
  const ODE ode = ODE::make({ab, a}, {mul({c, ab}), mul({bc, a})}, t, pool);
  const SensitivitySystem s = forward_sensitivity(ode, {c, bc}, pool);
  const std::vector<ExprId>& st = s.extended_ode.state_vars;
  EXPECT_EQ(std::set<ExprId>(st.begin(), st.end()).size(), st.size());
  EXPECT_EQ(texts({st.begin() + 2, st.end()}),
            (std::vector<std::string>{"dS_{a_b}_c", "dS_a_c", "dS_{a_b}_b_c", "dS_a_b_c"}));
}

// Regression: the fallback name p0 of a parameter that is not a symbol was
// the name of a symbol p0 of the model.
TEST_F(SensitivityTest, FallbackParameterNamesAvoidTheModel) {
  const ExprId p0 = sym("p0");
  const ExprId p0_1 = sym("p0_1");
  const ExprId two_a = mul({n(2), a});
  const ODE ode = ODE::make({x}, {add({mul({p0, x}), mul({p0_1, a})})}, t, pool);
  const SensitivitySystem s = forward_sensitivity(ode, {two_a, p0, mul({n(3), a})}, pool);
  EXPECT_EQ(texts({s.extended_ode.state_vars.begin() + 1, s.extended_ode.state_vars.end()}),
            (std::vector<std::string>{"dS_x_p0_2", "dS_x_p0", "dS_x_p2"}));
}

// Regression: two parameters of one name (one listed twice, or a Symbol of
// that name in another domain) shared their sensitivity symbols, so the
// second block's equations redefined the first block's states.
TEST_F(SensitivityTest, ParametersOfOneNameKeepTheirSensitivitiesApart) {
  const ExprId a_positive = pool.symbol("a", Domain::Positive);
  const ODE ode = ODE::make({x}, {add({mul({a, x}), a_positive})}, t, pool);
  struct Case {
    std::vector<ExprId> params;
    std::vector<std::string> names;
    std::vector<BigRat> (*values)(const BigRat& a, const BigRat& x, const BigRat& s0, const BigRat& s1);
  };
  const Case cases[] = {
      {{a, a}, {"dS_x_a", "dS_x_p1"},
       [](const BigRat& a, const BigRat& x, const BigRat& s0, const BigRat& s1) {
         return std::vector<BigRat>{a * s0 + x, a * s1 + x};
       }},
      {{a, a_positive}, {"dS_x_a", "dS_x_p1"},
       [](const BigRat& a, const BigRat& x, const BigRat& s0, const BigRat& s1) {
         return std::vector<BigRat>{a * s0 + x, a * s1 + BigRat(BigInt(1))};
       }},
  };
  std::mt19937_64 rng(13);
  for (const Case& cs : cases) {
    const SensitivitySystem s = forward_sensitivity(ode, cs.params, pool);
    const std::vector<ExprId>& st = s.extended_ode.state_vars;
    EXPECT_EQ(texts({st.begin() + 1, st.end()}), cs.names);
    const auto point = random_point({a, a_positive, x, st[1], st[2]}, rng);
    const std::vector<BigRat> expected = cs.values(point.at(a), point.at(x), point.at(st[1]), point.at(st[2]));
    EXPECT_EQ(value(s.extended_ode.rhs[1], point), expected[0]);
    EXPECT_EQ(value(s.extended_ode.rhs[2], point), expected[1]);
  }
}

TEST_F(SensitivityTest, UndifferentiableRhsIsAnOdeError) {
  const ODE ode = ODE::make({x}, {pool.func("abs", {x})}, t, pool);
  const std::string expected =
      "E-ODE-003: differentiation error: cannot differentiate abs: the function has no derivative rule (it has no "
      "derivative where its argument is 0)";
  EXPECT_EQ(error_text<OdeError>([&] { forward_sensitivity(ode, {a}, pool); }), expected);
  EXPECT_EQ(error_text<OdeError>([&] { adjoint_ode(ode, {}, pool); }), expected);
  // A function free of a variable is never derived by it.
  const ODE free = ODE::make({x}, {pool.func("abs", {b})}, t, pool);
  EXPECT_EQ(text(forward_sensitivity(free, {a}, pool).extended_ode.rhs[1]), "0");
}

// dS/dt from the system against central differences of RK4 solutions in k
// and c, at t = 2 from x = 1, v = 0.
TEST_F(SensitivityTest, SensitivitiesMatchFiniteDifferencesOfRk4) {
  const ODE ode = oscillator();
  const SensitivitySystem s = forward_sensitivity(ode, {k, c}, pool);
  const EvalBindings params = {{k, 1.5}, {c, 0.3}};
  const int steps = 400;
  const std::vector<double> ext =
      rk4(s.extended_ode.state_vars, s.extended_ode.rhs, {1, 0, 0, 0, 0, 0}, params, 2.0, steps);
  const double h = 1e-4;
  for (size_t p = 0; p < 2; ++p) {
    const ExprId param = p == 0 ? k : c;
    EvalBindings up = params;
    EvalBindings down = params;
    up[param] += h;
    down[param] -= h;
    const std::vector<double> hi = rk4(ode.state_vars, ode.rhs, {1, 0}, up, 2.0, steps);
    const std::vector<double> lo = rk4(ode.state_vars, ode.rhs, {1, 0}, down, 2.0, steps);
    for (size_t j = 0; j < 2; ++j) {
      const double fd = (hi[j] - lo[j]) / (2 * h);
      EXPECT_NEAR(ext[2 + 2 * p + j], fd, 1e-6) << "parameter " << p << " state " << j;
    }
  }
}

// (−Jᵀλ)ᵀS + λᵀ(J·S + ∂f/∂p) = λᵀ·∂f/∂p exactly, at random points.
TEST_F(SensitivityTest, AdjointIdentity) {
  const ExprId z = sym("z");
  const ODE ode = ODE::make({x, y, z},
                            {mul({a, x, y}), sub(pw(z, 2), mul({b, x})), add({mul({a, b, z}), pw(x, 3), y})}, t,
                            pool);
  const SensitivitySystem s = forward_sensitivity(ode, {a}, pool);
  const AdjointSystem adj = adjoint_ode(ode, {n(1), n(2), n(3), n(4)}, pool);
  EXPECT_EQ(adj.gradient_conditions.size(), 3u);
  const std::vector<ExprId>& sv = s.sensitivity_vars[0];
  const std::vector<ExprId>& lv = adj.adjoint_vars;
  const std::vector<ExprId> dfda = {mul({x, y}), n(0), mul({b, z})};
  std::vector<ExprId> symbols = {x, y, z, a, b};
  symbols.insert(symbols.end(), sv.begin(), sv.end());
  symbols.insert(symbols.end(), lv.begin(), lv.end());
  std::mt19937_64 rng(11);
  for (int trial = 0; trial < 6; ++trial) {
    const auto point = random_point(symbols, rng);
    BigRat lhs(BigInt(0));
    BigRat rhs(BigInt(0));
    for (size_t i = 0; i < 3; ++i) {
      lhs += value(adj.ode.rhs[i], point) * point.at(sv[i]) + point.at(lv[i]) * value(s.extended_ode.rhs[3 + i], point);
      rhs += point.at(lv[i]) * value(dfda[i], point);
    }
    EXPECT_EQ(lhs, rhs);
  }
  // A shorter gradient gives conditions for its entries only.
  EXPECT_EQ(adjoint_ode(ode, {n(1)}, pool).gradient_conditions.size(), 1u);
  EXPECT_TRUE(adjoint_ode(ode, {}, pool).ode.initial_conditions.empty());
}

}  // namespace
}  // namespace quorvane
