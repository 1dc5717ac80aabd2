/*
 * Joins a parse error's code and message into one display string, appending the byte range only
 * when a span is set.
 */
#include "core/parse/parse_error.hpp"

namespace quorvane {

std::string parse_error_text(const ParseError& error) {
  std::string out = std::string("[") + error.code() + "] " + error.message();
  if (error.span()) {
    out += " (bytes " + std::to_string(error.span()->start) + "\xE2\x80\x93" + std::to_string(error.span()->end) + ")";
  }
  return out;
}

}  // namespace quorvane
