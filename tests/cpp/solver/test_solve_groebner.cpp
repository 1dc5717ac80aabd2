// Exact solving: the outcomes and value forms of the small cases, the
// branches whose leading coefficient vanishes, and, on a table of
// zero-dimensional systems and random ones, every solution substituted into
// every equation exactly (Calcium's algebraic numbers) with as many distinct
// solutions as the quotient ring has dimensions.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/errors/area_error.hpp"
#include "core/algebra/quadratic_tower.hpp"
#include "core/ideal/zero_dimensional.hpp"
#include "core/kernel/queries.hpp"
#include "core/parse/parser.hpp"
#include "core/simplify/engine.hpp"
#include "core/solver/back_substitution.hpp"
#include "core/solver/poly_system.hpp"
#include "core/solver/solve_groebner.hpp"
#include "tests/cpp/support/expr_fixture.hpp"
#include "tests/cpp/support/qqbar_eval.hpp"

namespace quorvane {
namespace {

using Kind = SolveOutcome::Kind;

class SolveTest : public test::ExprFixture {
 protected:
  SymbolTable symbols;
  ExprId e(const std::string& text) { return parse_expr(text, pool, symbols); }
  std::vector<ExprId> es(const std::vector<std::string>& texts) {
    std::vector<ExprId> out;
    for (const std::string& t : texts) out.push_back(e(t));
    return out;
  }
  ExprId sqrt_of(ExprId a) { return pool.func(FunctionHead::Sqrt, {a}); }

  // Each solution's values as exact algebraic numbers; every equation is
  // exactly zero there.
  std::vector<std::vector<test::Qqbar>> checked_values(const std::vector<ExprId>& equations,
                                                       const std::vector<ExprId>& vars, const SolveOutcome& out) {
    std::vector<std::vector<test::Qqbar>> points;
    for (const std::vector<ExprId>& s : out.solutions) {
      EXPECT_EQ(s.size(), vars.size());
      std::map<ExprId, test::Qqbar> bound;
      std::vector<test::Qqbar> point;
      for (size_t i = 0; i < vars.size(); ++i) {
        std::optional<test::Qqbar> v = test::qqbar_eval(pool, s[i], {});
        if (!v) {
          ADD_FAILURE() << "a value Calcium cannot evaluate";
          return points;
        }
        bound.emplace(vars[i], *v);
        point.push_back(*v);
      }
      for (ExprId eq : equations) {
        std::optional<test::Qqbar> r = test::qqbar_eval(pool, eq, bound);
        EXPECT_TRUE(r && r->is_zero()) << "an equation does not vanish at a solution";
      }
      points.push_back(std::move(point));
    }
    return points;
  }

  static void expect_distinct(const std::vector<std::vector<test::Qqbar>>& points) {
    for (size_t i = 0; i < points.size(); ++i) {
      for (size_t j = 0; j < i; ++j) EXPECT_FALSE(points[i] == points[j]) << "a point listed twice";
    }
  }
};

TEST_F(SolveTest, QuadraticValuesAreTheUnsimplifiedQuotients) {
  SolveOutcome out = solve_groebner(pool, es({"x^2 - 2"}), {x});
  ASSERT_EQ(out.kind, Kind::Solutions);
  ASSERT_EQ(out.solutions.size(), 2u);
  // b = 0 is the Integer 0, so the discriminant starts with 0^2.
  ExprId disc = add({pw(n(0), n(2)), expr_neg(pool, mul({n(4), n(1), n(-2)}))});
  ExprId q = mul({n(2), n(1)});
  EXPECT_EQ(out.solutions[0][0], expr_div(pool, add({expr_neg(pool, n(0)), sqrt_of(disc)}), q));
  EXPECT_EQ(out.solutions[1][0], expr_div(pool, add({expr_neg(pool, n(0)), expr_neg(pool, sqrt_of(disc))}), q));
  // x - 1 twice: one linear root, the quotient -(-1)/1.
  out = solve_groebner(pool, es({"x - 1", "x - 1"}), {x});
  ASSERT_EQ(out.kind, Kind::Solutions);
  ASSERT_EQ(out.solutions.size(), 1u);
  EXPECT_EQ(out.solutions[0][0], expr_div(pool, expr_neg(pool, n(-1)), n(1)));
}

TEST_F(SolveTest, SubstitutedCoefficients) {
  // 3/2*x*y^2 + x + 2 over [x, y], as a polynomial in x.
  GbPoly f = expr_to_gbpoly(pool, e("3/2*x*y^2 + x + 2"), {x, y});
  const ExprId half3 = pool.rational_i32(3, 2);
  std::vector<std::optional<ExprId>> open(2), assigned{std::nullopt, z};
  // An unassigned variable stands for itself; a coefficient 1 is left out.
  EXPECT_EQ(substituted_coefficient(pool, f, 0, 1, {x, y}, open), add({mul({half3, pw(y, n(2))}), n(1)}));
  EXPECT_EQ(substituted_coefficient(pool, f, 0, 1, {x, y}, assigned), add({mul({half3, pw(z, n(2))}), n(1)}));
  EXPECT_EQ(substituted_coefficient(pool, f, 0, 0, {x, y}, assigned), n(2));
  EXPECT_EQ(substituted_coefficient(pool, f, 0, 2, {x, y}, assigned), n(0));
  // As a polynomial in y: the value itself for an exponent 1.
  EXPECT_EQ(substituted_coefficient(pool, f, 1, 2, {x, y}, std::vector<std::optional<ExprId>>{z, std::nullopt}),
            mul({half3, z}));
}

TEST_F(SolveTest, OutcomesOfTheSmallCases) {
  EXPECT_EQ(solve_groebner(pool, es({"x - 1", "x - 2"}), {x}).kind, Kind::NoSolutions);
  // x*y alone: nothing to back-substitute; the Lex basis itself.
  SolveOutcome out = solve_groebner(pool, es({"x*y"}), {x, y});
  ASSERT_EQ(out.kind, Kind::Basis);
  EXPECT_EQ(out.basis.order, MonomialOrder::Lex);
  ASSERT_EQ(out.basis.generators.size(), 1u);
  EXPECT_EQ(out.basis.generators[0], expr_to_gbpoly(pool, e("x*y"), {x, y}));
  // No equation over [x]: an empty basis.
  out = solve_groebner(pool, {}, {x});
  EXPECT_EQ(out.kind, Kind::Basis);
  EXPECT_TRUE(out.basis.generators.empty());
  // No variable: the empty solution, or none for a nonzero constant.
  out = solve_groebner(pool, es({"0", "2 - 2"}), {});
  ASSERT_EQ(out.kind, Kind::Solutions);
  EXPECT_EQ(out.solutions, std::vector<std::vector<ExprId>>{{}});
  EXPECT_EQ(solve_groebner(pool, es({"3"}), {}).kind, Kind::NoSolutions);
  // y^2 = 1, x = y: the solution from the + root of y comes first.
  out = solve_groebner(pool, es({"y^2 - 1", "x - y"}), {x, y});
  ASSERT_EQ(out.kind, Kind::Solutions);
  auto points = checked_values(es({"y^2 - 1", "x - y"}), {x, y}, out);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_TRUE(points[0][1] == test::Qqbar(1));
  EXPECT_TRUE(points[1][1] == test::Qqbar(-1));
}

TEST_F(SolveTest, Failures) {
  try {
    solve_groebner(pool, es({"x^3 - 1"}), {x});
    ADD_FAILURE() << "solved a cubic";
  } catch (const SolverError& err) {
    EXPECT_EQ(err.kind(), SolverErrorKind::BackSubstitutionDegree);
    EXPECT_EQ(err.message(),
              "back-substitution requires solving a degree-3 univariate polynomial (only degree \u2264 2 is "
              "currently supported)");
    EXPECT_STREQ(err.code(), "E-SOLVE-002");
  }
  // The largest exponent a polynomial holds: refused from its leading
  // coefficient alone, never with a coefficient slot per power.
  try {
    solve_groebner(pool, es({"y - 1", "x^4294967295*y - 1"}), {x, y});
    ADD_FAILURE() << "solved a polynomial of degree 2^32 - 1";
  } catch (const SolverError& err) {
    EXPECT_EQ(err.kind(), SolverErrorKind::BackSubstitutionDegree);
    EXPECT_NE(err.message().find("degree-4294967295 "), std::string::npos) << err.message();
  }
  try {
    solve_groebner(pool, es({"x - 1", "sin(x)", "cos(x)"}), {x});
    ADD_FAILURE() << "solved sin(x)";
  } catch (const SolverError& err) {
    EXPECT_EQ(err.kind(), SolverErrorKind::NotPolynomial);
    EXPECT_EQ(err.message(), "not a polynomial: function 'sin' is not a polynomial");
    EXPECT_STREQ(err.code(), "E-SOLVE-001");
  }
}

// On y = 0 the first polynomial in x, x*y - y, has the leading coefficient
// y = 0: it is passed over for x^2 - x, never divided by.
TEST_F(SolveTest, VanishingLeadingCoefficientIsPassedOver) {
  std::vector<ExprId> eqs = es({"x^2 - x", "x*y - y", "y^2 - y"});
  SolveOutcome out = solve_groebner(pool, eqs, {x, y});
  ASSERT_EQ(out.kind, Kind::Solutions);
  std::vector<std::pair<ExprId, ExprId>> simplified;
  for (const auto& s : out.solutions) {
    simplified.emplace_back(simplify(s[0], pool).value, simplify(s[1], pool).value);
  }
  std::sort(simplified.begin(), simplified.end(), [&](auto a, auto b) {
    return std::pair(*rational_value(pool, a.first), *rational_value(pool, a.second)) <
           std::pair(*rational_value(pool, b.first), *rational_value(pool, b.second));
  });
  const std::vector<std::pair<ExprId, ExprId>> expected{{n(0), n(0)}, {n(1), n(0)}, {n(1), n(1)}};
  EXPECT_EQ(simplified, expected);
  EXPECT_EQ(checked_values(eqs, {x, y}, out).size(), 3u);
}

// A branch is a solution only when every required polynomial vanishes
// there: x^2 - 1 alone would also give x = -1 on y = 1.
TEST_F(SolveTest, BranchesAreCheckedAgainstEveryRequiredPolynomial) {
  std::vector<GbPoly> chosen{expr_to_gbpoly(pool, e("y^2 - y"), {x, y}), expr_to_gbpoly(pool, e("x^2 - 1"), {x, y})};
  std::vector<GbPoly> required = chosen;
  required.push_back(expr_to_gbpoly(pool, e("(x - 1)*y"), {x, y}));
  BackSubstitution walk = back_substitute(pool, chosen, {x, y}, required);
  ASSERT_EQ(walk.kind, BackSubstitution::Kind::Solved);
  EXPECT_EQ(walk.solutions.size(), 3u);  // (±1, 0), (1, 1)
  walk = back_substitute(pool, chosen, {x, y}, chosen);
  EXPECT_EQ(walk.solutions.size(), 4u);
  // A branch whose every candidate has a vanishing leading coefficient is
  // stuck, never guessed: y^2 - y, x*y - y over (x, y) has the line y = 0.
  SolveOutcome out = solve_groebner(pool, es({"y^2 - y", "x*y - y"}), {x, y});
  EXPECT_EQ(out.kind, Kind::Basis);
}

TEST_F(SolveTest, DivisionWrittenFromPythonIsARationalCoefficient) {
  // x/2 - 1 as Python builds it: x * 2^-1 - 1.
  ExprId eq = add({mul({x, pw(n(2), n(-1))}), n(-1)});
  SolveOutcome out = solve_groebner(pool, {eq}, {x});
  ASSERT_EQ(out.kind, Kind::Solutions);
  ASSERT_EQ(out.solutions.size(), 1u);
  EXPECT_EQ(simplify(out.solutions[0][0], pool).value, n(2));
}

// Nine independent square roots pass the exact arithmetic's cap: the points
// are not decided (the walk is stuck, so solving answers with the basis);
// eight are solved; a caller's work limit still ends the call, passed or
// installed as the call's own.
TEST_F(SolveTest, PastTheExactArithmeticCapsTheWalkIsStuck) {
  std::vector<ExprId> eqs, vars;
  const int64_t primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23};
  static_assert(std::size(primes) == kMaxTowerLevels + 1);
  for (size_t i = 0; i < std::size(primes); ++i) {
    vars.push_back(pool.symbol("v" + std::to_string(i), Domain::Real));
    eqs.push_back(add({pw(vars.back(), n(2)), n(-primes[i])}));
  }
  std::vector<GbPoly> polys = exprs_to_gbpolys(pool, eqs, vars);
  EXPECT_EQ(back_substitute(pool, polys, vars, polys).kind, BackSubstitution::Kind::Stuck);
  polys.pop_back();
  vars.pop_back();
  for (GbPoly& p : polys) p = expr_to_gbpoly(pool, eqs[&p - polys.data()], vars);
  EXPECT_EQ(back_substitute(pool, polys, vars, polys).solutions.size(), size_t(1) << kMaxTowerLevels);
  Budget budget(200);
  EXPECT_THROW(back_substitute(pool, polys, vars, polys, &budget), LimitExceeded);
  EXPECT_THROW(solve_groebner(pool, eqs, vars, &budget), LimitExceeded);
  Budget call_limit(200);  // the call's own, passed down to nothing
  CurrentBudgetScope call(&call_limit);
  EXPECT_THROW(back_substitute(pool, polys, vars, polys), LimitExceeded);
}

// A zero discriminant is one root: with multiplicities each point comes
// once, whatever the quotient ring's dimension.
TEST_F(SolveTest, DoubleRootsGiveEachPointOnce) {
  struct Case {
    std::vector<std::string> equations, vars;
    size_t points;
  };
  const Case cases[] = {
      {{"(x - 1)^2"}, {"x"}, 1},
      {{"x^2", "y^2", "x*y"}, {"x", "y"}, 1},
      {{"x^2 + y^2 - 1", "(x - 2)^2 + y^2 - 1"}, {"x", "y"}, 1},  // tangent circles
      {{"(y - 1)^2", "x^2 - y"}, {"x", "y"}, 2},
      {{"z^2 + 3", "(y - z)^2"}, {"y", "z"}, 2},  // a double root over Q(√-3)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.equations[0]);
    std::vector<ExprId> eqs = es(c.equations), vars = es(c.vars);
    SolveOutcome out = solve_groebner(pool, eqs, vars);
    ASSERT_EQ(out.kind, Kind::Solutions);
    auto points = checked_values(eqs, vars, out);
    EXPECT_EQ(points.size(), c.points);
    expect_distinct(points);
  }
}

struct SystemCase {
  std::vector<std::string> equations;
  std::vector<std::string> vars;
};

// Zero-dimensional radical systems whose steps are of degree at most 2: the
// solutions are the points, as many as the quotient ring's dimension.
TEST_F(SolveTest, SolutionsAreThePointsOfRadicalSystems) {
  const SystemCase cases[] = {
      {{"x^2 - 2", "y^2 - 3"}, {"x", "y"}},
      {{"x^2 + y^2 - 5", "x - y - 1"}, {"x", "y"}},
      {{"x^2 - 2", "y^2 - x"}, {"y", "x"}},            // nested: the fourth roots of 2
      {{"x^2 + 1", "y^2 - 2*x"}, {"y", "x"}},          // 2i is a square in Q(i): (1 + i)^2
      {{"y^2 - 2*x", "x^2 + 1"}, {"y", "x"}},
      {{"x^2 - 3*x + 2", "x*y - 1"}, {"x", "y"}},
      {{"x^2 - 2", "y^2 - 3", "z - x*y"}, {"z", "y", "x"}},
      {{"x^2 + x + 1", "y^2 + y*x + 1"}, {"y", "x"}},   // complex roots of unity
      {{"a^2 - 2*b", "b^2 - 2", "c^2 - a*b - 1"}, {"c", "a", "b"}},
      {{"x^2 - x", "x*y - y", "y^2 - y"}, {"x", "y"}},
      {{"x^2 - 1/4", "2*y - x"}, {"x", "y"}},
      // y = ±(1 + x) with 2x a square in Q(i); z depends on which: 1 on one
      // side, 2 or 3 on the other, so the value y is written with must be
      // the one z was decided on.
      {{"x^2 + 1", "y^2 - 2*x", "(y - 1 - x)*(z - 1)", "(y + 1 + x)*(z - 2)*(z - 3)"}, {"z", "y", "x"}},
      // The same over Q(√2): 3 - 2√2 = (√2 - 1)^2, whose denested root the
      // tower may find as 1 - √2, not the principal one.
      {{"x^2 - 2", "y^2 + 2*x - 3", "(y - x + 1)*(z - 1)", "(y + x - 1)*(z - 2)*(z - 3)"}, {"z", "y", "x"}},
      // 24 is no rational square but is one over Q(√-8, √-12), where its
      // root is ±(1/2)·√-8·√-12: -√24 under principal roots, so z must be
      // written as that root, not as sqrt(24), or w's decision on z = xy is
      // made on the other z.
      {{"x^2 + 2", "y^2 + 3", "z^2 - 6", "w*(z - x*y)", "w^2 - w"}, {"w", "z", "y", "x"}},
  };
  for (const SystemCase& c : cases) {
    SCOPED_TRACE(c.equations[0] + ", " + c.equations[1]);
    std::vector<ExprId> eqs = es(c.equations), vars = es(c.vars);
    SolveOutcome out = solve_groebner(pool, eqs, vars);
    ASSERT_EQ(out.kind, Kind::Solutions);
    auto points = checked_values(eqs, vars, out);
    std::optional<QuotientRing> ring = QuotientRing::of(exprs_to_gbpolys(pool, eqs, vars));
    ASSERT_TRUE(ring.has_value());
    EXPECT_EQ(points.size(), ring->dimension);
    expect_distinct(points);
  }
}

// Random systems x_i^2 + p_i·x_i + q_i with p_i, q_i random polynomials in
// the later variables: 2^n points counted with multiplicity, each distinct
// point found once and checked exactly.
TEST_F(SolveTest, RandomTriangularQuadraticSystems) {
  std::mt19937_64 rng(2029);
  auto small = [&] { return std::to_string(static_cast<int64_t>(rng() % 7) - 3); };
  const std::vector<std::string> names{"x", "y", "z"};
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("seed 2029, round " + std::to_string(round));
    const size_t n = 2 + round % 2;
    std::vector<std::string> texts;
    for (size_t i = 0; i < n; ++i) {
      std::string lower = "0", constant = small();
      for (size_t j = i + 1; j < n; ++j) {
        lower += " + (" + small() + ")*" + names[j];
        constant += " + (" + small() + ")*" + names[j];
      }
      texts.push_back(names[i] + "^2 + (" + lower + ")*" + names[i] + " + " + constant);
    }
    std::vector<std::string> var_names(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<ExprId> eqs = es(texts), vars = es(var_names);
    SolveOutcome out = solve_groebner(pool, eqs, vars);
    ASSERT_EQ(out.kind, Kind::Solutions);
    auto points = checked_values(eqs, vars, out);
    std::optional<QuotientRing> ring = QuotientRing::of(exprs_to_gbpolys(pool, eqs, vars));
    ASSERT_TRUE(ring.has_value());
    EXPECT_EQ(ring->dimension, size_t(1) << n);
    std::optional<QuotientRing> radical =
        QuotientRing::of(zero_dimensional_radical(*ring, MonomialOrder::Grevlex).generators);
    ASSERT_TRUE(radical.has_value());
    EXPECT_EQ(points.size(), radical->dimension);
    expect_distinct(points);
  }
}

}  // namespace
}  // namespace quorvane
