// The Risch equation on a tower level: the fixed cases, solutions checked by
// substitution on constructed equations that have one, "no solution" on
// equations constructed to have none, and the pieces: denominators cleared,
// the linear equations and the lcms (the elimination is the algebra layer's,
// tests/cpp/algebra/test_linear_solve.cpp).
#include <gtest/gtest.h>

#include <string>

#include "core/base/contract.hpp"
#include "core/risch/tower_rde.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"
#include "tests/cpp/support/stop_poll.hpp"
#include "tests/cpp/support/tower_fixtures.hpp"

namespace quorvane {
namespace {

using namespace test;

RatFn rf(QPoly n, QPoly d = qp_int({1})) { return RatFn(std::move(n), std::move(d)); }
TExpr te(const RatFn& r) { return TExpr::from_ratfn(r); }
const TExpr kT = TExpr::theta();

template <class Level>
void expect_solves(const Level& level, const TExpr& f, const TExpr& g, const std::optional<TExpr>& y) {
  ASSERT_TRUE(y.has_value()) << "f = " << texpr_text(f) << ", g = " << texpr_text(g);
  EXPECT_EQ(TExpr::add(level.derivative(*y), TExpr::mul(f, *y)), g) << "y = " << texpr_text(*y);
}

TEST(TowerRde, FixedCases) {
  const ExpTowerField exp_x(RatFn::constant(1));
  const LogTowerField log_x(rf(qp_int({1}), qp_int({0, 1})));
  // g = 0: y = 0.
  EXPECT_TRUE(solve_tower_rde(exp_x, kT, TExpr())->is_zero());
  // y′ = 1 on Q(x)(e^x): y = x (free unknowns are zero, so no constant).
  EXPECT_EQ(*solve_tower_rde(exp_x, TExpr(), TExpr::from_i64(1)), te(RatFn::from_poly(qp_int({0, 1}))));
  EXPECT_EQ(*solve_tower_rde(exp_x, TExpr(), kT), kT);
  // y′ = 1/x on Q(x)(log x): y = t.
  EXPECT_EQ(*solve_tower_rde(log_x, TExpr(), te(rf(qp_int({1}), qp_int({0, 1})))), kT);
  // y′ = log x: y = x·t − x.
  const TExpr x_log_x_minus_x(TPoly{rf(qp_int({0, -1})), rf(qp_int({0, 1}))}, TPoly{RatFn::constant(1)});
  EXPECT_EQ(*solve_tower_rde(log_x, TExpr(), kT), x_log_x_minus_x);
  // y′ = −e^(−x) = D(1/t): the candidate t (from g's denominator) finds y = 1/t.
  const TExpr inv_t = *TExpr::inv(kT);
  expect_solves(exp_x, TExpr(), TExpr::neg(inv_t), solve_tower_rde(exp_x, TExpr(), TExpr::neg(inv_t)));
}

TEST(TowerRde, NoSolutionWhereNoneExists) {
  const ExpTowerField exp_x(RatFn::constant(1));
  const ExpTowerField exp_x2 = exp_x_squared();
  const LogTowerField log_x(rf(qp_int({1}), qp_int({0, 1})));
  struct Case {
    const char* what;
    std::optional<TExpr> y;
  };
  const Case cases[] = {
      // ∫ exp(x^2) is not elementary.
      {"y' = exp(x^2)", solve_tower_rde(exp_x2, TExpr(), kT)},
      // ∫ e^x / x is the exponential integral.
      {"y' = e^x / x", solve_tower_rde(exp_x, TExpr(), TExpr::mul(kT, te(rf(qp_int({1}), qp_int({0, 1})))))},
      // ∫ 1/x = log x, outside Q(x)(e^x).
      {"y' = 1/x over e^x", solve_tower_rde(exp_x, TExpr(), te(rf(qp_int({1}), qp_int({0, 1}))))},
      // ∫ 1/(x log x) = log log x.
      {"y' = 1/(x log x)",
       solve_tower_rde(log_x, TExpr(), *TExpr::inv(TExpr::mul(kT, te(RatFn::from_poly(qp_int({0, 1}))))))},
      // y′ + y = 1/x: y = e^(−x)·Ei(x).
      {"y' + y = 1/x", solve_tower_rde(exp_x, TExpr::from_i64(1), te(rf(qp_int({1}), qp_int({0, 1}))))},
      // ∫ 1/log x = li(x); ∫ e^x/x^2 = Ei(x) − e^x/x.
      {"y' = 1/log x", solve_tower_rde(log_x, TExpr(), *TExpr::inv(kT))},
      {"y' = e^x/x^2", solve_tower_rde(exp_x, TExpr(), TExpr::mul(kT, te(rf(qp_int({1}), qp_int({0, 0, 1})))))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.y.has_value());
  }
}

// g = D y + f·y for y in the ansatz (numerator in the box over a candidate
// denominator): a solution is found, and it solves the equation (it may
// differ from y by a solution of the homogeneous equation).
template <class Level>
void check_constructed(const Level& level, uint64_t seed) {
  RandomRationals r(seed);
  for (int trial = 0; trial < 9; ++trial) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial));
    TPoly num;
    const int t_terms = static_cast<int>(r.rng()() % 3) + 1;
    for (int i = 0; i < t_terms; ++i) num.push_back(RatFn::from_poly(r.poly(static_cast<int>(r.rng()() % 3), 5)));
    // The denominator comes from f's: y = num / (x t) is reached through the
    // candidate Df when f = c/(x t) + 1.
    TExpr y(num, TPoly{RatFn::constant(1)});
    TExpr f = TExpr::from_i64(static_cast<int64_t>(r.rng()() % 3));
    if (trial % 3 == 1) {
      const TExpr xt = TExpr::mul(kT, te(RatFn::from_poly(qp_int({0, 1}))));
      y = TExpr::mul(y, *TExpr::inv(xt));
      f = TExpr::add(f, *TExpr::inv(xt));
    } else if (trial % 3 == 2) {
      // Any f: y over f's cleared denominator is in the ansatz.
      f = random_texpr(r, 2, 1);
      y = TExpr::mul(y, *TExpr::inv(cleared_denominator(f)));
    }
    const TExpr g = TExpr::add(level.derivative(y), TExpr::mul(f, y));
    expect_solves(level, f, g, solve_tower_rde(level, f, g));
  }
}

TEST(TowerRde, ConstructedEquationsAreSolved) {
  check_constructed(ExpTowerField(RatFn::constant(1)), 41);
  check_constructed(exp_x_squared(), 42);
  check_constructed(LogTowerField(rf(qp_int({1}), qp_int({0, 1}))), 43);
  check_constructed(log_x_squared_plus_one(), 44);
  // Levels whose datum has poles: exp(1/x), exp(x^2/(x + 1)), log((x + 1)/(x − 2)).
  check_constructed(ExpTowerField(rf(qp_int({-1}), qp_int({0, 0, 1}))), 45);
  check_constructed(ExpTowerField(RatFn::derivative(rf(qp_int({0, 0, 1}), qp_int({1, 1})))), 46);
  check_constructed(LogTowerField(rf(qp_int({-3}), qp_int({-2, -1, 1}))), 47);
}

// Every candidate denominator is charged and polled: a poll that asks to stop
// ends the search with Interrupted, a small budget with LimitExceeded, and an
// ample one finds the same y.
TEST(TowerRde, BudgetStopsTheSearch) {
  const ExpTowerField exp_x(RatFn::constant(1));
  const TExpr inv_t = *TExpr::inv(kT);
  const TExpr g = TExpr::neg(inv_t);
  Budget counted;
  EXPECT_EQ(solve_tower_rde(exp_x, TExpr(), g, &counted), solve_tower_rde(exp_x, TExpr(), g));
  EXPECT_GT(counted.used(), 0u);
  Budget small(1);
  EXPECT_THROW(solve_tower_rde(exp_x, TExpr(), g, &small), LimitExceeded);
  testing::StopAtPoll stop{0, 1};
  Budget interrupted(Budget::kUnlimited, &testing::StopAtPoll::poll, &stop);
  EXPECT_THROW(solve_tower_rde(LogTowerField(rf(qp_int({1}), qp_int({0, 1}))), TExpr(), kT, &interrupted), Interrupted);
}

TEST(TowerRde, InputsPastTheCapAreRefused) {
  const ExpTowerField exp_x(RatFn::constant(1));
  EXPECT_THROW(solve_tower_rde(exp_x, TExpr(), TExpr::monomial(33, 0, BigRat::from_i64(1))), LimitExceeded);
  EXPECT_THROW(solve_tower_rde(exp_x, TExpr::monomial(0, 40, BigRat::from_i64(1)), kT), LimitExceeded);
}

TEST(TowerRde, Pieces) {
  // (t + 1/(2x)) / (t/x + 3/(x^2+1)) is stored as (x·t + 1/2) / (t + 3x/(x^2+1)):
  // the lcm of its coefficients' denominators is x^2 + 1.
  const TExpr a(TPoly{rf(qp_int({1}), qp_int({0, 2})), RatFn::constant(1)},
                TPoly{rf(qp_int({3}), qp_int({1, 0, 1})), rf(qp_int({1}), qp_int({0, 1}))});
  const TExpr cleared = cleared_denominator(a);
  EXPECT_EQ(cleared.denominator(), TPoly{RatFn::constant(1)});
  EXPECT_EQ(cleared.numerator(), (TPoly{rf(qp_int({0, 3})), rf(qp_int({1, 0, 1}))}));
  EXPECT_EQ(cleared_denominator(TExpr::from_i64(5)), TExpr::from_i64(1));

  EXPECT_EQ(qpoly_lcm(qp_int({0, 1}), qp_int({0, 0, 1})), qp_int({0, 0, 1}));
  EXPECT_EQ(qpoly_lcm(qp_int({0}), qp_int({1, 2})), qp_int({1, 2}));
  EXPECT_EQ(qpoly_lcm(qp_int({2, 2}), qp_int({})), qp_int({2, 2}));
  const TPoly t_plus_x{RatFn::from_poly(qp_int({0, 1})), RatFn::constant(1)};
  EXPECT_EQ(tower_poly_lcm({}, t_plus_x), t_plus_x);
  EXPECT_EQ(tower_poly_lcm(t_plus_x, t_plus_x), t_plus_x);

  // x·L1 + ... : L1 = 1/x, L2 = t, g = 2/x + t/2 → rows per power of t, then
  // per power of x over that power's x-denominators.
  const TowerLinearEquations eq =
      rde_linear_equations({te(rf(qp_int({1}), qp_int({0, 1}))), kT},
                           TExpr(TPoly{rf(qp_int({2}), qp_int({0, 1})), rf(qp({"1/2"}))}, TPoly{RatFn::constant(1)}));
  ASSERT_EQ(eq.rows.size(), 2u);
  EXPECT_EQ(eq.rows[0], (std::vector<BigRat>{rat(1), rat(0)}));
  EXPECT_EQ(eq.rhs[0], rat(2));
  EXPECT_EQ(eq.rows[1], (std::vector<BigRat>{rat(0), rat(1)}));
  EXPECT_EQ(eq.rhs[1], rat(1, 2));
}

}  // namespace
}  // namespace quorvane
