// The one reading of rational functions of k: sums read as written (their
// value checked at random rational points, their poles kept), polynomials
// with rational coefficients however written, the causes named when there
// is no reading, the exponents of powers, and powers with the degree cap.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/sum/read_in_k.hpp"
#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

struct ReadInK : test::ExprFixture {
  ExprId k = sym("k");
  ExprId other = sym("n");
  QPoly ints(std::vector<int64_t> c) {
    QPoly p;
    for (int64_t v : c) p.push_back(BigRat::from_i64(v));
    return p;
  }
  // The message of the ConversionError `read` throws, or a test failure.
  template <class Read>
  std::string cause(Read read) {
    try {
      read();
    } catch (const ConversionError& e) {
      return e.message();
    }
    ADD_FAILURE() << "read";
    return "";
  }
};

// A sum of fractions keeps every denominator as written (the caller's poles)
// and has the sum's value at random rational points.
TEST_F(ReadInK, SumsAreReadAsWrittenWithTheirValue) {
  const ExprId cases[] = {
      add({pw(k, n(-1)), pw(k, n(-1))}),                                          // 1/k + 1/k
      add({pw(add({k, n(-1)}), n(-1)), mul({k, pw(add({k, n(1)}), n(-2)), q(3, 2)})}),
      add({mul({q(1, 3), pw(k, n(2))}), mul({pw(n(2), n(-1)), k}), n(7)}),       // k²/3 + k·2^-1 + 7
      add({pw(add({pw(k, n(2)), n(-1)}), n(2)), neg(pw(k, n(4)))}),
  };
  std::mt19937_64 rng(1301);
  for (ExprId e : cases) {
    SCOPED_TRACE(text(e));
    const QRatFnPair pair = read_sum_in_k(pool, e, k);
    for (int trial = 0; trial < 6; ++trial) {
      const BigRat v(BigInt(static_cast<int64_t>(rng() % 61) - 30), BigInt(static_cast<int64_t>(rng() % 7) + 1));
      const std::optional<BigRat> want = testing::exact_eval(pool, e, {{k, v}});
      const BigRat den = qpoly_eval(pair.denominator, v);
      EXPECT_EQ(den.is_zero(), !want.has_value()) << v.to_string();
      if (want) { EXPECT_EQ(qpoly_eval(pair.numerator, v) / den, *want) << v.to_string(); }
    }
  }
  // 1/k + 1/k is 2k/k² as written: the pole at 0 stays in the denominator.
  EXPECT_EQ(qpoly_degree(read_sum_in_k(pool, cases[0], k).denominator), 2);
}

TEST_F(ReadInK, SumRefusalsNameTheirCause) {
  EXPECT_EQ(cause([&] { read_sum_in_k(pool, add({pw(k, n(-1)), fn("sin", {k})}), k); }),
            "function 'sin' cannot appear in a rational function");
  EXPECT_NE(cause([&] { read_sum_in_k(pool, add({k, other}), k); }), "");
  // The degree is judged on the nodes before anything is expanded.
  try {
    read_sum_in_k(pool, add({pw(add({k, n(1)}), n(5000)), n(1)}), k);
    ADD_FAILURE();
  } catch (const DegreeInKCap& e) {
    EXPECT_STREQ(e.what(), "a sum in the term: degree 5000 in k exceeds the cap 4096");
  }
}

// Integer coefficients as the integer reading reads them (products are
// expanded); rational ones however written, with the integer reading's
// refusal kept beside them; no reading at all is the integer reading's
// error.
TEST_F(ReadInK, PolynomialsWithRationalCoefficientsHoweverWritten) {
  struct Case {
    const char* what;
    ExprId e;
    QPoly want;
    bool integer;
  } cases[] = {
      {"(k+1)(k+2)", mul({add({k, n(1)}), add({k, n(2)})}), ints({2, 3, 1}), true},
      {"7", n(7), ints({7}), true},
      {"0", n(0), {}, true},
      {"k/2 + 1", add({mul({q(1, 2), k}), n(1)}), {BigRat::from_i64(1), BigRat(BigInt(1), BigInt(2))}, false},
      {"k·2^-1 + 3^-1", add({mul({k, pw(n(2), n(-1))}), pw(n(3), n(-1))}),
       {BigRat(BigInt(1), BigInt(3)), BigRat(BigInt(1), BigInt(2))}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PolynomialInK p = read_polynomial_in_k(pool, c.e, k);
    EXPECT_EQ(p.coefficients, c.want);
    EXPECT_EQ(p.not_integer.has_value(), !c.integer);
  }
  for (ExprId e : {add({k, other}), add({fn("sin", {k}), n(1)}), pw(k, n(-1))}) {
    EXPECT_NE(cause([&] { read_polynomial_in_k(pool, e, k); }), "") << text(e);
  }
}

// A number is read as the rational it is however written, through one
// square root and through powers of rationals to halves; what no reading
// makes rational is absent, never a guess.
TEST_F(ReadInK, NumbersAreReadAsTheRationalsTheyAre) {
  const ExprId s2 = fn("sqrt", {n(2)}), s3 = fn("sqrt", {n(3)}), half = q(1, 2);
  struct Case {
    const char* what;
    ExprId e;
    std::optional<BigRat> want;
  } cases[] = {
      {"9^(1/2)", pw(n(9), half), BigRat::from_i64(3)},
      {"((2/3)^2)^(1/2)", pw(pw(q(2, 3), n(2)), half), BigRat(BigInt(2), BigInt(3))},
      {"(4/9)^(-3/2)", pw(q(4, 9), q(-3, 2)), BigRat(BigInt(27), BigInt(8))},
      {"8^(1/2)·2^(1/2)", mul({pw(n(8), half), pw(n(2), half)}), BigRat::from_i64(4)},
      {"8^(3/2)·sqrt(2)", mul({pw(n(8), q(3, 2)), s2}), BigRat::from_i64(32)},
      {"sqrt(3)·sqrt(3)", mul({s3, s3}), BigRat::from_i64(3)},
      {"sqrt(8)/sqrt(2)/6", mul({fn("sqrt", {n(8)}), pw(s2, n(-1)), pw(n(6), n(-1))}), BigRat(BigInt(1), BigInt(3))},
      {"sqrt(2 + 2)", fn("sqrt", {add({n(2), n(2)})}), BigRat::from_i64(2)},
      {"(9^(1/2))^(1/2)·3^(1/2)", mul({pw(pw(n(9), half), half), pw(n(3), half)}), BigRat::from_i64(3)},
      {"0^(1/2)", pw(n(0), half), BigRat()},
      {"sqrt(2)", s2, std::nullopt},
      {"8^(1/2)", pw(n(8), half), std::nullopt},
      {"8^(1/3)", pw(n(8), q(1, 3)), std::nullopt},
      {"(-4)^(1/2)", pw(n(-4), half), std::nullopt},
      {"0^(-1/2)", pw(n(0), q(-1, 2)), std::nullopt},
      {"0.5", pool.float_(0.5, 53), std::nullopt},
      {"sqrt(2)·sqrt(3)", mul({s2, s3}), std::nullopt},
      {"k^(1/2)", pw(k, half), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_rational_number(pool, c.e), c.want) << c.what;
}

// A polynomial in k reads its coefficients with that reading, the numbers of
// a product or a sum taken together; numbers with no rational reading stay.
TEST_F(ReadInK, PolynomialCoefficientsAreNumbersReadAsRationals) {
  const ExprId s2 = fn("sqrt", {n(2)}), s3 = fn("sqrt", {n(3)}), half = q(1, 2);
  struct Case {
    const char* what;
    ExprId e;
    QPoly want;
  } cases[] = {
      {"sqrt(3)·sqrt(3)·k", mul({s3, s3, k}), ints({0, 3})},
      {"9^(1/2)·k^2 + sqrt(8)/sqrt(2)", add({mul({pw(n(9), half), pw(k, n(2))}), mul({fn("sqrt", {n(8)}), pw(s2, n(-1))})}),
       ints({2, 0, 3})},
      {"(sqrt(2)·k + 1)·sqrt(2)", mul({add({mul({s2, k}), n(1)}), s2}), {}},
      {"sqrt(2)^2 + sqrt(3)^2 + k", add({pw(s2, n(2)), pw(s3, n(2)), k}), ints({5, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ExprId written = rational_numbers_written(pool, c.e, k);
    if (c.want.empty()) {
      // √2·(√2·k + 1) is 2k + √2: no polynomial over Q, and nothing is made up.
      EXPECT_NE(cause([&] { read_polynomial_in_k(pool, written, k); }), "") << text(written);
      continue;
    }
    EXPECT_EQ(read_polynomial_in_k(pool, written, k).coefficients, c.want) << text(written);
  }
  // Parts holding k or another symbol stay as written.
  const ExprId with_symbol = mul({other, s3, s3, k});
  EXPECT_EQ(rational_numbers_written(pool, add({k, n(1)}), k), add({k, n(1)}));
  EXPECT_NE(cause([&] { read_polynomial_in_k(pool, rational_numbers_written(pool, with_symbol, k), k); }), "");
}

TEST_F(ReadInK, TermExponents) {
  struct Case {
    ExprId exponent;
    TermExponentFault fault;
    int64_t value;
  } cases[] = {
      {n(-3), TermExponentFault::None, -3},
      {n(std::numeric_limits<int32_t>::min()), TermExponentFault::None, std::numeric_limits<int32_t>::min()},
      {big("2147483648"), TermExponentFault::OutOfRange, 0},
      {q(1, 2), TermExponentFault::NotInteger, 0},
      {k, TermExponentFault::NotInteger, 0},
  };
  for (const Case& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(read_term_exponent(pool, c.exponent, v), c.fault) << text(c.exponent);
    if (c.fault == TermExponentFault::None) { EXPECT_EQ(v, c.value); }
  }
}

// a^e for either sign against repeated products; the inverse of zero is
// absent; a degree past the cap is refused before any product, a constant's
// power of any size is not a degree.
TEST_F(ReadInK, PowersWithTheDegreeCap) {
  const RatFnK r(ints({1, 1}), ints({0, 2}));  // (k + 1)/(2k)
  RatFnK slow = RatFnK::constant(1);
  for (int e = 1; e <= 5; ++e) {
    slow = RatFnK::mul(slow, r);
    EXPECT_EQ(*power_in_k(r, e), slow);
    EXPECT_EQ(*power_in_k(r, -e), *RatFnK::inv(slow));
  }
  EXPECT_EQ(*power_in_k(RatFnK(), 0), RatFnK::constant(1));
  EXPECT_FALSE(power_in_k(RatFnK(), -1));
  EXPECT_TRUE(power_in_k(RatFnK(), 3)->is_zero());
  EXPECT_EQ(*power_in_k(RatFnK::constant(-1), std::numeric_limits<int32_t>::min()), RatFnK::constant(1));
  EXPECT_EQ(*power_in_k(RatFnK::constant(2), -3), RatFnK::constant(BigRat(BigInt(1), BigInt(8))));
  try {
    power_in_k(r, std::numeric_limits<int32_t>::max());
    ADD_FAILURE();
  } catch (const DegreeInKCap& e) {
    EXPECT_STREQ(e.what(), "power of a term: degree 2147483647 in k exceeds the cap 4096");
  }
  EXPECT_THROW(power_in_k(r, -4097), DegreeInKCap);
  EXPECT_NO_THROW(power_in_k(r, 4096));
}

}  // namespace
}  // namespace quorvane
