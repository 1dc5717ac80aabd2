// The one UTF-8 reading, checked against an independent definition: a
// sequence is valid when its lead and continuation bytes have the right
// shapes and the value it spells is one that needs exactly that many bytes,
// is no surrogate and is at most U+10FFFF.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "core/base/utf8.hpp"

namespace quorvane {
namespace {

// The value a byte pattern spells when only the shapes of its bytes are
// checked (overlong forms, surrogates and values past U+10FFFF pass).
std::optional<char32_t> shape_value(const unsigned char* p, size_t n) {
  size_t len = p[0] < 0x80 ? 1 : (p[0] >> 5) == 0x6 ? 2 : (p[0] >> 4) == 0xE ? 3 : (p[0] >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || len != n) return std::nullopt;
  char32_t v = len == 1 ? p[0] : p[0] & (0xFF >> (len + 1));
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] >> 6) != 0x2) return std::nullopt;
    v = (v << 6) | (p[i] & 0x3F);
  }
  return v;
}

bool reference_valid(const unsigned char* p, size_t n) {
  auto v = shape_value(p, n);
  if (!v) return false;
  const size_t needed = *v < 0x80 ? 1 : *v < 0x800 ? 2 : *v < 0x10000 ? 3 : 4;
  return needed == n && !(*v >= 0xD800 && *v <= 0xDFFF) && *v <= 0x10FFFF;
}

// A text is valid when it splits, by the lengths its lead bytes announce,
// into valid sequences.
bool reference_text_valid(const unsigned char* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > n || !reference_valid(p + i, len)) return false;
    i += len;
  }
  return true;
}

std::string bytes(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Every string of one or two bytes, every three-byte string that starts with
// a multi-byte lead (the rest sampled), and random four-byte strings whose
// lead byte could start a sequence: decode_utf8 reads the first sequence,
// is_valid_utf8 the whole text.
TEST(Utf8, AgreesWithTheDefinitionOnShortTexts) {
  unsigned char b[4];
  std::mt19937_64 rng(3);
  for (unsigned x = 0; x < (1u << 24); x += x < (0xC0u << 16) && x >= (1u << 16) ? 1 + rng() % 97 : 1) {
    b[0] = static_cast<unsigned char>(x >> 16);
    b[1] = static_cast<unsigned char>(x >> 8);
    b[2] = static_cast<unsigned char>(x);
    for (size_t n = 1; n <= 3; ++n) {
      if (n < 3 && (x >> (8 * n)) != 0) continue;  // shorter texts once each
      const unsigned char* p = b + (3 - n);
      const std::string s = bytes(p, n);
      ASSERT_EQ(is_valid_utf8(s), reference_text_valid(p, n)) << std::hex << x << " n " << n;
      auto cp = decode_utf8(s);
      bool first_valid = false;
      for (size_t len = 1; len <= n && !first_valid; ++len) first_valid = reference_valid(p, len);
      ASSERT_EQ(cp.has_value(), first_valid) << std::hex << x << " n " << n;
      if (cp) {
        ASSERT_TRUE(reference_valid(p, cp->length));
        EXPECT_EQ(cp->value, *shape_value(p, cp->length));
      }
    }
  }
  for (int trial = 0; trial < 1000000; ++trial) {
    const uint64_t r = rng();
    const unsigned char four[4] = {static_cast<unsigned char>(0xF0 + (r & 7)), static_cast<unsigned char>(r >> 8),
                                   static_cast<unsigned char>(r >> 16), static_cast<unsigned char>(r >> 24)};
    ASSERT_EQ(is_valid_utf8(bytes(four, 4)), reference_text_valid(four, 4)) << "seed 3, trial " << trial;
  }
}

TEST(Utf8, TextsAndTheirBoundaries) {
  struct Case {
    const char* what;
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"ascii with NUL", std::string("a\0b", 3), true},
      {"greek and emoji", "\xCE\xB3\xF0\x9F\x98\x80", true},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three-byte", "\xE0\x80\x80", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"lone continuation", "a\x80", false},
      {"cut short at the end", "ab\xE2\x82", false},
      {"lead byte F5", "\xF5\x80\x80\x80", false},
      {"valid then invalid", "\xCE\xB3\xFF", false},
  };
  for (const Case& tc : cases) EXPECT_EQ(is_valid_utf8(tc.text), tc.valid) << tc.what;
  EXPECT_FALSE(decode_utf8("").has_value());
  auto gamma = decode_utf8("\xCE\xB3x");
  ASSERT_TRUE(gamma.has_value());
  EXPECT_EQ(gamma->value, U'\u03B3');
  EXPECT_EQ(gamma->length, 2u);
}

}  // namespace
}  // namespace quorvane
