// RatUniPoly: the fixed cases that pin each rule, the broken-contract texts,
// and random pairs checked by identity and against the plain reference.
#include <gtest/gtest.h>

#include <random>

#include "core/algebra/rat_uni_poly.hpp"
#include "tests/cpp/algebra/rat_poly_reference.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane::test {
namespace {

// Checks polynomials with rational coefficients through their coefficient lists and their printed
// form, which this helper shortens. Lists start at the constant term and end at a nonzero leading
// coefficient, so the zero polynomial is the empty list, and exact list comparison works as
// equality. Fixed cases pin normalisation, ring operations, division, gcd and Bezout cofactors,
// and a seeded loop then ties these operations together through their identities and an
// independent reference.
std::string text(const RatUniPoly& p) { return p.to_string(); }

TEST(RatUniPoly, ConstructorsNormalise) {
  EXPECT_TRUE(RatUniPoly::normalize({rq(0), rq(0)}).is_zero());
  EXPECT_EQ(RatUniPoly::normalize({rq(1), rq(0)}).coeffs(), Coeffs{rq(1)});
  EXPECT_TRUE(RatUniPoly::constant(rq(0)).is_zero());
  EXPECT_EQ(RatUniPoly::constant(rq(-3, 4)).coeffs(), Coeffs{rq(-3, 4)});
  Coeffs raw{rq(2), rq(0), rq(0)};
  EXPECT_EQ(RatUniPoly::from_slice(raw).coeffs(), Coeffs{rq(2)});
  EXPECT_EQ(RatUniPoly::x().coeffs(), (Coeffs{rq(0), rq(1)}));
  EXPECT_EQ(RatUniPoly::one().coeffs(), Coeffs{rq(1)});
  // Zero has degree -1, below that of a nonzero constant, which lets a zero remainder pass the
  // degree test even when the divisor is constant. Its leading coefficient reads as 0 instead of
  // failing.
  EXPECT_EQ(RatUniPoly().degree(), -1);
  EXPECT_EQ(rpi({3, 0, 5}).lc(), rq(5));
  EXPECT_EQ(RatUniPoly().lc(), rq(0));
}

TEST(RatUniPoly, RingOperationsStayNormalised) {
  RatUniPoly p = rp({rq(1), rq(1, 2), rq(3)});
  EXPECT_TRUE(RatUniPoly::sub(p, p).is_zero());
  EXPECT_TRUE(RatUniPoly::sub(p, p).coeffs().empty());
  // Leading terms that cancel leave no trailing zero.
  EXPECT_EQ(RatUniPoly::add(p, rpi({0, 0, -3})).coeffs(), (Coeffs{rq(1), rq(1, 2)}));
  EXPECT_TRUE(RatUniPoly::mul(p, RatUniPoly()).coeffs().empty());
  EXPECT_TRUE(RatUniPoly::mul(RatUniPoly(), p).coeffs().empty());
  EXPECT_EQ(text(RatUniPoly::mul(rpi({-1, 1}), rpi({1, 1}))), "x^2 - 1");
  // Operands passed as rvalues must give the same product as the temporaries above; a and b are
  // not read again after the move.
  RatUniPoly a = rpi({1, 1}), b = rpi({-1, 1});
  EXPECT_EQ(text(RatUniPoly::mul(std::move(a), std::move(b))), "x^2 - 1");
  EXPECT_EQ(text(RatUniPoly::neg(p)), "-3*x^2 - 1/2*x - 1");
  // Multiplying each coefficient by 0 would leave a list of zeros, so the result has to be trimmed
  // to the empty list.
  EXPECT_TRUE(RatUniPoly::scale(rpi({1, 2}), rq(0)).coeffs().empty());
  EXPECT_EQ(RatUniPoly::scale(rpi({1, 2}), rq(1)), rpi({1, 2}));
  EXPECT_EQ(text(RatUniPoly::scale(p, rq(-2))), "-6*x^2 - x - 2");
}

TEST(RatUniPoly, DivisionCases) {
  struct Case {
    RatUniPoly a, b;
    const char* q;
    const char* r;
  } cases[] = {
      {rpi({-1, 0, 1}), rpi({-1, 1}), "x + 1", "0"},
      {rpi({1}), rpi({0, 1}), "0", "1"},
      {rpi({0, 0, 1}), rpi({0, 2}), "1/2*x", "0"},
      {rpi({5, 0, 0, 2}), rpi({1, 3}), "2/3*x^2 - 2/9*x + 2/27", "133/27"},
      {RatUniPoly(), rpi({1, 1}), "0", "0"},
  };
  // For 2x^3 + 5 by 3x + 1, the quotient terms are 2/3·x^2, then -2/9·x, then 2/27, and the
  // constant left over is 5 - 2/27 = 133/27. A dividend of lower degree than the divisor comes
  // back whole as the remainder.
  for (const Case& c : cases) {
    RatUniPolyDivRem d = RatUniPoly::divrem(c.a, c.b);
    EXPECT_EQ(text(d.quotient), c.q) << text(c.a) << " / " << text(c.b);
    EXPECT_EQ(text(d.remainder), c.r) << text(c.a) << " / " << text(c.b);
  }
  EXPECT_EQ(text(RatUniPoly::exquo(rpi({-1, 0, 1}), rpi({-1, 1}))), "x + 1");
}

TEST(RatUniPoly, BrokenContractsEndTheCall) {
  EXPECT_EQ(quorvane::testing::contract_message([] { RatUniPoly::divrem(RatUniPoly::x(), RatUniPoly()); }),
            "assertion failed: !b.is_zero()");
  EXPECT_EQ(quorvane::testing::contract_message([] { RatUniPoly::exquo(RatUniPoly::x(), RatUniPoly()); }),
            "assertion failed: !b.is_zero()");
  // At x = -1 the value of x^2 + 1 is 2, so division by x + 1 leaves a remainder and the exact
  // quotient does not exist.
  EXPECT_EQ(quorvane::testing::contract_message([] { RatUniPoly::exquo(rpi({1, 0, 1}), rpi({1, 1})); }),
            "RatUniPoly::exquo: not divisible");
}

TEST(RatUniPoly, GcdIsMonic) {
  EXPECT_EQ(text(RatUniPoly::gcd(rpi({-2, 0, 2}), rpi({-4, 4}))), "x - 1");
  EXPECT_EQ(text(RatUniPoly::gcd(rpi({0, 0, 6}), RatUniPoly())), "x^2");
  // With one operand zero the gcd is the other made monic: -3x + 3 divided by -3 gives x - 1.
  EXPECT_EQ(text(RatUniPoly::gcd(RatUniPoly(), rpi({3, -3}))), "x - 1");
  EXPECT_TRUE(RatUniPoly::gcd(RatUniPoly(), RatUniPoly()).is_zero());
  EXPECT_EQ(text(RatUniPoly::gcd(rpi({1, 0, 1}), rpi({0, 1}))), "1");
}

TEST(RatUniPoly, XgcdCases) {
  struct Case {
    RatUniPoly a, b;
    const char* s;
    const char* t;
    const char* g;
  } cases[] = {
      {rpi({0, 2}), RatUniPoly(), "1/2", "0", "x"},
      {RatUniPoly(), RatUniPoly(), "0", "1", "0"},
      {rpi({0, 1}), rpi({1}), "0", "1", "1"},
      // One divides the other, or both are associates: the cofactors of
      // least degree are not unique there, and the remainder sequence decides.
      {rpi({0, 2}), rpi({0, 4}), "0", "1/4", "x"},
      {rpi({0, 2}), rpi({0, 0, 4}), "1/2", "0", "x"},
      {rpi({0, 0, 4}), rpi({0, 2}), "0", "1/2", "x"},
      {RatUniPoly(), rpi({0, 3}), "0", "1/3", "x"},
  };
  // For 2x and 4x the first remainder is 0, so the last nonzero one is 4x = 0·a + 1·b; dividing by
  // its leading coefficient 4 gives t = 1/4 and g = x. Two zeros give the pair 0, 1 with g = 0.
  for (const Case& c : cases) {
    RatUniPolyXgcd x = RatUniPoly::xgcd(c.a, c.b);
    EXPECT_EQ(text(x.s), c.s) << text(c.a) << ", " << text(c.b);
    EXPECT_EQ(text(x.t), c.t) << text(c.a) << ", " << text(c.b);
    EXPECT_EQ(text(x.g), c.g) << text(c.a) << ", " << text(c.b);
  }
}

// Random pairs, some sharing a factor and some where one divides the other:
// division by identity, gcd and xgcd against the recursive reference.
TEST(RatUniPoly, RandomPairsAgreeWithReference) {
  std::mt19937_64 rng(20261214);
  for (int round = 0; round < 300; ++round) {
    // Shape 1 makes b a multiple of a, shape 2 makes a a multiple of b, and shape 3 makes them
    // associates; shapes 0 and 4 keep the pair that shares only the factor built in.
    const int shape = round % 5;
    RatUniPoly common = random_rat_poly(rng, static_cast<int>(rng() % 3));
    RatUniPoly a = RatUniPoly::mul(common, random_rat_poly(rng, static_cast<int>(rng() % 6) - 1));
    RatUniPoly b = RatUniPoly::mul(common, random_rat_poly(rng, static_cast<int>(rng() % 6) - 1));
    if (shape == 1) b = RatUniPoly::mul(a, random_rat_poly(rng, static_cast<int>(rng() % 3)));
    if (shape == 2) a = RatUniPoly::mul(b, random_rat_poly(rng, static_cast<int>(rng() % 3)));
    if (shape == 3) b = RatUniPoly::scale(a, rq(-7, 3));
    SCOPED_TRACE("a = " + text(a) + ", b = " + text(b));

    // A zero divisor breaks divrem's contract, so division is skipped for it, while xgcd below
    // still runs on the pair.
    if (!b.is_zero()) {
      RatUniPolyDivRem d = RatUniPoly::divrem(a, b);
      EXPECT_EQ(RatUniPoly::add(RatUniPoly::mul(d.quotient, b), d.remainder), a);
      // The identity alone would also hold for quotient 0 and remainder a; the degree bound is
      // what makes the result unique.
      EXPECT_LT(d.remainder.degree(), b.degree());
      auto [ref_q, ref_r] = ref_divrem(a.coeffs(), b.coeffs());
      EXPECT_EQ(d.quotient.coeffs(), ref_q);
      EXPECT_EQ(d.remainder.coeffs(), ref_r);
    }

    RatUniPolyXgcd x = RatUniPoly::xgcd(a, b);
    auto [s, t, g] = ref_xgcd(a.coeffs(), b.coeffs());
    EXPECT_EQ(x.s.coeffs(), s);
    EXPECT_EQ(x.t.coeffs(), t);
    EXPECT_EQ(x.g.coeffs(), g);
    EXPECT_EQ(RatUniPoly::add(RatUniPoly::mul(x.s, a), RatUniPoly::mul(x.t, b)), x.g);
    EXPECT_EQ(RatUniPoly::gcd(a, b), x.g);
    // The gcd is zero just when a and b both are, and then it has no leading 1 and cannot serve as
    // a divisor.
    if (!x.g.is_zero()) {
      EXPECT_TRUE(x.g.lc().is_one());
      EXPECT_TRUE(RatUniPoly::divrem(a, x.g).remainder.is_zero());
      EXPECT_TRUE(RatUniPoly::divrem(b, x.g).remainder.is_zero());
      // The common factor built in divides the gcd.
      if (!a.is_zero() && !b.is_zero()) {
        // Both a and b are multiples of common, so their being nonzero means common is nonzero too
        // and may be divided by.
        EXPECT_TRUE(RatUniPoly::divrem(x.g, common).remainder.is_zero());
      }
    }
  }
}

}  // namespace
}  // namespace quorvane::test
