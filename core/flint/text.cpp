#include "core/flint/text.hpp"

#include <flint/flint.h>

#include <memory>
#include <string_view>

namespace quorvane {

namespace {

struct FlintFree {
  void operator()(char* s) const noexcept { flint_free(s); }
};

bool is_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 4;
    if (extra == 4) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string flint_text_or(char* text, const char* missing) {
  std::unique_ptr<char, FlintFree> owned(text);
  if (!owned) return missing;
  std::string copy(owned.get());
  if (!is_utf8(copy)) return "<utf8-err>";
  return copy;
}

}  // namespace quorvane
