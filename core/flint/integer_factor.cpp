#include "core/flint/integer_factor.hpp"

#include <flint/fmpz_factor.h>
#include <flint/ulong_extras.h>

#include <algorithm>
#include <optional>

#include "core/flint/sieve_directory.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

namespace {

// FLINT's factor structure, for the length of one constructor.
struct FmpzFactorOps {
  using Raw = fmpz_factor_struct;
  QUORVANE_FLINT_LIFETIME(fmpz_factor)
};

class FactorGuard : public FlintOwner<FactorGuard, FmpzFactorOps> {
 public:
  FactorGuard() noexcept = default;
  fmpz_factor_struct* f() noexcept { return v_; }
  const fmpz_factor_struct* f() const noexcept { return v_; }
  size_t count() const { return v_->num > 0 ? static_cast<size_t>(v_->num) : 0; }
  FlintInteger prime(size_t i) const {
    FlintInteger r;
    fmpz_set(r.get_mutable(), v_->p + i);
    return r;
  }
  uint64_t exponent(size_t i) const { return static_cast<uint64_t>(v_->exp[i]); }
};

// Appends the primes up to about `bits` bits of n (each exponent times
// `multiplicity`) to `found`; what stays unsplit goes to `rest`.
void smooth_into(const FlintInteger& n, int bits, uint64_t multiplicity, std::vector<PrimeAndExponent>& found,
                 std::optional<PrimeAndExponent>& rest) {
  FactorGuard g;
  const bool complete = fmpz_factor_smooth(g.f(), n.get(), bits, 0) != 0;
  const size_t split = complete ? g.count() : g.count() - 1;
  for (size_t i = 0; i < split; ++i) found.push_back({g.prime(i), g.exponent(i) * multiplicity});
  if (complete) return;
  FlintInteger last = g.prime(split);
  const uint64_t last_exponent = g.exponent(split) * multiplicity;
  // ECM takes a power of a single prime whole, since every gcd it finds is a
  // power of that prime; its root splits.
  FlintInteger root;
  const int k = fmpz_is_perfect_power(root.get_mutable(), last.get());
  if (k > 1) {
    smooth_into(root, bits, last_exponent * static_cast<uint64_t>(k), found, rest);
  } else {
    rest = PrimeAndExponent{std::move(last), last_exponent};
  }
}

}  // namespace

FlintIntegerFactor::FlintIntegerFactor(const FlintInteger& value) {
  if (value.is_zero()) return;
  FactorGuard g;
  {
    SieveDirectory scratch(fmpz_bits(value.get()) > kSieveMinBits);
    fmpz_factor(g.f(), value.get());
  }
  sign_ = g.f()->sign;
  std::vector<PrimeAndExponent> found;
  for (size_t i = 0; i < g.count(); ++i) found.push_back({g.prime(i), g.exponent(i)});
  take_sorted(std::move(found));
}

FlintIntegerFactor::FlintIntegerFactor(const FlintInteger& value, SmoothBits limit) {
  if (limit.bits <= 0) contract_fail("FlintIntegerFactor: smoothness bound must be positive");
  if (value.is_zero()) return;
  sign_ = value.sign();
  FlintInteger magnitude;
  fmpz_abs(magnitude.get_mutable(), value.get());
  std::vector<PrimeAndExponent> found;
  std::optional<PrimeAndExponent> rest;
  smooth_into(magnitude, limit.bits, 1, found, rest);
  take_sorted(std::move(found));
  if (rest) {
    complete_ = false;
    primes_.push_back(std::move(rest->prime));
    exponents_.push_back(rest->exponent);
  }
}

void FlintIntegerFactor::take_sorted(std::vector<PrimeAndExponent> found) {
  std::sort(found.begin(), found.end(), [](const PrimeAndExponent& a, const PrimeAndExponent& b) {
    return fmpz_cmp(a.prime.get(), b.prime.get()) < 0;
  });
  for (PrimeAndExponent& f : found) {
    if (!primes_.empty() && primes_.back() == f.prime) {
      exponents_.back() += f.exponent;
    } else {
      primes_.push_back(std::move(f.prime));
      exponents_.push_back(f.exponent);
    }
  }
}

std::vector<std::pair<uint64_t, uint64_t>> factor_u64(uint64_t n) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  if (n < 2) return out;
  n_factor_t f;
  n_factor_init(&f);
  n_factor(&f, n, 1);
  for (int i = 0; i < f.num; ++i) out.emplace_back(f.p[i], static_cast<uint64_t>(f.exp[i]));
  std::sort(out.begin(), out.end());
  return out;
}

const FlintInteger& FlintIntegerFactor::prime(size_t i) const {
  if (i >= count()) contract_fail("FlintIntegerFactor: index out of range");
  return primes_[i];
}

uint64_t FlintIntegerFactor::exponent(size_t i) const {
  if (i >= count()) contract_fail("FlintIntegerFactor: index out of range");
  return exponents_[i];
}

}  // namespace quorvane
