// Interned heads of Func nodes.
//
// Contract:
// - Every built-in function name has a fixed small id, the same in every pool
//   and every process (the primitive registry's order); every other name is
//   FunctionHead::Other and is told apart by its text. The kernel knows a
//   head's identity only (its id and its name); what a head means (its
//   values, enclosures, printed forms, rules) is its row in the primitive
//   table (core/primitive/builtin_table.hpp).
// - A Func node keeps its name as written; the pool derives the head from the
//   name when the node is interned (ExprPool::function_head reads it back in
//   O(1) without touching the node), so pool files store names and load into
//   the same heads everywhere.
// - Names compare byte for byte: "Sin" is Other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <string_view>

namespace quorvane {

// In the registration order of the built-in primitives.
enum class FunctionHead : uint8_t {
  Sin, Cos, Exp, Log, Sqrt, Tan, Sinh, Cosh, Tanh, Asin, Acos, Atan, Erf, Erfc,
  EllipticK, EllipticE, EllipticF, EllipticPi, Abs, Sign, Floor, Ceil, Round, Atan2, Gamma, Min, Max,
  Other = 0xFF,  // any other name, and "not a Func node" where a head is asked of another kind
};
inline constexpr size_t kBuiltinHeadCount = 27;

namespace function_head_detail {

inline constexpr std::array<std::string_view, kBuiltinHeadCount> kNames = {
    "sin",       "cos",       "exp",       "log",        "sqrt", "tan",  "sinh",  "cosh", "tanh",
    "asin",      "acos",      "atan",      "erf",        "erfc", "EllipticK", "EllipticE", "EllipticF",
    "EllipticPi", "abs",      "sign",      "floor",      "ceil", "round", "atan2", "gamma", "min",  "max"};

// Every Func node interned pays one lookup (inlined), so it is a probe of a small
// open-addressing table keyed by the length and three bytes, built at
// compile time, then one comparison of the candidate's bytes.
inline constexpr size_t kSlots = 64;
inline constexpr uint8_t kEmpty = 0xFF;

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

inline constexpr std::array<uint8_t, kSlots> kTable = build_table();

inline constexpr size_t kShortest = 3;  // "sin"
inline constexpr size_t kLongest = 10;  // "EllipticPi"

template <class Word>
Word load(const char* p) noexcept {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Equal n bytes, kShortest ≤ n ≤ 16: two overlapping word loads a side.
constexpr bool same_bytes(const char* a, const char* b, size_t n) noexcept {
  if (std::is_constant_evaluated()) {
    for (size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  if (n >= 8) return load<uint64_t>(a) == load<uint64_t>(b) && load<uint64_t>(a + n - 8) == load<uint64_t>(b + n - 8);
  if (n >= 4) return load<uint32_t>(a) == load<uint32_t>(b) && load<uint32_t>(a + n - 4) == load<uint32_t>(b + n - 4);
  return load<uint16_t>(a) == load<uint16_t>(b) && load<uint16_t>(a + n - 2) == load<uint16_t>(b + n - 2);
}

constexpr FunctionHead lookup(std::string_view name) noexcept {
  // Most user names are turned away by their length alone.
  if (name.size() < kShortest || name.size() > kLongest) return FunctionHead::Other;
  for (size_t k = slot_of(name); kTable[k] != kEmpty; k = (k + 1) % kSlots) {
    const std::string_view candidate = kNames[kTable[k]];
    if (candidate.size() == name.size() && same_bytes(candidate.data(), name.data(), name.size())) {
      return static_cast<FunctionHead>(kTable[k]);
    }
  }
  return FunctionHead::Other;
}

}  // namespace function_head_detail

// The head of a function name; Other for every name that is not a built-in's.
// Inline: every Func node interned asks it once.
inline FunctionHead function_head(std::string_view name) noexcept { return function_head_detail::lookup(name); }
// The name of a built-in head; the empty text for Other.
std::string_view function_head_name(FunctionHead head) noexcept;

inline constexpr bool is_builtin_head(FunctionHead head) noexcept {
  return static_cast<size_t>(head) < kBuiltinHeadCount;
}

}  // namespace quorvane
