// A text as a quoted literal, the form messages use to show a text exactly as
// given: in double quotes, with a double quote, a backslash and the control
// characters escaped (\", \\, \n, \r, \t, \0, else \u{hex}: C0, DEL and the
// C1 controls U+0080 to U+009F); every other byte, UTF-8 included, as it
// stands.
#pragma once

#include <string>
#include <string_view>

namespace quorvane {

std::string quoted_literal(std::string_view text);

}  // namespace quorvane
