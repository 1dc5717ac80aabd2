/*
 * Turns a set of capability bits into text and reads it back. The table kFlags drives both
 * directions: the formatters walk it in order and test its bits, and from_name searches it for an
 * exact upper-case name. Bits outside the table survive the round trip because flag_text writes
 * them as one hexadecimal term and parse accepts such terms.
 */
#include "core/primitive/capabilities.hpp"

namespace quorvane {

const PrimitiveCapabilities::Named PrimitiveCapabilities::kFlags[7] = {
    {"SIMPLIFY", "simplify", SIMPLIFY},          {"DIFF_FORWARD", "diff_fwd", DIFF_FORWARD},
    {"DIFF_REVERSE", "diff_rev", DIFF_REVERSE},  {"NUMERIC_F64", "numeric_f64", NUMERIC_F64},
    {"NUMERIC_BALL", "numeric_ball", NUMERIC_BALL}, {"LOWER_LLVM", "lower_llvm", LOWER_LLVM},
    {"LEAN_THEOREM", "lean", LEAN_THEOREM},
};

std::string PrimitiveCapabilities::flag_text() const {
  std::string out;
  for (const Named& f : kFlags) {
    if (bits_ & f.bit) {
      if (!out.empty()) out += " | ";
      out += f.upper;
    }
  }
  // Bits without a name are gathered into one last term: 131 is 1 + 2 + 128, so the loop writes
  // two names and the remainder gives 0x80.
  const uint32_t rest = bits_ & ~kNamedBits;
  if (rest != 0) {
    if (!out.empty()) out += " | ";
    out += "0x" + PrimitiveCapabilities(rest).radix_text(16);
  }
  return out;
}

std::string PrimitiveCapabilities::debug_text() const { return bits_ == 0 ? "0x0" : flag_text(); }

std::string PrimitiveCapabilities::list_text() const {
  std::string out = "[";
  bool first = true;
  for (const Named& f : kFlags) {
    if (bits_ & f.bit) {
      if (!first) out += ", ";
      out += f.lower;
      first = false;
    }
  }
  return out + "]";
}

std::string PrimitiveCapabilities::radix_text(int base, bool upper) const {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  uint32_t v = bits_;
  std::string out;
  // A do loop, so that zero still yields one digit, "0". Digits come out lowest first, hence each
  // is inserted at the front.
  do {
    out.insert(out.begin(), digits[v % static_cast<uint32_t>(base)]);
    v /= static_cast<uint32_t>(base);
  } while (v != 0);
  return out;
}

std::optional<PrimitiveCapabilities> PrimitiveCapabilities::from_name(std::string_view name) {
  for (const Named& f : kFlags) {
    if (name == f.upper) return PrimitiveCapabilities(f.bit);
  }
  return std::nullopt;
}

std::optional<PrimitiveCapabilities> PrimitiveCapabilities::parse(std::string_view text) {
  PrimitiveCapabilities out;
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  // Blank text is the empty set, which flag_text writes as an empty string. Past this check an
  // empty term is an error, so "SIMPLIFY |" is rejected.
  if (trim(text).empty()) return out;
  while (true) {
    size_t bar = text.find('|');
    std::string_view term = trim(text.substr(0, bar));
    if (term.empty()) return std::nullopt;
    if (term.substr(0, 2) == "0x") {
      std::string_view hex = term.substr(2);
      // Eight hexadecimal digits fill 32 bits, so the limit keeps v from wrapping.
      if (hex.empty() || hex.size() > 8) return std::nullopt;
      uint32_t v = 0;
      for (char c : hex) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<uint32_t>(d);
      }
      out |= PrimitiveCapabilities(v);
    } else if (auto f = from_name(term)) {
      out |= *f;
    } else {
      return std::nullopt;
    }
    if (bar == std::string_view::npos) return out;
    text.remove_prefix(bar + 1);
  }
}

std::vector<std::pair<const char*, PrimitiveCapabilities>> PrimitiveCapabilities::named_flags() const {
  std::vector<std::pair<const char*, PrimitiveCapabilities>> out;
  for (const Named& f : kFlags) {
    if (bits_ & f.bit) out.emplace_back(f.upper, PrimitiveCapabilities(f.bit));
  }
  return out;
}

}  // namespace quorvane
