// The GMP and MPFR owners: ownership (copy, move, self-assignment), parsing
// and printing, the 64-bit boundaries, and the decimal text of floats.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "core/kernel/bignum.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane {
namespace {

using testing::contract_message;

// At 39 digits the magnitude needs 127 bits, so the value cannot sit in one 64-bit limb and the
// ownership tests work on a multi-limb number. It has no leading zeros, so printing it must give
// back this very text.
const char kBig[] = "-123456789012345678901234567890123456789";

TEST(BigInt, CopyIsDeepAndMoveLeavesAValidSource) {
  BigInt a = *BigInt::from_string(kBig);
  BigInt copy(a);
  // Changing the copy in place would show up in a if the two shared their limbs, so the check on a
  // after this write is what proves the copy is deep.
  mpz_add_ui(copy.get_mutable(), copy.get(), 1);
  EXPECT_EQ(a.to_string(), kBig);

  BigInt moved(std::move(a));
  EXPECT_EQ(moved.to_string(), kBig);
  EXPECT_TRUE(a.is_zero());  // NOLINT: the moved-from value is specified
  a = BigInt(5);             // and usable
  EXPECT_EQ(a.to_string(), "5");

  BigInt assigned;
  assigned = moved;
  EXPECT_EQ(assigned, moved);
  assigned = assigned;  // NOLINT: self-assignment must keep the value
  EXPECT_EQ(assigned.to_string(), kBig);
  BigInt target(7);
  target = std::move(assigned);
  EXPECT_EQ(target.to_string(), kBig);
}

// A row with a decimal must parse and print as that base 10 text; a row with nullopt must be
// refused. Up to base 36 the case of a letter makes no difference, while in base 62 upper case
// comes first: "Z" is 35 and "z" is 61. Signs are limited to one, and spaces, a "0x" prefix and
// bases outside 2 to 62 are refused.
TEST(BigInt, FromString) {
  struct Case {
    const char* text;
    int base;
    std::optional<const char*> decimal;
  };
  const Case cases[] = {
      {"0", 10, "0"},
      {"-0", 10, "0"},
      {"+17", 10, "17"},
      {"-17", 10, "-17"},
      {"000123", 10, "123"},
      {kBig, 10, kBig},
      {"ff", 16, "255"},
      {"-FF", 16, "-255"},
      {"101", 2, "5"},
      {"z", 36, "35"},
      {"Z", 62, "35"},
      {"z", 62, "61"},
      {"", 10, std::nullopt},
      {"-", 10, std::nullopt},
      {"+", 10, std::nullopt},
      {"--1", 10, std::nullopt},
      {"+-1", 10, std::nullopt},
      {" 12", 10, std::nullopt},
      {"12 ", 10, std::nullopt},
      {"1 2", 10, std::nullopt},
      {"12a", 10, std::nullopt},
      {"2", 2, std::nullopt},
      {"0x10", 16, std::nullopt},
      {"1.5", 10, std::nullopt},
      {"10", 1, std::nullopt},
      {"10", 0, std::nullopt},
      {"10", 63, std::nullopt},
      {"10", -10, std::nullopt},
  };
  for (const Case& tc : cases) {
    auto parsed = BigInt::from_string(tc.text, tc.base);
    // ASSERT rather than EXPECT: when only one side has a value, going on would dereference an
    // empty tc.decimal or skip the comparison unnoticed.
    ASSERT_EQ(parsed.has_value(), tc.decimal.has_value()) << "'" << tc.text << "' base " << tc.base;
    if (parsed) {
      EXPECT_EQ(parsed->to_string(), *tc.decimal) << "'" << tc.text << "' base " << tc.base;
    }
  }
}

// Printing in a base and parsing back is the identity, for random values of
// many sizes in every base.
TEST(BigInt, PrintThenParseIsTheIdentity) {
  std::mt19937_64 rng(77);
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, 77);
  for (int trial = 0; trial < 300; ++trial) {
    BigInt v;
    // The bit count runs from 1 to 400, and the value is uniform from 0 to 2^bits - 1. Zero can
    // therefore occur; negating it below leaves it zero, since GMP has no negative zero.
    mpz_urandomb(v.get_mutable(), state, 1 + rng() % 400);
    if (rng() % 2) mpz_neg(v.get_mutable(), v.get());
    // The remainder is 0 to 60, so the bases cover 2 to 62. The same base must go to printing and
    // parsing, or the digits would be read as another number.
    const int base = 2 + int(rng() % 61);
    auto back = BigInt::from_string(v.to_string(base), base);
    ASSERT_TRUE(back.has_value()) << "seed 77, base " << base << " text " << v.to_string(base);
    EXPECT_EQ(*back, v) << "seed 77, base " << base;
  }
  gmp_randclear(state);
  EXPECT_EQ(BigInt(-255).to_string(16), "-ff");
  // A negative base asks for upper-case digits; the magnitude of the base is still 16.
  EXPECT_EQ(BigInt(-255).to_string(-16), "-FF");
  // 1 and 63 lie just outside the range of 2 to 62. Printing reports a bad base as a contract
  // violation, while from_string answers it with nullopt.
  EXPECT_EQ(contract_message([] { BigInt(5).to_string(1); }), "BigInt: base out of range");
  EXPECT_EQ(contract_message([] { BigInt(5).to_string(63); }), "BigInt: base out of range");
}

TEST(BigInt, SixtyFourBitBoundaries) {
  struct Case {
    const char* text;
    bool fits;
  };
  // The range is lopsided: -2^63 fits but 2^63 does not. A test of the bit length alone would
  // treat these two alike, so the sign and the exact magnitude both have to count.
  const Case cases[] = {
      {"0", true},
      {"1", true},
      {"-1", true},
      {"9223372036854775807", true},    // 2^63 - 1
      {"-9223372036854775808", true},   // -2^63
      {"9223372036854775808", false},   // 2^63
      {"-9223372036854775809", false},  // -2^63 - 1
      {"-13835058055282163712", false}, // -(2^63 + 2^62): 64-bit magnitude, not -2^63
      {"-18446744073709551616", false}, // -2^64: lowest set bit beyond 63
      {"18446744073709551615", false},  // 2^64 - 1
      {"36893488147419103232", false},  // 2^65
  };
  for (const Case& tc : cases) {
    BigInt v = *BigInt::from_string(tc.text);
    EXPECT_EQ(v.fits_i64(), tc.fits) << tc.text;
    if (tc.fits) {
      EXPECT_EQ(std::to_string(v.to_i64()), tc.text);
    }
  }
  // The magnitude of INT64_MIN is 2^63, one more than INT64_MAX, so a conversion that negated it
  // as a signed 64-bit number would overflow.
  EXPECT_EQ(BigInt(INT64_MIN).to_string(), "-9223372036854775808");
  EXPECT_EQ(BigInt(INT64_MAX).to_string(), "9223372036854775807");
  EXPECT_EQ(BigInt::from_u64(UINT64_MAX).to_string(), "18446744073709551615");
  EXPECT_EQ(BigInt(INT64_MIN).to_i64(), INT64_MIN);
}

TEST(BigRat, CanonicalFormAndZeroDenominator) {
  // Dividing 6 and -4 by their gcd of 2 and moving the sign to the numerator gives -3/2. The pair
  // -9 and 6, with gcd 3, reaches the same form, which is why the two compare equal.
  BigRat q(BigInt(6), BigInt(-4));
  EXPECT_EQ(q.numerator(), BigInt(-3));
  EXPECT_EQ(q.denominator(), BigInt(2));
  EXPECT_EQ(q, BigRat(BigInt(-9), BigInt(6)));
  EXPECT_EQ(BigRat(BigInt(0), BigInt(-5)).denominator(), BigInt(1));
  EXPECT_EQ(contract_message([] { BigRat(BigInt(1), BigInt(0)); }), "division by zero");
}

TEST(BigRat, CopyAndMove) {
  BigRat q(BigInt(-3), BigInt(7));
  BigRat copy(q);
  // The sign is flipped in the copy only; q must still have the numerator -3.
  mpq_neg(copy.get_mutable(), copy.get());
  EXPECT_EQ(q.numerator(), BigInt(-3));
  BigRat moved(std::move(q));
  EXPECT_EQ(moved.numerator(), BigInt(-3));
  EXPECT_TRUE(q.is_zero());  // NOLINT
  BigRat assigned;
  assigned = moved;
  assigned = assigned;  // NOLINT
  EXPECT_EQ(assigned, moved);
  BigRat target(BigInt(1), BigInt(2));
  target = std::move(assigned);
  EXPECT_EQ(target, moved);
}

TEST(BigFloat, CopyAndMoveKeepPrecisionAndValue) {
  // 200 bits hold the 53-bit double 0.1 without rounding, so to_double must return exactly 0.1 and
  // the checks below can use plain equality.
  BigFloat a(0.1, 200);
  BigFloat copy(a);
  EXPECT_EQ(copy.precision(), 200);
  EXPECT_TRUE(mpfr_equal_p(copy.get(), a.get()));
  // Doubling is exact at the same precision. If the copy shared its significand or exponent with
  // a, a would no longer read as 0.1.
  mpfr_mul_2ui(copy.get_mutable(), copy.get(), 1, MPFR_RNDN);
  EXPECT_EQ(a.to_double(), 0.1);

  // Assignment adopts the source's precision, in both directions.
  BigFloat narrow(1.0, 10);
  narrow = a;
  EXPECT_EQ(narrow.precision(), 200);
  EXPECT_TRUE(mpfr_equal_p(narrow.get(), a.get()));
  BigFloat wide(1.0, 500);
  // 1.5 is 1.1 in binary and needs two bits, so shrinking from 500 bits to 12 loses nothing of the
  // value.
  wide = BigFloat(1.5, 12);
  EXPECT_EQ(wide.precision(), 12);
  wide = wide;  // NOLINT
  EXPECT_EQ(wide.to_double(), 1.5);

  BigFloat moved(std::move(a));
  EXPECT_EQ(moved.precision(), 200);
  EXPECT_EQ(moved.to_double(), 0.1);
  a = BigFloat(2.0, 30);  // NOLINT: the moved-from value is reusable
  EXPECT_EQ(a.to_double(), 2.0);
}

TEST(BigFloat, RefusesPrecisionsMpfrCannotHold) {
  EXPECT_EQ(contract_message([] { BigFloat f(mpfr_prec_t(0)); }), "precision out of range");
  EXPECT_EQ(contract_message([] { BigFloat f(1.0, -5); }), "precision out of range");
  EXPECT_EQ(contract_message([] { BigFloat f(1.0, MPFR_PREC_MAX + mpfr_prec_t(1)); }), "precision out of range");
  // 1.0 is a power of two and is exact at any precision, so the lowest allowed one can be tested
  // for equality.
  EXPECT_EQ(BigFloat(1.0, MPFR_PREC_MIN).to_double(), 1.0);
}

TEST(BigFloat, DecimalText) {
  auto special = [](void (*set)(mpfr_ptr), bool negative) {
    BigFloat f(53);
    set(f.get_mutable());
    // The sign is set in a separate step because mpfr_set_nan takes no sign argument. A nonzero
    // third argument makes the result negative, which works for NaN and zero as well.
    if (negative) mpfr_setsign(f.get_mutable(), f.get(), 1, MPFR_RNDN);
    return f.to_decimal_string();
  };
  EXPECT_EQ(special([](mpfr_ptr f) { mpfr_set_nan(f); }, false), "NaN");
  EXPECT_EQ(special([](mpfr_ptr f) { mpfr_set_nan(f); }, true), "-NaN");
  EXPECT_EQ(special([](mpfr_ptr f) { mpfr_set_inf(f, 1); }, false), "inf");
  EXPECT_EQ(special([](mpfr_ptr f) { mpfr_set_inf(f, 1); }, true), "-inf");
  EXPECT_EQ(special([](mpfr_ptr f) { mpfr_set_zero(f, 1); }, false), "0");
  EXPECT_EQ(special([](mpfr_ptr f) { mpfr_set_zero(f, 1); }, true), "-0");

  struct Case {
    double value;
    mpfr_prec_t prec;
    const char* expected;
  };
  // The printer gives m = 1 + ceil(prec * log10(2)) digits. For 53 bits that is 1 + ceil(15.95) =
  // 17: 1e15 takes 16 digits before the point and one after it, and -123.0 takes 3 and 14.
  const Case cases[] = {
      // The printer's own examples are in the display tests; these add the
      // boundaries of the positional form and the smallest precision.
      {1e15, 53, "1000000000000000.0"},  // E = m - 1: one digit after the point
      {1e17, 53, "1.0000000000000000e17"},  // E = m + 1: exponent form
      {-123.0, 53, "-123.00000000000000"},
      {0.1, 53, "1.0000000000000001e-1"},
      {1.0, 1, "1.0"},  // one bit still gets 1 + ceil(0.301) = 2 digits
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(BigFloat(tc.value, tc.prec).to_decimal_string(), tc.expected) << tc.value << " at " << tc.prec;
  }
}

// The text carries enough digits to read the float back exactly at its own
// precision, for random values and precisions.
TEST(BigFloat, DecimalTextReadsBackExactly) {
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  for (int trial = 0; trial < 400; ++trial) {
    const mpfr_prec_t prec = 2 + mpfr_prec_t(rng() % 120);
    // The exponent shift runs from -200 to 199, so the texts include very small and very large
    // numbers. Precisions go from 2 to 121 bits; below 53 the double is usually rounded when f is
    // made, and f, not value, is what must come back.
    const double value = std::ldexp(mantissa(rng), int(rng() % 400) - 200);
    BigFloat f(value, prec);
    const std::string text = f.to_decimal_string();
    BigFloat back(prec);
    // The text has to be read at the precision of f, because rounding to nearest there is what
    // recovers the same float. A return of 0 means that the whole string was a valid number.
    ASSERT_EQ(mpfr_set_str(back.get_mutable(), text.c_str(), 10, MPFR_RNDN), 0) << text;
    EXPECT_TRUE(mpfr_equal_p(back.get(), f.get())) << "seed 99: " << text << " at " << prec;
  }
}

}  // namespace
}  // namespace quorvane
