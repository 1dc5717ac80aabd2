/*
 * Derives the degree, the compatibility test and the printed text of a sparse polynomial from its
 * stored fields, changing none of them.
 */
#include "core/modular/multipoly_fp.hpp"

#include <algorithm>

namespace quorvane {

uint64_t MultiPolyFp::total_degree() const noexcept {
  uint64_t best = 0;
  for (const auto& [key, coefficient] : terms) {
    // Summed in 64 bits, since 32-bit exponents could wrap when added.
    uint64_t sum = 0;
    for (uint32_t e : key) sum += e;
    best = std::max(best, sum);
  }
  return best;
}

bool MultiPolyFp::is_compatible(const MultiPolyFp& a, const MultiPolyFp& b) noexcept {
  return a.vars == b.vars && a.modulus == b.modulus;
}

std::string MultiPolyFp::to_string() const {
  const std::string suffix = " (mod " + std::to_string(modulus) + ")";
  if (terms.empty()) return "0" + suffix;
  std::string out;
  for (const auto& [key, coefficient] : terms) {
    if (!out.empty()) out += " + ";
    out += std::to_string(coefficient);
    // Key (0, 2) with coefficient 3 prints 3*x1^2; the empty key prints its coefficient alone.
    for (size_t i = 0; i < key.size(); ++i) {
      if (key[i] == 0) continue;
      out += "*x" + std::to_string(i);
      if (key[i] != 1) out += "^" + std::to_string(key[i]);
    }
  }
  return out + suffix;
}

}  // namespace quorvane
