#include "core/ntheory/discrete_log.hpp"

#include <optional>
#include <vector>

#include "core/flint/integer_factor.hpp"
#include "core/base/contract.hpp"
#include "core/base/word_mod.hpp"
#include "core/ntheory/arguments.hpp"
#include "core/ntheory/group_log.hpp"
#include "core/ntheory/integer_factor.hpp"

namespace quorvane {

namespace {

// The units modulo a prime of any size, in GMP arithmetic.
class BigUnits {
 public:
  using Elem = BigInt;
  explicit BigUnits(BigInt p) : p_(std::move(p)) {}
  Elem one() const { return BigInt(1); }
  void mul_into(Elem& acc, const Elem& b) const { (acc *= b).reduce_mod(p_); }
  Elem pow(const Elem& a, const BigInt& e) const { return BigInt::pow_mod(a, e, p_); }
  bool equal(const Elem& a, const Elem& b) const { return a == b; }
  uint64_t key(const Elem& a) const { return a.limbs().empty() ? 0 : a.limbs()[0]; }

 private:
  BigInt p_;
};

// One factor of p - 1: a prime the logarithm can work with, or a part it
// cannot (a prime above the bound, or a cofactor left unsplit).
struct OrderFactor {
  BigInt value;
  uint64_t exponent;
  bool usable;
};

std::vector<OrderFactor> factor_group_order(const BigInt& n, Budget* budget) {
  // Below 2^128 p - 1 is split completely in well under a second; above it
  // only prime factors up to about the bound are searched for.
  constexpr size_t kCompleteBits = 128;
  constexpr int kSmoothBits = 40;
  const BigInt bound = BigInt::from_u64(kDiscreteLogMaxPrime);
  std::vector<OrderFactor> out;
  auto add = [&](BigInt q, uint64_t exponent, bool split) {
    const bool usable = split && q <= bound;
    out.push_back({std::move(q), exponent, usable});
  };
  if (n.bit_length() <= kCompleteBits) {
    for (PrimePowerFactor& f : factor_integer(n, budget)) add(std::move(f.prime), f.exponent, true);
    return out;
  }
  poll(budget);
  FlintIntegerFactor smooth(fmpz_from_integer(n), FlintIntegerFactor::SmoothBits{kSmoothBits});
  poll(budget);
  for (size_t i = 0; i < smooth.count(); ++i) {
    const bool unsplit_rest = !smooth.complete() && i + 1 == smooth.count();
    add(integer_from_fmpz(smooth.prime(i)), smooth.exponent(i), !unsplit_rest);
  }
  return out;
}

template <class Group>
std::optional<BigInt> solve(const Group& group, const typename Group::Elem& b, const typename Group::Elem& r,
                            const BigInt& group_order, const std::vector<OrderFactor>& factors, Budget* budget) {
  // The order of b: strip each factor from p - 1 while b stays 1 at the quotient.
  BigInt order = group_order;
  std::vector<PrimePower> usable;
  bool beyond_bound = false;
  for (const OrderFactor& f : factors) {
    uint64_t kept = f.exponent;
    while (kept > 0) {
      BigInt reduced = BigInt::divexact(order, f.value);
      if (!group.equal(group.pow(b, reduced), group.one())) break;
      order = std::move(reduced);
      --kept;
    }
    if (kept == 0) continue;
    if (f.usable) {
      usable.push_back({f.value.to_u64(), kept});
    } else {
      beyond_bound = true;
    }
  }
  // b^order = 1, so every power of b is killed by order: r is not one otherwise.
  // With every factor usable, order is the exact order of b and this decides.
  if (!group.equal(group.pow(r, order), group.one())) throw_no_solution();
  if (beyond_bound) throw_number_theory_domain("discrete_log: the order of the base has a prime factor above 2^40");
  return log_pohlig_hellman(group, b, r, usable, budget);
}

}  // namespace

PrimeModulus discrete_log_modulus(const BigInt& p) {
  require_positive(p);
  if (p == int64_t{1}) throw_number_theory_domain("modulus must be at least 2");
  return require_prime(p);
}

BigInt discrete_log(const BigInt& residue, const BigInt& base, const PrimeModulus& prime, Budget* budget) {
  const BigInt& p = prime.value();
  BigInt b = base;
  BigInt r = residue;
  b.reduce_mod(p);
  r.reduce_mod(p);
  if (b.is_zero()) {
    // The powers of 0 are 0^0 = 1 and 0 from there on.
    if (r == int64_t{1}) return BigInt(0);
    if (r.is_zero()) return BigInt(1);
    throw_no_solution();
  }
  const BigInt group_order = p - BigInt(1);
  const std::vector<OrderFactor> factors = factor_group_order(group_order, budget);
  std::optional<BigInt> e;
  if (p.fits_u64()) {
    e = solve(WordUnitGroup(p.to_u64()), b.to_u64(), r.to_u64(), group_order, factors, budget);
  } else {
    e = solve(BigUnits(p), b, r, group_order, factors, budget);
  }
  // The units modulo a prime are cyclic, so a residue killed by the exact order is a power.
  if (!e) contract_fail("discrete_log: a residue in the subgroup of the base has no logarithm");
  return std::move(*e);
}

}  // namespace quorvane
