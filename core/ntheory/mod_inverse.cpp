#include "core/ntheory/mod_inverse.hpp"

namespace quorvane {

std::optional<BigInt> mod_inverse(const BigInt& a, const BigInt& m) {
  if (m.sign() <= 0) return std::nullopt;
  return BigInt::invert_mod(a, m);
}

}  // namespace quorvane
