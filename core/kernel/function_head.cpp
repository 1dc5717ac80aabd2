#include "core/kernel/function_head.hpp"

#include <array>

namespace quorvane {

namespace {

constexpr std::array<std::string_view, kBuiltinHeadCount> kNames = {
    "sin",       "cos",       "exp",       "log",        "sqrt", "tan",  "sinh",  "cosh", "tanh",
    "asin",      "acos",      "atan",      "erf",        "erfc", "EllipticK", "EllipticE", "EllipticF",
    "EllipticPi", "abs",      "sign",      "floor",      "ceil", "round", "atan2", "gamma", "min",  "max"};

// Every Func node interned pays one lookup, so it is a probe of a small
// open-addressing table keyed by the length and three bytes, built at
// compile time, then one comparison of the candidate's bytes.
constexpr size_t kSlots = 64;
constexpr uint8_t kEmpty = 0xFF;

constexpr size_t slot_of(std::string_view s) noexcept {
  const auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(s[i])); };
  return (s.size() * 31 + byte(0) * 7 + byte(s.size() / 2) * 3 + byte(s.size() - 1)) % kSlots;
}

constexpr std::array<uint8_t, kSlots> build_table() {
  std::array<uint8_t, kSlots> t{};
  for (auto& e : t) e = kEmpty;
  for (size_t i = 0; i < kNames.size(); ++i) {
    size_t k = slot_of(kNames[i]);
    while (t[k] != kEmpty) k = (k + 1) % kSlots;
    t[k] = static_cast<uint8_t>(i);
  }
  return t;
}

constexpr std::array<uint8_t, kSlots> kTable = build_table();

constexpr size_t kShortest = 3;  // "sin"
constexpr size_t kLongest = 10;  // "EllipticPi"

constexpr FunctionHead lookup(std::string_view name) noexcept {
  // Most user names are turned away by their length alone.
  if (name.size() < kShortest || name.size() > kLongest) return FunctionHead::Other;
  for (size_t k = slot_of(name); kTable[k] != kEmpty; k = (k + 1) % kSlots) {
    const std::string_view candidate = kNames[kTable[k]];
    if (candidate.size() != name.size()) continue;
    size_t i = 0;
    while (i < name.size() && candidate[i] == name[i]) ++i;
    if (i == name.size()) return static_cast<FunctionHead>(kTable[k]);
  }
  return FunctionHead::Other;
}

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

FunctionHead function_head(std::string_view name) noexcept { return lookup(name); }

std::string_view function_head_name(FunctionHead head) noexcept {
  return is_builtin_head(head) ? kNames[static_cast<size_t>(head)] : std::string_view();
}

}  // namespace quorvane
