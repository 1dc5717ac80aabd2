// The rational Risch equation y′ + f·y = g, whose solvers are complete for
// rational solutions: the fixed cases; families built from a chosen solution
// (checked by substitution and for the canonical form), where every miss is a
// failure: poles of y that g hides behind a residue of f equal to their
// order, degrees of y set by f's residue at infinity (up to 20), f = 0 with a
// polynomial part in g, and large degrees; equations built to have none,
// answered "no solution" and never "undecided"; the bounds at their edges.
#include <gtest/gtest.h>

#include <string>

#include "core/base/contract.hpp"
#include "core/risch/rde_bounds.hpp"
#include "core/risch/rde_caps.hpp"
#include "tests/cpp/risch/rde_checks.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using namespace test;

RatFn rf(QPoly n, QPoly d = qp_int({1})) { return RatFn(std::move(n), std::move(d)); }

QAnswer solve_general(const RatFn& f, const RatFn& g) {
  return solve_rational_rde_general(f.numerator(), f.denominator(), g.numerator(), g.denominator());
}

// A monic squarefree polynomial of the given degree, prime to `avoid`.
QPoly squarefree_monic(RandomRationals& r, int degree, const QPoly& avoid) {
  for (;;) {
    const QPoly d = qpoly_monic(r.poly(degree, 4));
    if (qpoly_degree(qpoly_gcd(d, qpoly_derivative(d))) == 0 && qpoly_degree(qpoly_gcd(d, avoid)) == 0) return d;
  }
}

// The table's answer: the solution exactly, or a proof that there is none.
void expect_answer(const QAnswer& got, const std::optional<QFraction>& expected) {
  ASSERT_EQ(got.is_solved(), expected.has_value()) << text(got);
  if (!expected) {
    EXPECT_TRUE(got.proves_no_solution());
    return;
  }
  EXPECT_EQ(got.value().numerator, expected->numerator) << text(got);
  EXPECT_EQ(got.value().denominator, expected->denominator) << text(got);
}

TEST(RationalRde, FixedCases) {
  const QPoly zero, one = qp_int({1});
  struct Case {
    const char* what;
    QPoly f, a, b;
    std::optional<QFraction> y;  // absent: no solution
  };
  const std::vector<Case> cases = {
      {"g = 0", one, zero, qp_int({0, 1}), QFraction{{}, one}},
      {"g = 0 over b = 0", one, zero, zero, QFraction{{}, one}},
      {"b = 0", one, one, zero, std::nullopt},
      {"y' + y = 1/x^2", one, one, qp_int({0, 0, 1}), std::nullopt},
      {"y' = -1/x^2", qp_int({0}), qp_int({-1}), qp_int({0, 0, 1}), QFraction{one, qp_int({0, 1})}},
      {"y' + y = x", one, qp_int({0, 1}), one, QFraction{qp_int({-1, 1}), one}},
      {"y' = x/x^3", qp_int({0}), qp_int({0, 1}), qp_int({0, 0, 0, 1}), QFraction{qp_int({-1}), qp_int({0, 1})}},
      {"y' + y = 1/(x^2 + 1)", one, one, qp_int({1, 0, 1}), std::nullopt},
      {"trailing zeros, b not monic", qp_int({0, 0}), qp_int({-2, 0}), qp_int({0, 0, 2, 0}),
       QFraction{one, qp_int({0, 1})}},
      {"y' + x·y = 1: erf", qp_int({0, 1}), one, one, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_answer(solve_rational_rde(c.f, c.a, c.b), c.y);
  }
}

TEST(RationalRde, GeneralFixedCases) {
  const QPoly one = qp_int({1});
  struct Case {
    const char* what;
    QPoly fn, fd, gn, gd;
    std::optional<QFraction> y;
  };
  const std::vector<Case> cases = {
      {"f = 2/2 as f = 1", qp_int({2}), qp_int({2}), qp_int({0, 1}), one, QFraction{qp_int({-1, 1}), one}},
      {"fd = 0, g = 0", one, {}, {}, one, std::nullopt},
      {"fd = 0", one, qp_int({0, 0}), one, one, std::nullopt},
      {"y' + y/x = 1", one, qp_int({0, 1}), one, one, QFraction{qp({"0", "1/2"}), one}},
      {"y' + y/x = 1/x", one, qp_int({0, 1}), one, qp_int({0, 1}), QFraction{one, one}},
      {"f = 0/1, y' = -1/x^2", qp_int({0}), one, qp_int({-1}), qp_int({0, 0, 1}), QFraction{one, qp_int({0, 1})}},
      {"g = 0", one, qp_int({0, 1}), {}, {}, QFraction{{}, one}},
      {"gd = 0", one, qp_int({0, 1}), one, {}, std::nullopt},
      // The pole of y = 1/x^2 cancels out of g behind f's residue 2 at 0.
      {"y' + (2/x + 1)·y = 1/x^2", qp_int({2, 1}), qp_int({0, 1}), one, qp_int({0, 0, 1}),
       QFraction{one, qp_int({0, 0, 1})}},
      // The same residue, but (x^2·y)' = 1/x makes y = log(x)/x^2.
      {"y' + (2/x)·y = 1/x^3", qp_int({2}), qp_int({0, 1}), one, qp_int({0, 0, 0, 1}), std::nullopt},
      // f's residue −3 at infinity: y of degree 3 where g has degree −1.
      {"y' + ((1 - 3x)/x^2)·y = 1/(2x)", qp_int({1, -3}), qp_int({0, 0, 1}), one, qp_int({0, 2}),
       QFraction{qp({"0", "1/2", "1", "1"}), one}},
      // The same residue at infinity, but (y/x^3)' = 1/x gives a logarithm.
      {"y' - (3/x)·y = x^2", qp_int({-3}), qp_int({0, 1}), qp_int({0, 0, 1}), one, std::nullopt},
      // Residues ±1/(2·sqrt 2) are not integers: no pole of y is hidden.
      {"y' + y/(x^2 - 2) = 1/(x^2 - 2)", one, qp_int({-2, 0, 1}), one, qp_int({-2, 0, 1}), QFraction{one, one}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QAnswer got = solve_rational_rde_general(c.fn, c.fd, c.gn, c.gd);
    expect_answer(got, c.y);
    if (got.is_solved() && qpoly_degree(qpoly_trim(c.fd)) >= 0 && !qpoly_is_zero(c.gd)) {
      expect_solves(got, rf(c.fn, c.fd), rf(c.gn, c.gd));
    }
  }
}

// f = k·d′/d + c and y = N/d^k: at every root of d, f has a simple pole of
// residue k, the order of y's pole there, and the leading terms of y′ and
// f·y cancel, so g may show no pole of y at all. A second factor e of y's
// denominator that f does not see is found from g as usual, and adding a
// simple pole of g away from f's poles leaves no solution. Every equation of
// the family has a solution, and a miss fails the test.
TEST(RationalRde, PolesHiddenBehindIntegerResidues) {
  RandomRationals r(4401);
  int cases = 0, solved = 0;
  for (int trial = 0; trial < 72; ++trial) {
    SCOPED_TRACE("seed 4401, trial " + std::to_string(trial));
    const int64_t k = 1 + trial % 4;
    const QPoly d = squarefree_monic(r, 1 + trial % 3, qp_int({1}));
    QPoly c;
    if (trial % 3 == 1) c = QPoly{r.nonzero(4)};
    if (trial % 3 == 2) c = r.poly(1, 4);
    const RatFn f = RatFn::add(RatFn::mul(RatFn::constant(k), rf(qpoly_derivative(d), d)), RatFn::from_poly(c));
    QPoly den = qpoly_pow(d, static_cast<uint32_t>(k));
    if (trial % 4 == 3) den = qpoly_mul(den, squarefree_monic(r, 1, d));
    const RatFn y(r.poly(static_cast<int>(r.rng()() % 5), 6), den);
    const RatFn g = rde_image(f, y);
    if (g.is_zero()) continue;  // y = a/d^k solves the homogeneous equation
    ++cases;
    const QAnswer got = solve_general(f, g);
    expect_solves(got, f, g);
    // With c ≠ 0 the homogeneous solution d^(−k)·e^(−∫c) is not rational, so
    // the solution is unique.
    if (got.is_solved() && !c.empty()) { EXPECT_EQ(fraction_of(got.value()), y); }
    solved += got.is_solved();
    const RatFn pole(QPoly{r.nonzero(6)}, qpoly_mul(qp_int({-7, 1}), qp_int({1})));
    if (qpoly_degree(qpoly_gcd(den, qp_int({-7, 1}))) == 0) {
      const QAnswer none = solve_general(f, RatFn::add(g, pole));
      EXPECT_TRUE(none.proves_no_solution()) << text(none);
    }
  }
  EXPECT_EQ(solved, cases);
  EXPECT_GE(cases, 58);
}

// Several residues at once, at rational and irrational poles: f = Σ k_i·d_i′/d_i
// + 1 with y = N/Π d_i^(k_i), besides poles of f with other residues.
TEST(RationalRde, SeveralIntegerResidues) {
  RandomRationals r(4402);
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE("seed 4402, trial " + std::to_string(trial));
    RatFn f = RatFn::constant(1);
    QPoly den = qpoly_one();
    QPoly used = qpoly_one();
    for (int i = 0; i < 3; ++i) {
      const QPoly d = squarefree_monic(r, 1 + (trial + i) % 2, used);
      used = qpoly_mul(used, d);
      const int64_t k = 1 + static_cast<int64_t>(r.rng()() % 3);
      f = RatFn::add(f, RatFn::mul(RatFn::constant(k), rf(qpoly_derivative(d), d)));
      den = qpoly_mul(den, qpoly_pow(d, static_cast<uint32_t>(k)));
    }
    // A residue that is no positive integer: −2 at a pole of f alone.
    const QPoly other = squarefree_monic(r, 1, used);
    f = RatFn::add(f, RatFn::mul(RatFn::constant(-2), rf(qpoly_derivative(other), other)));
    const RatFn y(r.poly(static_cast<int>(r.rng()() % 6), 6), den);
    const RatFn g = rde_image(f, y);
    const QAnswer got = solve_general(f, g);
    expect_solves(got, f, g);
    if (got.is_solved()) { EXPECT_EQ(fraction_of(got.value()), y); }
  }
}

// f = (1 − N·x)/x^2 has residue N at infinity in the sense that
// y′ + f·y = (δ − N)·c·x^(δ−1) + … for y = c·x^δ + …: the polynomial
// y = Σ (N−1)!/(N−i)!·x^i/(N−1)! (i = 1 … N) makes g = 1/((N−1)!·x), of
// degree −1, for every N. Random polynomials y of degree N with other
// constant terms of f's numerator are found too, and f = −N·x/(x^2 + 1)
// cancels the same way.
TEST(RationalRde, DegreesSetByTheResidueAtInfinity) {
  RandomRationals r(4403);
  for (int64_t n = 1; n <= 20; ++n) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const RatFn f(qp_int({1, -n}), qp_int({0, 0, 1}));
    BigRat factorial = BigRat::from_i64(1);
    for (int64_t i = 2; i < n; ++i) factorial *= BigRat::from_i64(i);
    QPoly y{BigRat()};
    BigRat a = BigRat::from_i64(1) / factorial;
    for (int64_t i = 1; i <= n; ++i) {
      y.push_back(a);
      a *= BigRat::from_i64(n - i);
    }
    const RatFn g = rde_image(f, RatFn::from_poly(y));
    ASSERT_EQ(g, RatFn(QPoly{BigRat::from_i64(1) / factorial}, qp_int({0, 1})));
    const QAnswer got = solve_general(f, g);
    ASSERT_TRUE(got.is_solved()) << text(got);
    EXPECT_EQ(got.value().numerator, y);
    EXPECT_EQ(got.value().denominator, qpoly_one());

    const RatFn f2(QPoly{r.nonzero(6), BigRat::from_i64(-n)}, qp_int({0, 0, 1}));
    const RatFn y2 = RatFn::from_poly(r.poly(static_cast<int>(n), 8));
    const QAnswer got2 = solve_general(f2, rde_image(f2, y2));
    expect_solves(got2, f2, rde_image(f2, y2));
    if (got2.is_solved()) { EXPECT_EQ(fraction_of(got2.value()), y2); }

    const RatFn f3(qp_int({0, -n}), qp_int({1, 0, 1}));
    const RatFn y3(r.poly(static_cast<int>(n) + 1, 8), qp_int({3, 1}));
    expect_solves(solve_general(f3, rde_image(f3, y3)), f3, rde_image(f3, y3));
  }
}

// f = 0: y′ = g for g with a polynomial part and poles of any order. The
// solution is y up to a constant, through both entries.
TEST(RationalRde, ZeroFWithAPolynomialPartInG) {
  RandomRationals r(4404);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE("seed 4404, trial " + std::to_string(trial));
    QPoly den = squarefree_monic(r, 1 + trial % 3, qp_int({1}));
    if (trial % 2) den = qpoly_mul(den, den);
    const RatFn y = RatFn::add(RatFn::from_poly(r.poly(trial % 6, 8)), RatFn(r.poly(trial % 3, 8), den));
    const RatFn g = RatFn::derivative(y);
    if (g.is_zero()) continue;
    for (const QAnswer& got : {solve_rational_rde(QPoly{}, g.numerator(), g.denominator()),
                               solve_rational_rde_general(QPoly{}, qp_int({0, 1}), g.numerator(), g.denominator())}) {
      expect_solves(got, RatFn(), g);
      if (got.is_solved()) { EXPECT_TRUE(RatFn::derivative(RatFn::sub(fraction_of(got.value()), y)).is_zero()); }
    }
    // g with a simple pole has no rational antiderivative.
    const RatFn log_term(qp_int({1}), qp_int({5, 1}));
    const QAnswer none = solve_rational_rde(QPoly{}, RatFn::add(g, log_term).numerator(),
                                            RatFn::add(g, log_term).denominator());
    EXPECT_TRUE(none.proves_no_solution()) << text(none);
  }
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
    const RatFn g = rde_image(f, y);
    const QAnswer got = solve_rational_rde(fp, g.numerator(), g.denominator());
    expect_solves(got, f, g);
    if (got.is_solved() && !qpoly_is_zero(fp)) { EXPECT_EQ(fraction_of(got.value()), y); }
    // The general entry agrees on a polynomial f written over a constant.
    const QAnswer general = solve_rational_rde_general(qpoly_scale(fp, rat(3)), qp_int({3}), g.numerator(),
                                                       g.denominator());
    expect_solves(general, f, g);
    const RatFn pole(QPoly{r.nonzero(8)}, QPoly{r.nonzero(8), BigRat::from_i64(1)});
    const RatFn g2 = RatFn::add(g, pole);
    const QAnswer none = solve_rational_rde(fp, g2.numerator(), g2.denominator());
    EXPECT_TRUE(none.proves_no_solution()) << text(none);
  }
}

// Large degrees: y = P/D with deg P near 80 over a polynomial f of degree 2,
// a pole of order 30 behind f's residue 30, and a degree 60 set at infinity.
TEST(RationalRde, LargeDegrees) {
  RandomRationals r(4405);
  {
    const QPoly fp = r.poly(2, 6);
    const RatFn f = RatFn::from_poly(fp);
    const RatFn y(r.poly(80, 6), qpoly_pow(qp_int({1, 0, 1}), 2));
    const RatFn g = rde_image(f, y);
    const QAnswer got = solve_rational_rde(fp, g.numerator(), g.denominator());
    expect_solves(got, f, g);
    if (got.is_solved()) { EXPECT_EQ(fraction_of(got.value()), y); }
  }
  {
    const RatFn f = RatFn::add(rf(qp_int({30}), qp_int({0, 1})), RatFn::constant(1));
    const RatFn y(r.poly(40, 6), qpoly_pow(qp_int({0, 1}), 30));
    const RatFn g = rde_image(f, y);
    const QAnswer got = solve_general(f, g);
    expect_solves(got, f, g);
    if (got.is_solved()) { EXPECT_EQ(fraction_of(got.value()), y); }
  }
  {
    const RatFn f(qp_int({2, -60}), qp_int({0, 0, 1}));
    const RatFn y = RatFn::from_poly(r.poly(60, 6));
    const RatFn g = rde_image(f, y);
    const QAnswer got = solve_general(f, g);
    expect_solves(got, f, g);
    if (got.is_solved()) { EXPECT_EQ(fraction_of(got.value()), y); }
  }
}

// The denominator bound at its edges: positive integer residues at simple
// poles, rational or conjugate, give their powers; negative, fractional and
// irrational residues, and poles of higher order, give nothing.
TEST(RationalRde, IntegerResidueDenominator) {
  struct Case {
    const char* what;
    RatFn f;
    QPoly expected;
  };
  const QPoly x = qp_int({0, 1}), x2m2 = qp_int({-2, 0, 1});
  const std::vector<Case> cases = {
      {"2/x", rf(qp_int({2}), x), qp_int({0, 0, 1})},
      {"3·(x^2 − 2)′/(x^2 − 2)", rf(qp_int({0, 6}), x2m2), qpoly_pow(x2m2, 3)},
      {"1/(x^2 − 2): irrational residues", rf(qp_int({1}), x2m2), qpoly_one()},
      {"−2/x", rf(qp_int({-2}), x), qpoly_one()},
      {"1/(2x)", rf(qp({"1/2"}), x), qpoly_one()},
      {"2/x^2: a double pole", rf(qp_int({2}), qp_int({0, 0, 1})), qpoly_one()},
      {"2/x + 1/x^2", rf(qp_int({1, 2}), qp_int({0, 0, 1})), qpoly_one()},
      {"1/x^2 + 2/(x − 1)", RatFn::add(rf(qp_int({1}), qp_int({0, 0, 1})), rf(qp_int({2}), qp_int({-1, 1}))),
       qp_int({1, -2, 1})},
      {"2/x + 3/(x − 1) + 1/(x + 1) + (1/2)/(x + 2) − 1/(x + 3) + x",
       RatFn::add(RatFn::add(RatFn::add(rf(qp_int({2}), x), rf(qp_int({3}), qp_int({-1, 1}))),
                             RatFn::add(rf(qp_int({1}), qp_int({1, 1})), rf(qp({"1/2"}), qp_int({2, 1})))),
                  RatFn::add(rf(qp_int({-1}), qp_int({3, 1})), RatFn::from_poly(x))),
       qpoly_mul(qpoly_mul(qp_int({0, 0, 1}), qpoly_pow(qp_int({-1, 1}), 3)), qp_int({1, 1}))},
      {"0", RatFn(), qpoly_one()},
      {"a polynomial", RatFn::from_poly(qp_int({1, 1})), qpoly_one()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(integer_residue_denominator(c.f.numerator(), c.f.denominator()), c.expected);
  }
  EXPECT_THROW(integer_residue_denominator(qp_int({5000}), x), LimitExceeded);
  EXPECT_EQ(integer_residue_denominator(qp_int({0, 1000}), x2m2), qpoly_pow(x2m2, 500));  // degree 1000
  EXPECT_THROW(integer_residue_denominator(qp_int({0, 1100}), x2m2), LimitExceeded);     // 550·2
}

// The degree bound at its edges: f of degree ≥ 0, ≤ −2 or 0, and −1 with
// λ = lim x·f an integer (positive, negative), a fraction, or too large.
TEST(RationalRde, DegreeBound) {
  struct Case {
    std::optional<int64_t> f_degree;
    int64_t g_degree;
    BigRat lambda;
    int64_t expected;
  };
  const std::vector<Case> cases = {
      {2, 5, rat(0), 3},     {0, -2, rat(0), -2},    {std::nullopt, 3, rat(0), 4},  {std::nullopt, -3, rat(0), 0},
      {-2, -3, rat(0), 0},   {-3, 4, rat(0), 5},     {-1, -1, rat(-7), 7},          {-1, 10, rat(-7), 11},
      {-1, -5, rat(3), -3},  {-1, -5, rat(1, 2), -4}, {-1, -10, rat(1), -1},        {-1, -10, rat(-1, 3), -9},
      {-1, -4, rat(-1000), 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rde_degree_bound(c.f_degree, c.g_degree, c.lambda), c.expected)
        << (c.f_degree ? std::to_string(*c.f_degree) : "f = 0") << ", " << c.g_degree;
  }
  EXPECT_THROW(rde_degree_bound(-1, 0, rat(-5000)), LimitExceeded);
  EXPECT_EQ(rde_degree_bound(-1, 0, BigRat(BigInt::pow(BigInt(10), 30))), 1);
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
    const RdeResult<PolyFraction<NfPoly>> got = solve_rational_rde_k(k, f, a, b);
    ASSERT_TRUE(got.is_solved());
    const NfPoly& n = got.value().numerator;
    const NfPoly& m = got.value().denominator;
    EXPECT_TRUE(k.eq(m.back(), k.one()));
    // (N′M − N·M′ + f·N·M)·b = a·M^2.
    const NfPoly lhs = nf_poly_add(
        k, nf_poly_sub(k, nf_poly_mul(k, nf_poly_derivative(k, n), m), nf_poly_mul(k, n, nf_poly_derivative(k, m))),
        nf_poly_mul(k, f, nf_poly_mul(k, n, m)));
    EXPECT_TRUE(nf_poly_eq(k, nf_poly_mul(k, lhs, b), nf_poly_mul(k, a, nf_poly_mul(k, m, m))));
    // g + 1/(x − 1) has no rational solution.
    const NfPoly d1{qp_int({-1}), qp_int({1})};
    EXPECT_TRUE(solve_rational_rde_k(k, f, nf_poly_add(k, nf_poly_mul(k, a, d1), b), nf_poly_mul(k, b, d1))
                    .proves_no_solution());
  }
  const NfPoly one{qp_int({1})};
  const RdeResult<PolyFraction<NfPoly>> zero = solve_rational_rde_k(k, one, {}, one);
  ASSERT_TRUE(zero.is_solved());
  EXPECT_TRUE(zero.value().numerator.empty());
  EXPECT_EQ(zero.value().denominator, one);
  EXPECT_TRUE(solve_rational_rde_k(k, one, one, {}).proves_no_solution());
}

TEST(RationalRde, SizesPastTheCapsAreRefused) {
  QPoly big(1100);
  big.back() = BigRat::from_i64(1);
  // deg f = 1099 is past the degree cap.
  EXPECT_THROW(solve_rational_rde(big, qp_int({1}), qp_int({1})), LimitExceeded);
  QPoly huge(5000);
  huge.back() = BigRat::from_i64(1);
  EXPECT_THROW(solve_rational_rde(qp_int({1}), huge, qp_int({1})), LimitExceeded);
  EXPECT_THROW(solve_rational_rde_general(qp_int({1}), qp_int({0, 1}), huge, qp_int({1})), LimitExceeded);
  EXPECT_THROW(solve_rational_rde_k(NumberField(qp_int({-2, 0, 1})), NfPoly{qp_int({1})}, NfPoly(5000, qp_int({1})),
                                    NfPoly{qp_int({1})}),
               LimitExceeded);
  // A residue of 5000 would allow a pole of that order, a residue of −5000
  // at infinity that degree: both refused, neither answered "no solution".
  EXPECT_THROW(solve_rational_rde_general(qp_int({5000}), qp_int({0, 1}), qp_int({1}), qp_int({1})), LimitExceeded);
  EXPECT_THROW(solve_rational_rde_general(qp_int({0, -5000}), qp_int({1, 0, 1}), qp_int({1}), qp_int({1})),
               LimitExceeded);
  // 300 unknowns: deg y = 299 for y' + y = g of degree 299.
  QPoly g300(300);
  g300.back() = BigRat::from_i64(1);
  EXPECT_THROW(solve_rational_rde(qp_int({1}), g300, qp_int({1})), LimitExceeded);
  // g = 0 is answered before any size is looked at.
  EXPECT_TRUE(solve_rational_rde(huge, {}, huge).is_solved());
}

// The gcds and the elimination charge the budget: a small one stops the
// solver with LimitExceeded, a poll that asks to stop ends it with
// Interrupted, and an ample one changes nothing.
TEST(RationalRde, BudgetStopsTheSolver) {
  const QPoly den = qpoly_mul(qp_int({1, 3, 0, 1}), qp_int({-2, 0, 1}));
  const RatFn y(qp_int({1, -2, 0, 5, 1}), qpoly_mul(den, den));
  const QPoly fp = qp_int({2, 1, 1});
  const RatFn g = rde_image(RatFn::from_poly(fp), y);
  Budget counted;
  const QAnswer got = solve_rational_rde(fp, g.numerator(), g.denominator(), &counted);
  ASSERT_TRUE(got.is_solved());
  EXPECT_EQ(fraction_of(got.value()), y);
  EXPECT_GT(counted.used(), 100u);
  Budget small(100);
  EXPECT_THROW(solve_rational_rde(fp, g.numerator(), g.denominator(), &small), LimitExceeded);
  testing::StopAtPoll stop{0, 1};
  Budget interrupted(Budget::kUnlimited, &testing::StopAtPoll::poll, &stop, 1);
  EXPECT_THROW(solve_rational_rde_general(fp, qp_int({1}), g.numerator(), g.denominator(), &interrupted), Interrupted);
}

}  // namespace
}  // namespace quorvane
