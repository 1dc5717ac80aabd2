#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "core/ball/extended_interval.hpp"
#include "tests/cpp/support/ball_check.hpp"

namespace quorvane {
namespace {

constexpr uint32_t kPrec = 128;

ExtendedInterval point(double v) { return ExtendedInterval::of(ArbBall::from_f64(v, kPrec)); }
ExtendedInterval between(double lo, double hi) {
  return ExtendedInterval{BigFloat(lo, kPrec), BigFloat(hi, kPrec), kPrec};
}

using Enclosure = std::optional<ExtendedInterval> (*)(std::span<const ExtendedInterval>);

std::optional<ExtendedInterval> enclose_one(Enclosure f, const ExtendedInterval& x) {
  return f(std::span<const ExtendedInterval>(&x, 1));
}

double settled(const std::optional<ExtendedInterval>& x) {
  if (!x) return -12345.0;  // no interval: a value no case expects
  return settled_double(*x).value_or(-54321.0);
}

// The ends and the midpoint of an interval with finite ends, exactly.
std::vector<BigRat> points_of(const ExtendedInterval& x) {
  BigRat lo = testing_ball::to_rat(x.lo.get()), hi = testing_ball::to_rat(x.hi.get());
  BigRat mid = lo + hi;
  mid *= BigRat(BigInt(1), BigInt(2));
  return std::vector<BigRat>{lo, hi, mid};
}

// The result holds the exact value v, and an open end is not v.
void expect_holds(const std::optional<ExtendedInterval>& r, const BigRat& v, const char* what, unsigned seed) {
  ASSERT_TRUE(r) << what << " seed " << seed;
  const BigRat lo = testing_ball::to_rat(r->lo.get()), hi = testing_ball::to_rat(r->hi.get());
  EXPECT_TRUE(lo <= v && v <= hi) << what << " misses an exact value, seed " << seed;
  if (r->lo_open) {
    EXPECT_FALSE(v == lo) << what << " reaches its open lower end, seed " << seed;
  }
  if (r->hi_open) {
    EXPECT_FALSE(v == hi) << what << " reaches its open upper end, seed " << seed;
  }
}

// Past MPFR's exponent range a ball is the whole line; the interval keeps
// the sign and the side of the double range, and so the nearest double.
TEST(ExtendedInterval, ValuesPastTheExponentRangeKeepTheirNearestDouble) {
  const std::optional<ExtendedInterval> huge = enclose_one(extended_enclosures::exp, point(1e20));
  ASSERT_TRUE(huge);
  EXPECT_FALSE(ArbBall::from_f64(1e20, kPrec).exp().value().rad().is_finite()) << "the ball is the whole line";
  EXPECT_TRUE(mpfr_inf_p(huge->hi.get()) && huge->hi_open);
  EXPECT_EQ(settled(huge), INFINITY);
  const std::optional<ExtendedInterval> tiny = extended_pow_integer(*huge, BigInt(int64_t{-1}));
  ASSERT_TRUE(tiny);
  EXPECT_TRUE(mpfr_zero_p(tiny->lo.get()) && tiny->lo_open) << "1/exp(10^20) is positive";
  EXPECT_EQ(settled(tiny), 0.0);
  // Its reciprocal again is no pole: the open 0 is never reached.
  EXPECT_EQ(settled(extended_pow_integer(*tiny, BigInt(int64_t{-2}))), INFINITY);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::atan, *huge)), M_PI / 2);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::tanh, *huge)), 1.0);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::erfc, *huge)), 0.0);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::sign, *tiny)), 1.0);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::ceil, *tiny)), 1.0);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::floor, *tiny)), 0.0);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::sinh, point(-1e300))), -INFINITY);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::cosh, point(-1e300))), INFINITY);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::sqrt, *huge)), INFINITY);
  EXPECT_FALSE(enclose_one(extended_enclosures::log, extended_mul(*huge, point(-1.0)).value())) << "log below 0";
  // Γ where Arb has no ball (10^300) and where its ball passes the range (10^8).
  EXPECT_EQ(settled(enclose_one(extended_enclosures::gamma, point(1e300))), INFINITY);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::gamma, point(1e8))), INFINITY);
  EXPECT_EQ(settled(extended_pow(point(2.0), point(1.5e9))), INFINITY);
  // Sums and products with ordinary values, and min and max, keep the side.
  EXPECT_EQ(settled(extended_add(*huge, point(-1e300))), INFINITY);
  EXPECT_EQ(settled(extended_mul(*tiny, point(-3.0))), -0.0);
  const ExtendedInterval pair[] = {*huge, point(0.5)};
  EXPECT_EQ(settled(extended_enclosures::min(pair)), 0.5);
  EXPECT_EQ(settled(extended_enclosures::max(pair)), INFINITY);
  EXPECT_EQ(extended_less(point(7.0), *huge, false), std::optional<bool>(true));
}

// A value past e^(DBL_MAX) keeps its size for log: log(cosh(10^1000)) is
// past the double range.
TEST(ExtendedInterval, LogarithmsOfValuesPastTheRangeKeepTheirSize) {
  BigFloat googol_cube(4096);
  mpfr_ui_pow_ui(googol_cube.get_mutable(), 10, 1000, MPFR_RNDN);
  const ExtendedInterval huge_argument{googol_cube, googol_cube, 4096};
  for (Enclosure f : {extended_enclosures::exp, extended_enclosures::cosh, extended_enclosures::sinh,
                      extended_enclosures::gamma}) {
    const std::optional<ExtendedInterval> v = enclose_one(f, huge_argument);
    ASSERT_TRUE(v && v->log_floor);
    const std::optional<ExtendedInterval> shifted = extended_add(*v, point(-1e300));
    ASSERT_TRUE(shifted);
    const std::optional<ExtendedInterval> doubled = extended_mul(*shifted, point(2.0));
    ASSERT_TRUE(doubled);
    EXPECT_EQ(settled(enclose_one(extended_enclosures::log, *doubled)), INFINITY);
    EXPECT_EQ(settled(enclose_one(extended_enclosures::log, extended_pow_integer(*v, BigInt(int64_t{3})).value())), INFINITY);
  }
  // cosh and sinh keep both sizes, within 1/m of m - log 2: log cosh(10^20)
  // is the double 10^20, and log sinh(4.6·10^10) its last bit too.
  const std::optional<ExtendedInterval> big = enclose_one(extended_enclosures::cosh, point(1e20));
  ASSERT_TRUE(big && big->log_ceiling);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::log, *big)), 1e20);
  const std::optional<ExtendedInterval> mid = enclose_one(extended_enclosures::sinh, point(46034202457.0));
  ASSERT_TRUE(mid && mid->log_floor && mid->log_ceiling);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::log, *mid)), 46034202457.0 - std::log(2.0));
}

// A value its ends hold carries no size (exp(−0.7) neither, so an
// evaluation of ordinary values computes no logarithms at its precision),
// and a product or power that leaves the range takes its operands' sizes
// off their ends: exp(−6·10^8)² underflows MPFR, and its logarithm is
// still −1.2·10^9 (before, a product of such values kept no size, and its
// logarithm had no value).
TEST(ExtendedInterval, ValuesInRangeCarryNoSizeAndTakeOneWhereTheyLeaveIt) {
  const std::optional<ExtendedInterval> small = enclose_one(extended_enclosures::exp, point(-0.7));
  ASSERT_TRUE(small);
  EXPECT_FALSE(small->log_floor || small->log_ceiling);
  const std::optional<ExtendedInterval> sum = extended_add(*small, point(-1.0));
  ASSERT_TRUE(sum);
  EXPECT_FALSE(sum->log_floor || sum->log_ceiling);
  for (const double x : {-6e8, 6e8}) {
    const std::optional<ExtendedInterval> e = enclose_one(extended_enclosures::exp, point(x));
    ASSERT_TRUE(e && e->is_finite() && !e->lo.is_zero()) << x << ": inside MPFR's range";
    const std::optional<ExtendedInterval> square = extended_mul(*e, *e);
    ASSERT_TRUE(square);
    EXPECT_EQ(settled(enclose_one(extended_enclosures::log, *square)), 2 * x) << x;
    const std::optional<ExtendedInterval> cube = extended_pow_integer(*e, BigInt(int64_t{3}));
    ASSERT_TRUE(cube);
    EXPECT_EQ(settled(enclose_one(extended_enclosures::log, *cube)), 3 * x) << x;
  }
  // A cancellation rounded to an open 0 is no value past the range.
  const std::optional<ExtendedInterval> cancelled = extended_add(between(1.0, 1.0 + 0x1p-52), point(-1.0 - 0x1p-52));
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(cancelled->log_floor || cancelled->log_ceiling);
}

// An exact pole is IEEE's infinity, a point, and goes on as IEEE does.
TEST(ExtendedInterval, AnExactPoleIsIeeesInfinity) {
  const std::optional<ExtendedInterval> pole = enclose_one(extended_enclosures::log, point(0.0));
  ASSERT_TRUE(pole);
  EXPECT_TRUE(pole->is_point());
  EXPECT_EQ(settled(pole), -INFINITY);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::exp, *pole)), 0.0);
  EXPECT_FALSE(extended_mul(*pole, point(0.0))) << "0 times a pole's infinity is NaN";
  EXPECT_EQ(settled(extended_mul(*pole, point(2.0))), -INFINITY);
  EXPECT_FALSE(extended_add(*pole, extended_mul(*pole, point(-1.0)).value())) << "∞ − ∞";
  // A negative power of an interval across 0 has no value; of the point 0
  // IEEE's infinity.
  EXPECT_FALSE(extended_pow_integer(between(-1.0, 1.0), BigInt(int64_t{-1})));
  EXPECT_EQ(settled(extended_pow_integer(between(0.0, 0.0), BigInt(int64_t{-1}))), INFINITY);
  // 0 times a half-line is 0: the half-line holds finite values.
  const ExtendedInterval half_line = *enclose_one(extended_enclosures::exp, point(1e10));
  EXPECT_EQ(settled(extended_mul(point(0.0), half_line)), 0.0);
}

// The step functions at an open end on a step take the value beside it,
// and nowhere else.
TEST(ExtendedInterval, StepFunctionsBesideAnOpenStep) {
  ExtendedInterval open_below = between(0.0, 1.0);
  open_below.lo_open = true;
  ExtendedInterval open_above = between(-1.0, 0.0);
  open_above.hi_open = true;
  struct Case {
    Enclosure f;
    const ExtendedInterval* x;
    double lo, hi;
  };
  ExtendedInterval half = between(2.5, 3.0), minus_half = between(-3.0, -2.5);
  half.lo_open = true;
  minus_half.hi_open = true;
  ExtendedInterval below_three = between(2.0, 3.0), above_minus_three = between(-3.0, -2.0);
  below_three.hi_open = true;
  above_minus_three.lo_open = true;
  const Case cases[] = {
      {extended_enclosures::ceil, &open_below, 1, 1},      {extended_enclosures::floor, &open_below, 0, 1},
      {extended_enclosures::sign, &open_below, 1, 1},      {extended_enclosures::sign, &open_above, -1, -1},
      {extended_enclosures::floor, &open_above, -1, -1},   {extended_enclosures::ceil, &open_above, -1, 0},
      {extended_enclosures::round, &half, 3, 3},           {extended_enclosures::round, &minus_half, -3, -3},
      {extended_enclosures::floor, &below_three, 2, 2},    {extended_enclosures::ceil, &above_minus_three, -2, -2},
      {extended_enclosures::round, &below_three, 2, 3},
  };
  for (const Case& c : cases) {
    const std::optional<ExtendedInterval> r = enclose_one(c.f, *c.x);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->lo.to_double(), c.lo);
    EXPECT_EQ(r->hi.to_double(), c.hi);
  }
}

// atan2 takes its corners where the box keeps off the origin and the cut,
// y ≥ 0 on the cut taking π.
TEST(ExtendedInterval, Atan2KeepsOffItsCut) {
  const ExtendedInterval upper_y[] = {between(0.0, 1e-300), between(-2.0, -1.0)};
  const std::optional<ExtendedInterval> near_pi = extended_enclosures::atan2(upper_y);
  ASSERT_TRUE(near_pi);
  EXPECT_EQ(settled(near_pi), M_PI);
  const ExtendedInterval across[] = {between(-1e-300, 1e-300), between(-2.0, -1.0)};
  EXPECT_FALSE(extended_enclosures::atan2(across));
  const ExtendedInterval origin[] = {between(-1.0, 1.0), between(-1.0, 1.0)};
  EXPECT_FALSE(extended_enclosures::atan2(origin));
  const ExtendedInterval up[] = {*enclose_one(extended_enclosures::exp, point(1e20)), point(-9.0)};
  EXPECT_EQ(settled(extended_enclosures::atan2(up)), M_PI / 2);
}

// Every enclosure holds the function at both ends of random intervals, and
// an end it calls open is no value of the function there: checked against
// MPFR at four times the precision.
TEST(ExtendedInterval, EnclosuresHoldTheirEndsAndOpenEndsAreNotReached) {
  struct Fn {
    const char* name;
    Enclosure f;
    int (*reference)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
    double lo, hi;
  };
  const Fn fns[] = {
      {"exp", extended_enclosures::exp, mpfr_exp, -800, 800},     {"log", extended_enclosures::log, mpfr_log, 0, 1e9},
      {"sqrt", extended_enclosures::sqrt, mpfr_sqrt, 0, 1e9},     {"sinh", extended_enclosures::sinh, mpfr_sinh, -800, 800},
      {"cosh", extended_enclosures::cosh, mpfr_cosh, -800, 800},  {"tanh", extended_enclosures::tanh, mpfr_tanh, -30, 30},
      {"asin", extended_enclosures::asin, mpfr_asin, -1, 1},      {"acos", extended_enclosures::acos, mpfr_acos, -1, 1},
      {"atan", extended_enclosures::atan, mpfr_atan, -1e6, 1e6},  {"erf", extended_enclosures::erf, mpfr_erf, -8, 8},
      {"erfc", extended_enclosures::erfc, mpfr_erfc, -8, 30},     {"tan", extended_enclosures::tan, mpfr_tan, -1.5, 1.5},
  };
  const unsigned seed = 4127;
  std::mt19937_64 rng(seed);
  const mpfr_prec_t wide = 4 * kPrec;
  for (const Fn& fn : fns) {
    std::uniform_real_distribution<double> u(fn.lo, fn.hi);
    for (int trial = 0; trial < 200; ++trial) {
      double a = u(rng), b = u(rng);
      if (a > b) std::swap(a, b);
      const ExtendedInterval x = between(a, b);
      const std::optional<ExtendedInterval> r = enclose_one(fn.f, x);
      if (!r) continue;  // tan across a pole
      for (double end : {a, b}) {
        BigFloat exact(wide);
        fn.reference(exact.get_mutable(), BigFloat(end, wide).get(), MPFR_RNDN);
        EXPECT_GE(mpfr_cmp(exact.get(), r->lo.get()), 0) << fn.name << " at " << end << " seed " << seed;
        EXPECT_LE(mpfr_cmp(exact.get(), r->hi.get()), 0) << fn.name << " at " << end << " seed " << seed;
        if (r->lo_open) {
          EXPECT_NE(mpfr_cmp(exact.get(), r->lo.get()), 0) << fn.name << " reaches its open end";
        }
        if (r->hi_open) {
          EXPECT_NE(mpfr_cmp(exact.get(), r->hi.get()), 0) << fn.name << " reaches its open end";
        }
      }
    }
  }
}

// Sums, products and integer powers of random intervals of either sign or
// across 0 hold the exact result at every pair of ends and midpoints, and
// an open end is reached by none of them (exact rational arithmetic).
TEST(ExtendedInterval, ArithmeticHoldsExactResultsAtEndsAndMidpoints) {
  const unsigned seed = 8819;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-8, 8);
  const auto random_interval = [&] {
    double a = u(rng), b = u(rng);
    if (rng() % 4 == 0) a = 0.0;
    if (rng() % 5 == 0) b = a;
    if (a > b) std::swap(a, b);
    return between(a, b);
  };
  const auto check = [&](const std::optional<ExtendedInterval>& r, const BigRat& v, const char* what) {
    expect_holds(r, v, what, seed);
  };
  for (int trial = 0; trial < 400; ++trial) {
    const ExtendedInterval a = random_interval(), b = random_interval();
    const int64_t n = static_cast<int64_t>(rng() % 7) - 3;
    const std::optional<ExtendedInterval> sum = extended_add(a, b), product = extended_mul(a, b);
    const std::optional<ExtendedInterval> power = extended_pow_integer(a, BigInt(n));
    const bool across_zero = mpfr_sgn(a.lo.get()) <= 0 && mpfr_sgn(a.hi.get()) >= 0;
    if (n < 0 && across_zero) {
      EXPECT_FALSE(power && !a.is_point()) << "a negative power across 0, seed " << seed;
    }
    for (const BigRat& p : points_of(a)) {
      for (const BigRat& q : points_of(b)) {
        check(sum, p + q, "sum");
        check(product, p * q, "product");
      }
      if (n >= 0 || !across_zero) {
        BigRat exact = BigRat::pow(p, static_cast<uint64_t>(n < 0 ? -n : n));
        if (n < 0) exact.invert();
        check(power, exact, "power");
      }
    }
  }
}

// A sum past the exponent range keeps its size from above as well as from
// below (it is at most twice its larger term): log(1 + exp(10^9)) and
// exp(10^9)/(1 + exp(10^9)) read their values, where a lower size alone
// left the logarithm's upper end and the quotient's ends at +∞.
TEST(ExtendedInterval, SumsPastTheRangeKeepBothSizes) {
  const ExtendedInterval huge = *enclose_one(extended_enclosures::exp, point(1e9));
  const std::optional<ExtendedInterval> one_plus = extended_add(point(1.0), huge);
  ASSERT_TRUE(one_plus && one_plus->log_floor && one_plus->log_ceiling);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::log, *one_plus)), 1e9);
  const std::optional<ExtendedInterval> logistic =
      extended_mul(huge, extended_pow_integer(*one_plus, BigInt(int64_t{-1})).value());
  EXPECT_EQ(settled(logistic), 1.0);
  const ExtendedInterval twice = extended_add(huge, huge).value();
  EXPECT_EQ(settled(extended_mul(huge, extended_pow_integer(twice, BigInt(int64_t{-1})).value())), 0.5);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::log, twice)), 1e9 + std::log(2.0));
  EXPECT_EQ(settled(enclose_one(extended_enclosures::log, extended_add(huge, point(-1.0)).value())), 1e9);
  const ExtendedInterval far = *enclose_one(extended_enclosures::exp, point(1e20));
  EXPECT_EQ(settled(enclose_one(extended_enclosures::log, extended_add(far, far).value())), 1e20);
  // Below the range: exp(−10^9) keeps its size on both sides, and 0 plus it
  // rounds its open lower end down to −0, whose reciprocal is still +∞.
  const ExtendedInterval small = *enclose_one(extended_enclosures::exp, point(-1e9));
  ASSERT_TRUE(small.log_floor && small.log_ceiling);
  const ExtendedInterval small_sum = extended_add(point(0.0), small).value();
  EXPECT_EQ(settled(extended_pow_integer(small_sum, BigInt(int64_t{-1}))), INFINITY);
  EXPECT_EQ(settled(enclose_one(extended_enclosures::log, extended_add(small, extended_mul(small, point(7.0)).value()).value())),
            -1e9 + std::log(8.0));
  // exp(10^9) − exp(10^9) keeps no size below: its terms may cancel.
  const std::optional<ExtendedInterval> difference = extended_add(huge, extended_mul(huge, point(-1.0)).value());
  EXPECT_FALSE(difference && difference->log_floor);
}

// The sizes of sums, products and integer powers of random intervals with
// sizes attached (true ones, loosened by a random amount) hold log |v| of
// the exact result at every pair of ends and midpoints, and the ends drawn
// in to them still hold the exact result.
TEST(ExtendedInterval, SizesOfArithmeticHoldTheExactResult) {
  const unsigned seed = 6151;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-6, 6), slack(0, 3);
  const auto sized_interval = [&] {
    const double sign = rng() % 2 ? 1.0 : -1.0;
    double a = std::exp(u(rng)), b = std::exp(u(rng));
    if (rng() % 4 == 0) b = a;
    if (a > b) std::swap(a, b);
    ExtendedInterval x = sign > 0 ? between(a, b) : between(-b, -a);
    // λ ≤ log a and μ ≥ log b: sizes looser than the ends, or none.
    if (rng() % 3 != 0) {
      BigFloat f(a, kPrec);
      mpfr_log(f.get_mutable(), f.get(), MPFR_RNDD);
      mpfr_sub_d(f.get_mutable(), f.get(), slack(rng), MPFR_RNDD);
      x.log_floor = std::move(f);
    }
    if (rng() % 3 != 0) {
      BigFloat c(b, kPrec);
      mpfr_log(c.get_mutable(), c.get(), MPFR_RNDU);
      mpfr_add_d(c.get_mutable(), c.get(), slack(rng), MPFR_RNDU);
      x.log_ceiling = std::move(c);
    }
    return x;
  };
  const auto check = [&](const std::optional<ExtendedInterval>& r, const BigRat& v, const char* what) {
    expect_holds(r, v, what, seed);
    if (!r || v.sign() == 0) return;
    BigFloat log_v(4 * kPrec);
    mpfr_set_q(log_v.get_mutable(), v.get(), MPFR_RNDN);
    mpfr_abs(log_v.get_mutable(), log_v.get(), MPFR_RNDN);
    mpfr_log(log_v.get_mutable(), log_v.get(), MPFR_RNDN);
    if (r->log_floor) {
      EXPECT_LE(mpfr_cmp(r->log_floor->get(), log_v.get()), 0) << what << "'s floor, seed " << seed;
    }
    if (r->log_ceiling) {
      EXPECT_GE(mpfr_cmp(r->log_ceiling->get(), log_v.get()), 0) << what << "'s ceiling, seed " << seed;
    }
  };
  int sized = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const ExtendedInterval a = sized_interval(), b = sized_interval();
    const int64_t n = static_cast<int64_t>(rng() % 7) - 3;
    const std::optional<ExtendedInterval> sum = extended_add(a, b), product = extended_mul(a, b);
    const std::optional<ExtendedInterval> power = extended_pow_integer(a, BigInt(n));
    sized += (sum && sum->log_ceiling) + (power && power->log_floor);
    for (const BigRat& p : points_of(a)) {
      for (const BigRat& q : points_of(b)) {
        check(sum, p + q, "sum");
        check(product, p * q, "product");
      }
      BigRat exact = BigRat::pow(p, static_cast<uint64_t>(n < 0 ? -n : n));
      if (n < 0) exact.invert();
      check(power, exact, "power");
    }
  }
  EXPECT_GT(sized, 200) << "the sizes were carried";
}

}  // namespace
}  // namespace quorvane
