#include "core/modular/reduce.hpp"

#include <string>

#include "core/flint/word_prime.hpp"
#include "core/base/contract.hpp"
#include "core/modular/modular_error.hpp"
#include "core/algebra/size_caps.hpp"

namespace quorvane {

uint64_t integer_mod_u64(const BigInt& n, uint64_t p) { return n.mod_u64(p); }

MultiPolyFp modular_reduce(const MultiPoly& poly, uint64_t p, Budget* budget) {
  if (!is_prime_u64(p)) throw invalid_modulus_error(p);
  MultiPolyFp out{poly.vars(), p, {}};
  // Terms come in map order, so each insertion goes at the end.
  for (const auto& [key, coefficient] : poly.terms()) {
    charge(budget);
    uint64_t c = integer_mod_u64(coefficient, p);
    if (c != 0) out.terms.emplace_hint(out.terms.end(), key, c);
  }
  return out;
}

BigInt mignotte_bound(const MultiPoly& poly, Budget* budget) {
  if (poly.is_zero()) return BigInt(1);
  BigInt sum;
  for (size_t k = 0; k < poly.term_count(); ++k) {
    charge(budget);
    sum += poly.coeff(k).abs();
  }
  const uint64_t degree = poly.total_degree();
  if (degree > kMaxPowerBits || degree + sum.bit_length() > kMaxPowerBits) {
    throw LimitExceeded("mignotte_bound: the bound 2^" + std::to_string(degree) +
                        " * (coefficient sum) would take more than 2^30 bits");
  }
  return BigInt::pow(BigInt(2), degree) * sum;
}

}  // namespace quorvane
