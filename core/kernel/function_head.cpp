/*
 * Maps built-in heads back to their names and checks the name table against lookup at compile
 * time.
 */
#include "core/kernel/function_head.hpp"

namespace quorvane {

namespace {

using namespace function_head_detail;

// A name's index must equal its enumerator's value: "log" at index 3 has to look up as Log.
constexpr bool every_name_finds_its_head() {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i].size() < kShortest || kNames[i].size() > kLongest) return false;
    if (lookup(kNames[i]) != static_cast<FunctionHead>(i)) return false;
  }
  return true;
}
static_assert(every_name_finds_its_head());
static_assert(lookup("EllipticPi") == FunctionHead::EllipticPi && lookup("max") == FunctionHead::Max);
static_assert(lookup("Sin") == FunctionHead::Other && lookup("f") == FunctionHead::Other);

}  // namespace

std::string_view function_head_name(FunctionHead head) noexcept {
  // Other is 0xFF, far past the table, so the range test must precede the indexing.
  return is_builtin_head(head) ? kNames[static_cast<size_t>(head)] : std::string_view();
}

}  // namespace quorvane
