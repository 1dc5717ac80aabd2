// The dense polynomial algorithms: fixed cases over Q, identities on random
// polynomials over every field, and the generic algorithm against FLINT's.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/algebra/dense_poly.hpp"
#include "tests/cpp/support/field_fixtures.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"
#include "tests/cpp/support/plain_rational_field.hpp"

namespace quorvane {
namespace {

using namespace test;
using testing::contract_message;

const RationalField kQ{};

TEST(DensePolyOverQ, FixedCases) {
  // x^2 − 1 and x − 1: the gcd is the second operand, with s = 0 and t = 1.
  PolyXgcd<RationalField> x = poly_xgcd(kQ, qp_int({-1, 0, 1}), qp_int({-1, 1}));
  EXPECT_EQ(x.g, qp_int({-1, 1}));
  EXPECT_EQ(x.s, QPoly{});
  EXPECT_EQ(x.t, qp_int({1}));
  // Both zero: (0, [1], 0).
  x = poly_xgcd(kQ, QPoly{}, qp_int({0, 0}));
  EXPECT_EQ(x.g, QPoly{});
  EXPECT_EQ(x.s, qp_int({1}));
  EXPECT_EQ(x.t, QPoly{});
  // One side zero: the other made monic, its cofactor 1/lc.
  x = poly_xgcd(kQ, qp_int({4, 2}), QPoly{});
  EXPECT_EQ(x.g, qp_int({2, 1}));
  EXPECT_EQ(x.s, qp({"1/2"}));
  EXPECT_EQ(x.t, QPoly{});
  x = poly_xgcd(kQ, QPoly{}, qp_int({4, 2}));
  EXPECT_EQ(x.g, qp_int({2, 1}));
  EXPECT_EQ(x.s, QPoly{});
  EXPECT_EQ(x.t, qp({"1/2"}));
  // Inverses modulo m.
  EXPECT_EQ(poly_inv_mod(kQ, qp_int({0, 1}), qp_int({1, 0, 1})), qp_int({0, -1}));
  EXPECT_FALSE(poly_inv_mod(kQ, qp_int({-1, 1}), qp_int({-1, 0, 1})).has_value());
  EXPECT_FALSE(poly_inv_mod(kQ, QPoly{}, qp_int({1, 0, 1})).has_value());
  // Division: small dividend, zero dividend, untrimmed divisor, constant divisor.
  PolyDivRem<RationalField> d = poly_divrem(kQ, qp_int({1, 2}), qp_int({0, 0, 1}));
  EXPECT_EQ(d.quotient, QPoly{});
  EXPECT_EQ(d.remainder, qp_int({1, 2}));
  d = poly_divrem(kQ, qp_int({0, 0}), qp_int({1, 1}));
  EXPECT_EQ(d.quotient, QPoly{});
  EXPECT_EQ(d.remainder, QPoly{});
  d = poly_divrem(kQ, qp_int({-1, 0, 1}), qp_int({-1, 1, 0, 0}));
  EXPECT_EQ(d.quotient, qp_int({1, 1}));
  EXPECT_EQ(d.remainder, QPoly{});
  d = poly_divrem(kQ, qp_int({3, 6}), qp_int({3}));
  EXPECT_EQ(d.quotient, qp_int({1, 2}));
  EXPECT_EQ(d.remainder, QPoly{});
  // Products, sums and scalings that cancel come out empty.
  EXPECT_EQ(poly_mul(kQ, qp_int({0}), qp_int({1})), QPoly{});
  EXPECT_EQ(poly_mul(kQ, QPoly{}, qp_int({1, 2})), QPoly{});
  EXPECT_EQ(poly_sub(kQ, qp_int({1, 2}), qp_int({1, 2})), QPoly{});
  EXPECT_EQ(poly_add(kQ, QPoly{}, QPoly{}), QPoly{});
  EXPECT_EQ(poly_scale(kQ, qp_int({1, 2}), BigRat()), QPoly{});
  EXPECT_EQ(poly_scale(kQ, QPoly{}, rat(3)), QPoly{});
  EXPECT_EQ(poly_degree(kQ, qp_int({1, 0, 0})), 0);
  EXPECT_EQ(poly_degree(kQ, qp_int({0, 0})), -1);
  EXPECT_EQ(poly_coeff(kQ, qp_int({5, 6}), -1), BigRat());
  EXPECT_EQ(poly_coeff(kQ, qp_int({5, 6}), 2), BigRat());
  EXPECT_EQ(poly_coeff(kQ, qp_int({5, 6}), 1), rat(6));
  EXPECT_TRUE(poly_eq(kQ, qp_int({1, 2, 0}), qp_int({1, 2})));
}

// p(v) agrees with the value of p's factors at v: (x − 1/2)(x + 3)^2 at a
// root, at 0 and at a rational; the zero polynomial is 0 everywhere.
TEST(DensePolyOverQ, EvaluationAgreesWithTheFactors) {
  const QPoly half = {BigRat(BigInt(int64_t{-1}), BigInt(int64_t{2})), BigRat::from_i64(1)};
  const QPoly three = qp_int({3, 1});
  const QPoly p = qpoly_mul(half, qpoly_mul(three, three));
  for (const BigRat& v : {BigRat(BigInt(int64_t{1}), BigInt(int64_t{2})), BigRat::from_i64(-3), BigRat::from_i64(0),
                          BigRat(BigInt(int64_t{-7}), BigRat::from_i64(5).numerator())}) {
    const BigRat f = qpoly_eval(half, v) * qpoly_eval(three, v) * qpoly_eval(three, v);
    EXPECT_EQ(qpoly_eval(p, v), f) << v.to_string();
  }
  EXPECT_TRUE(qpoly_eval(QPoly{}, BigRat::from_i64(9)).is_zero());
  EXPECT_EQ(qpoly_eval(qp_int({4}), BigRat::from_i64(9)), BigRat::from_i64(4));
}

TEST(DensePolyOverQ, ZeroDivisorEndsWithFixedMessage) {
  const std::string message = "division by the zero polynomial";
  EXPECT_EQ(contract_message([] { poly_divrem(kQ, qp_int({1, 1}), QPoly{}); }), message);
  EXPECT_EQ(contract_message([] { poly_divrem(kQ, qp_int({1, 1}), qp_int({0, 0})); }), message);
  EXPECT_EQ(contract_message([] { poly_rem(kQ, QPoly{}, QPoly{}); }), message);
  // The inverse of a nonzero constant modulo the zero polynomial divides by it.
  EXPECT_EQ(contract_message([] { poly_inv_mod(kQ, qp_int({2}), QPoly{}); }), message);
  EXPECT_FALSE(poly_try_divrem(kQ, qp_int({1}), QPoly{}).has_value());
}

// A structure with a nonzero element that has no inverse: the guarded
// messages fire instead of a wrong quotient.
TEST(DensePolyOverQ, NonInvertibleLeadingCoefficient) {
  // Q[y]/(y^2 − 1) is not a field: y − 1 is a zero divisor.
  const AlgExt<RationalField> k(RationalField{}, qp_int({-1, 0, 1}));
  NfPoly b{qp_int({1}), qp_int({-1, 1})};  // (y − 1)·x + 1
  NfPoly a{qp_int({0}), qp_int({0}), qp_int({1})};
  EXPECT_EQ(contract_message([&] { poly_divrem(k, a, b); }), "leading coefficient of a field element is invertible");
  EXPECT_EQ(contract_message([&] { poly_xgcd(k, a, b); }), "leading coefficient of a field element is invertible");
  EXPECT_EQ(contract_message([&] { poly_xgcd(k, NfPoly{qp_int({-1, 1})}, NfPoly{}); }),
            "nonzero leading coefficient of a field element is invertible");
  EXPECT_FALSE(poly_try_divrem(k, a, b).has_value());
  EXPECT_FALSE(poly_try_gcd(k, a, b).has_value());
}

// --- identities over every field -------------------------------------------------

template <class Instance>
class DensePolyIdentities : public ::testing::Test {};
using PolyInstances = ::testing::Types<RationalInstance, QuadraticInstance, CubicInstance, RatFnInstance,
                                       RadicalInstance>;
TYPED_TEST_SUITE(DensePolyIdentities, PolyInstances);

template <class Instance>
DensePoly<decltype(Instance::field)> random_poly(Instance& instance, RandomRationals& r, int degree) {
  DensePoly<decltype(Instance::field)> p;
  for (int i = 0; i <= degree; ++i) p.push_back(instance.random(r));
  if (degree >= 0 && instance.field.is_zero(p.back())) p.back() = instance.field.one();
  return p;
}

TYPED_TEST(DensePolyIdentities, DivisionGcdAndInverse) {
  TypeParam instance;
  const auto& f = instance.field;
  RandomRationals r(77);
  // Coefficients over Q(x) and its extensions grow fast: smaller cases there.
  const std::string name = TypeParam::kName;
  const bool rational_functions = name.find("(x)") != std::string::npos;
  const int max_degree = name == "Q" ? 12 : rational_functions ? 2 : 4;
  const int trials = rational_functions ? 10 : 25;
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE(std::string(TypeParam::kName) + ", seed 77, trial " + std::to_string(trial));
    const int dh = static_cast<int>(r.rng()() % (rational_functions ? 2 : 3));
    auto h = random_poly(instance, r, dh);
    auto a = poly_mul(f, h, random_poly(instance, r, static_cast<int>(r.rng()() % max_degree)));
    auto b = poly_mul(f, h, random_poly(instance, r, static_cast<int>(r.rng()() % max_degree)));
    if (trial % 5 == 0) a.push_back(f.zero());  // untrimmed input
    // Division: a = q·b + r with deg r < deg b.
    PolyDivRem<decltype(instance.field)> d = poly_divrem(f, a, b);
    EXPECT_TRUE(poly_eq(f, poly_add(f, poly_mul(f, d.quotient, b), d.remainder), a));
    EXPECT_LT(poly_degree(f, d.remainder), poly_degree(f, b));
    // Evaluation is a ring map: it keeps products and the division.
    const auto c = f.from_i64(3 + trial);
    const auto ac = poly_eval(f, a, c), bc = poly_eval(f, b, c);
    EXPECT_TRUE(f.eq(poly_eval(f, poly_mul(f, a, b), c), f.mul(ac, bc)));
    EXPECT_TRUE(f.eq(ac, f.add(f.mul(poly_eval(f, d.quotient, c), bc), poly_eval(f, d.remainder, c))));
    // Extended gcd: Bezout, monic, dividing both, least-degree cofactors.
    auto x = poly_xgcd(f, a, b);
    EXPECT_TRUE(poly_eq(f, poly_add(f, poly_mul(f, x.s, a), poly_mul(f, x.t, b)), x.g));
    ASSERT_FALSE(x.g.empty());
    EXPECT_TRUE(f.eq(x.g.back(), f.one()));
    EXPECT_TRUE(poly_rem(f, a, x.g).empty());
    EXPECT_TRUE(poly_rem(f, b, x.g).empty());
    const int64_t dg = poly_degree(f, x.g);
    EXPECT_GE(dg, dh);  // the planted factor divides the gcd
    if (poly_degree(f, b) > dg) { EXPECT_LT(poly_degree(f, x.s), poly_degree(f, b) - dg); }
    if (poly_degree(f, a) > dg) { EXPECT_LT(poly_degree(f, x.t), poly_degree(f, a) - dg); }
    EXPECT_TRUE(poly_eq(f, *poly_try_gcd(f, a, b), x.g));
    // Inverse modulo: a/g is invertible modulo b/g.
    auto ag = poly_divrem(f, a, x.g).quotient, bg = poly_divrem(f, b, x.g).quotient;
    if (poly_degree(f, bg) >= 1) {
      auto u = poly_inv_mod(f, ag, bg);
      ASSERT_TRUE(u.has_value());
      EXPECT_LT(poly_degree(f, *u), poly_degree(f, bg));
      EXPECT_TRUE(poly_eq(f, poly_rem(f, poly_mul(f, *u, ag), bg), DensePoly<decltype(instance.field)>{f.one()}));
      if (dg >= 1) { EXPECT_FALSE(poly_inv_mod(f, a, b).has_value()); }
    }
    // Calculus: the derivative undoes the antiderivative; powers multiply out.
    EXPECT_TRUE(poly_eq(f, poly_derivative(f, poly_integrate(f, a)), a));
    const uint32_t e = static_cast<uint32_t>(r.rng()() % 4);
    auto repeated = DensePoly<decltype(instance.field)>{f.one()};
    for (uint32_t i = 0; i < e; ++i) repeated = poly_mul(f, repeated, b);
    EXPECT_TRUE(poly_eq(f, poly_pow(f, b, e), repeated));
  }
}

// The FLINT kernels of the rationals must return exactly what the generic
// algorithms return, on both sides of every crossover length.
TEST(DensePolyOverQ, FlintKernelsAgreeWithGenericAlgorithms) {
  const PlainRationalField plain;
  RandomRationals r(4242);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE("seed 4242, trial " + std::to_string(trial));
    const int dh = static_cast<int>(r.rng()() % 4) - 1;
    QPoly h = dh < 0 ? qp_int({1}) : r.poly(dh, 6);
    QPoly a = qpoly_mul(h, r.poly(static_cast<int>(r.rng()() % 30), 6));
    QPoly b = qpoly_mul(h, r.poly(static_cast<int>(r.rng()() % 30), 6));
    if (trial % 7 == 0) b = qpoly_mul(a, r.poly(2, 4));  // a divides b
    EXPECT_EQ(poly_mul(kQ, a, b), poly_mul(plain, a, b));
    PolyDivRem<RationalField> d = poly_divrem(kQ, b, a);
    PolyDivRem<PlainRationalField> dp = poly_divrem(plain, b, a);
    EXPECT_EQ(d.quotient, dp.quotient);
    EXPECT_EQ(d.remainder, dp.remainder);
    EXPECT_EQ(*poly_try_gcd(kQ, a, b), *poly_try_gcd(plain, a, b));
    PolyXgcd<RationalField> x = poly_xgcd(kQ, a, b);
    PolyXgcd<PlainRationalField> xp = poly_xgcd(plain, a, b);
    EXPECT_EQ(x.g, xp.g);
    EXPECT_EQ(x.s, xp.s);
    EXPECT_EQ(x.t, xp.t);
  }
}

// The Euclidean loops charge their budget per remainder step: a budget too
// small for the generic Euclid (the plain rationals have no kernel) stops it
// with LimitExceeded, an ample one counts and changes nothing.
TEST(DensePoly, EuclidChargesTheBudget) {
  const PlainRationalField plain;
  RandomRationals r(77);
  const QPoly a = r.poly(30, 8), b = r.poly(29, 8);
  Budget counted;
  const PolyXgcd<PlainRationalField> x = poly_xgcd(plain, a, b, &counted);
  EXPECT_GE(counted.used(), 30u);
  EXPECT_EQ(x.g, poly_xgcd(plain, a, b).g);
  for (auto run : {+[](const PlainRationalField& f, const QPoly& u, const QPoly& v, Budget* bu) {
                     (void)poly_xgcd(f, u, v, bu);
                   },
                   +[](const PlainRationalField& f, const QPoly& u, const QPoly& v, Budget* bu) {
                     (void)poly_try_gcd(f, u, v, bu);
                   },
                   +[](const PlainRationalField& f, const QPoly& u, const QPoly& v, Budget* bu) {
                     (void)poly_inv_mod(f, u, v, bu);
                   },
                   +[](const PlainRationalField& f, const QPoly& u, const QPoly&, Budget* bu) {
                     (void)poly_pow(f, u, 40, bu);
                   }}) {
    Budget small(10);
    EXPECT_THROW(run(plain, a, b, &small), LimitExceeded);
  }
}

}  // namespace
}  // namespace quorvane
