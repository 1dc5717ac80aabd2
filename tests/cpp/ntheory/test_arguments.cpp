/*
 * Checks how decimal text becomes an integer and how a modular inverse is found or reported
 * absent. A refused text raises one fixed error, which nt_error turns into a string, while
 * mod_inverse answers with an empty optional, also for a modulus of zero or below.
 */
#include <gtest/gtest.h>

#include "core/ntheory/arguments.hpp"
#include "core/ntheory/mod_inverse.hpp"
#include "tests/cpp/ntheory/ntheory_test_util.hpp"

namespace quorvane {
namespace {

using test::nt_error;

TEST(ParseDecimalInteger, AcceptedTexts) {
  struct Case {
    const char* text;
    const char* value;
  };
  // Space may surround the number, follow the sign or part the digits. The split literal keeps the
  // hex escape from swallowing the 7.
  for (Case c : {Case{" 42 ", "42"}, Case{"1_000", "1000"}, Case{"-17", "-17"}, Case{"+5", "5"}, Case{"- 5", "-5"},
                 Case{"1 000\t000", "1000000"}, Case{"\xE3\x80\x80" "7\xC2\xA0", "7"},  // U+3000, U+00A0
                 Case{"\xE2\x80\x83-3\xE2\x80\xA8", "-3"},                                // U+2003, U+2028
                 Case{"123456789012345678901234567890", "123456789012345678901234567890"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_decimal_integer(c.text).to_string(10), c.value);
  }
}

TEST(ParseDecimalInteger, RefusedTexts) {
  // The zero-width space U+200B does not count as space, and space alone is no number.
  for (const char* text : {"12a", "_1", "+-3", "", "   ", "-", "1.0", "0x10", "1e5", "\xC2\xA0", "\xE2\x80\x8B" "1"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(nt_error([&] { parse_decimal_integer(text); }), "E-NT-001: invalid decimal integer string");
  }
  // An embedded NUL is a stray byte, not the end of the text.
  EXPECT_EQ(nt_error([] { parse_decimal_integer(std::string_view("12\0" "3", 4)); }),
            "E-NT-001: invalid decimal integer string");
}

TEST(ModInverse, InverseOrAbsent) {
  auto inv = [](int64_t a, int64_t m) { return mod_inverse(BigInt(a), BigInt(m)); };
  EXPECT_EQ(inv(3, 7)->to_i64(), 5);
  EXPECT_EQ(inv(-3, 7)->to_i64(), 2);
  EXPECT_EQ(inv(10, 7)->to_i64(), 5);
  EXPECT_EQ(inv(5, 1)->to_i64(), 0);
  EXPECT_FALSE(inv(4, 6).has_value());
  EXPECT_FALSE(inv(0, 7).has_value());
  EXPECT_FALSE(inv(3, 0).has_value());
  EXPECT_FALSE(inv(3, -7).has_value());
  for (int64_t m = 2; m < 60; ++m) {
    for (int64_t a = -m; a <= m; ++a) {
      auto s = inv(a, m);
      if (!s) continue;
      // The remainder takes the sign of the dividend, so adding m brings a negative one back into
      // 0 .. m - 1.
      EXPECT_EQ((((a % m) * s->to_i64()) % m + m) % m, 1) << a << " mod " << m;
    }
  }
}

}  // namespace
}  // namespace quorvane
