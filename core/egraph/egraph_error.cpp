/*
 * Converts a byte offset in a program text to a line and column, both from 1, and throws the parse
 * error with them.
 */
#include "core/egraph/egraph_error.hpp"

namespace quorvane {

void egraph_parse_fail(std::string_view text, ErrorSpan span, const std::string& what) {
  size_t line = 1;
  size_t column = 1;
  // An offset past the end stops at the end of the text.
  for (size_t i = 0; i < span.start && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;  // columns count characters, not the continuation bytes of UTF-8
    }
  }
  throw EgraphError(EgraphError::Kind::Parse,
                    "egraph program, line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                        what,
                    span);
}

}  // namespace quorvane
