// Adversarial containment search: extreme balls (huge and tiny magnitudes,
// balls straddling zero, balls at poles and branch points, radii far larger
// than the midpoint) at precisions 1 to 2000, every operation checked against
// MPFR at 3000 bits with outward rounding, so that a reported miss is real.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ball/arb_ball.hpp"
#include "tests/cpp/support/ball_check.hpp"

namespace quorvane {
namespace {

// Points and reference values get this many bits, above the largest precision in kPrecs, so
// rounding in the reference stays small against the rounding under test. point_of also relies on
// it: a ball's midpoint has to fit in kRef bits. Raise it along with any larger entry in kPrecs.
constexpr mpfr_prec_t kRef = 3000;
// At 1 or 2 bits nearly every midpoint has to be rounded, so a ball holds its points only if that
// rounding reaches the radius.
const uint32_t kPrecs[] = {1, 2, 53, 200, 2000};

// Picks one of four sources with equal odds: the table, a value within ±4, a magnitude spread over
// nearly the whole double range, or a moderate one. Every result is finite, since the exponent
// stops at 1000; near −1100 the scaled value falls below the smallest subnormal and becomes 0.
double extreme_double(std::mt19937_64& rng) {
  static const double special[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 1.5707963267948966, -1.5707963267948966,
                                   4.71238898038469, 3.141592653589793, 1e-300, -1e-300, 1e300, -1e300,
                                   5e-324, 1e10, -1e10, 700.0, -745.0, 27.0, -27.0, 1e-9, 0.9999999999999999};
  std::uniform_int_distribution<int> pick(0, 3);
  std::uniform_int_distribution<size_t> s(0, std::size(special) - 1);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> e(-1100, 1000);
  switch (pick(rng)) {
    case 0: return special[s(rng)];
    case 1: return u(rng) * 4.0;
    case 2: return std::ldexp(u(rng), e(rng));
    // Integer division narrows the exponent to −27 through 25, so this branch stays below 2^25 in
    // magnitude.
    default: return std::ldexp(u(rng), e(rng) / 40);
  }
}

// Draws the midpoint first, then a radius of one of five kinds: none, relative to the midpoint
// (2^−1 down to 2^−60 of it), unrelated to it, three times it, or an absolute power of two. A
// midpoint of 0 makes the two relative kinds exact balls.
ArbBall extreme_ball(std::mt19937_64& rng, uint32_t prec) {
  double mid = extreme_double(rng);
  std::uniform_int_distribution<int> pick(0, 4);
  double rad = 0.0;
  switch (pick(rng)) {
    case 0: rad = 0.0; break;
    case 1: rad = std::fabs(mid) * std::ldexp(1.0, -std::uniform_int_distribution<int>(1, 60)(rng)); break;
    case 2: rad = std::fabs(extreme_double(rng)); break;
    // A radius of three times the midpoint puts zero inside the ball: midpoint 2 gives [−4, 8].
    case 3: rad = std::fabs(mid) * 3.0; break;
    default: rad = std::ldexp(1.0, -std::uniform_int_distribution<int>(0, 1074)(rng)); break;
  }
  if (std::isinf(rad)) rad = 0.0;
  // point_of later reads the midpoint and radius of the ball built here, not these doubles. A loss
  // in this constructor would therefore pass unseen by the operation tests;
  // ConversionsHoldTheirExactValue covers it.
  return ArbBall(mid, rad, prec);
}

// A point of the ball, exactly representable at kRef and inside it: an end
// pulled inward, the midpoint, or a random point between.
BigFloat point_of(const ArbBall& b, std::mt19937_64& rng) {
  BigFloat x(kRef);
  int which = std::uniform_int_distribution<int>(0, 3)(rng);
  if (which == 0) {
    // Rounding the lower end up moves it into the ball. It cannot pass the midpoint, because the
    // midpoint is itself a kRef-bit number at or above the lower end. The upper end below mirrors
    // this with rounding down.
    mpfr_sub(x.get_mutable(), b.mid().get(), b.rad().get(), MPFR_RNDU);
  } else if (which == 1) {
    mpfr_add(x.get_mutable(), b.mid().get(), b.rad().get(), MPFR_RNDD);
  } else if (which == 2) {
    mpfr_set(x.get_mutable(), b.mid().get(), MPFR_RNDN);
  } else {
    double t = std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
    // Rounding toward zero keeps the offset from growing past the radius. An infinite radius can
    // yield an infinite or NaN point, which is why callers test for both before using it.
    mpfr_mul_d(x.get_mutable(), b.rad().get(), t, MPFR_RNDZ);
    mpfr_add(x.get_mutable(), x.get(), b.mid().get(), MPFR_RNDN);
  }
  return x;
}

// True when [f_down, f_up] lies in the ball (ends of the ball rounded outward
// only in the check's disfavour, so a failure is a real miss).
bool encloses(const ArbBall& r, const BigFloat& down, const BigFloat& up) {
  if (down.is_nan() || up.is_nan()) return true;  // no value to hold
  if (r.has_nan()) return false;
  // With 4000 bits beyond the reference values, the outward rounding of the two ends widens the
  // ball by very little.
  BigFloat lo(kRef + 4000), hi(kRef + 4000);
  mpfr_sub(lo.get_mutable(), r.mid().get(), r.rad().get(), MPFR_RNDD);
  mpfr_add(hi.get_mutable(), r.mid().get(), r.rad().get(), MPFR_RNDU);
  // The true value lies somewhere between down and up, so both must be inside. Comparing only one
  // of them would leave the other side unchecked.
  return mpfr_lessequal_p(lo.get(), down.get()) && mpfr_lessequal_p(up.get(), hi.get());
}

std::string show(const ArbBall& b) {
  char buf[256];
  mpfr_snprintf(buf, sizeof buf, "[%.20Rg +- %.5Rg] p=%u", b.mid().get(), b.rad().get(), b.prec());
  return buf;
}
std::string show(const BigFloat& x) {
  char buf[128];
  mpfr_snprintf(buf, sizeof buf, "%.25Rg", x.get());
  return buf;
}

using Ref = std::function<int(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)>;
// Pairs a ball operation with the MPFR function that serves as its reference. The reference takes
// a rounding mode so that the same call can give a lower and an upper bound.
struct Unary {
  const char* name;
  std::optional<ArbBall> (ArbBall::*op)() const;
  Ref ref;
  // Tells whether the reference has a real value at a point. Points that fail are skipped, so a
  // ball partly outside the domain is still checked on the part inside.
  std::function<bool(mpfr_srcptr)> in_domain;
};

bool anywhere(mpfr_srcptr) { return true; }

// The list is built once and lives to the end of the program, so op_named can hand out references
// into it. Its order matters to repeatability: the tests draw from one generator while walking it,
// so inserting an entry changes the balls given to those after it. Floor and ceil use the
// mpfr_rint_ forms because those accept a rounding mode.
const std::vector<Unary>& unary_ops() {
  static const std::vector<Unary> ops = {
      {"sin", &ArbBall::sin, mpfr_sin, anywhere},
      {"cos", &ArbBall::cos, mpfr_cos, anywhere},
      {"tan", &ArbBall::tan, mpfr_tan, anywhere},
      {"exp", &ArbBall::exp, mpfr_exp, anywhere},
      {"log", &ArbBall::log, mpfr_log, [](mpfr_srcptr x) { return mpfr_sgn(x) > 0; }},
      {"sqrt", &ArbBall::sqrt, mpfr_sqrt, [](mpfr_srcptr x) { return mpfr_sgn(x) >= 0; }},
      {"asin", &ArbBall::asin, mpfr_asin, [](mpfr_srcptr x) { return mpfr_cmpabs_ui(x, 1) <= 0; }},
      {"acos", &ArbBall::acos, mpfr_acos, [](mpfr_srcptr x) { return mpfr_cmpabs_ui(x, 1) <= 0; }},
      {"atan", &ArbBall::atan, mpfr_atan, anywhere},
      {"sinh", &ArbBall::sinh, mpfr_sinh, anywhere},
      {"cosh", &ArbBall::cosh, mpfr_cosh, anywhere},
      {"tanh", &ArbBall::tanh, mpfr_tanh, anywhere},
      {"erf", &ArbBall::erf, mpfr_erf, anywhere},
      {"erfc", &ArbBall::erfc, mpfr_erfc, anywhere},
      {"abs", &ArbBall::abs, mpfr_abs, anywhere},
      {"floor", &ArbBall::floor, mpfr_rint_floor, anywhere},
      {"ceil", &ArbBall::ceil, mpfr_rint_ceil, anywhere},
  };
  return ops;
}

// Checks f's enclosure of b at `points` points of b; counts and reports misses.
int check_unary(const Unary& f, const ArbBall& b, std::mt19937_64& rng, int points, int& misses) {
  // The enclosure is computed once and then held to several points, since one result must cover
  // the images of all of them.
  std::optional<ArbBall> r = (b.*f.op)();
  if (!r) return 0;  // no enclosure claimed
  int checked = 0;
  for (int k = 0; k < points; ++k) {
    BigFloat x = point_of(b, rng);
    if (x.is_nan() || mpfr_inf_p(x.get()) || !f.in_domain(x.get())) continue;
    BigFloat down(kRef), up(kRef);
    // Rounding the same value down and then up brackets the true result without needing it
    // exactly.
    f.ref(down.get_mutable(), x.get(), MPFR_RNDD);
    f.ref(up.get_mutable(), x.get(), MPFR_RNDU);
    ++checked;
    // The short circuit raises misses only on a real miss. The counter belongs to the calling
    // test, so the limit of 20 messages spans all its operations and balls, while the final check
    // still sees the full count.
    if (!encloses(*r, down, up) && ++misses <= 20) {
      ADD_FAILURE() << f.name << " of " << show(b) << " at " << show(x) << " = " << show(down) << " not in "
                    << show(*r);
    }
  }
  return checked;
}

// Throws on an unknown name, so a misspelt entry in a case table fails the test instead of
// dropping a case.
const Unary& op_named(const char* name) {
  for (const Unary& f : unary_ops()) {
    if (std::string(f.name) == name) return f;
  }
  throw std::logic_error(name);
}

// Runs 150 balls for each operation and precision, at up to 4 points each. An operation that
// returns no enclosure counts as a pass here.
TEST(Adversarial, UnaryEnclosuresHoldEveryPoint) {
  std::mt19937_64 rng(20261214);
  int misses = 0;
  for (const Unary& f : unary_ops()) {
    for (uint32_t prec : kPrecs) {
      for (int trial = 0; trial < 150; ++trial) check_unary(f, extreme_ball(rng, prec), rng, 4, misses);
    }
  }
  EXPECT_EQ(misses, 0);
}

// Balls pressed against poles and branch points: the ends, tiny radii and
// every precision. An absent result is allowed; a wrong one is not.
TEST(Adversarial, PolesAndBranchPoints) {
  std::mt19937_64 rng(99);
  int misses = 0;
  struct Case {
    const char* op;
    double mid;
  };
  // Besides poles and domain ends, the table holds the jumps of floor and ceil, the corner of abs
  // and the minimum of cosh, where the image of a ball lies on one side only. The large tan
  // arguments add a heavy reduction modulo π.
  const Case cases[] = {{"log", 0.0},   {"log", 1e-300}, {"sqrt", 0.0},  {"asin", 1.0}, {"asin", -1.0},
                        {"acos", 1.0},  {"acos", -1.0},  {"atan", 0.0},  {"abs", 0.0},  {"cosh", 0.0},
                        {"floor", 2.0}, {"ceil", -3.0},  {"tan", 1.5707963267948966},
                        {"tan", -1.5707963267948966},    {"tan", 1.5707963267948966 + 1e6 * 3.141592653589793},
                        {"tan", 7.0685834705770345e15},  {"tan", 1e22}};
  for (const Case& c : cases) {
    const Unary& f = op_named(c.op);
    for (uint32_t prec : kPrecs) {
      // k runs −1, 2, 5, …, 59. The first gives an exact ball; k = 2 gives a radius of 0.00025
      // times max(1, |mid|), and each later step divides it by 8. The max keeps the radius above
      // zero when the midpoint is 0.
      for (int k = -1; k <= 60; k += 3) {
        // Radii from 0 up to 2^-60 relative, and midpoints nudged by one ulp either side.
        double rad = k < 0 ? 0.0 : std::ldexp(1.0, -k) * std::max(1.0, std::fabs(c.mid)) * 1e-3;
        // No double equals π/2, so for tan the neighbours matter: 1.5707963267948966 lies just
        // below the pole and the next double just above it. Around 1.0 the upper neighbour puts
        // the midpoint outside the domain of asin and acos.
        for (double m : {c.mid, std::nextafter(c.mid, -INFINITY), std::nextafter(c.mid, INFINITY)}) {
          check_unary(f, ArbBall(m, rad, prec), rng, 6, misses);
        }
      }
    }
  }
  EXPECT_EQ(misses, 0);
}

// Crosses every pair of precisions, so operands of 1 and 2000 bits meet in both orders.
TEST(Adversarial, ArithmeticHoldsEveryPair) {
  std::mt19937_64 rng(77);
  int misses = 0;
  const char* names[] = {"add", "sub", "mul", "div"};
  for (uint32_t pa : kPrecs) {
    for (uint32_t pb : kPrecs) {
      for (int trial = 0; trial < 200; ++trial) {
        ArbBall a = extreme_ball(rng, pa), b = extreme_ball(rng, pb);
        for (int op = 0; op < 4; ++op) {
          std::optional<ArbBall> r;
          switch (op) {
            // The operands are cloned because the same a and b serve all four operations and then
            // supply the test points.
            case 0: r = ArbBall::add(a.clone(), b.clone()); break;
            case 1: r = ArbBall::sub(a.clone(), b.clone()); break;
            case 2: r = ArbBall::mul(a.clone(), b.clone()); break;
            default: r = ArbBall::div(a.clone(), b.clone()); break;
          }
          if (!r) {
            // Only division may decline to answer, for instance when the divisor holds zero. A
            // missing sum, difference or product is a failure in itself.
            if (op != 3) ADD_FAILURE() << names[op] << " gave none";
            continue;
          }
          for (int k = 0; k < 3; ++k) {
            BigFloat x = point_of(a, rng), y = point_of(b, rng);
            if (mpfr_inf_p(x.get()) || mpfr_inf_p(y.get()) || x.is_nan() || y.is_nan()) continue;
            // A product of two 3000-bit points needs at most 6000 bits, so at 8000 it is exact and
            // down equals up. Sums of very unequal magnitudes and quotients may still round.
            BigFloat down(8000), up(8000);
            using Bin = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
            // The order must match names and the switch above, as op indexes all three.
            Bin fs[] = {mpfr_add, mpfr_sub, mpfr_mul, mpfr_div};
            if (op == 3 && mpfr_zero_p(y.get())) continue;
            fs[op](down.get_mutable(), x.get(), y.get(), MPFR_RNDD);
            fs[op](up.get_mutable(), x.get(), y.get(), MPFR_RNDU);
            if (!encloses(*r, down, up) && ++misses <= 20) {
              ADD_FAILURE() << names[op] << " of " << show(a) << " and " << show(b) << " at " << show(x) << ", "
                            << show(y) << " = " << show(down) << " not in " << show(*r);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(misses, 0);
}

// Tests pow_int and pow on the same base ball and the same base points, each result being checked
// only if it was returned.
TEST(Adversarial, PowersHoldEveryPoint) {
  std::mt19937_64 rng(4242);
  int misses = 0;
  const int64_t exps[] = {0, 1, 2, 3, 5, -1, -2, -3, 64, 1001, -7};
  for (uint32_t prec : kPrecs) {
    for (int trial = 0; trial < 300; ++trial) {
      ArbBall b = extreme_ball(rng, prec);
      // Integer powers.
      int64_t n = exps[std::uniform_int_distribution<size_t>(0, std::size(exps) - 1)(rng)];
      std::optional<ArbBall> r = b.pow_int(n);
      // Ball exponents: small exact integers, halves and small balls.
      ArbBall e = std::uniform_int_distribution<int>(0, 1)(rng)
                      ? ArbBall(static_cast<double>(std::uniform_int_distribution<int>(-4, 4)(rng)) *
                                    (std::uniform_int_distribution<int>(0, 1)(rng) ? 1.0 : 0.5),
                                0.0, 53)
                      : extreme_ball(rng, std::uniform_int_distribution<int>(0, 1)(rng) ? 53 : 200);
      // Replaces exponents whose midpoint exceeds 64 in magnitude by [0.25, 1.25]. Only the
      // midpoint is tested, so a ball near zero with a huge radius is kept.
      if (mpfr_cmpabs_ui(e.mid().get(), 64) > 0) e = ArbBall(0.75, 0.5, 53);
      std::optional<ArbBall> q = b.pow(e);
      for (int k = 0; k < 4; ++k) {
        BigFloat x = point_of(b, rng);
        if (x.is_nan() || mpfr_inf_p(x.get()) || mpfr_cmpabs_ui(x.get(), 0) == 0) {
          if (x.is_nan() || mpfr_inf_p(x.get())) continue;
        }
        // Zero to a negative power has no value and is left out. Zero to the power 0 stays in,
        // with MPFR's value of 1.
        if (r && !(mpfr_zero_p(x.get()) && n < 0)) {
          BigFloat down(kRef), up(kRef);
          mpfr_pow_si(down.get_mutable(), x.get(), n, MPFR_RNDD);
          mpfr_pow_si(up.get_mutable(), x.get(), n, MPFR_RNDU);
          if (!encloses(*r, down, up) && ++misses <= 20)
            ADD_FAILURE() << "pow_int " << n << " of " << show(b) << " at " << show(x) << " not in " << show(*r);
        }
        BigFloat y = point_of(e, rng);
        if (q && !y.is_nan() && !mpfr_inf_p(y.get())) {
          // A real power exists for a positive base, for zero with a positive exponent, and for a
          // negative base with an integer exponent: (−2)^3 is checked, (−2)^0.5 is not. Unlike the
          // integer case above, 0^0 is skipped.
          const bool defined = mpfr_sgn(x.get()) > 0 || (mpfr_zero_p(x.get()) && mpfr_sgn(y.get()) > 0) ||
                               (mpfr_sgn(x.get()) < 0 && mpfr_integer_p(y.get()));
          if (!defined) continue;
          BigFloat down(kRef), up(kRef);
          mpfr_pow(down.get_mutable(), x.get(), y.get(), MPFR_RNDD);
          mpfr_pow(up.get_mutable(), x.get(), y.get(), MPFR_RNDU);
          if (!encloses(*q, down, up) && ++misses <= 20)
            ADD_FAILURE() << "pow of " << show(b) << " to " << show(e) << " at " << show(x) << "^" << show(y)
                          << " = " << show(down) << " not in " << show(*q);
        }
      }
    }
  }
  EXPECT_EQ(misses, 0);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// The smallest positive float: a midpoint rounded to nearest below it
// underflows to 0 or to it, and the relative rounding term no longer bounds
// the error.
BigFloat tiniest(mpfr_prec_t p) {
  BigFloat t(p);
  // MPFR writes a number as a significand in [1/2, 1) times 2^e with e at least emin, so the
  // smallest positive value is 1/2 · 2^emin = 2^(emin−1). Being a power of two, it is exact at any
  // precision p.
  mpfr_set_ui_2exp(t.get_mutable(), 1, mpfr_get_emin() - 1, MPFR_RNDN);
  return t;
}

TEST(Adversarial, UnderflowingMidpointsStayEnclosed) {
  BigFloat tiny = tiniest(53);
  // erfc(1e10) is about e^(−10^20), far below the smallest float.
  std::optional<ArbBall> e = ArbBall(1e10, 0.0, 53).erfc();
  ASSERT_TRUE(e);
  // The true value lies between 0 and tiny, so tiny stands in for it: a result that underflowed to
  // [0 ± 0] would fail here.
  EXPECT_TRUE(testing_ball::holds(*e, tiny.get())) << "erfc(1e10) > 0 must stay in the ball";
  EXPECT_GT(mpfr_sgn(e->hi().get()), 0);
  EXPECT_FALSE(e->contains(-1e-300));  // still a tight ball

  // tiny · 1/4 = 2^(emin−3) rounds to 0 at any precision.
  ArbBall prod = ArbBall::mul(ArbBall::from_float(tiny, 53), ArbBall(0.25, 0.0, 53));
  // The expected value is built as a rational, which has no exponent range to underflow; as a
  // float, the quarter could not be written at all.
  BigRat quarter_tiny = testing_ball::to_rat(tiny.get());
  mpq_div_2exp(quarter_tiny.get_mutable(), quarter_tiny.get(), 2);
  EXPECT_TRUE(testing_ball::holds(prod, quarter_tiny));

  // (tiny·(1 + 2^−52)) − tiny = tiny·2^−52 also lies below the range.
  BigFloat above(53);
  mpfr_set(above.get_mutable(), tiny.get(), MPFR_RNDN);
  // One step up from a power of two at 53 bits adds 2^−52 of it, which gives the factor 1 + 2^−52.
  mpfr_nextabove(above.get_mutable());
  ArbBall diff = ArbBall::sub(ArbBall::from_float(above, 53), ArbBall::from_float(tiny, 53));
  // Both operands are exact floats, so subtracting them as rationals gives the true difference,
  // although no float can hold it.
  BigRat exact = testing_ball::to_rat(above.get());
  BigRat t = testing_ball::to_rat(tiny.get());
  mpq_sub(exact.get_mutable(), exact.get(), t.get());
  EXPECT_TRUE(testing_ball::holds(diff, exact));
}

TEST(Adversarial, OverflowingMidpointsGiveTheWholeLine) {
  // 2^(emax−1) is the largest power of two; four times it lies past the range.
  BigFloat huge(53);
  mpfr_set_ui_2exp(huge.get_mutable(), 1, mpfr_get_emax() - 1, MPFR_RNDN);
  // The exact results are 2^(emax+1), 2^emax and −2^emax. Floats stay below 2^emax in magnitude,
  // so each of the three overflows, the last one on the negative side.
  const ArbBall results[] = {
      ArbBall::mul(ArbBall::from_float(huge, 53), ArbBall(4.0, 0.0, 53)),
      ArbBall::add(ArbBall::from_float(huge, 53), ArbBall::from_float(huge, 53)),
      ArbBall::sub(ArbBall::neg(ArbBall::from_float(huge, 53)), ArbBall::from_float(huge, 53)),
  };
  for (const ArbBall& r : results) {
    // An infinite midpoint with an infinite radius would make the lower end ∞ − ∞, which is NaN.
    // The midpoint must therefore be finite when the radius is infinite.
    EXPECT_FALSE(r.lo().is_nan()) << show(r);
    EXPECT_TRUE(mpfr_inf_p(r.rad().get())) << show(r);
    EXPECT_TRUE(r.contains(1.0)) << show(r);  // the whole line
  }
}

TEST(Adversarial, ExactZeroFactorAnnihilatesTheWholeLine) {
  // [1 ± ∞] · [0 ± 0] is exactly 0 whichever operand comes first.
  for (bool swap : {false, true}) {
    // Both balls are rebuilt on each pass because the multiplication below takes them by move.
    ArbBall wide = ArbBall::whole_line(53);
    wide = ArbBall::add(std::move(wide), ArbBall(1.0, 0.0, 53));
    ArbBall zero = ArbBall::zero(53);
    ArbBall r = swap ? ArbBall::mul(std::move(zero), std::move(wide)) : ArbBall::mul(std::move(wide), std::move(zero));
    // In floating point 0 · ∞ is NaN, so multiplying the zero midpoint by the infinite radius
    // without a special case would spoil the result.
    EXPECT_FALSE(r.has_nan()) << swap;
    EXPECT_TRUE(r.contains(0.0)) << swap;
  }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// Conversions carry their rounding error: integers and rationals of up to a
// few thousand bits, and doubles at precisions below 53, against exact values.
TEST(Adversarial, ConversionsHoldTheirExactValue) {
  std::mt19937_64 rng(5);
  // GMP needs its own generator state beside rng. Both have fixed seeds, so a failure can be
  // repeated.
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, 11);
  int misses = 0;
  for (uint32_t prec : kPrecs) {
    for (int trial = 0; trial < 60; ++trial) {
      BigInt n, d;
      // mpz_rrandomb favours long runs of equal bits, which provoke carries and near ties in
      // rounding. Its top bit is set, so d below is nonzero and can serve as a denominator.
      mpz_rrandomb(n.get_mutable(), state, 1 + static_cast<mp_bitcnt_t>(rng() % 3000));
      mpz_rrandomb(d.get_mutable(), state, 1 + static_cast<mp_bitcnt_t>(rng() % 3000));
      if (rng() % 2) mpz_neg(n.get_mutable(), n.get());
      BigRat q;
      mpq_set_num(q.get_mutable(), n.get());
      mpq_set_den(q.get_mutable(), d.get());
      // GMP's rational functions expect lowest terms and a positive denominator. Only n is ever
      // negated, so the sign already sits in the numerator.
      mpq_canonicalize(q.get_mutable());
      BigRat nq;
      mpq_set_z(nq.get_mutable(), n.get());
      if (!testing_ball::holds(ArbBall::from_integer(n, prec), nq) && ++misses <= 10) ADD_FAILURE() << "integer";
      if (!testing_ball::holds(ArbBall::from_rational(q, prec), q) && ++misses <= 10) ADD_FAILURE() << "rational";
      BigFloat wide(4000);
      // This rounding of q does no harm to the check, because the ball is compared with wide
      // itself, the value from_float was given.
      mpfr_set_q(wide.get_mutable(), q.get(), MPFR_RNDN);
      if (!testing_ball::holds(ArbBall::from_float(wide, prec), wide.get()) && ++misses <= 10) ADD_FAILURE() << "float";
      double m = extreme_double(rng), r = std::fabs(extreme_double(rng));
      if (std::isinf(r)) r = 0;
      ArbBall b(m, r, prec);
      BigRat exact;
      mpq_set_d(exact.get_mutable(), m);
      // The midpoint must stay inside even when it cannot be stored: at 1 bit, 27 lies between 16
      // and 32, so the radius has to grow by at least 5.
      if (!testing_ball::holds(b, exact) && ++misses <= 10) ADD_FAILURE() << "double " << m << " at " << prec;
    }
  }
  // Reached even after misses, since ADD_FAILURE does not leave the test. An ASSERT inside the
  // loops would return early and skip this release.
  gmp_randclear(state);
  EXPECT_EQ(misses, 0);
}

}  // namespace
}  // namespace quorvane
