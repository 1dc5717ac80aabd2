/*
 * Gives the text to an owner before anything else, so every return, and an exception from the
 * copy, releases it through flint_free.
 */
#include "core/flint/text.hpp"

#include <flint/flint.h>

#include <memory>

#include "core/base/utf8.hpp"

namespace quorvane {

namespace {

struct FlintFree {
  void operator()(char* s) const noexcept { flint_free(s); }
};

}  // namespace

std::string flint_text_or(char* text, const char* missing) {
  std::unique_ptr<char, FlintFree> owned(text);
  if (!owned) return missing;
  std::string copy(owned.get());
  if (!is_valid_utf8(copy)) return "<utf8-err>";
  return copy;
}

}  // namespace quorvane
