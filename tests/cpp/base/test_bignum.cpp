// The GMP and MPFR owners: ownership (copy, move, self-assignment), parsing
// and printing, the 64-bit boundaries, and the decimal text of floats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/contract.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane {
namespace {

using testing::contract_message;

// Exercises the integer, rational and float owners in two ways: tables pin edge cases to known
// answers, and seeded random trials check algebraic identities or compare two routes to the same
// value. Fixed seeds make a failing trial repeatable. Operations that must refuse their input are
// run through contract_message, so the wording of those messages is part of what is tested. Later
// tests draw their operands from RandomIntegers and lean on operations checked elsewhere here,
// such as equality and printing, so a fault in those can show up in many tests at once.
const char kBig[] = "-123456789012345678901234567890123456789";

TEST(BigInt, CopyIsDeepAndMoveLeavesAValidSource) {
  BigInt a = *BigInt::from_string(kBig);
  BigInt copy(a);
  // Changes the copy through its raw GMP handle. Had the two objects shared digits, a would now
  // print with its last digit 8 instead of 9.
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
  // The target already holds 7, so this is move assignment over a live value rather than
  // construction.
  target = std::move(assigned);
  EXPECT_EQ(target.to_string(), kBig);
}

TEST(BigInt, FromString) {
  struct Case {
    const char* text;
    int base;
    // Holds the expected value printed in base 10, whatever base the text was in; nullopt means
    // the parse must be refused.
    std::optional<const char*> decimal;
  };
  // Up to base 36 letter case does not matter, but in base 62 capitals stand for 10 to 35 and
  // small letters for 36 to 61, so "Z" is 35 and "z" is 61. GMP's own parser skips white space and
  // takes base 0 as a request to detect the prefix; the rows with blanks and base 0 require a
  // refusal instead.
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
    // Stops the test on a mismatch, so that the dereference of tc.decimal below happens only when
    // both sides hold a value.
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
    // Asks for 1 to 400 random bits. The value may come out far shorter, or 0, since leading bits
    // can be zero; rng picks size, sign and base while the GMP state supplies the bits.
    mpz_urandomb(v.get_mutable(), state, 1 + rng() % 400);
    if (rng() % 2) mpz_neg(v.get_mutable(), v.get());
    // The remainder runs from 0 to 60, so the base runs from 2 to 62, the whole range that both
    // directions accept.
    const int base = 2 + int(rng() % 61);
    auto back = BigInt::from_string(v.to_string(base), base);
    ASSERT_TRUE(back.has_value()) << "seed 77, base " << base << " text " << v.to_string(base);
    EXPECT_EQ(*back, v) << "seed 77, base " << base;
  }
  gmp_randclear(state);
  EXPECT_EQ(BigInt(-255).to_string(16), "-ff");
  // A negative base asks for capital digits, which is GMP's convention. It holds for printing
  // only: from_string refuses base -10 in the table above.
  EXPECT_EQ(BigInt(-255).to_string(-16), "-FF");
  EXPECT_EQ(contract_message([] { BigInt(5).to_string(1); }), "BigInt: base out of range");
  EXPECT_EQ(contract_message([] { BigInt(5).to_string(63); }), "BigInt: base out of range");
}

TEST(BigInt, SixtyFourBitBoundaries) {
  struct Case {
    const char* text;
    bool fits;
  };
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
      // The conversion is tried only on values that fit. Printing the machine integer and
      // comparing the text checks sign and magnitude together.
      EXPECT_EQ(std::to_string(v.to_i64()), tc.text);
    }
  }
  // The magnitude of INT64_MIN is 2^63, one more than int64_t can hold, so the constructor cannot
  // get it by negating the signed value.
  EXPECT_EQ(BigInt(INT64_MIN).to_string(), "-9223372036854775808");
  EXPECT_EQ(BigInt(INT64_MAX).to_string(), "9223372036854775807");
  EXPECT_EQ(BigInt::from_u64(UINT64_MAX).to_string(), "18446744073709551615");
  EXPECT_EQ(BigInt(INT64_MIN).to_i64(), INT64_MIN);
}

TEST(BigRat, CanonicalFormAndZeroDenominator) {
  // The common factor 2 is divided out and the sign moves to the numerator, giving -3/2. Comparing
  // rationals part by part relies on this form: -9/6 equals it only because it is reduced to -3/2
  // as well.
  BigRat q(BigInt(6), BigInt(-4));
  EXPECT_EQ(q.numerator(), BigInt(-3));
  EXPECT_EQ(q.denominator(), BigInt(2));
  EXPECT_EQ(q, BigRat(BigInt(-9), BigInt(6)));
  EXPECT_EQ(BigRat(BigInt(0), BigInt(-5)).denominator(), BigInt(1));
  EXPECT_EQ(contract_message([] { BigRat(BigInt(1), BigInt(0)); }), "division by zero");
}

TEST(BigRat, FromDoubleIsTheDoublesExactValue) {
  struct Case {
    double x;
    const char* text;
  };
  // A double is an integer times a power of two, so 0.1 becomes 3602879701896397 / 2^55, not 1/10.
  // A rational has no signed zero, so -0.0 gives plain 0.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {0.1, "3602879701896397/36028797018963968"},
      {-2.5, "-5/2"},
      {0x1p100, "1267650600228229401496703205376"},
  };
  for (const Case& c : cases) EXPECT_EQ(BigRat::from_double(c.x).to_string(), c.text) << c.x;
  BigInt two_power(int64_t{1});
  two_power.mul_2exp(1074);
  EXPECT_EQ(BigRat::from_double(0x1p-1074), BigRat(BigInt(int64_t{1}), two_power));  // the least subnormal
  // Every double of a random table comes back from its rational.
  for (const double x : {1e308, -3.14159, 6.02214076e23, 1.0 / 3.0, 5e-324}) {
    // Since the rational is exactly a double, converting back needs no rounding, and any
    // difference is an error.
    EXPECT_EQ(BigRat::from_double(x).to_double(), x);
  }
  for (const double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(contract_message([&] { BigRat::from_double(bad); }), "not a finite double");
  }
}

TEST(BigRat, CopyAndMove) {
  BigRat q(BigInt(-3), BigInt(7));
  BigRat copy(q);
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
  // The double 0.1 has 53 significant bits, so 200 bits hold it without rounding and to_double
  // gives back the same double.
  BigFloat a(0.1, 200);
  BigFloat copy(a);
  EXPECT_EQ(copy.precision(), 200);
  EXPECT_TRUE(mpfr_equal_p(copy.get(), a.get()));
  mpfr_mul_2ui(copy.get_mutable(), copy.get(), 1, MPFR_RNDN);
  EXPECT_EQ(a.to_double(), 0.1);

  // Assignment adopts the source's precision, in both directions.
  BigFloat narrow(1.0, 10);
  narrow = a;
  EXPECT_EQ(narrow.precision(), 200);
  EXPECT_TRUE(mpfr_equal_p(narrow.get(), a.get()));
  BigFloat wide(1.0, 500);
  // Goes from 500 bits down to 12. 1.5 needs only two bits, so the value survives and only the
  // precision shows the change.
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
  // The least precision itself is accepted, and 1.0, a power of two, is exact there.
  EXPECT_EQ(BigFloat(1.0, MPFR_PREC_MIN).to_double(), 1.0);
}

TEST(BigFloat, DecimalText) {
  // Sets a special value and then, if asked, its sign bit on its own. mpfr_setsign works on the
  // bit and not by arithmetic, so it can mark a NaN as negative too. The lambdas passed in capture
  // nothing, which lets them convert to the plain function pointer.
  auto special = [](void (*set)(mpfr_ptr), bool negative) {
    BigFloat f(53);
    set(f.get_mutable());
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
  // At 53 bits the text has m = 1 + ceil(53 · 0.30103) = 17 significant digits. E counts the
  // digits before the point: 1e15 has E = 16 and leaves one digit after it, while 1e17 has E = 18
  // and would need more digits than there are.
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
    // The scale runs from 2^-200 to 2^199, so both the positional and the exponent form can come
    // up.
    const double value = std::ldexp(mantissa(rng), int(rng() % 400) - 200);
    // At fewer than 53 bits this already rounds the value. The text must therefore reproduce f,
    // not the double it came from.
    BigFloat f(value, prec);
    const std::string text = f.to_decimal_string();
    BigFloat back(prec);
    // mpfr_set_str returns 0 only when the whole string is a valid number, so stray characters in
    // the text fail here.
    ASSERT_EQ(mpfr_set_str(back.get_mutable(), text.c_str(), 10, MPFR_RNDN), 0) << text;
    EXPECT_TRUE(mpfr_equal_p(back.get(), f.get())) << "seed 99: " << text << " at " << prec;
  }
}

// Random values of mixed sizes and signs, from a fixed seed.
class RandomIntegers {
 public:
  explicit RandomIntegers(unsigned long seed) : rng_(seed) {
    // The GMP state needs its own initialisation and seed. It supplies the bits, while rng_
    // supplies sizes and signs, and both start from the same seed.
    gmp_randinit_mt(state_);
    gmp_randseed_ui(state_, seed);
  }
  ~RandomIntegers() { gmp_randclear(state_); }
  BigInt next(unsigned max_bits = 300) {
    BigInt v;
    // The size is 0 to max_bits bits inclusive. Size 0 yields the value 0, so callers must expect
    // zero from next.
    mpz_urandomb(v.get_mutable(), state_, rng_() % (max_bits + 1));
    if (rng_() % 2) v.negate();
    return v;
  }
  // For divisors and denominators: a drawn 0 is replaced by 7 instead of drawing again, so each
  // call uses up the same number of random draws.
  BigInt nonzero(unsigned max_bits = 300) {
    BigInt v = next(max_bits);
    return v.is_zero() ? BigInt(7) : v;
  }
  // Hands out the same generator that picks sizes and signs. An extra or moved draw through it
  // changes the integers that follow.
  std::mt19937_64& rng() { return rng_; }

 private:
  std::mt19937_64 rng_;
  gmp_randstate_t state_;
};

// The operators checked by identities that hold only when each is right.
TEST(BigInt, ArithmeticIdentities) {
  RandomIntegers r(5);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("seed 5, trial " + std::to_string(trial));
    const BigInt a = r.next(), b = r.next(), c = r.nonzero();
    BigInt t = a;
    t += b;
    EXPECT_EQ(t, a + b);
    t -= b;
    EXPECT_EQ(t, a);
    EXPECT_EQ((a - b) + b, a);
    EXPECT_EQ(a * (b + c), a * b + a * c);
    // divexact is valid only when the division leaves no remainder, which the product a · c
    // ensures, and c is nonzero by construction.
    EXPECT_EQ(BigInt::divexact(a * c, c), a);
    BigInt n = a;
    // negate changes n in place and returns it, which is why a copy of a is used.
    EXPECT_EQ(n.negate() + a, BigInt(0));
    EXPECT_EQ(a.abs(), a.sign() < 0 ? BigInt(0) - a : a);
    // lcm: non-negative, a multiple of both, and lcm·gcd = |a·c| (gcd by quotient).
    const BigInt l = BigInt::lcm(a, c);
    EXPECT_GE(l.sign(), 0);
    // a may be 0, which makes the lcm 0 and the division by l below invalid. Otherwise, for a = 4
    // and c = 6, l = 12 and g = 24 / 12 = 2.
    if (!a.is_zero()) {
      const BigInt g = BigInt::divexact((a * c).abs(), l);
      EXPECT_EQ(BigInt::divexact(a, g) * g, a);
      EXPECT_EQ(BigInt::divexact(l, a.abs()) * a.abs(), l);
      EXPECT_EQ(BigInt::gcd(a, c), g);
    }
    // Bezout with GMP's least cofactors: 2g·|s| ≤ max(|c|, 2g) and
    // 2g·|t| ≤ max(|a|, 2g), the maxima for the cases where one divides.
    const BigInt::Gcdext x = BigInt::gcdext(a, c);
    EXPECT_EQ(x.g, BigInt::gcd(a, c));
    EXPECT_EQ(x.s * a + x.t * c, x.g);
    const BigInt twice_g = BigInt(2) * x.g;
    // For a = 5, c = 3 the cofactors are s = -1 and t = 2, and 2 ≤ 3 and 4 ≤ 5 hold. For a = c = 3
    // they are 0 and 1 with g = 3; then 6 ≤ |a| would fail, and the term 2g in the maximum admits
    // it.
    EXPECT_LE(twice_g * x.s.abs(), std::max(c.abs(), twice_g));
    EXPECT_LE(twice_g * x.t.abs(), std::max(a.abs(), twice_g));
    const uint64_t m = r.rng()() % 9, k = r.rng()() % 9;
    EXPECT_EQ(BigInt::pow(a, m + k), BigInt::pow(a, m) * BigInt::pow(a, k));
    EXPECT_EQ(a.is_even(), (a.to_string().back() - '0') % 2 == 0);
    // The buffer starts too short for most values and filled with 'x', so write_digits has to
    // resize it and leave none of the old characters in its result.
    std::vector<char> scratch(3, 'x');
    EXPECT_EQ(a.write_digits(scratch, 7), a.to_string(7));
    if (!a.is_zero()) {
      // With L bits, |a| lies in [2^(L-1), 2^L), so its logarithm lies within 0.5 of L - 0.5. For
      // |a| = 8, L is 4 and the logarithm 3, exactly on the edge.
      EXPECT_NEAR(a.log2_abs(), double(a.bit_length()) - 0.5, 0.5);
    }
  }
  EXPECT_EQ(BigInt(0).log2_abs(), -std::numeric_limits<double>::infinity());
  // Pascal's rule and the edges of the binomial.
  for (uint64_t n = 1; n < 70; ++n) {
    for (uint64_t k = 1; k < n; ++k) {
      ASSERT_EQ(BigInt::binomial(n, k), BigInt::binomial(n - 1, k - 1) + BigInt::binomial(n - 1, k)) << n << " " << k;
    }
    EXPECT_EQ(BigInt::binomial(n, 0), BigInt(1));
    // Choosing more than n items gives 0 and not an error.
    EXPECT_EQ(BigInt::binomial(n, n + 1), BigInt(0));
  }
  EXPECT_EQ(contract_message([] { BigInt::divexact(BigInt(4), BigInt(0)); }), "division by zero");
}

TEST(BigInt, ModularOperationsSatisfyTheirDefinitions) {
  RandomIntegers r(6);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("seed 6, trial " + std::to_string(trial));
    // b is nonzero because it divides, and m is at least 2, as 1 is added to a magnitude of at
    // least 1. Modulus 1 gets its own check after the loop.
    const BigInt a = r.next(), b = r.nonzero(), m = r.nonzero().abs() + BigInt(1);
    // Truncated quotient: a = q b + rest with |rest| < |b| and rest of a's sign.
    const BigInt q = BigInt::tdiv(a, b), rest = a - q * b;
    // For a = -7 and b = 2 truncation gives q = -3 and rest = -1; floor division would give -4 and
    // 1 and fail the sign check below.
    EXPECT_LT(rest.abs(), b.abs());
    EXPECT_TRUE(rest.is_zero() || rest.sign() == a.sign());
    // Floor residue in [0, m), congruent to a.
    BigInt residue = a;
    // Works in place, hence the copy. -7 modulo 3 becomes 2, where a truncated remainder would be
    // -1.
    residue.reduce_mod(m);
    EXPECT_TRUE(residue >= int64_t{0} && residue < m);
    EXPECT_EQ(BigInt::tdiv(a - residue, m) * m, a - residue);
    // Setting the lowest bit keeps the divisor from being 0, which mod_u64 refuses. The top bit
    // may be set too, so w also covers values beyond int64_t.
    const uint64_t w = r.rng()() | 1;
    EXPECT_EQ(BigInt::from_u64(a.mod_u64(w)), BigInt(a).reduce_mod(BigInt::from_u64(w)));
    // In-place products.
    BigInt t = a;
    EXPECT_EQ(t.add_mul(b, w), a + b * BigInt::from_u64(w));
    // t still holds the result of add_mul, so the expected value carries that term along.
    EXPECT_EQ(t.sub_mul(b, m), a + b * BigInt::from_u64(w) - b * m);
    BigInt u = a;
    EXPECT_EQ(u *= w, a * BigInt::from_u64(w));
    // gcd divides both and is non-negative; isqrt brackets the root.
    const BigInt g = BigInt::gcd(a, b);
    EXPECT_GE(g.sign(), 1);
    EXPECT_EQ(BigInt::divexact(b, g) * g, b);
    const BigInt s = BigInt::isqrt(a.abs());
    // The two bounds admit a single s: for 10 it is 3, since 9 ≤ 10 < 16.
    EXPECT_TRUE(s * s <= a.abs() && (s + BigInt(1)) * (s + BigInt(1)) > a.abs());
    // Inverse and power modulo m.
    auto inv = BigInt::invert_mod(a, m);
    EXPECT_EQ(inv.has_value(), BigInt::gcd(a, m) == int64_t{1} || m == int64_t{1});
    if (inv && m != int64_t{1}) { EXPECT_EQ((a * *inv).reduce_mod(m), BigInt(1)); }
    const BigInt e = BigInt::from_u64(r.rng()() % 50);
    // The full power is computed and then reduced, as an independent route. Exponents stay below
    // 50 so that it remains below 15000 bits for operands of 300 bits.
    EXPECT_EQ(BigInt::pow_mod(a, e, m), BigInt::pow(a, e.to_u64()).reduce_mod(m));
  }
  // Modulo 1 every integer is congruent to 0, so 0 serves as the inverse.
  EXPECT_EQ(*BigInt::invert_mod(BigInt(5), BigInt(1)), BigInt(0));
  EXPECT_EQ(contract_message([] { BigInt(4).mod_u64(0); }), "division by zero");
  EXPECT_EQ(contract_message([] { BigInt(4).reduce_mod(BigInt(0)); }), "division by zero");
  EXPECT_EQ(contract_message([] { BigInt::tdiv(BigInt(4), BigInt(0)); }), "division by zero");
  EXPECT_EQ(contract_message([] { BigInt::isqrt(BigInt(-4)); }), "isqrt of a negative integer");
  EXPECT_EQ(contract_message([] { BigInt::invert_mod(BigInt(3), BigInt(0)); }), "invert_mod: modulus must be positive");
  // 3 does have an inverse modulo 7, namely 5, so the refusal comes from the sign of the exponent
  // and not from a missing inverse.
  EXPECT_EQ(contract_message([] { BigInt::pow_mod(BigInt(3), BigInt(-1), BigInt(7)); }),
            "pow_mod: exponent must be non-negative");
}

TEST(BigInt, ComparesWithMachineIntegersExactly) {
  // The low 64 bits of 2^64 are all zero, so a comparison that looked only at them would take it
  // for 0.
  const BigInt two64 = *BigInt::from_string("18446744073709551616");
  const int64_t probes[] = {INT64_MIN, INT64_MIN + 1, -2, -1, 0, 1, 2, INT64_MAX - 1, INT64_MAX};
  for (int64_t v : probes) {
    const BigInt b(v);
    for (int64_t w : probes) {
      EXPECT_EQ(b == w, v == w) << v << " " << w;
      EXPECT_EQ(b < w, v < w) << v << " " << w;
      EXPECT_EQ(b > w, v > w) << v << " " << w;
    }
    EXPECT_TRUE(two64 > v);
    EXPECT_TRUE(BigInt(0) - two64 < v);
  }
  EXPECT_TRUE(BigInt::from_u64(UINT64_MAX).fits_u64());
  EXPECT_EQ(BigInt::from_u64(UINT64_MAX).to_u64(), UINT64_MAX);
  EXPECT_FALSE(two64.fits_u64());
  EXPECT_FALSE(BigInt(-1).fits_u64());
  EXPECT_TRUE(BigInt(0).fits_u64());
  // GMP stores zero without any limbs, so the conversion must not depend on a first limb being
  // there.
  EXPECT_EQ(BigInt(0).to_u64(), 0u);
}

// Each in-place rational operation against the general product or sum of
// canonical values; an answer left uncanonical fails the comparison with its
// canonical rebuild.
TEST(BigRat, InPlaceOperationsStayCanonical) {
  RandomIntegers r(11);
  auto canonical = [](const BigRat& q) { return BigRat(q.numerator(), q.denominator()); };
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("seed 11, trial " + std::to_string(trial));
    const BigRat q(r.next(120), r.nonzero(120));
    // Every seventh trial forces k = 0, where the product must become 0/1 and not keep the
    // denominator of q.
    const BigInt k = trial % 7 == 0 ? BigInt(0) : r.next(120);
    BigRat by_int = q;
    by_int *= k;
    BigRat by_rat = q;
    by_rat *= BigRat(k);
    EXPECT_EQ(by_int, by_rat);
    EXPECT_EQ(by_int, canonical(by_int));
    BigRat plus_int = q;
    plus_int += k;
    BigRat plus_rat = q;
    plus_rat += BigRat(k);
    EXPECT_EQ(plus_int, plus_rat);
    EXPECT_EQ(plus_int, canonical(plus_int));
    BigRat minus = plus_rat;
    minus -= BigRat(k);
    EXPECT_EQ(minus, q);
    const uint64_t e = r.rng()() % 6;
    // Starting from 1 makes exponent 0 expect 1, even when q is 0.
    BigRat repeated(BigInt(1));
    for (uint64_t i = 0; i < e; ++i) repeated *= q;
    EXPECT_EQ(BigRat::pow(q, e), repeated);
    BigRat product;
    EXPECT_EQ(product.assign_product(q, plus_rat), [&] {
      BigRat t = q;
      t *= plus_rat;
      return t;
    }());
    EXPECT_EQ(q.abs() == q, q.sign() >= 0);
    EXPECT_EQ(q.is_integer(), q.denominator() == 1);
    EXPECT_EQ(q <=> k, BigRat(k) < q ? std::strong_ordering::greater
                       : BigRat(k) == q ? std::strong_ordering::equal
                                        : std::strong_ordering::less);
    std::vector<char> scratch;
    // One scratch buffer serves both calls, so the second must replace what the first left in it.
    EXPECT_EQ(q.write_numerator(scratch), q.numerator().to_string());
    EXPECT_EQ(q.write_denominator(scratch, 16), q.denominator().to_string(16));
  }
  EXPECT_TRUE(BigRat(BigInt(4), BigInt(4)) == 1);
  EXPECT_FALSE(BigRat(BigInt(3), BigInt(4)) == 1);
}

// The field operations against the identities they must satisfy: a / b · b
// = a, a − b + b = a, the fused forms equal the plain ones, and every result
// is canonical.
TEST(BigRat, FieldOperations) {
  RandomIntegers r(17);
  auto canonical = [](const BigRat& q) { return BigRat(q.numerator(), q.denominator()); };
  // Shared by all trials, so add_product and sub_product start with leftovers from earlier calls
  // and must not let them affect the result.
  BigRat scratch;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("seed 17, trial " + std::to_string(trial));
    const BigRat a(r.next(150), r.nonzero(150));
    // The numerator of b is nonzero as well, since b is divided by and inverted below.
    const BigRat b(r.nonzero(150), r.nonzero(150));
    const BigRat q = a / b;
    EXPECT_EQ(q * b, a);
    EXPECT_EQ(q, canonical(q));
    EXPECT_EQ(a - b + b, a);
    EXPECT_EQ(-a + a, BigRat());
    BigRat inv = b;
    // Inverting a negative value must carry the sign back to the numerator: -3/2 becomes -2/3, not
    // 2/-3.
    inv.invert();
    EXPECT_EQ(inv * b, BigRat::from_i64(1));
    EXPECT_TRUE((inv * b).is_one());
    BigRat fused = a;
    fused.add_product(a, b, scratch);
    EXPECT_EQ(fused, a + a * b);
    // Subtracts the product that was just added, so fused must return to a exactly.
    fused.sub_product(a, b, scratch);
    EXPECT_EQ(fused, a);
    EXPECT_EQ(fused, canonical(fused));
  }
  EXPECT_EQ(BigRat::from_i64(INT64_MIN).numerator().to_string(), "-9223372036854775808");
  EXPECT_FALSE(BigRat::from_i64(-1).is_one());
  BigRat zero;
  EXPECT_THROW(zero.invert(), ContractViolation);
  BigRat one = BigRat::from_i64(1);
  EXPECT_THROW(one /= zero, ContractViolation);
}

TEST(BigFloat, ExactComparisonsWithIntegersAndRationals) {
  RandomIntegers r(13);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("seed 13, trial " + std::to_string(trial));
    const BigRat q(r.next(100), r.nonzero(100));
    const mpfr_prec_t prec = 2 + mpfr_prec_t(r.rng()() % 150);
    // For q = 1/3 at 2 bits, down is 0.25 and up is 0.375. The two coincide only where q is
    // exactly representable.
    const BigFloat down = BigFloat::from_rational(q, prec, Round::Down);
    const BigFloat up = BigFloat::from_rational(q, prec, Round::Up);
    const BigFloat zero = BigFloat::from_rational(q, prec, Round::TowardZero);
    // The directed roundings bracket q, and the exact comparison sees it.
    EXPECT_LE(down.to_rational(), q);
    EXPECT_GE(up.to_rational(), q);
    EXPECT_LE(zero.to_rational().abs(), q.abs());
    EXPECT_LE(BigFloat::compare(down, q), 0);
    EXPECT_GE(BigFloat::compare(up, q), 0);
    EXPECT_EQ(BigFloat::compare(down, q) == 0, down.to_rational() == q);
    EXPECT_TRUE(down <= up);
    const BigInt n = r.next(100);
    // n can have up to 100 bits and prec may be as low as 2, so f may differ from n. The expected
    // order is therefore taken from the exact rational value of f.
    const BigFloat f = BigFloat::from_integer(n, prec);
    const BigRat fq = f.to_rational();
    const int expected = fq == n ? 0 : (fq <=> n) < 0 ? -1 : 1;
    EXPECT_EQ(BigFloat::compare(f, n), expected);
  }
  BigFloat inf(std::numeric_limits<double>::infinity(), 53);
  // 10^400 is past the double range, so a comparison through doubles would turn it into infinity
  // and report equality.
  EXPECT_EQ(BigFloat::compare(inf, *BigInt::from_string("1" + std::string(400, '0'))), 1);
  EXPECT_EQ(BigFloat::compare(BigFloat(-inf.to_double(), 53), BigRat(BigInt(-1), BigInt(3))), -1);
  EXPECT_EQ(contract_message([&] { inf.to_rational(); }), "BigFloat: no rational value for NaN or infinity");
}

TEST(BigFloat, TextIsReadOnlyWhenTheNumberTakesItAll) {
  struct Case {
    const char* text;
    int base;
    std::optional<double> value;
  };
  // In base 16 the digit after the point counts sixteenths, so "1.8" is 1 + 8/16 = 1.5. The
  // exponent is marked with @ there because e is a digit; "8.0@-1" is 8/16. "1e999999" is finite
  // as a BigFloat and becomes infinite only in to_double.
  const Case cases[] = {
      {"1.8", 16, 1.5},   {"-2.8", 16, -2.5}, {"8.0@-1", 16, 0.5},  {" 1 \t\n", 16, 1.0}, {"@inf@", 16, INFINITY},
      {"1e3", 10, 1000.0}, {"1e999999", 10, INFINITY}, {"", 16, std::nullopt}, {"xyz", 16, std::nullopt},
      {"1.0x", 16, std::nullopt}, {"1.8", 1, std::nullopt}, {"1.8", 63, std::nullopt},
  };
  for (const Case& tc : cases) {
    BigFloat f(53);
    ASSERT_EQ(f.set_from_text(tc.text, tc.base), tc.value.has_value()) << tc.text;
    if (tc.value) {
      EXPECT_EQ(f.to_double(), *tc.value) << tc.text;
    }
  }
  BigFloat f(53);
  // The explicit length keeps the zero byte in the string. A parser that stopped there would see
  // just "1" and accept it.
  EXPECT_FALSE(f.set_from_text(std::string("1\0", 2), 10));
  ASSERT_TRUE(f.set_from_text("@NaN@", 16));
  EXPECT_TRUE(f.is_nan());
  BigFloat narrow(4);
  ASSERT_TRUE(narrow.set_from_text("0.1", 10));  // rounded to nearest at 4 bits: 0.1015625
  // Four bits near 0.1 give steps of 1/128; 0.1 is 12.8 of them, so it rounds to 13/128.
  EXPECT_EQ(narrow.to_double(), 0.1015625);
}

TEST(BigFloat, IdentityKeepsSignedZerosAndPrecisionsApart) {
  const BigFloat pos(0.0, 53), neg(-0.0, 53), one(1.0, 53), one_wide(1.0, 64);
  const BigFloat nan(std::nan(""), 53);
  EXPECT_TRUE(BigFloat::identical(pos, BigFloat(0.0, 53)));
  EXPECT_FALSE(BigFloat::identical(pos, neg));
  EXPECT_TRUE(BigFloat::equal_value(pos, neg));
  EXPECT_FALSE(BigFloat::identical(one, one_wide));
  EXPECT_TRUE(BigFloat::equal_value(one, one_wide));
  EXPECT_TRUE(BigFloat::identical(nan, BigFloat(std::nan(""), 53)));
  EXPECT_FALSE(BigFloat::equal_value(nan, nan));
  // All four orderings are false for NaN, so the negation of one cannot stand in for its opposite.
  EXPECT_FALSE(nan < one || nan > one || nan <= one || nan >= one);
  // sign gives 0 for NaN as well as for both zeros, so a result of 0 does not prove the value is
  // zero.
  EXPECT_EQ(nan.sign(), 0);
  EXPECT_EQ(neg.sign(), 0);
  EXPECT_EQ(BigFloat(-3.0, 53).sign(), -1);

  // max_assign and min_assign replace only with a strictly larger (smaller)
  // value, rounding it in the given direction.
  BigFloat m(1.0, 8);
  // At 8 bits the next value above 1 is 1 + 1/128, so rounding up lands there although the
  // argument exceeds 1 by only 1/1024.
  m.max_assign(BigFloat(1.0 + 1.0 / 1024, 53), Round::Up);  // needs 11 bits: rounds up at 8
  EXPECT_EQ(m.to_double(), 1.0 + 1.0 / 128);
  m.max_assign(nan, Round::Up);
  EXPECT_EQ(m.to_double(), 1.0 + 1.0 / 128);
  BigFloat z(0.0, 53);
  // -0 equals +0 and is not strictly smaller, so z keeps its positive sign.
  z.min_assign(neg, Round::Down);
  EXPECT_FALSE(z.sign_bit());
  z.min_assign(BigFloat(-1.0 / 3, 53), Round::Down);
  EXPECT_EQ(z.to_double(), -1.0 / 3);
  BigFloat r(1.0 / 3, 53);
  // 1/3 has no exact 8-bit form, so rounding down must give a strictly smaller value.
  r.round_to(8, Round::Down);
  EXPECT_EQ(r.precision(), 8);
  EXPECT_LT(r.to_double(), 1.0 / 3);
}

}  // namespace
}  // namespace quorvane
