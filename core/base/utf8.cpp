#include "core/base/utf8.hpp"

namespace quorvane {

std::optional<Utf8CodePoint> decode_utf8(std::string_view text) noexcept {
  if (text.empty()) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char lead = p[0];
  if (lead < 0x80) return Utf8CodePoint{lead, 1};
  // The lead byte fixes the length and the range of the second byte, which is
  // where overlong forms, surrogates and values past U+10FFFF show first.
  size_t length;
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return std::nullopt;
  }
  if (text.size() < length || p[1] < lo || p[1] > hi) return std::nullopt;
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return std::nullopt;
    value = (value << 6) | (p[i] & 0x3F);
  }
  return Utf8CodePoint{value, length};
}

bool is_valid_utf8_from_first_non_ascii(std::string_view text) noexcept {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    auto cp = decode_utf8(text.substr(i));
    if (!cp) return false;
    i += cp->length;
  }
  return true;
}

}  // namespace quorvane
