// Values rounded once from balls: each double against MPFR's correctly
// rounded value of the same constant at 2000 bits, the complex route's parts
// and its proof of realness, and the balls that must not settle a double.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/numeric_eval/rounded_value.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class RoundedValueTest : public test::ExprFixture {
 protected:
  ExprId num(int64_t n) { return pool.integer_i64(n); }
  ExprId sqrt(ExprId a) { return pool.func(FunctionHead::Sqrt, {a}); }
  ExprId ten_to(int64_t k) { return pool.pow(num(10), num(k)); }

  // The correctly rounded double of f computed in MPFR at 2000 bits.
  static double reference(const std::function<void(mpfr_ptr)>& f) {
    BigFloat v(2000);
    f(v.get_mutable());
    return mpfr_get_d(v.get(), MPFR_RNDN);
  }
};

TEST_F(RoundedValueTest, RealValuesAreRoundedOnceAcrossCancellation) {
  // 10^20 + sqrt(2) - 10^20: doubles give 0 or 16384; balls give sqrt(2).
  const ExprId cancelled = pool.add({ten_to(20), sqrt(num(2)), pool.mul({num(-1), ten_to(20)})});
  const double root2 = reference([](mpfr_ptr v) { mpfr_sqrt_ui(v, 2, MPFR_RNDN); });
  ASSERT_TRUE(rounded_real_value(cancelled, {}, pool).has_value());
  EXPECT_EQ(*rounded_real_value(cancelled, {}, pool), root2);
  const std::optional<RoundedComplex> z = rounded_complex_value(cancelled, pool);
  ASSERT_TRUE(z.has_value());
  EXPECT_TRUE(z->real);
  EXPECT_EQ(z->re, root2);
  // A bound symbol is its exact double: x·10^400 − 10^400·x is 0, log(x·10^400) finite.
  const ExprId big = pool.mul({x, ten_to(400)});
  EXPECT_EQ(*rounded_real_value(pool.add({big, pool.mul({num(-1), big})}), {{x, 3.0}}, pool), 0.0);
  const double log_big = reference([](mpfr_ptr v) {
    mpfr_set_ui(v, 10, MPFR_RNDN);
    mpfr_pow_ui(v, v, 400, MPFR_RNDN);
    mpfr_mul_ui(v, v, 3, MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
  });
  EXPECT_EQ(*rounded_real_value(pool.func(FunctionHead::Log, {big}), {{x, 3.0}}, pool), log_big);
  // NaN where the balls prove the value not real, as the doubles' sqrt(-1);
  // no value where they cannot tell, and for a NaN binding.
  EXPECT_TRUE(std::isnan(*rounded_real_value(sqrt(num(-1)), {}, pool)));
  const ExprId log_x = pool.func(FunctionHead::Log, {x}), log_3 = pool.func(FunctionHead::Log, {num(3)});
  EXPECT_FALSE(rounded_real_value(sqrt(pool.add({log_x, pool.mul({num(-1), log_3})})), {{x, 3.0}}, pool).has_value());
  EXPECT_FALSE(rounded_real_value(x, {{x, std::nan("")}}, pool).has_value());
}

TEST_F(RoundedValueTest, ComplexValuesKeepBothPartsAndSayWhenTheyAreReal) {
  struct Case {
    const char* name;
    ExprId expr;
    double re, im;
    bool real;
  };
  const double half_root3 = reference([](mpfr_ptr v) {
    mpfr_sqrt_ui(v, 3, MPFR_RNDN);
    mpfr_div_ui(v, v, 2, MPFR_RNDN);
  });
  const double half_pi_value = reference([](mpfr_ptr v) {
    mpfr_const_pi(v, MPFR_RNDN);
    mpfr_div_ui(v, v, 2, MPFR_RNDN);
  });
  // log(a + √b) for asin(i) = i·asinh(1) and asin(3): asinh(1), acosh(3).
  const double log_1_root2 = reference([](mpfr_ptr v) { mpfr_set_ui(v, 1, MPFR_RNDN); mpfr_asinh(v, v, MPFR_RNDN); });
  const double log_3_root8 = reference([](mpfr_ptr v) { mpfr_set_ui(v, 3, MPFR_RNDN); mpfr_acosh(v, v, MPFR_RNDN); });
  // atan(3i) = π/2 + i·atanh(1/3) = π/2 + i·log(2)/2.
  const double half_log_2 = reference([](mpfr_ptr v) {
    mpfr_set_ui(v, 2, MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_div_ui(v, v, 2, MPFR_RNDN);
  });
  const Case cases[] = {
      {"sqrt(-4)/2", pool.mul({pool.rational_i32(1, 2), sqrt(num(-4))}), 0.0, 1.0, false},
      {"(-1 + sqrt(-3))/2", pool.mul({pool.rational_i32(1, 2), pool.add({num(-1), sqrt(num(-3))})}), -0.5, half_root3,
       false},
      {"(-8)^(1/3), the principal root", pool.pow(num(-8), pool.rational_i32(1, 3)), 1.0,
       reference([](mpfr_ptr v) { mpfr_sqrt_ui(v, 3, MPFR_RNDN); }), false},
      {"sqrt(9/4)", sqrt(pool.rational_i32(9, 4)), 1.5, 0.0, true},
      {"0^(3/2)", pool.pow(num(0), pool.rational_i32(3, 2)), 0.0, 0.0, true},
      // Calls by the table's complex enclosures, on their principal branches.
      {"log(-2) = log 2 + iπ", pool.func(FunctionHead::Log, {num(-2)}),
       reference([](mpfr_ptr v) { mpfr_set_ui(v, 2, MPFR_RNDN); mpfr_log(v, v, MPFR_RNDN); }),
       reference([](mpfr_ptr v) { mpfr_const_pi(v, MPFR_RNDN); }), false},
      {"asin(i) = i·log(1 + √2)", pool.func(FunctionHead::Asin, {sqrt(num(-1))}), 0.0, log_1_root2, false},
      // On the cuts, the sides the module's principal values take
      // (branch_cuts.hpp): asin on (1, ∞) from below, on (−∞, −1) from
      // above; acos likewise; atan on i·(1, ∞) from the right.
      {"asin(3) = π/2 − i·log(3 + 2√2)", pool.func(FunctionHead::Asin, {num(3)}), half_pi_value, -log_3_root8, false},
      {"asin(−3) = −π/2 + i·log(3 + 2√2)", pool.func(FunctionHead::Asin, {num(-3)}), -half_pi_value, log_3_root8,
       false},
      {"acos(3) = i·log(3 + 2√2)", pool.func(FunctionHead::Acos, {num(3)}), 0.0, log_3_root8, false},
      {"acos(−3) = π − i·log(3 + 2√2)", pool.func(FunctionHead::Acos, {num(-3)}), 2 * half_pi_value, -log_3_root8,
       false},
      {"atan(3i) = π/2 + i·log(2)/2", pool.func(FunctionHead::Atan, {sqrt(num(-9))}), half_pi_value, half_log_2,
       false},
      {"atan(−3i) = −π/2 − i·log(2)/2", pool.func(FunctionHead::Atan, {pool.mul({num(-1), sqrt(num(-9))})}),
       -half_pi_value, -half_log_2, false},
      {"exp(sqrt(-1)) = cos 1 + i sin 1", pool.func(FunctionHead::Exp, {sqrt(num(-1))}),
       reference([](mpfr_ptr v) { mpfr_set_ui(v, 1, MPFR_RNDN); mpfr_cos(v, v, MPFR_RNDN); }),
       reference([](mpfr_ptr v) { mpfr_set_ui(v, 1, MPFR_RNDN); mpfr_sin(v, v, MPFR_RNDN); }), false},
  };
  for (const Case& c : cases) {
    const std::optional<RoundedComplex> z = rounded_complex_value(c.expr, pool);
    ASSERT_TRUE(z.has_value()) << c.name;
    EXPECT_EQ(z->re, c.re) << c.name;
    EXPECT_EQ(z->im, c.im) << c.name;
    EXPECT_EQ(z->real, c.real) << c.name;
  }
  // Nothing the complex route does not read: a symbol, a pole, a call at a
  // pole (log 0, tan(π/2) is no finite ball), a function without a complex
  // enclosure (erf).
  const ExprId half_pi = pool.mul({pool.rational_i32(1, 2), pool.func(FunctionHead::Acos, {num(-1)})});
  for (ExprId e : {x, pool.pow(num(0), num(-1)), pool.func(FunctionHead::Log, {num(0)}),
                   pool.func(FunctionHead::Tan, {half_pi}),
                   pool.func(FunctionHead::Erf, {num(1)})}) {
    EXPECT_FALSE(rounded_complex_value(e, pool).has_value()) << e;
  }
}

TEST(SettledDouble, OnlyBallsInsideOneRoundingIntervalSettle) {
  EXPECT_EQ(*settled_double(ArbBall(1.0, 0.0, 53)), 1.0);
  EXPECT_EQ(*settled_double(ArbBall(1.0, 1e-20, 128)), 1.0);
  // A ball around 1 + 2^-53 (the tie between 1 and its successor) holds
  // points that round either way.
  BigFloat tie(128);
  mpfr_set_ui_2exp(tie.get_mutable(), 1, -53, MPFR_RNDN);
  mpfr_add_ui(tie.get_mutable(), tie.get(), 1, MPFR_RNDN);
  EXPECT_FALSE(settled_double(ArbBall::from_parts(BigFloat(tie), BigFloat(1e-30, 128), 128)).has_value());
  // Both signs of values that round to zero settle as +0.0.
  const std::optional<double> zero = settled_double(ArbBall(0.0, 1e-320, 128));
  EXPECT_FALSE(zero.has_value());  // ±1e-320 are subnormals of their own
  BigFloat tiny(128);
  mpfr_set_ui_2exp(tiny.get_mutable(), 1, -1200, MPFR_RNDN);
  const std::optional<double> below = settled_double(ArbBall::from_parts(BigFloat(0.0, 128), BigFloat(tiny), 128));
  ASSERT_TRUE(below.has_value());
  EXPECT_EQ(*below, 0.0);
  EXPECT_FALSE(std::signbit(*below));
  EXPECT_FALSE(settled_double(ArbBall::whole_line(53)).has_value());
}

}  // namespace
}  // namespace quorvane
