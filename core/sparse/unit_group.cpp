#include "core/sparse/unit_group.hpp"

#include <string>

#include "core/flint/integer_factor.hpp"
#include "core/flint/word_prime.hpp"
#include "core/base/contract.hpp"
#include "core/base/word_mod.hpp"

namespace quorvane {

bool UnitGroup::logs_feasible() const noexcept {
  for (const PrimePower& f : order) {
    if (f.prime > kMaxLogPrimeFactor) return false;
  }
  return true;
}

UnitGroup unit_group(uint64_t p) {
  if (!is_prime_u64(p)) contract_fail("primitive_root: no root found for prime " + std::to_string(p));
  UnitGroup g;
  g.p = p;
  if (p == 2) return g;
  for (const auto& [prime, exponent] : factor_u64(p - 1)) g.order.push_back({prime, exponent});
  for (uint64_t r = 2; r < p; ++r) {
    bool generates = true;
    for (const PrimePower& f : g.order) {
      if (pow_mod_u64(r, (p - 1) / f.prime, p) == 1) {
        generates = false;
        break;
      }
    }
    if (generates) {
      g.generator = r;
      return g;
    }
  }
  contract_fail("primitive_root: no root found for prime " + std::to_string(p));
}

uint64_t primitive_root(uint64_t p) { return unit_group(p).generator; }

std::optional<uint64_t> discrete_log(const UnitGroup& group, uint64_t h) {
  h %= group.p;
  if (h == 0) return std::nullopt;
  if (!group.logs_feasible()) contract_fail("discrete_log: the group order has a prime factor above 2^40");
  auto e = log_pohlig_hellman(WordUnitGroup(group.p), group.generator, h, group.order);
  if (!e) return std::nullopt;
  return e->to_u64();
}

std::vector<uint64_t> power_table_mod_p(uint64_t g, uint64_t p, uint64_t start, uint64_t end) {
  std::vector<uint64_t> out;
  if (end <= start) return out;
  out.reserve(end - start);
  uint64_t v = pow_mod_u64(g, start, p);
  for (uint64_t k = start; k < end; ++k) {
    out.push_back(v);
    v = mul_mod_u64(v, g, p);
  }
  return out;
}

}  // namespace quorvane
