#include <gtest/gtest.h>

#include <string>

#include "core/base/quoted_literal.hpp"

namespace quorvane {
namespace {

TEST(QuotedLiteral, EscapesQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"Groebner", "\"Groebner\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("a\0b", 3), "\"a\\0b\""},
      {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
      {"\xc3\xa9", "\"\xc3\xa9\""},  // UTF-8 as it stands
      {"a\xc2\x85\xc2\x9f\xc2\xa0", "\"a\\u{85}\\u{9f}\xc2\xa0\""},  // C1 controls, then NBSP as it stands
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_literal(c.text), c.shown);
}

}  // namespace
}  // namespace quorvane
