#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/ball/arb_ball.hpp"
#include "tests/cpp/support/ball_check.hpp"

namespace quorvane {
namespace {

using testing_ball::holds;
using testing_ball::rat;

using Enclosure = std::optional<ArbBall> (ArbBall::*)() const;
using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

int ref_floor(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_floor(r, x); }
int ref_ceil(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_ceil(r, x); }
int ref_round(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_round(r, x); }
int ref_sign(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_set_si(r, mpfr_sgn(x), MPFR_RNDN); }

struct Fn {
  const char* name;
  Enclosure enclosure;
  MpfrUnary reference;
  double lo, hi;  // where the sample midpoints are drawn
  bool lipschitz;
};

const Fn kFunctions[] = {
    {"sin", &ArbBall::sin, mpfr_sin, -20, 20, true},      {"cos", &ArbBall::cos, mpfr_cos, -20, 20, true},
    {"tan", &ArbBall::tan, mpfr_tan, -1.4, 1.4, false},   {"exp", &ArbBall::exp, mpfr_exp, -30, 30, false},
    {"log", &ArbBall::log, mpfr_log, 0.01, 1e6, false},   {"sqrt", &ArbBall::sqrt, mpfr_sqrt, 0, 1e6, false},
    {"asin", &ArbBall::asin, mpfr_asin, -0.99, 0.99, false},
    {"acos", &ArbBall::acos, mpfr_acos, -0.99, 0.99, false},
    {"atan", &ArbBall::atan, mpfr_atan, -50, 50, false},  {"sinh", &ArbBall::sinh, mpfr_sinh, -20, 20, false},
    {"cosh", &ArbBall::cosh, mpfr_cosh, -20, 20, false},  {"tanh", &ArbBall::tanh, mpfr_tanh, -5, 5, false},
    {"erf", &ArbBall::erf, mpfr_erf, -4, 4, true},        {"erfc", &ArbBall::erfc, mpfr_erfc, -4, 4, true},
    {"abs", &ArbBall::abs, mpfr_abs, -5, 5, true},        {"floor", &ArbBall::floor, ref_floor, -50, 50, false},
    {"ceil", &ArbBall::ceil, ref_ceil, -50, 50, false},
    {"round", &ArbBall::round, ref_round, -50, 50, false},
    {"sign", &ArbBall::sign, ref_sign, -2, 2, false},
};

// For every enclosure and random balls at 128 bits: the 512-bit value of the
// function at points across the ball (ends included) lies in the enclosure.
// Exact input balls get a radius within a few ulps of the value.
TEST(Enclosures, ContainHighPrecisionValuesAtRandomPoints) {
  std::mt19937_64 rng(1214);
  for (const Fn& f : kFunctions) {
    std::uniform_real_distribution<double> u(f.lo, f.hi);
    std::uniform_int_distribution<int> k(4, 70);
    for (int iter = 0; iter < 60; ++iter) {
      double mid = u(rng);
      double rad = iter % 4 == 0 ? 0.0 : std::ldexp(std::max(std::fabs(mid), 1.0), -k(rng));
      ArbBall x(mid, rad, 128);
      auto y = (x.*f.enclosure)();
      if (!y) {
        // Only a domain edge may refuse: the drawn ranges stay inside.
        ADD_FAILURE() << f.name << " refused [" << mid << " ± " << rad << "]";
        continue;
      }
      for (int t : {-8, -5, 0, 3, 8}) {
        BigRat p = testing_ball::point_in(x, t, 3);
        BigFloat pf(1024), v(512);
        mpfr_set_q(pf.get_mutable(), p.get(), MPFR_RNDN);
        f.reference(v.get_mutable(), pf.get(), MPFR_RNDN);
        ASSERT_TRUE(holds(*y, v.get())) << f.name << " at t=" << t << " of [" << mid << " ± " << rad << "] -> "
                                        << y->to_string();
      }
      if (rad == 0.0) {
        double bound = 4 * std::ldexp(1.0, -128) * std::max(std::fabs(y->mid_f64()), 1e-300);
        EXPECT_LE(y->rad_f64(), bound) << f.name << " at " << mid;
      } else if (!f.lipschitz) {
        // Endpoint hulls are tight: the radius is half the true spread plus ulps.
        BigFloat a(512), b(512), lo(512), hi(512);
        mpfr_set_d(lo.get_mutable(), mid, MPFR_RNDN);
        mpfr_sub_d(lo.get_mutable(), lo.get(), rad, MPFR_RNDN);
        mpfr_set_d(hi.get_mutable(), mid, MPFR_RNDN);
        mpfr_add_d(hi.get_mutable(), hi.get(), rad, MPFR_RNDN);
        f.reference(a.get_mutable(), lo.get(), MPFR_RNDN);
        f.reference(b.get_mutable(), hi.get(), MPFR_RNDN);
        mpfr_sub(b.get_mutable(), b.get(), a.get(), MPFR_RNDN);
        double spread = std::fabs(mpfr_get_d(b.get(), MPFR_RNDN)) / 2;
        if (std::string(f.name) != "cosh") {
          EXPECT_LE(y->rad_f64(), spread * (1 + 1e-12) + 8 * std::ldexp(1.0, -128) * std::fabs(y->mid_f64()))
              << f.name;
        }
      }
    }
  }
}

TEST(Enclosures, PartExamples) {
  EXPECT_TRUE(ArbBall::zero(53).sin()->is_exact());
  ArbBall s = *ArbBall::from_f64(1, 53).sin();
  EXPECT_NEAR(s.rad_f64(), std::sin(1.0) * std::ldexp(1.0, -53), 1e-30);
  ArbBall e = *ArbBall(0, 1, 128).erf();
  EXPECT_EQ(e.mid_f64(), 0.0);
  EXPECT_GE(e.rad_f64(), 1.1283791670955126);
  ArbBall ex = *ArbBall(0, 1, 128).exp();
  EXPECT_NEAR(ex.mid_f64(), (std::exp(-1) + std::exp(1)) / 2, 1e-15);
  EXPECT_NEAR(ex.rad_f64(), (std::exp(1) - std::exp(-1)) / 2, 1e-15);
  ArbBall sq = *ArbBall(1, 1, 128).sqrt();
  EXPECT_NEAR(sq.mid_f64(), std::sqrt(2.0) / 2, 1e-15);
  ArbBall ac = *ArbBall(0, 1, 128).acos();
  EXPECT_NEAR(ac.mid_f64(), M_PI / 2, 1e-15);
  EXPECT_NEAR(ac.rad_f64(), M_PI / 2, 1e-15);
  ArbBall fl = *ArbBall(1.5, 0.25, 128).floor();
  EXPECT_TRUE(fl.is_exact());
  EXPECT_EQ(fl.mid_f64(), 1.0);
  ArbBall fl2 = *ArbBall(1.5, 1, 128).floor();
  EXPECT_EQ(fl2.mid_f64(), 1.0);
  EXPECT_EQ(fl2.rad_f64(), 1.0);
  EXPECT_EQ(ArbBall(1.5, 0.25, 128).ceil()->mid_f64(), 2.0);
  ArbBall ch = *ArbBall(0, 1, 128).cosh();
  EXPECT_NEAR(ch.mid_f64(), (1 + std::cosh(1.0)) / 2, 1e-15);
  ArbBall ab = *ArbBall(-1, 2, 128).abs();
  EXPECT_EQ(ab.mid_f64(), 1.5);
  EXPECT_EQ(ab.rad_f64(), 1.5);
  // A NaN midpoint: sin has an infinite radius, log passes its domain test.
  EXPECT_TRUE(std::isinf(ArbBall(NAN, 0, 53).sin()->rad_f64()));
  EXPECT_TRUE(ArbBall(NAN, 1, 53).log().has_value());
}

TEST(Enclosures, DomainsAndPoles) {
  struct Case {
    const char* what;
    Enclosure f;
    double mid, rad;
    bool present;
  };
  const Case cases[] = {
      {"log [1±1]", &ArbBall::log, 1, 1, false},     {"log [0±1]", &ArbBall::log, 0, 1, false},
      {"log [2±1]", &ArbBall::log, 2, 1, true},      {"sqrt [1±1]", &ArbBall::sqrt, 1, 1, true},
      {"sqrt [0±1]", &ArbBall::sqrt, 0, 1, false},   {"asin [0±1]", &ArbBall::asin, 0, 1, true},
      {"asin [.5±.6]", &ArbBall::asin, 0.5, 0.6, false}, {"acos [-.5±.6]", &ArbBall::acos, -0.5, 0.6, false},
      {"tan [pi/2 double]", &ArbBall::tan, 1.5707963267948966, 0, false},
      {"tan [0±2]", &ArbBall::tan, 0, 2, false},     {"tan [0±1]", &ArbBall::tan, 0, 1, true},
      // Wider than π, end tangents in increasing order: both end tests pass
      // but poles lie inside.
      {"tan [0±3.5]", &ArbBall::tan, 0, 3.5, false}, {"tan [3±0.1]", &ArbBall::tan, 3, 0.1, true},
      {"tan [1.5±0.0708]", &ArbBall::tan, 1.5, 0.0708, false},
      {"tan [1e6±0]", &ArbBall::tan, 1e6, 0, true},  {"tan [0±inf]", &ArbBall::tan, 0, INFINITY, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((ArbBall(c.mid, c.rad, 128).*c.f)().has_value(), c.present) << c.what;
  }
  // A ball of astronomical magnitude is refused rather than reduced modulo π
  // with megabits of precision.
  BigFloat huge(128);
  mpfr_set_ui_2exp(huge.get_mutable(), 1, 1L << 22, MPFR_RNDN);
  EXPECT_FALSE(ArbBall::from_float(huge, 128).tan().has_value());
  // sin and cos of it are [-1, 1], which holds their value, not reduced
  // either (2^(2^29) took MPFR minutes out of Ctrl-C's reach).
  BigFloat astronomical(128);
  mpfr_set_ui_2exp(astronomical.get_mutable(), 1, 1L << 29, MPFR_RNDN);
  for (const ArbBall& b : {ArbBall::from_float(huge, 128), ArbBall::from_float(astronomical, 128)}) {
    for (const std::optional<ArbBall>& e : {b.sin(), b.cos()}) {
      ASSERT_TRUE(e.has_value());
      EXPECT_EQ(e->lo_f64(), -1.0);
      EXPECT_EQ(e->hi_f64(), 1.0);
    }
  }
  // A ball as wide as a period is [-1, 1] at once: the sine of a midpoint of
  // a million bits costs a reduction modulo π at that length, which sixty
  // terms of a sum paid at every precision of the rounding ladder.
  BigFloat long_integer(1 << 20);
  mpfr_set_ui_2exp(long_integer.get_mutable(), 3, 996000, MPFR_RNDN);
  mpfr_add_ui(long_integer.get_mutable(), long_integer.get(), 5, MPFR_RNDN);
  const ArbBall wide = ArbBall::from_float(long_integer, 1024);
  for (const std::optional<ArbBall>& e : {wide.sin(), wide.cos(), ArbBall(0.5, 4.0, 128).sin()}) {
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->lo_f64(), -1.0);
    EXPECT_EQ(e->hi_f64(), 1.0);
  }
  // tan near a large multiple of π, checked against 512 bits.
  ArbBall big(1e6, 0, 128);
  BigFloat v(512), x(512);
  mpfr_set_d(x.get_mutable(), 1e6, MPFR_RNDN);
  mpfr_tan(v.get_mutable(), x.get(), MPFR_RNDN);
  EXPECT_TRUE(holds(*big.tan(), v.get()));
}

// atan2, min and max over random boxes hold their 512-bit values at the
// corners and the midpoints; the step functions are exact off their steps.
TEST(Enclosures, TwoArgumentsAndSteps) {
  std::mt19937_64 rng(4421);
  std::uniform_real_distribution<double> mid(-3, 3), rad(0, 0.5);
  using Pair = std::optional<ArbBall> (*)(const ArbBall&, const ArbBall&);
  using MpfrBinary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
  const std::pair<Pair, MpfrBinary> pairs[] = {{atan2_enclosure, mpfr_atan2}, {min_enclosure, mpfr_min},
                                               {max_enclosure, mpfr_max}};
  for (int trial = 0; trial < 200; ++trial) {
    const ArbBall a(mid(rng), rad(rng), 128), b(mid(rng), rad(rng), 128);
    for (const auto& [enclosure, reference] : pairs) {
      const std::optional<ArbBall> e = enclosure(a, b);
      ASSERT_TRUE(e.has_value());
      for (const BigFloat& u : {a.lo(), a.mid(), a.hi()}) {
        for (const BigFloat& v : {b.lo(), b.mid(), b.hi()}) {
          BigFloat r(512);
          reference(r.get_mutable(), u.get(), v.get(), MPFR_RNDN);
          // atan2 is continuous off its cut (y = 0, x < 0), where the box's
          // ball holds both π and −π.
          EXPECT_TRUE(holds(*e, r.get())) << trial << " " << e->to_string();
        }
      }
    }
  }
  EXPECT_FALSE(min_enclosure(ArbBall(NAN, 0, 53), ArbBall(1, 0, 53)).has_value());
  EXPECT_TRUE(ArbBall(1e-300, 1e-301, 128).sign()->is_exact());
  EXPECT_EQ(ArbBall(-1e-300, 1e-301, 128).sign()->mid_f64(), -1.0);
  EXPECT_TRUE(ArbBall(0, 0, 128).sign()->is_exact());
  EXPECT_FALSE(ArbBall(0, 1e-300, 128).sign()->is_exact());
  EXPECT_EQ(ArbBall(2.5, 0, 128).round()->mid_f64(), 3.0);  // half away from zero
  EXPECT_EQ(ArbBall(-2.5, 0, 128).round()->mid_f64(), -3.0);
  EXPECT_FALSE(ArbBall(2.5, 1e-20, 128).round()->is_exact());
}

TEST(Powers, IntegerPowers) {
  EXPECT_TRUE(ArbBall(NAN, 0, 53).pow_int(0)->is_exact());
  ArbBall sq = *ArbBall(0, 1, 53).pow_int(2);
  EXPECT_EQ(sq.mid_f64(), 0.0);
  EXPECT_EQ(sq.rad_f64(), 1.0);
  EXPECT_FALSE(ArbBall(0, 1, 53).pow_int(-2).has_value());  // 1/0 may lie inside
  EXPECT_FALSE(ArbBall(0, 0, 53).pow_int(-1).has_value());
  ArbBall one = *ArbBall::from_f64(2, 53).pow_int(1);
  EXPECT_EQ(one.rad_f64(), 2 * std::ldexp(1.0, -53));
  // 3^-5 and (1.5 ± 0.25)^7 enclose their exact values.
  ArbBall inv = *ArbBall::from_f64(3, 128).pow_int(-5);
  EXPECT_TRUE(holds(inv, rat(1, 243)));
  ArbBall p7 = *ArbBall(1.5, 0.25, 128).pow_int(7);
  BigRat lo = rat(5, 4), hi = rat(7, 4);
  mpq_t tmp;
  mpq_init(tmp);
  mpq_set(tmp, lo.get());
  for (int i = 1; i < 7; ++i) mpq_mul(tmp, tmp, lo.get());
  BigRat lo7;
  mpq_set(lo7.get_mutable(), tmp);
  mpq_set(tmp, hi.get());
  for (int i = 1; i < 7; ++i) mpq_mul(tmp, tmp, hi.get());
  BigRat hi7;
  mpq_set(hi7.get_mutable(), tmp);
  mpq_clear(tmp);
  EXPECT_TRUE(holds(p7, lo7));
  EXPECT_TRUE(holds(p7, hi7));
  // INT64_MIN: magnitude 2^63 of a ball just above 1 is enclosed (huge but finite).
  auto m = ArbBall::from_f64(1, 64).pow_int(INT64_MIN);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->contains(1.0));
  // A NaN ball to a negative power: no enclosure, no internal error.
  EXPECT_FALSE(ArbBall(NAN, 0, 53).pow_int(-1).has_value());
}

TEST(Powers, BallExponent) {
  struct Case {
    double bm, br, em, er;
    enum { Ball, Whole, Absent } kind;
  };
  // Absent wherever some point has no real power: a negative base with an
  // exponent ball that holds non-integers, and the pole of 0 to a negative
  // power (the whole line there let an exact 0 factor make a product 0).
  const Case cases[] = {
      {-1, 0.5, 2, 0.1, Case::Absent}, {-1, 0.5, 2, 0, Case::Ball},   {-1, 0.5, 0.5, 0, Case::Absent},
      {0, 1, 0.5, 0, Case::Absent},    {-1, 2, 2, 0, Case::Ball},     {-1, 2, -1, 0, Case::Absent},
      {4, 0, 0.5, 0, Case::Ball},      {NAN, 0, 2, 0, Case::Absent},  {2, 1, NAN, 0, Case::Absent},
      {2, 0.5, -1.5, 0.5, Case::Ball}, {0, 0, -1, 0, Case::Absent},   {0, 0, -1.0 / 3, 1e-30, Case::Absent},
      {-8, 0, 1.0 / 3, 1e-30, Case::Absent}, {0, 1, 2, 0.5, Case::Absent}, {0, 0, 1.5, 0, Case::Ball},
  };
  for (const Case& c : cases) {
    auto r = ArbBall(c.bm, c.br, 128).pow(ArbBall(c.em, c.er, 128));
    if (c.kind == Case::Absent) {
      EXPECT_FALSE(r.has_value()) << c.bm << "^" << c.em;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.bm << "^" << c.em;
    EXPECT_EQ(std::isinf(r->rad_f64()), c.kind == Case::Whole) << c.bm << "^" << c.em << " " << r->to_string();
  }
  ArbBall hull = *ArbBall(-1, 0.5, 128).pow(ArbBall(2, 0, 128));
  EXPECT_EQ(hull.mid_f64(), 1.25);
  EXPECT_EQ(hull.rad_f64(), 1.0);
  // A base straddling zero to an even power reaches down to 0 (the corners alone miss it).
  ArbBall even = *ArbBall(-1, 2, 128).pow(ArbBall(2, 0, 128));
  EXPECT_TRUE(even.contains(0.0));
  EXPECT_TRUE(even.contains(9.0));
  EXPECT_TRUE(ArbBall(4, 0, 53).pow(ArbBall(0.5, 0, 53))->contains(2.0));
  // Random positive bases and exponents against 512-bit values at the corners.
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> ub(0.1, 10), ue(-4, 4);
  for (int i = 0; i < 100; ++i) {
    ArbBall b(ub(rng), 0.01, 128), e(ue(rng), 0.01, 128);
    auto r = b.pow(e);
    ASSERT_TRUE(r);
    for (int tb : {-1, 0, 1}) {
      for (int te : {-1, 1}) {
        BigFloat x(1024), y(1024), v(512);
        mpfr_set_q(x.get_mutable(), testing_ball::point_in(b, tb, 0).get(), MPFR_RNDN);
        mpfr_set_q(y.get_mutable(), testing_ball::point_in(e, te, 0).get(), MPFR_RNDN);
        mpfr_pow(v.get_mutable(), x.get(), y.get(), MPFR_RNDN);
        ASSERT_TRUE(holds(*r, v.get()));
      }
    }
  }
}

}  // namespace
}  // namespace quorvane
