// Differential elimination and index reduction with its fallback.
#include <gtest/gtest.h>

#include "core/diffalg/reduce_dae_index.hpp"
#include "core/errors/area_error.hpp"
#include "core/groebner/buchberger.hpp"
#include "core/solver/poly_system.hpp"
#include "tests/cpp/support/error_text.hpp"
#include "tests/cpp/support/model_fixture.hpp"

namespace quorvane {
namespace {

using test::error_text;

class RosenfeldGroebnerTest : public test::ModelFixture {
 protected:
  ExprId a = sym("a");
  ExprId k = sym("k");

  RosenfeldGroebnerResult run(const DAE& d, uint64_t rounds) {
    return rosenfeld_groebner_eliminate(d, pool, MonomialOrder::Grevlex, rounds);
  }
};

TEST_F(RosenfeldGroebnerTest, JetOrder) {
  const DAE d = dae({sub(mul({k, dx}), pool.func("f", {a}))}, {x}, {dx});
  EXPECT_EQ(texts(collect_jet_variables(d, d.equations, pool)), (std::vector<std::string>{"t", "x", "dx/dt", "k", "a"}));
}

TEST_F(RosenfeldGroebnerTest, RoundLimitZeroJudgesTheInputAlone) {
  const DAE d = dae({sub(dx, x)}, {x}, {dx});
  const RosenfeldGroebnerResult r = run(d, 0);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.prolongation_rounds, 0u);
  EXPECT_TRUE(r.consistent);
  ASSERT_TRUE(r.final_basis.has_value());
  EXPECT_EQ(r.final_basis->generators.size(), 1u);
  EXPECT_EQ(r.components.size(), 1u);
}

TEST_F(RosenfeldGroebnerTest, NonzeroConstantIsInconsistentAtOnce) {
  const DAE d = dae({sub(dx, x), n(1)}, {x}, {dx});
  const RosenfeldGroebnerResult r = run(d, kDefaultProlongRounds);
  EXPECT_FALSE(r.consistent);
  EXPECT_FALSE(r.final_basis.has_value());
  EXPECT_TRUE(r.components.empty());
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(r.prolongation_rounds, 0u);
  // A constraint whose derivative contradicts it shows in the next round.
  const RosenfeldGroebnerResult later = run(dae({sub(t, n(1))}, {x}, {dx}), kDefaultProlongRounds);
  EXPECT_FALSE(later.consistent);
  EXPECT_EQ(later.prolongation_rounds, 1u);
}

TEST_F(RosenfeldGroebnerTest, SaturatesWhenProlongationsBringNothing) {
  const RosenfeldGroebnerResult r = run(dae({sub(pw(a, 2), n(2))}, {x}, {dx}), kDefaultProlongRounds);
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(r.prolongation_rounds, 0u);
  EXPECT_TRUE(r.consistent);
}

TEST_F(RosenfeldGroebnerTest, TruncatesAtTheRoundLimit) {
  const DAE d = dae({sub(dx, x)}, {x}, {dx});
  const RosenfeldGroebnerResult r = run(d, 3);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.prolongation_rounds, 3u);
  // The working system keeps the input equations and lists the promotions.
  EXPECT_EQ(r.working_dae.equations, d.equations);
  EXPECT_EQ(texts(r.working_dae.variables), (std::vector<std::string>{"x", "dx/dt", "ddx/dt/dt", "dddx/dt/dt/dt"}));
}

// Regression: the jet of a round was rebuilt with the promoted derivatives
// before the parameters, so the polynomials padded from the previous round
// read a parameter's exponents as a derivative's. Positions stay now: the
// basis is the one of x' − k·x and its prolongation x'' − k·x' over
// [t, x, x', k, x''].
TEST_F(RosenfeldGroebnerTest, ParametersKeepTheirJetPositions) {
  const ExprId ddx = sym("ddx/dt/dt");
  const DAE d = dae({sub(dx, mul({k, x}))}, {x}, {dx});
  const RosenfeldGroebnerResult r = run(d, 1);
  ASSERT_TRUE(r.final_basis.has_value());
  const std::vector<ExprId> jet = {t, x, dx, k, ddx};
  const std::vector<GbPoly> expected =
      buchberger(exprs_to_gbpolys(pool, {sub(dx, mul({k, x})), sub(ddx, mul({k, dx}))}, jet), MonomialOrder::Grevlex);
  EXPECT_EQ(r.final_basis->generators, expected);
}

// Regression: a round whose jet does not grow (prolongations in the time
// variable and parameters only) broke the padding's "must grow" contract.
TEST_F(RosenfeldGroebnerTest, AJetThatDoesNotGrowIsPaddedByNothing) {
  const RosenfeldGroebnerResult r = run(dae({sub(pw(t, 2), a)}, {x}, {dx}), kDefaultProlongRounds);
  EXPECT_FALSE(r.consistent);  // 2t, then 2: the constant shows the contradiction
  EXPECT_EQ(r.prolongation_rounds, 2u);
}

// Regression: prolonging x' + y = 0 gives x'' + y'; x' was not promoted
// (the prolongation no longer holds it), so the next round missed x''' and
// made y'' = 0 of x'' + y', and with y = t^2 (y'' = 2) the consistent system
// was judged inconsistent.
TEST_F(RosenfeldGroebnerTest, ADerivativeHeldLinearlyKeepsItsChain) {
  const DAE d = dae({add({dx, y}), sub(y, pw(t, 2))}, {x, y}, {dx, dy});
  for (uint64_t rounds : {2u, 3u, 8u}) EXPECT_TRUE(run(d, rounds).consistent) << rounds;
  // x' is listed with its derivative x'', whose own derivative the chain rule finds.
  const DAE& work = run(d, 1).working_dae;
  EXPECT_EQ(texts(work.variables), (std::vector<std::string>{"x", "y", "dy/dt", "dx/dt"}));
  EXPECT_EQ(text(total_time_derivative(sym("ddx/dt/dt"), work.variables, work.derivatives, t, pool)), "dddx/dt/dt/dt");
}

TEST_F(RosenfeldGroebnerTest, Failures) {
  EXPECT_EQ(error_text<RosenfeldGroebnerError>([&] { run(dae({}, {x}, {dx}), 8); }),
            "E-DAE-006: empty equation system");
  EXPECT_EQ(error_text<RosenfeldGroebnerError>([&] { run(dae({sub(dx, pool.func("sin", {x}))}, {x}, {dx}), 8); }),
            "E-DAE-005: not a polynomial: not a polynomial: function 'sin' is not a polynomial");
  EXPECT_EQ(error_text<RosenfeldGroebnerError>([&] { run(dae({sub(dx, y), pool.func("abs", {t})}, {x}, {dx}), 8); }),
            "E-DAE-005: not a polynomial: not a polynomial: function 'abs' is not a polynomial");
  EXPECT_EQ(error_text<RosenfeldGroebnerError>([&] { consistent_components({}, MonomialOrder::Lex); }),
            "E-DAE-006: empty equation system");
}

TEST_F(RosenfeldGroebnerTest, IndexReductionPrefersPantelides) {
  const DAE d = dae({sub(dx, y), sub(x, t)}, {x, y}, {dx, dy});
  const DaeIndexReduction r = reduce_dae_index(d, pool, MonomialOrder::Grevlex);
  ASSERT_TRUE(std::holds_alternative<PantelidesResult>(r));
  EXPECT_EQ(std::get<PantelidesResult>(r).differentiation_steps, 1u);
}

TEST_F(RosenfeldGroebnerTest, IndexReductionFallsBackPastTheRoundLimit) {
  const DAE d = dae({sub(dx, y), sub(pw(a, 2), n(2))}, {x, y}, {dx, dy});
  EXPECT_THROW(d.pantelides(pool), DaeError);
  const DaeIndexReduction r = reduce_dae_index(d, pool, MonomialOrder::Lex);
  ASSERT_TRUE(std::holds_alternative<RosenfeldGroebnerResult>(r));
  const RosenfeldGroebnerResult& rg = std::get<RosenfeldGroebnerResult>(r);
  EXPECT_TRUE(rg.consistent);
  EXPECT_EQ(rg.final_basis->order, MonomialOrder::Lex);
  // The fallback's failures become DaeError::Differentiation with the text
  // they carry: the conversion's, which says "not a polynomial" once.
  const DAE bad = dae({sub(dx, y), pool.func("sin", {a})}, {x, y}, {dx, dy});
  EXPECT_EQ(error_text<DaeError>([&] { reduce_dae_index(bad, pool, MonomialOrder::Grevlex); }),
            "E-DAE-001: differentiation error: not a polynomial: function 'sin' is not a polynomial");
  // Other Pantelides failures pass unchanged.
  const DAE abs_t = dae({sub(dx, y), sub(x, pool.func("abs", {t}))}, {x, y}, {dx, dy});
  EXPECT_EQ(error_text<DaeError>([&] { reduce_dae_index(abs_t, pool, MonomialOrder::Grevlex); }),
            "E-DAE-001: differentiation error: cannot differentiate abs: the function has no derivative rule (it has "
            "no derivative where its argument is 0)");
}

}  // namespace
}  // namespace quorvane
