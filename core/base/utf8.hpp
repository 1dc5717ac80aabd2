// UTF-8 as RFC 3629 defines it, the one reading of it in the system: no
// overlong forms, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF.
// Pool-file strings, FLINT's texts and the wildcard test of pattern symbols
// all decide through these two functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvane {

struct Utf8CodePoint {
  char32_t value;
  size_t length;  // bytes, 1 to 4
};

// The code point that `text` starts with; absent for an empty text or one that
// does not start with a well-formed sequence.
std::optional<Utf8CodePoint> decode_utf8(std::string_view text) noexcept;

// Whether every byte of `text` belongs to a well-formed sequence. Inline for
// the common all-ASCII text (pool-file strings are read one by one).
bool is_valid_utf8_from_first_non_ascii(std::string_view text) noexcept;
inline bool is_valid_utf8(std::string_view text) noexcept {
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return is_valid_utf8_from_first_non_ascii(text.substr(i));
  }
  return true;
}

}  // namespace quorvane
