// The Risch equation on a tower level: the fixed cases; the complete case
// (exponential level, f free of t, g a Laurent polynomial in t), where every
// constructed equation is solved and the ones without solution are answered
// "no solution"; the box search at the edges of its box, where a miss is
// "undecided" and never "no solution"; and the pieces: denominators cleared,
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
void expect_solves(const Level& level, const TExpr& f, const TExpr& g, const RdeResult<TExpr>& y) {
  ASSERT_TRUE(y.is_solved()) << "f = " << texpr_text(f) << ", g = " << texpr_text(g);
  EXPECT_EQ(TExpr::add(level.derivative(y.value()), TExpr::mul(f, y.value())), g) << "y = " << texpr_text(y.value());
}

template <class Level>
TExpr image(const Level& level, const TExpr& f, const TExpr& y) {
  return TExpr::add(level.derivative(y), TExpr::mul(f, y));
}

TExpr x_power(uint64_t j) { return TExpr::monomial(0, j, BigRat::from_i64(1)); }

TEST(TowerRde, FixedCases) {
  const ExpTowerField exp_x(RatFn::constant(1));
  const LogTowerField log_x(rf(qp_int({1}), qp_int({0, 1})));
  // g = 0: y = 0, on either level.
  EXPECT_TRUE(solve_tower_rde(exp_x, kT, TExpr()).value().is_zero());
  EXPECT_TRUE(solve_tower_rde(log_x, kT, TExpr()).value().is_zero());
  // y′ = 1 on Q(x)(e^x): y = x (free unknowns are zero, so no constant).
  EXPECT_EQ(solve_tower_rde(exp_x, TExpr(), TExpr::from_i64(1)).value(), te(RatFn::from_poly(qp_int({0, 1}))));
  EXPECT_EQ(solve_tower_rde(exp_x, TExpr(), kT).value(), kT);
  // y′ = 1/x on Q(x)(log x): y = t.
  EXPECT_EQ(solve_tower_rde(log_x, TExpr(), te(rf(qp_int({1}), qp_int({0, 1})))).value(), kT);
  // y′ = log x: y = x·t − x.
  const TExpr x_log_x_minus_x(TPoly{rf(qp_int({0, -1})), rf(qp_int({0, 1}))}, TPoly{RatFn::constant(1)});
  EXPECT_EQ(solve_tower_rde(log_x, TExpr(), kT).value(), x_log_x_minus_x);
  // y′ = x^6·e^x, whose y = (x^6 − 6x^5 + … + 720)·e^x lies outside the box:
  // found by the complete case.
  const TExpr x6t = TExpr::mul(x_power(6), kT);
  const RdeResult<TExpr> x6 = solve_tower_rde(exp_x, TExpr(), x6t);
  expect_solves(exp_x, TExpr(), x6t, x6);
  EXPECT_EQ(x6.value(), TExpr(TPoly{RatFn(), RatFn::from_poly(qp_int({720, -720, 360, -120, 30, -6, 1}))},
                              TPoly{RatFn::constant(1)}));
  // y′ = −e^(−x) = D(1/t): the candidate t (from g's denominator) finds y = 1/t.
  const TExpr inv_t = *TExpr::inv(kT);
  expect_solves(exp_x, TExpr(), TExpr::neg(inv_t), solve_tower_rde(exp_x, TExpr(), TExpr::neg(inv_t)));
}

// Equations without a solution in the level: proved so in the complete case,
// "undecided" (never "no solution") outside it, where the search of the box
// proves nothing.
TEST(TowerRde, NoSolutionWhereNoneExists) {
  const ExpTowerField exp_x(RatFn::constant(1));
  const ExpTowerField exp_x2 = exp_x_squared();
  const LogTowerField log_x(rf(qp_int({1}), qp_int({0, 1})));
  const TExpr inv_x = te(rf(qp_int({1}), qp_int({0, 1})));
  struct Case {
    const char* what;
    RdeResult<TExpr> y;
    RdeStatus expected;
  };
  const Case cases[] = {
      // ∫ exp(x^2) is not elementary.
      {"y' = exp(x^2)", solve_tower_rde(exp_x2, TExpr(), kT), RdeStatus::NoSolution},
      // ∫ e^x / x is the exponential integral.
      {"y' = e^x / x", solve_tower_rde(exp_x, TExpr(), TExpr::mul(kT, inv_x)), RdeStatus::NoSolution},
      // ∫ 1/x = log x, outside Q(x)(e^x).
      {"y' = 1/x over e^x", solve_tower_rde(exp_x, TExpr(), inv_x), RdeStatus::NoSolution},
      // y′ + y = 1/x: y = e^(−x)·Ei(x).
      {"y' + y = 1/x", solve_tower_rde(exp_x, TExpr::from_i64(1), inv_x), RdeStatus::NoSolution},
      // ∫ e^x/x^2 = Ei(x) − e^x/x; ∫ (e^x + e^(−x))/x.
      {"y' = e^x/x^2", solve_tower_rde(exp_x, TExpr(), TExpr::mul(kT, te(rf(qp_int({1}), qp_int({0, 0, 1}))))),
       RdeStatus::NoSolution},
      {"y' = (e^x + 1/e^x)/x", solve_tower_rde(exp_x, TExpr(), TExpr::mul(TExpr::add(kT, *TExpr::inv(kT)), inv_x)),
       RdeStatus::NoSolution},
      // ∫ 1/(x log x) = log log x and ∫ 1/log x = li(x): logarithmic levels
      // lie outside the complete case.
      {"y' = 1/(x log x)", solve_tower_rde(log_x, TExpr(), *TExpr::inv(TExpr::mul(kT, x_power(1)))),
       RdeStatus::Undecided},
      {"y' = 1/log x", solve_tower_rde(log_x, TExpr(), *TExpr::inv(kT)), RdeStatus::Undecided},
      // A normal denominator in g: outside it too.
      {"y' = 1/(e^x + 1)", solve_tower_rde(exp_x, TExpr(), *TExpr::inv(TExpr::add(kT, TExpr::from_i64(1)))),
       RdeStatus::Undecided},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.y.status(), c.expected);
  }
}

// The complete case: y = Σ y_i·t^i with rational y_i of any degree (here
// numerators up to degree 8 over squared denominators) and f free of t, on
// exp(x), exp(x^2) and exp(1/x). Every equation built so is solved, by y
// itself unless a homogeneous solution exists; adding c·t/(x − 7) to g (a
// simple pole that no component can make) leaves none, which is proved.
TEST(TowerRde, CompleteCaseOnExponentialLevels) {
  const ExpTowerField levels[] = {ExpTowerField(RatFn::constant(1)), exp_x_squared(),
                                  ExpTowerField(rf(qp_int({-1}), qp_int({0, 0, 1})))};
  RandomRationals r(4410);
  for (const ExpTowerField& level : levels) {
    for (int trial = 0; trial < 8; ++trial) {
      SCOPED_TRACE("seed 4410, trial " + std::to_string(trial));
      const int low = -static_cast<int>(r.rng()() % 2), high = static_cast<int>(r.rng()() % 3);
      TExpr y;
      for (int i = low; i <= high; ++i) {
        QPoly den = r.poly(static_cast<int>(r.rng()() % 2), 4);
        den = qpoly_mul(den, den);
        const TExpr yi = te(RatFn(r.poly(static_cast<int>(r.rng()() % 9), 6), den));
        const TExpr power = i >= 0 ? TExpr::monomial(static_cast<uint64_t>(i), 0, BigRat::from_i64(1))
                                   : *TExpr::inv(TExpr::monomial(static_cast<uint64_t>(-i), 0, BigRat::from_i64(1)));
        y = TExpr::add(y, TExpr::mul(yi, power));
      }
      const TExpr f = te(random_ratfn(r, 2, 4));
      const TExpr g = image(level, f, y);
      if (g.is_zero()) continue;
      const RdeResult<TExpr> got = solve_tower_rde(level, f, g);
      expect_solves(level, f, g, got);
      const TExpr pole = TExpr::mul(kT, te(rf(qp_int({3}), qp_int({-7, 1}))));
      if (qpoly_degree(qpoly_gcd(f.is_zero() ? qpoly_one() : f.numerator()[0].denominator(), qp_int({-7, 1}))) == 0) {
        EXPECT_TRUE(solve_tower_rde(level, f, TExpr::add(g, pole)).proves_no_solution());
      }
    }
  }
}

// The box's edges, outside the complete case: x^5·t is inside, x^6·t is not
// and answers "undecided"; on the exponential level with f = t likewise.
TEST(TowerRde, EdgesOfTheSearchBox) {
  const LogTowerField log_x(rf(qp_int({1}), qp_int({0, 1})));
  const ExpTowerField exp_x(RatFn::constant(1));
  for (uint64_t j : {5, 6}) {
    SCOPED_TRACE("x^" + std::to_string(j));
    const TExpr y = TExpr::mul(x_power(j), kT);
    const RdeResult<TExpr> on_log = solve_tower_rde(log_x, TExpr(), image(log_x, TExpr(), y));
    const RdeResult<TExpr> on_exp = solve_tower_rde(exp_x, kT, image(exp_x, kT, x_power(j)));
    if (j == 5) {
      expect_solves(log_x, TExpr(), image(log_x, TExpr(), y), on_log);
      expect_solves(exp_x, kT, image(exp_x, kT, x_power(j)), on_exp);
    } else {
      EXPECT_TRUE(on_log.is_undecided());
      EXPECT_TRUE(on_exp.is_undecided());
    }
  }
  // t^3 is inside, t^4 is not.
  const TExpr t4 = TExpr::monomial(4, 0, BigRat::from_i64(1));
  EXPECT_TRUE(solve_tower_rde(log_x, kT, image(log_x, kT, TExpr::mul(t4, *TExpr::inv(kT)))).is_solved());
  EXPECT_TRUE(solve_tower_rde(log_x, kT, image(log_x, kT, t4)).is_undecided());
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
  EXPECT_EQ(solve_tower_rde(exp_x, kT, g, &counted), solve_tower_rde(exp_x, kT, g));
  EXPECT_GT(counted.used(), 0u);
  Budget small(1);
  EXPECT_THROW(solve_tower_rde(exp_x, kT, g, &small), LimitExceeded);
  // The complete case charges every power and its rational equation.
  Budget laurent;
  EXPECT_TRUE(solve_tower_rde(exp_x, TExpr(), g, &laurent).is_solved());
  EXPECT_GT(laurent.used(), 0u);
  Budget small_laurent(1);
  EXPECT_THROW(solve_tower_rde(exp_x, TExpr(), TExpr::mul(x_power(6), kT), &small_laurent), LimitExceeded);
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
