// The DAE record: texts, incidence, pairing, the total time derivative and
// the promotion of derivative symbols.
#include <gtest/gtest.h>

#include <random>

#include "core/dae/dae.hpp"
#include "tests/cpp/support/model_fixture.hpp"

namespace quorvane {
namespace {

class DaeTest : public test::ModelFixture {
 protected:
  DAE semi_explicit() { return dae({sub(dx, y), add({x, y})}, {x, y}, {dx, dy}); }
};

TEST_F(DaeTest, TextAndIncidence) {
  const DAE d = semi_explicit();
  EXPECT_EQ(d.equations_text(pool), "  (dx/dt + (y * -1)) = 0\n  (x + y) = 0");
  EXPECT_EQ(DAE{}.equations_text(pool), "");
  EXPECT_EQ(d.incidence_matrix(pool), (std::vector<std::vector<bool>>{{true, true}, {true, true}}));
  // Occurrence looks into every node kind.
  const ExprId hidden = pool.piecewise({{pool.gt(t, n(0)), y}}, n(0));
  EXPECT_TRUE(equation_involves(hidden, y, dy, pool));
  EXPECT_FALSE(equation_involves(hidden, x, dx, pool));
}

TEST_F(DaeTest, PairingGivesEveryVariableADerivative) {
  DAE d;
  d.variables = {x, y};
  d.derivatives = {dx};
  EXPECT_EQ(paired_variables(d, pool).derivatives, (std::vector<ExprId>{dx, dy}));
  d.derivatives = {dx, dy, sym("extra")};
  EXPECT_EQ(paired_variables(d, pool).derivatives, (std::vector<ExprId>{dx, dy}));
}

// d/dt of x·y·t − sin(x) over the pairs: checked by its value at random points.
TEST_F(DaeTest, TotalTimeDerivativeIsTheChainRule) {
  const ExprId f = sub(mul({x, y, t}), pool.func("sin", {x}));
  const ExprId d = total_time_derivative(f, {x, y}, {dx, dy}, t, pool);
  const ExprId expected = add({mul({x, y}), mul({dx, y, t}), mul({x, dy, t}),
                               mul({n(-1), pool.func("cos", {x}), dx})});
  std::mt19937_64 rng(5);
  for (int k = 0; k < 4; ++k) {
    const EvalBindings at = {{x, 0.3 * k + 0.1}, {y, -1.25}, {t, 2.0 - k}, {dx, 0.7}, {dy, 1.0 + k}};
    EXPECT_NEAR(num(d, at), num(expected, at), 1e-12);
  }
  // A derivative that is not listed as a variable contributes its own term.
  const ExprId g = mul({dx, dx});
  const ExprId dg = total_time_derivative(g, {x}, {dx}, t, pool);
  EXPECT_EQ(text(dg), "(dx/dt * ddx/dt/dt * 2)");
  // Once dx/dt is listed (promoted), its term comes once, through its own pair.
  const ExprId ddx = sym("ddx/dt/dt");
  EXPECT_EQ(total_time_derivative(g, {x, dx}, {dx, ddx}, t, pool), dg);
  EXPECT_EQ(text(total_time_derivative(sym("p"), {x}, {dx}, t, pool)), "0");
}

// Regression: the chain rule ran over every pair, so a variable listed twice
// gave its term twice (d/dt(x − t) came out 2·dx/dt − 1), and so did a
// derivative symbol that two pairs share.
TEST_F(DaeTest, EachSymbolContributesOnce) {
  const ExprId w = sym("w");
  EXPECT_EQ(text(total_time_derivative(sub(x, t), {x, x}, {dx, dx}, t, pool)), "(dx/dt + -1)");
  const ExprId g = mul({dx, dx});
  EXPECT_EQ(total_time_derivative(g, {x, w}, {dx, dx}, t, pool), total_time_derivative(g, {x}, {dx}, t, pool));
  std::vector<ExprId> vars = {x, w, x};
  std::vector<ExprId> ders = {dx, dx, dx};
  add_derivative_variables(vars, ders, g, pool);
  EXPECT_EQ(texts(vars), (std::vector<std::string>{"x", "w", "x", "dx/dt"}));
}

TEST_F(DaeTest, PromotionOfDerivativeSymbols) {
  std::vector<ExprId> vars = {x, y};
  std::vector<ExprId> ders = {dx, dy};
  add_derivative_variables(vars, ders, sub(dx, mul({n(2), y})), pool);
  EXPECT_EQ(texts(vars), (std::vector<std::string>{"x", "y", "dx/dt"}));
  EXPECT_EQ(texts(ders), (std::vector<std::string>{"dx/dt", "dy/dt", "ddx/dt/dt"}));
  // Already a variable: nothing more.
  add_derivative_variables(vars, ders, dx, pool);
  EXPECT_EQ(vars.size(), 3u);
}

}  // namespace
}  // namespace quorvane
