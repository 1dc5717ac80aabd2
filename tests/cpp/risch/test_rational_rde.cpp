// The rational Risch equation y′ + f·y = g: the fixed cases, random equations
// built from a known rational solution (checked by substitution and for the
// canonical form), and equations built to have none: a simple pole of g that
// no derivative can make.
#include <gtest/gtest.h>

#include <string>

#include "core/base/contract.hpp"
#include "core/risch/rational_rde.hpp"
#include "tests/cpp/support/field_fixtures.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using namespace test;

using Solution = std::optional<PolyFraction<QPoly>>;

std::string text(const Solution& s) {
  return s ? qpoly_text(s->numerator) + " / " + qpoly_text(s->denominator) : std::string("absent");
}

void expect_solution(const Solution& got, const QPoly& num, const QPoly& den) {
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->numerator, num) << text(got);
  EXPECT_EQ(got->denominator, den) << text(got);
}

// N trimmed, M monic, gcd 1, and N/M solves y′ + f·y = g.
void expect_solves(const Solution& got, const RatFn& f, const RatFn& g) {
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->numerator, qpoly_trim(got->numerator));
  ASSERT_FALSE(got->denominator.empty());
  EXPECT_TRUE(got->denominator.back().is_one());
  EXPECT_EQ(qpoly_gcd(got->numerator, got->denominator), qpoly_is_zero(got->numerator) ? got->denominator : qpoly_one());
  const RatFn y(got->numerator, got->denominator);
  EXPECT_EQ(RatFn::add(RatFn::derivative(y), RatFn::mul(f, y)), g) << text(got);
}

TEST(RationalRde, FixedCases) {
  const QPoly zero, one = qp_int({1});
  for (const QPoly& b : {QPoly{}, qp_int({0, 1})}) expect_solution(solve_rational_rde(one, zero, b), {}, one);
  EXPECT_FALSE(solve_rational_rde(one, one, zero).has_value());
  EXPECT_FALSE(solve_rational_rde(one, one, qp_int({0, 0, 1})).has_value());  // y' + y = 1/x^2
  expect_solution(solve_rational_rde(qp_int({0}), qp_int({-1}), qp_int({0, 0, 1})), one, qp_int({0, 1}));
  expect_solution(solve_rational_rde(one, qp_int({0, 1}), one), qp_int({-1, 1}), one);
  expect_solution(solve_rational_rde(qp_int({0}), qp_int({0, 1}), qp_int({0, 0, 0, 1})), qp_int({-1}), qp_int({0, 1}));
  EXPECT_FALSE(solve_rational_rde(one, one, qp_int({1, 0, 1})).has_value());  // y' + y = 1/(x^2 + 1)
  // Trailing zeros and a non-monic denominator of g: y' = 2/(2x^2)·(−1).
  expect_solution(solve_rational_rde(qp_int({0, 0}), qp_int({-2, 0}), qp_int({0, 0, 2, 0})), one, qp_int({0, 1}));
}

TEST(RationalRde, GeneralFixedCases) {
  const QPoly one = qp_int({1});
  // f = 2/2 behaves like f = 1.
  expect_solution(solve_rational_rde_general(qp_int({2}), qp_int({2}), qp_int({0, 1}), one), qp_int({-1, 1}), one);
  EXPECT_FALSE(solve_rational_rde_general(one, {}, {}, one).has_value());
  EXPECT_FALSE(solve_rational_rde_general(one, qp_int({0, 0}), one, one).has_value());
  // y' + y/x = 1: y = x/2.
  expect_solution(solve_rational_rde_general(one, qp_int({0, 1}), one, one), qp({"0", "1/2"}), one);
  // y' + y/x = 1/x: y = 1.
  expect_solution(solve_rational_rde_general(one, qp_int({0, 1}), one, qp_int({0, 1})), one, one);
  expect_solution(solve_rational_rde_general(qp_int({0}), one, qp_int({-1}), qp_int({0, 0, 1})), one, qp_int({0, 1}));
  // g = 0 with a rational f; a zero denominator of g.
  expect_solution(solve_rational_rde_general(one, qp_int({0, 1}), {}, {}), {}, one);
  EXPECT_FALSE(solve_rational_rde_general(one, qp_int({0, 1}), one, {}).has_value());
}

// A random rational y and polynomial f: y's poles are seen in g's (one order
// higher), so the solver finds a solution, which is y itself unless f = 0.
// Adding c/(x − a) to g leaves no rational solution: z′ + f·z would need a
// pole of order at least 2 at a to have one at all.
TEST(RationalRde, ConstructedOverQ) {
  RandomRationals r(2201);
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE("seed 2201, trial " + std::to_string(trial));
    QPoly den = r.poly(static_cast<int>(r.rng()() % 3), 6);
    if (trial % 3 == 0) den = qpoly_mul(den, den);  // a double pole
    const RatFn y(r.poly(static_cast<int>(r.rng()() % 4) - 1, 8), den);
    const QPoly fp = r.poly(static_cast<int>(r.rng()() % 3) - 1, 6);
    const RatFn f = RatFn::from_poly(fp);
    const RatFn g = RatFn::add(RatFn::derivative(y), RatFn::mul(f, y));
    const Solution got = solve_rational_rde(fp, g.numerator(), g.denominator());
    expect_solves(got, f, g);
    if (got && !qpoly_is_zero(fp)) {
      EXPECT_EQ(RatFn(got->numerator, got->denominator), y);
    }
    const RatFn pole(QPoly{r.nonzero(8)}, QPoly{r.nonzero(8), BigRat::from_i64(1)});
    const RatFn g2 = RatFn::add(g, pole);
    EXPECT_FALSE(solve_rational_rde(fp, g2.numerator(), g2.denominator()).has_value()) << "g2 pole";
  }
}

// f = fn/fd with fd squarefree and prime to y's denominator: again g shows
// y's poles one order higher and f's poles simply.
TEST(RationalRde, GeneralConstructedOverQ) {
  RandomRationals r(2202);
  int found = 0;
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE("seed 2202, trial " + std::to_string(trial));
    const QPoly den = qpoly_mul(qp_int({-3, 1}), r.poly(static_cast<int>(r.rng()() % 2), 6));
    const RatFn y(r.poly(static_cast<int>(r.rng()() % 4), 8), den);
    const QPoly fd = trial % 2 ? qp_int({0, 1}) : qp_int({1, 0, 1});  // x or x^2 + 1
    const QPoly fn = r.poly(static_cast<int>(r.rng()() % 3), 6);
    const RatFn f(fn, fd);
    const RatFn g = RatFn::add(RatFn::derivative(y), RatFn::mul(f, y));
    const Solution got = solve_rational_rde_general(fn, fd, g.numerator(), g.denominator());
    if (qpoly_gcd(den, fd).size() == 1 && !qpoly_is_zero(fn)) {
      expect_solves(got, f, g);
      ++found;
    } else if (got) {
      expect_solves(got, f, g);
    }
  }
  EXPECT_GT(found, 20);
}

TEST(RationalRde, ConstructedOverANumberField) {
  const NumberField k(qp_int({-2, 0, 1}));  // Q(sqrt 2)
  const QPoly s2 = qp_int({0, 1});
  RandomRationals r(2203);
  auto random_nf = [&](int degree) {
    NfPoly p;
    for (int i = 0; i <= degree; ++i) p.push_back(k.reduce(r.poly(1, 6)));
    if (!p.empty() && p.back().empty()) p.back() = qp_int({1});
    return p;
  };
  for (int trial = 0; trial < 15; ++trial) {
    SCOPED_TRACE("seed 2203, trial " + std::to_string(trial));
    // y = P/D with D = (x − sqrt 2)^e, f a polynomial over K.
    NfPoly d{k.neg(s2), qp_int({1})};
    if (trial % 2) d = nf_poly_mul(k, d, d);
    const NfPoly p = random_nf(static_cast<int>(r.rng()() % 3));
    const NfPoly f = random_nf(static_cast<int>(r.rng()() % 2));
    // g = (P′D − P·D′ + f·P·D) / D^2, unreduced.
    const NfPoly a = nf_poly_add(
        k, nf_poly_sub(k, nf_poly_mul(k, nf_poly_derivative(k, p), d), nf_poly_mul(k, p, nf_poly_derivative(k, d))),
        nf_poly_mul(k, f, nf_poly_mul(k, p, d)));
    const NfPoly b = nf_poly_mul(k, d, d);
    const std::optional<PolyFraction<NfPoly>> got = solve_rational_rde_k(k, f, a, b);
    ASSERT_TRUE(got.has_value());
    const NfPoly& n = got->numerator;
    const NfPoly& m = got->denominator;
    EXPECT_TRUE(k.eq(m.back(), k.one()));
    // (N′M − N·M′ + f·N·M)·b = a·M^2.
    const NfPoly lhs = nf_poly_add(
        k, nf_poly_sub(k, nf_poly_mul(k, nf_poly_derivative(k, n), m), nf_poly_mul(k, n, nf_poly_derivative(k, m))),
        nf_poly_mul(k, f, nf_poly_mul(k, n, m)));
    EXPECT_TRUE(nf_poly_eq(k, nf_poly_mul(k, lhs, b), nf_poly_mul(k, a, nf_poly_mul(k, m, m))));
    // g + 1/(x − 1) has no rational solution.
    const NfPoly d1{qp_int({-1}), qp_int({1})};
    EXPECT_FALSE(solve_rational_rde_k(k, f, nf_poly_add(k, nf_poly_mul(k, a, d1), b), nf_poly_mul(k, b, d1)).has_value());
  }
  const NfPoly one{qp_int({1})};
  const std::optional<PolyFraction<NfPoly>> zero = solve_rational_rde_k(k, one, {}, one);
  ASSERT_TRUE(zero.has_value());
  EXPECT_TRUE(zero->numerator.empty());
  EXPECT_EQ(zero->denominator, one);
  EXPECT_FALSE(solve_rational_rde_k(k, one, one, {}).has_value());
  // Over the reducible y^2 − 1, g = 1/(x + y) needs the inverse of a zero
  // divisor: absent.
  const NumberField split(qp_int({-1, 0, 1}));
  EXPECT_FALSE(solve_rational_rde_k(split, one, one, NfPoly{qp_int({0, 1}), qp_int({1, 1})}).has_value());
}

TEST(RationalRde, SizesPastTheCapsAreRefused) {
  QPoly big(1100);
  big.back() = BigRat::from_i64(1);
  // deg f = 1099: 1102 unknowns.
  EXPECT_THROW(solve_rational_rde(big, qp_int({1}), qp_int({1})), LimitExceeded);
  QPoly huge(5000);
  huge.back() = BigRat::from_i64(1);
  EXPECT_THROW(solve_rational_rde(qp_int({1}), huge, qp_int({1})), LimitExceeded);
  EXPECT_THROW(solve_rational_rde_general(qp_int({1}), qp_int({0, 1}), huge, qp_int({1})), LimitExceeded);
  EXPECT_THROW(solve_rational_rde_k(NumberField(qp_int({-2, 0, 1})), NfPoly{qp_int({1})}, NfPoly(5000, qp_int({1})),
                                    NfPoly{qp_int({1})}),
               LimitExceeded);
  // g = 0 is answered before any size is looked at.
  EXPECT_TRUE(solve_rational_rde(huge, {}, huge).has_value());
}

// The gcds and the elimination charge the budget: a small one stops the
// solver with LimitExceeded, a poll that asks to stop ends it with
// Interrupted, and an ample one changes nothing.
TEST(RationalRde, BudgetStopsTheSolver) {
  const QPoly den = qpoly_mul(qp_int({1, 3, 0, 1}), qp_int({-2, 0, 1}));
  const RatFn y(qp_int({1, -2, 0, 5, 1}), qpoly_mul(den, den));
  const QPoly fp = qp_int({2, 1, 1});
  const RatFn g = RatFn::add(RatFn::derivative(y), RatFn::mul(RatFn::from_poly(fp), y));
  Budget counted;
  const Solution got = solve_rational_rde(fp, g.numerator(), g.denominator(), &counted);
  EXPECT_EQ(RatFn(got->numerator, got->denominator), y);
  EXPECT_GT(counted.used(), 100u);
  Budget small(100);
  EXPECT_THROW(solve_rational_rde(fp, g.numerator(), g.denominator(), &small), LimitExceeded);
  testing::StopAtPoll stop{0, 1};
  Budget interrupted(Budget::kUnlimited, &testing::StopAtPoll::poll, &stop, 1);
  EXPECT_THROW(solve_rational_rde_general(fp, qp_int({1}), g.numerator(), g.denominator(), &interrupted), Interrupted);
}

}  // namespace
}  // namespace quorvane
