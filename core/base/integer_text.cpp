/*
 * Turns a base-10 text into a BigInt by copying its digits alone into a buffer, so the number
 * conversion gets neither sign, spaces nor underscores.
 */
#include "core/base/integer_text.hpp"

#include <string>

namespace quorvane {

std::optional<BigInt> parse_integer_text(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
    while (i < text.size() && is_space(text[i])) ++i;
  }
  // A digit must come first here, so "_1" and "+" are absent, while the loop below reads "1_ 2" as
  // 12.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  std::string digits;
  digits.reserve(text.size() - i);
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (!is_space(c) && c != '_') {
      return std::nullopt;
    }
  }
  auto value = BigInt::from_string(digits, 10);
  if (!value) return std::nullopt;
  if (negative) value->negate();
  return value;
}

}  // namespace quorvane
