// The polynomial Pell equation A^2 − B^2·P = c: least solutions of known
// degree on curves of genus 1 to 3 (each checked exactly, the degree of A
// against a brute-force search for smaller solutions), a family built to be
// solvable at random, the radicands it does not apply to, and a radicand
// without a solution within the caps, which stops at a cap instead of
// running on.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/curves/polynomial_pell.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane {
namespace {

using Stop = PellOutcome::Stop;

QPoly poly(std::vector<int64_t> c) { return test::qp_int(std::move(c)); }

BigRat pell_value(const QPoly& p, const QPoly& a, const QPoly& b, bool* constant) {
  const QPoly v = qpoly_trim(qpoly_sub(qpoly_mul(a, a), qpoly_mul(p, qpoly_mul(b, b))));
  *constant = v.size() == 1;
  return v.empty() ? BigRat() : v[0];
}

void expect_solution(const QPoly& p, const PellOutcome& out, int64_t degree_a, const char* name) {
  ASSERT_EQ(out.stop, Stop::Solved) << name;
  const PellSolution& s = out.solution;
  bool constant = false;
  EXPECT_EQ(pell_value(p, s.a, s.b, &constant), s.c) << name;
  EXPECT_TRUE(constant) << name;
  EXPECT_FALSE(s.c.is_zero()) << name;
  EXPECT_EQ(qpoly_degree(s.a), degree_a) << name;
  // A/B approximates +sqrt(P): deg A = deg B + deg P/2, leading terms
  // lc(A) = sqrt(lc P)·lc(B).
  EXPECT_EQ(qpoly_degree(s.a), qpoly_degree(s.b) + qpoly_degree(p) / 2) << name;
  EXPECT_EQ(s.a.back() * s.a.back(), p.back() * s.b.back() * s.b.back()) << name;
  EXPECT_TRUE(BigRat() < s.a.back() / s.b.back()) << name;
}

TEST(PolynomialPell, LeastSolutionsOfKnownCurves) {
  struct Case {
    const char* name;
    QPoly p;
    QPoly a, b;
    int64_t c;
    uint32_t quotients;
  };
  const std::vector<Case> cases = {
      {"x^6 + 1", poly({1, 0, 0, 0, 0, 0, 1}), poly({0, 0, 0, 1}), poly({1}), -1, 1},
      {"x^4 + 1", poly({1, 0, 0, 0, 1}), poly({0, 0, 1}), poly({1}), -1, 1},
      {"x^8 + 1", poly({1, 0, 0, 0, 0, 0, 0, 0, 1}), poly({0, 0, 0, 0, 1}), poly({1}), -1, 1},
      // sqrt(P) = x^2 + (x/(2x^2 + …)): a second quotient 2x.
      {"x^4 + x", poly({0, 1, 0, 0, 1}), poly({1, 0, 0, 2}), poly({0, 2}), 1, 2},
      {"x^6 + x", poly({0, 1, 0, 0, 0, 0, 1}), poly({1, 0, 0, 0, 0, 2}), poly({0, 0, 2}), 1, 2},
      // A leading coefficient 4: sqrt(P) = 2x^3 + …
      {"4x^6 - 3", poly({-3, 0, 0, 0, 0, 0, 4}), poly({0, 0, 0, 2}), poly({1}), 3, 1},
  };
  for (const Case& c : cases) {
    const PellOutcome out = solve_polynomial_pell(c.p);
    expect_solution(c.p, out, qpoly_degree(c.a), c.name);
    EXPECT_TRUE(qpoly_eq(out.solution.a, c.a)) << c.name << ": " << test::qpoly_text(out.solution.a);
    EXPECT_TRUE(qpoly_eq(out.solution.b, c.b)) << c.name << ": " << test::qpoly_text(out.solution.b);
    EXPECT_EQ(out.solution.c, test::rat(c.c)) << c.name;
    EXPECT_EQ(out.solution.partial_quotients, c.quotients) << c.name;
  }
}

// No solution of A-degree below m: for every B of degree below m − deg P/2
// with small integer coefficients, A^2 = B^2·P + c fails to be a square
// polynomial. Checks leastness on the small cases independently of the
// continued fraction (the polynomial square root decides squareness).
bool smaller_solution_exists(const QPoly& p, int64_t m) {
  const int64_t half = qpoly_degree(p) / 2;
  for (int64_t deg_b = 0; deg_b + half < m; ++deg_b) {
    std::vector<int64_t> coeffs(size_t(deg_b + 1), -2);
    while (true) {
      if (coeffs.back() != 0) {
        QPoly b = poly(coeffs);
        const QPoly b2p = qpoly_mul(qpoly_mul(b, b), p);
        // c is fixed by A^2 = B^2·P + c: A is the polynomial part of
        // sqrt(B^2·P), and the rest must be constant.
        if (const std::optional<QPoly> a = polynomial_sqrt_part(b2p)) {
          const QPoly rest = qpoly_trim(qpoly_sub(qpoly_mul(*a, *a), b2p));
          if (rest.size() == 1) return true;
        }
      }
      size_t i = 0;
      while (i < coeffs.size() && coeffs[i] == 2) coeffs[i++] = -2;
      if (i == coeffs.size()) break;
      ++coeffs[i];
    }
  }
  return false;
}

TEST(PolynomialPell, SolutionsAreLeast) {
  for (const QPoly& p : {poly({0, 1, 0, 0, 1}), poly({0, 1, 0, 0, 0, 0, 1}), poly({1, 0, 0, 0, 0, 0, 1}),
                        poly({1, -2, -1, -2, 1})}) {
    const PellOutcome out = solve_polynomial_pell(p);
    ASSERT_EQ(out.stop, Stop::Solved) << test::qpoly_text(p);
    const int64_t m = qpoly_degree(out.solution.a);
    EXPECT_FALSE(smaller_solution_exists(p, m)) << test::qpoly_text(p);
    // The search finds the solution itself where its B is in its range.
    const bool in_range = std::all_of(out.solution.b.begin(), out.solution.b.end(), [](const BigRat& c) {
      return c.denominator() == BigInt(1) && BigRat::from_i64(-2) <= c && c <= BigRat::from_i64(2);
    });
    if (in_range) { EXPECT_TRUE(smaller_solution_exists(p, m + 1)) << test::qpoly_text(p); }
  }
}

// P = a0^2 + s with s | 2·a0 and deg s ≤ g: sqrt(P) = [a0; 2a0/s, …], the
// least solution A = 2a0^2/s + 1, B = 2a0/s, c = 1, of degree 2(g+1) − deg s.
TEST(PolynomialPell, RandomSolvableFamilies) {
  std::mt19937_64 rng(20261215);
  std::uniform_int_distribution<int64_t> coeff(-4, 4);
  for (int trial = 0; trial < 40; ++trial) {
    const int64_t h = 2 + trial % 3;  // genus h − 1: 1, 2, 3
    const int64_t root = coeff(rng);
    const QPoly factor = poly({root, 1});  // s = k·(x + root)
    QPoly other = QPoly(size_t(h));
    for (BigRat& c : other) c = BigRat::from_i64(coeff(rng));
    other.back() = BigRat::from_i64(1);
    const QPoly a0 = qpoly_mul(factor, other);
    const QPoly s = qpoly_scale(factor, BigRat::from_i64(trial % 2 == 0 ? 3 : -2));
    const QPoly p = qpoly_add(qpoly_mul(a0, a0), s);
    SCOPED_TRACE(test::qpoly_text(p));
    const PellOutcome out = solve_polynomial_pell(p);
    expect_solution(p, out, 2 * h - 1, "family");
    EXPECT_EQ(out.solution.c, test::rat(1));
    EXPECT_TRUE(qpoly_eq(polynomial_sqrt_part(p).value(), a0));
  }
}

// The coefficient cap grows with the radicand's own coefficients: a
// solution of 6000-bit coefficients over a 6000-bit P is found.
TEST(PolynomialPell, LargeRadicandCoefficientsAreNoObstacle) {
  const BigRat k(BigInt::pow(BigInt(int64_t(2)), 3000));
  const QPoly factor = poly({1, 1});
  const QPoly a0 = qpoly_mul(factor, QPoly{k, BigRat(), BigRat::from_i64(1)});
  const QPoly p = qpoly_add(qpoly_mul(a0, a0), factor);
  const PellOutcome out = solve_polynomial_pell(p);
  expect_solution(p, out, 5, "large");
  EXPECT_EQ(out.solution.c, test::rat(1));
}

TEST(PolynomialPell, RadicandsItDoesNotApplyTo) {
  const std::vector<QPoly> cases = {
      {},                                 // zero
      poly({5}),                          // constant
      poly({1, 0, 0, 0, 0, 1}),           // odd degree: one place above infinity
      poly({1, 0, 0, 0, 2}),              // leading coefficient 2: conjugate places
      poly({1, 0, 0, 0, -1}),             // leading coefficient −1
      poly({1, 0, 2, 0, 1}),              // (x^2 + 1)^2, a square
  };
  for (const QPoly& p : cases) {
    EXPECT_EQ(solve_polynomial_pell(p).stop, Stop::NotApplicable) << test::qpoly_text(p);
  }
  EXPECT_FALSE(polynomial_sqrt_part(poly({1, 0, 0, 0, 2})).has_value());
}

// ∞₊ − ∞₋ on y^2 = x^6 + x + 1 has no small order: the expansion stops at a
// cap, quickly, and the caps are honoured as given.
TEST(PolynomialPell, NoSolutionWithinTheCapsStops) {
  const QPoly p = poly({1, 1, 0, 0, 0, 0, 1});
  const PellOutcome out = solve_polynomial_pell(p);
  EXPECT_NE(out.stop, Stop::Solved);
  EXPECT_NE(out.stop, Stop::NotApplicable);
  EXPECT_EQ(solve_polynomial_pell(p, {3, kMaxPellCoefficientBits}).stop, Stop::QuotientCap);
  EXPECT_EQ(solve_polynomial_pell(p, {kMaxPellPartialQuotients, 64}).stop, Stop::CoefficientCap);
  // A cap below the least solution's length is a stop, not a false answer.
  EXPECT_EQ(solve_polynomial_pell(poly({0, 1, 0, 0, 1}), {1, kMaxPellCoefficientBits}).stop, Stop::QuotientCap);
}

TEST(PolynomialPell, BudgetIsCharged) {
  Budget budget;
  (void)solve_polynomial_pell(poly({1, 1, 0, 0, 0, 0, 1}), {}, &budget);
  EXPECT_GT(budget.used(), 0u);
  Budget tight(10);
  EXPECT_THROW((void)solve_polynomial_pell(poly({1, 1, 0, 0, 0, 0, 1}), {}, &tight), LimitExceeded);
  // Passed no budget, the expansion charges the call's own (the one Ctrl-C
  // stops from Python).
  Budget current(10);
  CurrentBudgetScope scope(&current);
  EXPECT_THROW((void)solve_polynomial_pell(poly({1, 1, 0, 0, 0, 0, 1})), LimitExceeded);
}

}  // namespace
}  // namespace quorvane
