// The Unicode Lowercase property of a code point beyond ASCII, as the
// wildcard convention of patterns needs it. The table follows Unicode 14.
#pragma once

namespace quorvane {

// True for a code point of 0x80 or above with the Lowercase property.
bool is_lowercase_beyond_ascii(char32_t c);

}  // namespace quorvane
