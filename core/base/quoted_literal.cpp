/*
 * Copies a text into a double-quoted form in one left-to-right pass over its bytes, rewriting what
 * needs an escape and passing the rest through, malformed UTF-8 included.
 */
#include "core/base/quoted_literal.hpp"

#include <cstdio>

namespace quorvane {

namespace {

void append_escaped_code(std::string& out, unsigned code) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "\\u{%x}", code);
  out += buf;
}

}  // namespace

std::string quoted_literal(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The C1 controls U+0080 to U+009F, two bytes in UTF-8 (0xC2 and the
    // code point), are control characters too.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      append_escaped_code(out, static_cast<unsigned char>(text[++i]));
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          append_escaped_code(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace quorvane
