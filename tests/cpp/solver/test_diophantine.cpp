// The Diophantine solver: its classification, answers and errors. Every
// answer is checked by substitution: family members, points, and Pell
// solutions and their multiples by the unit satisfy the equation exactly.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "core/flint/integer_ntheory.hpp"
#include "core/solver/diophantine/diophantine.hpp"
#include "tests/cpp/support/error_text.hpp"
#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/poly_expr_fixture.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

class DiophantineTest : public test::PolyExprFixture {
 protected:
  ExprId t = pool.symbol("_t", Domain::Integer);

  DiophantineSolution solve(ExprId eq, Budget* budget = nullptr) { return solve_diophantine(pool, eq, {x, y}, budget); }
  std::string error(ExprId eq, std::vector<ExprId> vars = {}) {
    if (vars.empty()) vars = {x, y};
    return test::error_text<DiophantineError>([&] { solve_diophantine(pool, eq, vars); });
  }
  BigInt value(ExprId e) { return testing::exact_eval(pool, e, {})->numerator(); }
  // The equation's value at (x, y).
  BigRat at(ExprId eq, const BigInt& vx, const BigInt& vy) {
    return *testing::exact_eval(pool, eq, {{x, BigRat(vx)}, {y, BigRat(vy)}});
  }
  std::string pair_text(const ExprPair& p) { return "(" + value(p[0]).to_string() + ", " + value(p[1]).to_string() + ")"; }

  // Every family member for t in [-4, 4] solves the equation.
  void expect_families_solve(ExprId eq, const ParametricLinear& s) {
    EXPECT_EQ(s.parameter, t);
    for (const ExprPair& f : s.families) {
      for (int64_t v = -4; v <= 4; ++v) {
        const std::map<ExprId, BigRat> point{{t, BigRat(BigInt(v))}};
        const BigRat vx = *testing::exact_eval(pool, f[0], point), vy = *testing::exact_eval(pool, f[1], point);
        ASSERT_TRUE(vx.is_integer() && vy.is_integer());
        EXPECT_TRUE(at(eq, vx.numerator(), vy.numerator()).is_zero()) << v;
      }
    }
  }
  // The point (X, Y) of a Pell answer as (x, y).
  BigRat at_pell(ExprId eq, const BigInt& vx, const BigInt& vy, bool x_is_first) {
    return x_is_first ? at(eq, vx, vy) : at(eq, vy, vx);
  }
};

TEST_F(DiophantineTest, LinearFamiliesAsBuilt) {
  // 3x + 5y − 7: x = 14 + 5t, y = −7 + (−1)·3·t, unsimplified.
  ExprId eq = add({mul({n(3), x}), mul({n(5), y}), n(-7)});
  auto s = std::get<ParametricLinear>(solve(eq));
  ASSERT_EQ(s.families.size(), 1u);
  EXPECT_EQ(s.families[0][0], add({n(14), mul({n(5), t})}));
  EXPECT_EQ(s.families[0][1], add({n(-7), mul({n(-1), n(3), t})}));
  expect_families_solve(eq, s);
  // −3x + 5y + 1: the Euclidean algorithm ends at −1, so (x0, y0) = (−2, −1).
  eq = add({mul({n(-3), x}), mul({n(5), y}), n(1)});
  s = std::get<ParametricLinear>(solve(eq));
  EXPECT_EQ(s.families[0][0], add({n(2), mul({n(5), t})}));
  EXPECT_EQ(s.families[0][1], add({n(1), mul({n(-1), n(-3), t})}));
  expect_families_solve(eq, s);
  // 2x − 4 in x, y: y is free.
  eq = add({mul({n(2), x}), n(-4)});
  s = std::get<ParametricLinear>(solve(eq));
  EXPECT_EQ(s.families[0][0], add({n(2), mul({n(0), t})}));
  EXPECT_EQ(s.families[0][1], add({n(0), mul({n(-1), n(1), t})}));
  EXPECT_TRUE(std::holds_alternative<NoSolution>(solve(add({mul({n(2), x}), mul({n(4), y}), n(-3)}))));
  EXPECT_TRUE(std::holds_alternative<NoSolution>(solve(n(5))));
  EXPECT_EQ(error(add({x, mul({n(-1), x})})), "E-DIOPH-003: diophantine: unsupported: every integer pair is a solution");
}

// The cofactors of the Euclidean algorithm with truncated quotients, the
// reference the solver's cofactors must equal.
std::pair<BigInt, BigInt> euclid_cofactors(const BigInt& a, const BigInt& b) {
  BigInt r0 = a, r1 = b, s0(1), s1(0), t0(0), t1(1);
  while (!r1.is_zero()) {
    const BigInt q = BigInt::tdiv(r0, r1);
    BigInt r2 = r0 - q * r1, s2 = s0 - q * s1, t2 = t0 - q * t1;
    r0 = std::move(r1), r1 = std::move(r2);
    s0 = std::move(s1), s1 = std::move(s2);
    t0 = std::move(t1), t1 = std::move(t2);
  }
  if (r0.sign() < 0) return {-s0, -t0};
  return {s0, t0};
}

TEST_F(DiophantineTest, LinearCofactorsAreTheEuclideanOnesAndEverySolutionIsOnTheFamily) {
  std::mt19937_64 rng(3);
  for (int i = 0; i < 400; ++i) {
    const int64_t a = static_cast<int64_t>(rng() % 41) - 20, b = static_cast<int64_t>(rng() % 41) - 20;
    const int64_t c = static_cast<int64_t>(rng() % 61) - 30;
    if (a == 0 && b == 0) continue;
    SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    ExprId eq = add({mul({n(a), x}), mul({n(b), y}), n(c)});
    DiophantineSolution got = solve(eq);
    const int64_t g = std::gcd(a, b);
    if (c % g != 0) {
      EXPECT_TRUE(std::holds_alternative<NoSolution>(got));
      continue;
    }
    const auto& s = std::get<ParametricLinear>(got);
    const auto [x0, y0] = euclid_cofactors(BigInt(a), BigInt(b));
    const BigInt k(-c / g);
    EXPECT_EQ(s.families[0][0], add({pool.integer(x0 * k), mul({n(b / g), t})}));
    expect_families_solve(eq, s);
    // Every solution in a box lies on the family: x − x(0) is a multiple of b/g.
    for (int64_t vx = -15; vx <= 15; ++vx) {
      for (int64_t vy = -15; vy <= 15; ++vy) {
        if (a * vx + b * vy + c != 0) continue;
        const int64_t dx = vx - (x0 * k).to_i64(), step = b / g;
        EXPECT_TRUE(step == 0 ? dx == 0 : dx % step == 0) << vx << " " << vy;
      }
    }
  }
}

TEST_F(DiophantineTest, HundredDigitCoefficients) {
  const BigInt a = *BigInt::from_string(std::string(100, '7')), b = *BigInt::from_string("1" + std::string(99, '3'));
  const BigInt c = *BigInt::from_string("9" + std::string(99, '1'));
  ExprId eq = add({mul({pool.integer(a), x}), mul({pool.integer(b), y}), pool.integer(c)});
  DiophantineSolution got = solve(eq);
  if (!c.divisible_by(BigInt::gcd(a, b))) {
    EXPECT_TRUE(std::holds_alternative<NoSolution>(got));
    return;
  }
  expect_families_solve(eq, std::get<ParametricLinear>(got));
}

TEST_F(DiophantineTest, PellEquationsWithoutSolutionAnswerNoSolutionAsEveryKindDoes) {
  // Proven by the classes (none has a solution): the answer NoSolution, as
  // for a linear equation the gcd rules out or a sum of two squares no
  // representation has; a brute search agrees in a box.
  struct Case {
    int64_t a, d, n;  // a·x² − d·y² = n
  };
  for (const Case& c : {Case{1, 3, 2}, Case{2, 6, 4}, Case{1, 28, 2}, Case{1, 7, 3}}) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.d) + " " + std::to_string(c.n));
    EXPECT_TRUE(std::holds_alternative<NoSolution>(
        solve(add({mul({n(c.a), pw(x, n(2))}), mul({n(-c.d), pw(y, n(2))}), n(-c.n)}))));
    for (int64_t vx = 0; vx <= 300; ++vx) {
      for (int64_t vy = 0; vy <= 60; ++vy) EXPECT_NE(c.a * vx * vx - c.d * vy * vy, c.n);
    }
  }
}

TEST_F(DiophantineTest, ErrorsInTheirOrder) {
  const ExprId cube = add({pw(x, n(3)), y});
  EXPECT_EQ(error(cube, {x, y, z}), "E-DIOPH-003: diophantine: unsupported: exactly two variables are required");
  EXPECT_EQ(error(cube, {x}), "E-DIOPH-003: diophantine: unsupported: exactly two variables are required");
  EXPECT_EQ(error(add({pool.func("sin", {x}), y})),
            "E-DIOPH-001: diophantine: not a polynomial: function 'sin' is not a polynomial");
  EXPECT_EQ(error(add({mul({pool.rational_i32(1, 2), x}), y, n(-1)})),
            "E-DIOPH-002: diophantine: coefficients must be rational integers");
  EXPECT_EQ(error(cube), "E-DIOPH-003: diophantine: unsupported: degree > 2 is not supported");
  EXPECT_EQ(error(add({mul({pw(x, n(2)), y}), n(-1)})), "E-DIOPH-003: diophantine: unsupported: degree > 2 is not supported");
  const std::string linear_terms =
      "E-DIOPH-003: diophantine: unsupported: quadratic with linear or xy terms is not implemented";
  EXPECT_EQ(error(add({mul({x, y}), n(-1)})), linear_terms);
  EXPECT_EQ(error(add({pw(x, n(2)), y})), linear_terms);
  EXPECT_EQ(error(add({pw(x, n(2)), n(-4)})), "E-DIOPH-003: diophantine: unsupported: unrecognized binary quadratic shape");
  EXPECT_EQ(error(add({mul({n(2), pw(x, n(2))}), mul({n(3), pw(y, n(2))}), n(-5)})),
            "E-DIOPH-003: diophantine: unsupported: x\xC2\xB2 and y\xC2\xB2 must have equal coefficients for the "
            "ellipse case");
  EXPECT_EQ(error(add({pw(x, n(2)), mul({n(-4), pw(y, n(2))}), n(-5)})),
            "E-DIOPH-003: diophantine: unsupported: no fundamental unit (D may be a perfect square)");
  EXPECT_EQ(error(add({mul({n(2), pw(x, n(2))}), mul({n(-3), pw(y, n(2))}), n(-5)})),
            "E-DIOPH-003: diophantine: unsupported: Pell-type equation must reduce to x\xC2\xB2 - D\xC2\xB7y\xC2\xB2 = "
            "N (leading x\xC2\xB2 coefficient 1 after gcd)");
  // No error interns a node.
  const uint32_t before = pool.len();
  error(add({pw(x, n(2)), mul({n(-4), pw(y, n(2))}), n(-5)}));
  EXPECT_EQ(pool.len(), before);
}

TEST_F(DiophantineTest, SumsOfTwoSquares) {
  auto points = [&](ExprId eq) {
    std::string out;
    const DiophantineSolution s = solve(eq);
    for (const ExprPair& p : std::get<Finite>(s).points) {
      EXPECT_TRUE(at(eq, value(p[0]), value(p[1])).is_zero());
      out += pair_text(p);
    }
    return out;
  };
  auto sq = [&](ExprId v) { return pw(v, n(2)); };
  EXPECT_EQ(points(add({mul({n(2), sq(x)}), mul({n(2), sq(y)}), n(-10)})), "(1, 2)(2, 1)");
  EXPECT_EQ(points(add({sq(x), sq(y)})), "(0, 0)");
  EXPECT_EQ(points(add({mul({n(-1), sq(x)}), mul({n(-1), sq(y)}), n(5)})), "(1, 2)(2, 1)");
  EXPECT_EQ(points(add({sq(x), sq(y), n(-25)})), "(3, 4)(4, 3)(0, 5)(5, 0)");
  EXPECT_TRUE(std::holds_alternative<NoSolution>(solve(add({mul({n(2), sq(x)}), mul({n(2), sq(y)}), n(-3)}))));
  EXPECT_TRUE(std::holds_alternative<NoSolution>(solve(add({sq(x), sq(y), n(1)}))));
  EXPECT_TRUE(std::holds_alternative<NoSolution>(solve(add({sq(x), sq(y), n(-21)}))));
  // Above 256 bits every representation is listed: 5^20·13^20·2^300 has
  // 21·21, and (0, √n) besides (√n, 0) since it is a square.
  const BigInt big_n = BigInt::pow(BigInt(5 * 13), 20) * BigInt::pow(BigInt(2), 300);
  const auto many = std::get<Finite>(solve(add({sq(x), sq(y), pool.integer(-big_n)})));
  EXPECT_EQ(many.points.size(), 21u * 21u + 1);
  for (const ExprPair& p : many.points) {
    const BigInt a = value(p[0]), b = value(p[1]);
    EXPECT_EQ(a * a + b * b, big_n);
  }
  // A representable n the factoriser cannot split within its limits is
  // unsupported, not "no solution".
  BigInt p = next_prime(BigInt::pow(BigInt(2), 130), false), q = next_prime(BigInt::pow(BigInt(2), 131), false);
  while (p.mod_u64(4) != 1) p = next_prime(p, false);
  while (q.mod_u64(4) != 1) q = next_prime(q, false);
  EXPECT_EQ(error(add({sq(x), sq(y), pool.integer(-(p * q))})),
            "E-DIOPH-003: diophantine: unsupported: search bound exceeded");
}

TEST_F(DiophantineTest, ZeroRightHandSideGivesBothLines) {
  auto sq = [&](ExprId v) { return pw(v, n(2)); };
  auto families = [&](ExprId eq) {
    const auto s = std::get<ParametricLinear>(solve(eq));
    expect_families_solve(eq, s);
    return s.families;
  };
  // x² − 4y²: x = 2t and x = −2t; (−2, 1) lies on the second.
  ExprId eq = add({sq(x), mul({n(-4), sq(y)})});
  EXPECT_EQ(families(eq), (std::vector<ExprPair>{{mul({n(2), t}), t}, {mul({n(-2), t}), t}}));
  EXPECT_TRUE(at(eq, BigInt(-2), BigInt(1)).is_zero());
  // 4x² − y²: y = ±2x.
  EXPECT_EQ(families(add({mul({n(4), sq(x)}), mul({n(-1), sq(y)})})),
            (std::vector<ExprPair>{{t, mul({n(2), t})}, {t, mul({n(-2), t})}}));
  // −x² + 4y²: X is y; the families stay (x(t), y(t)): x = ±2t, y = t.
  EXPECT_EQ(families(add({mul({n(-1), sq(x)}), mul({n(4), sq(y)})})),
            (std::vector<ExprPair>{{mul({n(2), t}), t}, {mul({n(-2), t}), t}}));
  // x² − y²: the factor 1 stays an Integer node.
  EXPECT_EQ(families(add({sq(x), mul({n(-1), sq(y)})})),
            (std::vector<ExprPair>{{mul({n(1), t}), t}, {mul({n(-1), t}), t}}));
  // 4x² = 9y² holds at (3, 2): the lines 2x = ±3y.
  EXPECT_EQ(families(add({mul({n(4), sq(x)}), mul({n(-9), sq(y)})})),
            (std::vector<ExprPair>{{mul({n(3), t}), mul({n(2), t})}, {mul({n(-3), t}), mul({n(2), t})}}));
  const auto only_origin = std::get<Finite>(solve(add({sq(x), mul({n(-2), sq(y)})})));
  EXPECT_EQ(only_origin.points, (std::vector<ExprPair>{{n(0), n(0)}}));
  // One parameter symbol per pool.
  EXPECT_EQ(std::get<ParametricLinear>(solve(add({x, y}))).parameter, t);
}

TEST_F(DiophantineTest, PellAnswers) {
  auto sq = [&](ExprId v) { return pw(v, n(2)); };
  // x² − 2y² = 1, and −2x² + y² = 1 with X = y.
  for (bool x_first : {true, false}) {
    ExprId eq = x_first ? add({sq(x), mul({n(-2), sq(y)}), n(-1)}) : add({mul({n(-2), sq(x)}), sq(y), n(-1)});
    const auto s = std::get<PellFundamental>(solve(eq));
    EXPECT_EQ(value(s.d), BigInt(2));
    EXPECT_EQ(pair_text(s.fundamental), "(3, 2)");
    EXPECT_TRUE(at_pell(eq, BigInt(3), BigInt(2), x_first).is_zero());
  }
  // x² − 10y² = 9: a particular solution from every class.
  ExprId eq = add({sq(x), mul({n(-10), sq(y)}), n(-9)});
  auto g = std::get<PellGeneralized>(solve(eq));
  std::string listed;
  for (const ExprPair& p : g.particulars) listed += pair_text(p);
  EXPECT_EQ(listed, "(3, 0)(7, -2)(7, 2)");
  EXPECT_EQ(pair_text(g.unit), "(19, 6)");
  EXPECT_EQ(value(g.n), BigInt(9));
  // Every particular times the unit, twice, still solves the equation.
  for (const ExprPair& p : g.particulars) {
    BigInt vx = value(p[0]), vy = value(p[1]);
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(at(eq, vx, vy).is_zero());
      BigInt nx = vx * BigInt(19) + BigInt(60) * vy, ny = vx * BigInt(6) + vy * BigInt(19);
      vx = std::move(nx), vy = std::move(ny);
    }
  }
  // x² − 61y² = 25434271 has the solution (18582670, 2379267), beyond a
  // search of y up to 2·10^6.
  eq = add({sq(x), mul({n(-61), sq(y)}), n(-25434271)});
  g = std::get<PellGeneralized>(solve(eq));
  EXPECT_FALSE(g.particulars.empty());
  for (const ExprPair& p : g.particulars) EXPECT_TRUE(at(eq, value(p[0]), value(p[1])).is_zero());
  // x² − 7y² = 2 and x² − 2y² = −1.
  g = std::get<PellGeneralized>(solve(add({sq(x), mul({n(-7), sq(y)}), n(-2)})));
  EXPECT_EQ(pair_text(g.particulars[0]), "(3, 1)");
  EXPECT_EQ(pair_text(g.unit), "(8, 3)");
  g = std::get<PellGeneralized>(solve(add({sq(x), mul({n(-2), sq(y)}), n(1)})));
  EXPECT_EQ(pair_text(g.particulars[0]), "(1, 1)");
  // gcd(2, 6) does not divide 5: the answer, not the error.
  EXPECT_TRUE(std::holds_alternative<NoSolution>(solve(add({mul({n(2), sq(x)}), mul({n(-6), sq(y)}), n(-5)}))));
}

TEST_F(DiophantineTest, LongPeriodsAreUnsupportedNotUnsolvable) {
  // √p for a prime p near 10^15 has a period far past the step limits.
  const BigInt p = next_prime(BigInt::pow(BigInt(10), 15), false);
  EXPECT_EQ(error(add({pw(x, n(2)), mul({pool.integer(-p), pw(y, n(2))}), n(-7)})),
            "E-DIOPH-003: diophantine: unsupported: search bound exceeded");
}

TEST_F(DiophantineTest, HugeNumbersMeetTheirCapsNotAHang) {
  auto sq = [&](ExprId v) { return pw(v, n(2)); };
  const BigInt ten = BigInt::pow(BigInt(10), 3000);
  const std::string unsupported = "E-DIOPH-003: diophantine: unsupported: search bound exceeded";
  // Steps on states of 5000 bits cost their size: the period's cap comes soon.
  EXPECT_EQ(error(add({sq(x), mul({pool.integer(-(ten * BigInt(2))), sq(y)}), n(-1)})), unsupported);
  // 5^20000 factors at once, but its 20002 representations would fill
  // gigabits: past the cap on the answer's size.
  EXPECT_EQ(error(add({sq(x), sq(y), pool.integer(-BigInt::pow(BigInt(5), 20000))})), unsupported);
  // x² − 2y² = 7^60001: each of the 30001 divisors f with f² | N has two
  // roots modulo 7^(60001 − 2j), whose expansions run on numbers of that size.
  EXPECT_EQ(error(add({sq(x), mul({n(-2), sq(y)}), pool.integer(-BigInt::pow(BigInt(7), 60001))})), unsupported);
  // 13000 bits left after trial division: not even tested for primality.
  EXPECT_EQ(error(add({sq(x), sq(y), pool.integer(-(ten * ten + BigInt(9)))})), unsupported);
  // Short periods and easy factorisations pass at large sizes: 10^600 + 1 has
  // period 1, and 10^600 = 2^600·5^600 has 601 representations and (0, √n).
  const BigInt small_ten = BigInt::pow(BigInt(10), 300);
  const ExprId d = pool.integer(-(small_ten * small_ten + BigInt(1)));
  const auto unit = std::get<PellFundamental>(solve(add({sq(x), mul({d, sq(y)}), n(-1)})));
  EXPECT_EQ(value(unit.fundamental[1]), small_ten * BigInt(2));
  EXPECT_EQ(std::get<Finite>(solve(add({sq(x), sq(y), pool.integer(-(small_ten * small_ten))}))).points.size(), 602u);
}

TEST_F(DiophantineTest, BudgetReachesEverySearch) {
  auto sq = [&](ExprId v) { return pw(v, n(2)); };
  for (ExprId eq : {add({sq(x), mul({n(-991), sq(y)}), n(-999009)}), add({sq(x), sq(y), big("-65" + std::string(30, '0'))})}) {
    testing::expect_budget_handed_on([&](Budget* b) { return std::string(diophantine_kind(solve(eq, b))); });
  }
}

}  // namespace
}  // namespace quorvane
