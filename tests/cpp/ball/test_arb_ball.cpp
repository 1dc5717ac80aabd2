#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/ball/arb_ball.hpp"
#include "core/ball/complex_ball.hpp"
#include "tests/cpp/support/ball_check.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {
namespace {

using testing_ball::holds;
using testing_ball::point_in;
using testing_ball::rat;
using testing_ball::random_ball;

// 2^-p as an exact rational.
BigRat pow2(long e) {
  BigRat r = rat(1, 1);
  if (e >= 0) {
    mpq_mul_2exp(r.get_mutable(), r.get(), static_cast<mp_bitcnt_t>(e));
  } else {
    mpq_div_2exp(r.get_mutable(), r.get(), static_cast<mp_bitcnt_t>(-e));
  }
  return r;
}

bool rad_equals(const ArbBall& b, const BigRat& expected) {
  BigRat r = testing_ball::to_rat(b.rad().get());
  return r == expected;
}

BigRat times(const BigRat& a, long k) {
  BigRat r = rat(k, 1);
  mpq_mul(r.get_mutable(), r.get(), a.get());
  return r;
}

TEST(ArbBallConstruct, RadiusIsAbsoluteAndRoundedUp) {
  ArbBall b(1.0, -0.5, 53);
  EXPECT_EQ(b.rad_f64(), 0.5);
  EXPECT_EQ(b.mid_f64(), 1.0);
  // At 2 bits 1.2 rounds to 1.0: the radius grows by the rounding error, so
  // the ball still holds 1.2 (exactly: as the double 1.2).
  ArbBall c(1.2, 0.0, 2);
  EXPECT_TRUE(c.contains(1.2));
  EXPECT_FALSE(c.is_exact());
}

TEST(ArbBallConstruct, PrecisionLimits) {
  struct Case {
    uint64_t prec;
    const char* message;
  };
  EXPECT_THROW(ArbBall(1.0, 0.0, 0), ContractViolation);
  try {
    ArbBall(1.0, 0.0, 0);
  } catch (const ContractViolation& e) {
    EXPECT_STREQ(e.what(), "precision out of range");
  }
  try {
    check_ball_precision(uint64_t(1) << 31);
    FAIL();
  } catch (const ContractViolation& e) {
    EXPECT_STREQ(e.what(), "overflow");
  }
  EXPECT_THROW(ArbBall(1.0, 0.0, kMaxUserPrecision + 1), LimitExceeded);
  EXPECT_NO_THROW(ArbBall(1.0, 0.0, kMaxUserPrecision));
}

TEST(ArbBallConstruct, ConversionsCarryTheirRoundingError) {
  // 1/3 at 53 bits: the radius is the exact error 1/(3·2^54), rounded up, not
  // a 2·prec estimate.
  BigRat third = rat(1, 3);
  ArbBall q = ArbBall::from_rational(third, 53);
  EXPECT_TRUE(holds(q, third));
  EXPECT_NEAR(q.rad_f64(), 1.0 / (3.0 * std::ldexp(1.0, 54)), 1e-32);
  EXPECT_TRUE(ArbBall::from_rational(rat(1, 2), 53).is_exact());

  // 2^200 + 1 at 128 bits: radius exactly 1, the true error.
  BigInt n = BigInt::from_u64(1);
  mpz_mul_2exp(n.get_mutable(), n.get(), 200);
  mpz_add_ui(n.get_mutable(), n.get(), 1);
  ArbBall big = ArbBall::from_integer(n, 128);
  EXPECT_EQ(big.rad_f64(), 1.0);
  BigRat nq;
  mpq_set_z(nq.get_mutable(), n.get());
  EXPECT_TRUE(holds(big, nq));
  EXPECT_TRUE(ArbBall::from_integer(BigInt(12345), 20).is_exact());

  // A 300-bit float converted at 64 bits.
  BigFloat wide(300);
  mpfr_set_ui(wide.get_mutable(), 1, MPFR_RNDN);
  mpfr_div_ui(wide.get_mutable(), wide.get(), 7, MPFR_RNDN);
  ArbBall w = ArbBall::from_float(wide, 64);
  EXPECT_TRUE(holds(w, wide.get()));
  EXPECT_LE(w.rad_f64(), std::ldexp(1.0, -64) / 7.0 * 1.01 + 1e-40);
}

TEST(ArbBallArith, PartFormulasForExactOperands) {
  // [1] + [2] at 128 bits: radius 3·2^-128 exactly; at 2000 bits 3·2^-2000
  // (the factor is formed exactly at any precision).
  ArbBall s = ArbBall::add(ArbBall::from_f64(1, 128), ArbBall::from_f64(2, 128));
  EXPECT_EQ(s.mid_f64(), 3.0);
  EXPECT_TRUE(rad_equals(s, times(pow2(-128), 3)));
  EXPECT_FALSE(s.is_exact());
  ArbBall wide = ArbBall::add(ArbBall::from_f64(1, 2000), ArbBall::from_f64(2, 2000));
  EXPECT_TRUE(rad_equals(wide, times(pow2(-2000), 3)));
  EXPECT_EQ(wide.prec(), 2000u);
  EXPECT_TRUE(ArbBall::add(ArbBall::from_f64(1, 128), ArbBall::from_f64(-1, 128)).is_exact());
  ArbBall p = ArbBall::mul(ArbBall::from_f64(2, 53), ArbBall::from_f64(3, 53));
  EXPECT_EQ(p.mid_f64(), 6.0);
  EXPECT_TRUE(rad_equals(p, times(pow2(-53), 6)));
  EXPECT_EQ(ArbBall::add(ArbBall::from_f64(1, 53), ArbBall::from_f64(1, 128)).prec(), 128u);
}

TEST(ArbBallArith, DivisionTable) {
  struct Case {
    double am, ar, bm, br;
    bool present;
  };
  const Case cases[] = {
      {1, 0, 0, 0, false}, {1, 0, -1, 2, false}, {1, 0, 1, 1, false}, {1, 0, 2, 0, true},
      {1, 0, 1, 0.5, true}, {-3, 1, -2, 0.5, true}, {2, 3, -4, 1, true}, {NAN, 0, 2, 0, false},
      {1, 0, NAN, 0, false}, {1, 0, 2, NAN, false},
  };
  for (const Case& c : cases) {
    auto q = ArbBall::div(ArbBall(c.am, c.ar, 128), ArbBall(c.bm, c.br, 128));
    EXPECT_EQ(q.has_value(), c.present) << c.am << "/" << c.bm;
  }
  auto half = ArbBall::div(ArbBall::from_f64(1, 128), ArbBall::from_f64(2, 128));
  EXPECT_TRUE(half->is_exact());
  EXPECT_EQ(half->mid_f64(), 0.5);
  // Hull of 1/0.5 and 1/1.5: [2/3, 2], midpoint 4/3, radius 2/3, enclosed.
  auto h = ArbBall::div(ArbBall::from_f64(1, 128), ArbBall(1, 0.5, 128));
  EXPECT_TRUE(holds(*h, rat(2, 3)));
  EXPECT_TRUE(holds(*h, rat(2, 1)));
  EXPECT_NEAR(h->mid_f64(), 4.0 / 3.0, 1e-15);
  EXPECT_NEAR(h->rad_f64(), 2.0 / 3.0, 1e-15);
  // 1/3 from exact balls: enclosed, and the radius within two ulps.
  auto third = ArbBall::div(ArbBall::from_f64(1, 128), ArbBall::from_f64(3, 128));
  EXPECT_TRUE(holds(*third, rat(1, 3)));
  EXPECT_LE(third->rad_f64(), std::ldexp(1.0, -128));
}

// An exact factor against the whole line: the radius is +∞, never NaN (0·∞).
TEST(ArbBallArith, ExactTimesWholeLineIsWholeLine) {
  ArbBall w = ArbBall::mul(ArbBall::from_f64(1, 128), ArbBall::whole_line(128));
  EXPECT_TRUE(std::isinf(w.rad_f64()));
  EXPECT_TRUE(w.contains(1e300));
  ArbBall z = ArbBall::mul(ArbBall::zero(128), ArbBall::whole_line(128));
  EXPECT_TRUE(z.contains(0.0));
  EXPECT_FALSE(z.has_nan());
}

TEST(ArbBallArith, NegationAndReaders) {
  ArbBall n = ArbBall::neg(ArbBall(2, 0.5, 53));
  EXPECT_EQ(n.mid_f64(), -2.0);
  EXPECT_EQ(n.rad_f64(), 0.5);
  ArbBall b(2.0, 0.5, 53);
  EXPECT_TRUE(b.contains(2.5));
  EXPECT_TRUE(b.contains(1.5));
  EXPECT_FALSE(b.contains(std::nextafter(2.5, 3.0)));
  EXPECT_FALSE(b.contains(NAN));
  EXPECT_FALSE(ArbBall(NAN, 1, 53).contains(0.0));
  EXPECT_TRUE(ArbBall::eq(ArbBall::from_f64(1, 53), ArbBall::from_f64(1, 128)));
  EXPECT_FALSE(ArbBall::eq(ArbBall(NAN, 0, 53), ArbBall(NAN, 0, 53)));
  // Ends are rounded outward: a ball whose end needs more bits than prec.
  ArbBall t(1.0, std::ldexp(1.0, -80), 53);
  EXPECT_TRUE(t.contains(1.0));
  EXPECT_LT(t.lo_f64(), 1.0);
  EXPECT_GT(t.hi_f64(), 1.0);
}

// Exact membership of rationals, checked against the tests' own exact
// containment at the ends and just past them.
TEST(ArbBallArith, RationalMembershipIsExact) {
  std::mt19937_64 rng(31);
  for (int trial = 0; trial < 200; ++trial) {
    ArbBall b = random_ball(rng, 53 + 40 * (trial % 3));
    for (int t : {-1024, -1023, 0, 1023, 1024}) {
      const BigRat p = point_in(b, t, 10);
      EXPECT_EQ(b.contains(p), holds(b, p)) << "seed 31, trial " << trial << ", t " << t;
    }
    BigRat past = point_in(b, 1024, 10);
    past += pow2(-200);
    EXPECT_FALSE(b.contains(past)) << "seed 31, trial " << trial;
    // Padding by the excess takes the point in, and rounds the radius up.
    BigRat excess = past;
    excess -= point_in(b, 1024, 10);
    b.add_to_radius(excess);
    EXPECT_TRUE(b.contains(past)) << "seed 31, trial " << trial;
  }
  EXPECT_TRUE(ArbBall::whole_line(53).contains(pow2(3000)));
  EXPECT_FALSE(ArbBall(NAN, 1, 53).contains(rat(0, 1)));
  EXPECT_FALSE(ArbBall(INFINITY, 1, 53).contains(rat(1, 3)));
}

TEST(ArbBallText, Forms) {
  EXPECT_EQ(ArbBall(3.14159265, 0.001, 53).to_string(), "[3.141593 \xC2\xB1 1.00e-3]");
  EXPECT_EQ(ArbBall::zero(53).to_string(), "[0.000000 \xC2\xB1 0.00e0]");
  EXPECT_EQ(ArbBall(1, 250, 53).to_string(), "[1.000000 \xC2\xB1 2.50e2]");
  EXPECT_EQ(ArbBall(-0.0, 0, 53).to_string(), "[-0.000000 \xC2\xB1 0.00e0]");
  EXPECT_EQ(ArbBall(INFINITY, 0, 53).to_string(), "[inf \xC2\xB1 0.00e0]");
  EXPECT_EQ(ArbBall(NAN, NAN, 53).to_string(), "[NaN \xC2\xB1 NaN]");
  EXPECT_EQ(ComplexBall::from_f64(1, -2, 53).to_string(),
            "[1.000000 \xC2\xB1 0.00e0] + [-2.000000 \xC2\xB1 0.00e0]\xC2\xB7i");
}

TEST(ComplexBallTest, Modulus) {
  ArbBall m = ComplexBall::from_f64(3, 4, 128).abs();
  EXPECT_TRUE(holds(m, rat(5, 1)));
  EXPECT_LT(m.rad_f64(), 1e-30);
  ArbBall w = ComplexBall(ArbBall(0, 1, 128), ArbBall::zero(128)).abs();
  EXPECT_TRUE(std::isinf(w.rad_f64()));
  EXPECT_EQ(ComplexBall::from_real(ArbBall::from_f64(2, 64)).im().prec(), 64u);
}

// Random balls at several precisions: every exact value of x∘y for points x,
// y of the operands lies in the result, and the distributive law holds as
// enclosure of the same exact value by both sides.
TEST(ArbBallArith, RandomIdentitiesEncloseExactValues) {
  std::mt19937_64 rng(20261214);
  for (uint32_t prec : {24u, 53u, 128u, 300u, 1100u}) {
    for (int iter = 0; iter < 150; ++iter) {
      ArbBall x = random_ball(rng, prec), y = random_ball(rng, prec), z = random_ball(rng, 53);
      for (int t : {-4, 0, 3, 4}) {
        BigRat px = point_in(x, t, 2), py = point_in(y, -t, 2), pz = point_in(z, t, 2);
        BigRat sum, prod, diff, lhs;
        mpq_add(sum.get_mutable(), px.get(), py.get());
        mpq_sub(diff.get_mutable(), px.get(), py.get());
        mpq_mul(prod.get_mutable(), px.get(), py.get());
        ASSERT_TRUE(holds(ArbBall::add(x.clone(), y.clone()), sum)) << "seed 20261214 prec " << prec;
        ASSERT_TRUE(holds(ArbBall::sub(x.clone(), y.clone()), diff));
        ASSERT_TRUE(holds(ArbBall::mul(x.clone(), y.clone()), prod));
        if (auto q = ArbBall::div(x.clone(), y.clone())) {
          BigRat quo;
          mpq_div(quo.get_mutable(), px.get(), py.get());
          ASSERT_TRUE(holds(*q, quo)) << "quotient, prec " << prec;
          // (x / y) · y holds x.
          ASSERT_TRUE(holds(ArbBall::mul(std::move(*q), y.clone()), px));
        }
        // x·(y + z) and x·y + x·z both hold x·(y + z) exactly.
        mpq_add(lhs.get_mutable(), py.get(), pz.get());
        mpq_mul(lhs.get_mutable(), lhs.get(), px.get());
        ArbBall left = ArbBall::mul(x.clone(), ArbBall::add(y.clone(), z.clone()));
        ArbBall right = ArbBall::add(ArbBall::mul(x.clone(), y.clone()), ArbBall::mul(x.clone(), z.clone()));
        ASSERT_TRUE(holds(left, lhs));
        ASSERT_TRUE(holds(right, lhs));
      }
    }
  }
}

// Tightness: on exact operands the radius stays within a few units of the
// last place of the result, not a formula-sized slack.
TEST(ArbBallArith, RadiiAreTight) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-100, 100);
  for (int i = 0; i < 200; ++i) {
    double a = u(rng), b = u(rng);
    ArbBall x = ArbBall::from_f64(a, 128), y = ArbBall::from_f64(b, 128);
    const double bound = 4 * std::ldexp(1.0, -128);
    ArbBall s = ArbBall::add(x.clone(), y.clone());
    EXPECT_LE(s.rad_f64(), bound * std::fabs(s.mid_f64()));
    ArbBall p = ArbBall::mul(x.clone(), y.clone());
    EXPECT_LE(p.rad_f64(), bound * std::fabs(p.mid_f64()));
    auto q = ArbBall::div(x.clone(), y.clone());
    ASSERT_TRUE(q);
    EXPECT_LE(q->rad_f64(), bound * std::fabs(q->mid_f64()));
  }
}

}  // namespace
}  // namespace quorvane
