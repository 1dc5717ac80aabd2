// The ODE record: construction, lowering, autonomy, texts.
#include <gtest/gtest.h>

#include <random>

#include "core/diff/diff.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/subs.hpp"
#include "core/ode/ode.hpp"
#include "tests/cpp/support/error_text.hpp"
#include "tests/cpp/support/model_fixture.hpp"

namespace quorvane {
namespace {

using test::error_text;

class OdeTest : public test::ModelFixture {
 protected:
  // Substitutes the candidate solution (state i -> sol[i], a function of t)
  // into the system and returns d(sol_i)/dt - rhs_i(sol) for each i.
  std::vector<ExprId> residuals(const ODE& ode, const std::vector<ExprId>& sol) {
    SubstitutionMap m;
    for (size_t i = 0; i < sol.size(); ++i) m[ode.state_vars[i]] = sol[i];
    std::vector<ExprId> out;
    for (size_t i = 0; i < sol.size(); ++i) {
      out.push_back(sub(diff(sol[i], t, pool).value, substitute(pool, ode.rhs[i], m)));
    }
    return out;
  }
};

TEST_F(OdeTest, MakeNamesOneDerivativeSymbolPerState) {
  const ODE ode = ODE::make({x, y}, {y, mul({n(-1), x})}, t, pool);
  EXPECT_EQ(texts(ode.derivatives), (std::vector<std::string>{"dx/dt", "dy/dt"}));
  EXPECT_EQ(ode.derivatives[0], pool.symbol("dx/dt", Domain::Real));
  EXPECT_TRUE(ode.initial_conditions.empty());
  EXPECT_EQ(ode.time_var, t);
  // The derivative symbol does not follow the time variable's name.
  EXPECT_EQ(text(ODE::make({x}, {y}, sym("s"), pool).derivatives[0]), "dx/dt");
}

TEST_F(OdeTest, MakeRefusesWhatWouldShareAGeneratedName) {
  EXPECT_EQ(error_text<OdeError>([&] { ODE::make({x, y}, {y}, t, pool); }),
            "E-ODE-001: variable and RHS count mismatch");
  // A state that is not a symbol: every such state would share "d?/dt".
  EXPECT_EQ(error_text<OdeError>([&] { ODE::make({add({x, n(1)})}, {y}, t, pool); }),
            "E-ODE-004: state variable is not a symbol: (x + 1)");
  // Two states of one name (here two domains) would share their derivative symbol.
  EXPECT_EQ(error_text<OdeError>([&] { ODE::make({x, pool.symbol("x", Domain::Positive)}, {y, y}, t, pool); }),
            "E-ODE-004: two state variables are named 'x'");
  EXPECT_EQ(error_text<OdeError>([&] { ODE::make({x, x}, {y, y}, t, pool); }),
            "E-ODE-004: two state variables are named 'x'");
  // A refusal interns nothing.
  const ExprId two_x = mul({n(2), x});
  const uint32_t before = pool.len();
  EXPECT_THROW(ODE::make({two_x}, {y}, t, pool), OdeError);
  EXPECT_THROW(ODE::lower_to_first_order(two_x, y, 3, t, pool), OdeError);
  EXPECT_EQ(pool.len(), before);
}

TEST_F(OdeTest, EmptySystemIsAutonomousAndPrintsNothing) {
  const ODE ode = ODE::make({}, {}, t, pool);
  EXPECT_TRUE(ode.is_autonomous(pool));
  EXPECT_EQ(ode.fmt(pool), "");
}

TEST_F(OdeTest, LowerToFirstOrder) {
  const ExprId r = sym("r");
  EXPECT_EQ(error_text<OdeError>([&] { ODE::lower_to_first_order(x, r, 0, t, pool); }),
            "E-ODE-002: ODE is not first-order");
  const ODE one = ODE::lower_to_first_order(x, r, 1, t, pool);
  EXPECT_EQ(one.state_vars, std::vector<ExprId>{x});
  EXPECT_EQ(one.rhs, std::vector<ExprId>{r});
  const ODE three = ODE::lower_to_first_order(x, r, 3, t, pool);
  EXPECT_EQ(texts(three.state_vars), (std::vector<std::string>{"x", "x_1", "x_2"}));
  EXPECT_EQ(texts(three.derivatives), (std::vector<std::string>{"dx/dt", "dx_1/dt", "dx_2/dt"}));
  EXPECT_EQ(texts(three.rhs), (std::vector<std::string>{"x_1", "x_2", "r"}));
  // A non-symbol variable has no name to derive the states from.
  EXPECT_EQ(error_text<OdeError>([&] { ODE::lower_to_first_order(mul({n(2), x}), r, 2, t, pool); }),
            "E-ODE-004: state variable is not a symbol: (x * 2)");
  EXPECT_THROW(ODE::lower_to_first_order(x, r, kMaxLoweredOrder + 1, t, pool), LimitExceeded);
}

// Regression: the first lowered state was a new Real symbol named like the
// variable, a different node from a variable of another domain, so the rhs
// written in the variable did not refer to the state.
TEST_F(OdeTest, LoweringUsesTheVariableItselfAsFirstState) {
  const ExprId h = pool.symbol("h", Domain::Positive);
  const ODE ode = ODE::lower_to_first_order(h, mul({n(-1), h}), 2, t, pool);
  EXPECT_EQ(ode.state_vars[0], h);
  EXPECT_EQ(text(ode.state_vars[1]), "h_1");
}

// The lowered system reproduces the equation's solutions: y = t^2 solves
// y''' = y''·y − y'^2/2, and the truncated cosine series solves y'' = −y up
// to its first dropped term.
TEST_F(OdeTest, LoweredSystemReproducesSolutions) {
  std::mt19937_64 rng(33);
  {
    const ExprId y1 = sym("y_1");
    const ExprId y2 = sym("y_2");
    const ODE ode = ODE::lower_to_first_order(y, sub(mul({y2, y}), mul({q(1, 2), pw(y1, 2)})), 3, t, pool);
    ASSERT_EQ(ode.state_vars, (std::vector<ExprId>{y, y1, y2}));
    const ExprId sol = pw(t, 2);
    const std::vector<ExprId> res = residuals(ode, {sol, mul({n(2), t}), n(2)});
    for (int k = 0; k < 5; ++k) {
      const auto point = random_point({t}, rng);
      for (ExprId r : res) EXPECT_EQ(value(r, point), BigRat(BigInt(0))) << text(r);
    }
  }
  {
    const ODE ode = ODE::lower_to_first_order(y, mul({n(-1), y}), 2, t, pool);
    // Y = Σ_{k<=4} (−1)^k t^{2k}/(2k)! and Y' as states.
    std::vector<ExprId> terms;
    int64_t fact = 1;
    for (int k = 0; k <= 4; ++k) {
      if (k > 0) fact *= (2 * k - 1) * (2 * k);
      terms.push_back(mul({pool.rational(BigInt((k % 2 == 0) ? 1 : -1), BigInt(fact)), pw(t, 2 * k)}));
    }
    const ExprId sol = add(terms);
    const std::vector<ExprId> res = residuals(ode, {sol, diff(sol, t, pool).value});
    for (int k = 0; k < 5; ++k) {
      const auto point = random_point({t}, rng);
      EXPECT_EQ(value(res[0], point), BigRat(BigInt(0)));
      // Y'' + Y = Y_4 − Y_3: the last term kept, t^8/8!.
      const BigRat tt = point.at(t);
      const BigRat t2 = tt * tt;
      const BigRat expected = t2 * t2 * t2 * t2 / BigRat(BigInt(40320));
      EXPECT_EQ(value(res[1], point), expected);
    }
  }
}

// Regression: autonomy looked only through sums, products, powers and calls.
TEST_F(OdeTest, AutonomyLooksIntoEveryNodeKind) {
  struct Case {
    ExprId rhs;
    bool autonomous;
  };
  const ExprId positive_t = pool.piecewise({{pool.gt(t, n(0)), x}}, n(0));
  const Case cases[] = {
      {t, false},
      {mul({x, t}), false},
      {x, true},
      {positive_t, false},
      {add({x, pool.big_o(pw(t, 3))}), false},
      {pool.pred_eq(x, t), false},
      {pool.func("sin", {add({x, n(1)})}), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ODE::make({x}, {c.rhs}, t, pool).is_autonomous(pool), c.autonomous) << text(c.rhs);
  }
}

TEST_F(OdeTest, WithIcAndText) {
  const ExprId z = sym("z");
  ODE base = ODE::make({x}, {y}, t, pool);
  const ODE with = ODE(base).with_ic(x, z).with_ic(x, n(3));
  EXPECT_TRUE(base.initial_conditions.empty());
  EXPECT_EQ(with.fmt(pool), "  dx/dt = y\n  x(0) = z\n  x(0) = 3");
}

TEST_F(OdeTest, SimplifyRhsLeavesTheInputAlone) {
  const ExprId messy = add({x, x, mul({n(0), y})});
  const ODE ode = ODE::make({x}, {messy}, t, pool);
  const ODE simple = ode.simplify_rhs(pool);
  EXPECT_EQ(ode.rhs[0], messy);
  EXPECT_EQ(text(simple.rhs[0]), "(x * 2)");
  EXPECT_EQ(simple.derivatives, ode.derivatives);
}

}  // namespace
}  // namespace quorvane
