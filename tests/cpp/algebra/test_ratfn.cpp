// Rational functions over Q: the canonical form, fixed cases, and the
// operations checked by evaluation at random rational points.
#include <gtest/gtest.h>

#include <string>

#include "core/algebra/coprime_certificate.hpp"
#include "core/algebra/ratfn_bivariate.hpp"
#include "tests/cpp/support/field_fixtures.hpp"
#include "tests/cpp/support/plain_ratfn_field.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane {
namespace {

using namespace test;

BigRat eval(const QPoly& p, const BigRat& x) { return qpoly_value(p, x); }
BigRat eval(const RatFn& f, const BigRat& x) { return eval(f.numerator(), x) / eval(f.denominator(), x); }

TEST(RatFn, CanonicalForm) {
  struct Case {
    QPoly num, den, want_num, want_den;
  };
  const Case cases[] = {
      {qp_int({0, 0}), qp_int({2}), {}, qp_int({1})},
      {qp_int({2, 2}), qp_int({4, 4}), qp({"1/2"}), qp_int({1})},
      {qp_int({1}), qp_int({0, 2}), qp({"1/2"}), qp_int({0, 1})},
      {qp_int({0, 2}), qp_int({2}), qp_int({0, 1}), qp_int({1})},
      {qp_int({-1, 0, 1}), qp_int({2, 2, 0}), qp({"-1/2", "1/2"}), qp_int({1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qpoly_text(c.num) + " / " + qpoly_text(c.den));
    RatFn f(c.num, c.den);
    EXPECT_EQ(f.numerator(), c.want_num);
    EXPECT_EQ(f.denominator(), c.want_den);
  }
  EXPECT_EQ(RatFn(qp_int({0, 2}), qp_int({2})), RatFn::from_poly(qp_int({0, 1})));
  EXPECT_EQ(RatFn::constant(INT64_MIN).numerator()[0].numerator().to_string(), "-9223372036854775808");
  EXPECT_TRUE(RatFn::constant(0).is_zero());
  EXPECT_EQ(RatFn::constant(0).denominator(), qp_int({1}));
  EXPECT_TRUE(RatFn::from_poly(qp_int({0, 0})).is_zero());
  for (const QPoly& zero : {QPoly{}, qp_int({0})}) {
    EXPECT_EQ(testing::contract_message([&] { RatFn f(qp_int({1}), zero); }), "RatFn: zero denominator");
  }
}

TEST(RatFn, FixedOperations) {
  const RatFn inv_x(qp_int({1}), qp_int({0, 1}));
  EXPECT_EQ(RatFn::derivative(inv_x), RatFn(qp_int({-1}), qp_int({0, 0, 1})));
  EXPECT_TRUE(RatFn::derivative(RatFn::constant(5)).is_zero());
  EXPECT_EQ(RatFn::derivative(RatFn::from_poly(qp_int({0, 1}))), RatFn::constant(1));
  const RatFn a(qp_int({1, 2}), qp_int({3, 0, 1}));
  EXPECT_TRUE(RatFn::add(a, RatFn::neg(a)).is_zero());
  const RatFnField f;
  EXPECT_FALSE(f.inv(RatFn()).has_value());
  EXPECT_EQ(*f.inv(RatFn(qp_int({2}), qp_int({1, 1}))), RatFn(qp({"1/2", "1/2"}), qp_int({1})));
}

// The cases of term ratios in k: (2k+2)/(4k) is (k/2 + 1/2)/k, (k² − 1)/(k − 1)
// is k + 1, 0/(k + 5) is 0/1; the inverse, the shift k → k + 1 and powers.
TEST(RatFn, TermRatioCases) {
  auto ratio = [](std::vector<int64_t> num, std::vector<int64_t> den) { return RatFn(qp_int(num), qp_int(den)); };
  const RatFn a = ratio({2, 2}, {0, 4});
  EXPECT_EQ(a.numerator(), qp({"1/2", "1/2"}));
  EXPECT_EQ(a.denominator(), qp_int({0, 1}));
  EXPECT_EQ(ratio({-1, 0, 1}, {-1, 1}), RatFn::from_poly(qp_int({1, 1})));
  EXPECT_EQ(ratio({}, {5, 1}), RatFn());
  EXPECT_EQ(RatFn::constant(BigRat(BigInt(7), BigInt(3))), ratio({7}, {3}));
  EXPECT_EQ(RatFn::variable(), ratio({0, 1}, {1}));
  EXPECT_FALSE(RatFn::inv(RatFn()));
  EXPECT_EQ(*RatFn::inv(ratio({1, 1}, {0, 1})), ratio({0, 1}, {1, 1}));
  EXPECT_EQ(RatFn::mul(ratio({1, 1}, {0, 1}), ratio({0, 1}, {1, 1})), RatFn::constant(1));
  EXPECT_EQ(RatFn::compose_linear(RatFn::variable(), BigRat::from_i64(1), BigRat::from_i64(1)), ratio({1, 1}, {1}));
  // k/(2k + 1) at 3k − 1: the denominator made monic again.
  EXPECT_EQ(RatFn::compose_linear(ratio({0, 1}, {1, 2}), BigRat::from_i64(3), BigRat::from_i64(-1)),
            ratio({-1, 3}, {-1, 6}));
  // 1/k + 1/(k+1) = (2k+1)/(k² + k)
  EXPECT_EQ(RatFn::add(ratio({1}, {0, 1}), ratio({1}, {1, 1})), ratio({1, 2}, {0, 1, 1}));
  // Powers by squaring agree with repeated products.
  const RatFn r = ratio({1, 1}, {0, 1});
  RatFn slow = RatFn::constant(1);
  for (int i = 0; i < 13; ++i) slow = RatFn::mul(slow, r);
  EXPECT_EQ(RatFn::pow(r, 13), slow);
  EXPECT_EQ(RatFn::pow(RatFn(), 0), RatFn::constant(1));
  EXPECT_TRUE(RatFn::pow(RatFn(), 5).is_zero());
  EXPECT_EQ(RatFn::pow(RatFn::constant(-2), 7), RatFn::constant(-128));
}

// Sum, difference, product, inverse and derivative agree with the values at
// points where no denominator vanishes (the derivative through a difference
// quotient would be inexact, so it is checked by the product rule instead).
TEST(RatFn, OperationsAgreeWithEvaluation) {
  RandomRationals r(99);
  const RatFnField f;
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE("seed 99, trial " + std::to_string(trial));
    const RatFn a = random_ratfn(r, 4, 10), b = random_ratfn(r, 4, 10);
    const BigRat x = r.nonzero(16);
    if (eval(a.denominator(), x).is_zero() || eval(b.denominator(), x).is_zero()) continue;
    EXPECT_EQ(eval(RatFn::add(a, b), x), eval(a, x) + eval(b, x));
    EXPECT_EQ(eval(RatFn::sub(a, b), x), eval(a, x) - eval(b, x));
    EXPECT_EQ(eval(RatFn::mul(a, b), x), eval(a, x) * eval(b, x));
    if (!b.is_zero() && !eval(b, x).is_zero()) { EXPECT_EQ(eval(*f.inv(b), x), BigRat::from_i64(1) / eval(b, x)); }
    EXPECT_EQ(eval(RatFn::pow(a, 3), x), eval(a, x) * eval(a, x) * eval(a, x));
    const BigRat alpha = r.nonzero(5), beta = r.next();
    if (!eval(a.denominator(), alpha * x + beta).is_zero()) {
      EXPECT_EQ(eval(RatFn::compose_linear(a, alpha, beta), x), eval(a, alpha * x + beta));
    }
    const RatFn lhs = RatFn::derivative(RatFn::mul(a, b));
    const RatFn rhs = RatFn::add(RatFn::mul(RatFn::derivative(a), b), RatFn::mul(a, RatFn::derivative(b)));
    EXPECT_EQ(lhs, rhs);
    // Canonical: monic denominator, coprime parts.
    const RatFn s = RatFn::add(a, b);
    EXPECT_TRUE(s.denominator().back().is_one());
    EXPECT_EQ(qpoly_gcd(s.numerator(), s.denominator()), qp_int({1}));
  }
}

// Polynomials in t over Q(x): the kernel (certificate, then FLINT's
// bivariate gcd) returns the Euclidean algorithm's monic gcd; the
// certificate proves coprime pairs coprime and never a pair with a planted
// common factor.
TEST(RatFn, PolynomialGcdKernelAgreesWithEuclid) {
  RandomRationals r(4242);
  const RatFnField k;
  const PlainRatFnField plain;
  auto random_tpoly = [&](int degree) {
    std::vector<RatFn> p;
    for (int i = 0; i <= degree; ++i) p.push_back(random_ratfn(r, 2, 6));
    if (p.back().is_zero()) p.back() = RatFn::constant(3);
    return p;
  };
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE("seed 4242, trial " + std::to_string(trial));
    const std::vector<RatFn> a = random_tpoly(1 + trial % 3), b = random_tpoly(1 + trial % 2),
                             h = random_tpoly(1 + trial % 2);
    const std::vector<RatFn> ah = poly_mul(k, a, h), bh = poly_mul(k, b, h);
    const std::vector<RatFn> want = *poly_try_gcd(plain, ah, bh);
    EXPECT_EQ(*poly_try_gcd(k, ah, bh), want);
    EXPECT_EQ(*ratfn_poly_gcd(ah, bh), want);
    EXPECT_FALSE(certify_coprime(k, ah, bh));
    const bool coprime = poly_degree(plain, *poly_try_gcd(plain, a, b)) == 0;
    if (coprime) { EXPECT_TRUE(certify_coprime(k, a, b)); }
    EXPECT_EQ(*poly_try_gcd(k, a, b), *poly_try_gcd(plain, a, b));
  }
  // A denominator that vanishes at the certificate's first point is skipped.
  const std::vector<RatFn> odd{RatFn(qp_int({1}), qp_int({-1000003, 1})), RatFn::constant(1)};
  EXPECT_TRUE(certify_coprime(k, odd, std::vector<RatFn>{RatFn::constant(1), RatFn(), RatFn::constant(1)}));
}

}  // namespace
}  // namespace quorvane
