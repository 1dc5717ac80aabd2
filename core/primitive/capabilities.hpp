// Capability flags of a primitive: what its probed operations can do.
//
// A set of named bits in an unsigned 32-bit word, in declared order SIMPLIFY,
// DIFF_FORWARD, DIFF_REVERSE, NUMERIC_F64, NUMERIC_BALL, LOWER_LLVM,
// LEAN_THEOREM. Unnamed bits are kept and shown as hexadecimal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

class PrimitiveCapabilities {
 public:
  static constexpr uint32_t SIMPLIFY = 1;
  static constexpr uint32_t DIFF_FORWARD = 2;
  static constexpr uint32_t DIFF_REVERSE = 4;
  static constexpr uint32_t NUMERIC_F64 = 8;
  static constexpr uint32_t NUMERIC_BALL = 16;
  static constexpr uint32_t LOWER_LLVM = 32;
  static constexpr uint32_t LEAN_THEOREM = 64;
  static constexpr uint32_t kNamedBits = 127;

  struct Named {
    const char* upper;  // "DIFF_FORWARD"
    const char* lower;  // "diff_fwd"
    uint32_t bit;
  };
  // The seven named flags in declared order.
  static const Named kFlags[7];

  constexpr PrimitiveCapabilities() = default;
  constexpr explicit PrimitiveCapabilities(uint32_t bits) : bits_(bits) {}

  uint32_t bits() const noexcept { return bits_; }
  bool contains(uint32_t flag) const noexcept { return (bits_ & flag) == flag; }
  bool is_empty() const noexcept { return bits_ == 0; }
  PrimitiveCapabilities& operator|=(PrimitiveCapabilities other) noexcept {
    bits_ |= other.bits_;
    return *this;
  }
  friend bool operator==(PrimitiveCapabilities a, PrimitiveCapabilities b) noexcept { return a.bits_ == b.bits_; }

  // "SIMPLIFY | DIFF_FORWARD | 0x80"; empty for the empty set.
  std::string flag_text() const;
  // flag_text, or "0x0" for the empty set.
  std::string debug_text() const;
  // "[diff_fwd, lean]"; unnamed bits are not shown.
  std::string list_text() const;
  // The raw bits in base 2, 8 or 16 (lower or upper-case digits), as for an unsigned integer.
  std::string radix_text(int base, bool upper = false) const;

  // A flag by its exact upper-case name.
  static std::optional<PrimitiveCapabilities> from_name(std::string_view name);
  // Parses flag_text back; absent on an empty term, unknown name or bad hex.
  static std::optional<PrimitiveCapabilities> parse(std::string_view text);
  // (upper-case name, flag) of every named flag in the set, in declared order.
  std::vector<std::pair<const char*, PrimitiveCapabilities>> named_flags() const;

 private:
  uint32_t bits_ = 0;
};

}  // namespace quorvane
