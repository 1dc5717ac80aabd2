// The texts an outside name becomes in Lean 4 source, so that no name changes
// what the source says.
//
// Contract:
// - lean_identifier: an ASCII name of letters, digits, '_' and '\'' that does
//   not start with a digit and is not a keyword stays bare; any other name
//   is quoted «name»; a name that cannot be quoted (empty, holding '»',
//   a control character or U+2028/U+2029, or not UTF-8) is refused with
//   ExportError::InvalidName.
// - lean_comment_text: the text with every control character (and the line
//   and paragraph separators) written as \u{hex}, so a comment ends where the
//   exporter ends it.
#pragma once

#include <string>
#include <string_view>

namespace quorvane {

std::string lean_identifier(std::string_view name);
std::string lean_comment_text(std::string_view text);

}  // namespace quorvane
