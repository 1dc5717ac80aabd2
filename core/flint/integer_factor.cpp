#include "core/flint/integer_factor.hpp"

#include <flint/flint.h>
#include <flint/fmpz.h>
#include <flint/fmpz_factor.h>
#include <flint/ulong_extras.h>

#include <algorithm>
#include <array>
#include <limits>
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

// FLINT's random state, for the length of one factorisation.
class RandomState {
 public:
  RandomState() { flint_randinit(state_); }
  ~RandomState() { flint_randclear(state_); }
  RandomState(const RandomState&) = delete;
  RandomState& operator=(const RandomState&) = delete;
  flint_rand_t& get() noexcept { return state_; }

 private:
  flint_rand_t state_;
};

// The primes below 2^14, which trial division takes out before ECM.
const std::vector<uint32_t>& trial_primes() {
  static const std::vector<uint32_t> primes = [] {
    constexpr uint32_t kLimit = 1u << 14;
    std::vector<bool> composite(kLimit, false);
    std::vector<uint32_t> out;
    for (uint32_t i = 2; i < kLimit; ++i) {
      if (composite[i]) continue;
      out.push_back(i);
      for (uint32_t j = i * i; j < kLimit; j += i) composite[j] = true;
    }
    return out;
  }();
  return primes;
}

// ECM's first bound and curves for primes of up to about `bits` bits (the
// usual table of expected work, 10 to 30 digits); the second bound is a
// hundred times the first. A search for primes of some size runs the rows
// below it first: smaller primes come out in a fraction of the curves of the
// last row (a 40-bit prime in 16 curves at B1 = 700, 0.4 s on 1319 bits,
// where the 48-bit row takes 0.6 s), at a quarter more work when none is
// there.
struct EcmSettings {
  int bits;
  mp_limb_t b1;
  mp_limb_t curves;
};

constexpr std::array<EcmSettings, 6> kEcmRows{{{32, 300, 10},
                                               {40, 700, 16},
                                               {50, 2000, 25},
                                               {66, 11000, 86},
                                               {83, 50000, 214},
                                               {std::numeric_limits<int>::max(), 250000, 430}}};

// How many times over the last row's curves run where an allowance bounds them.
constexpr size_t kLastRowRounds = 2;

// The index of the row for primes of up to about `bits` bits.
size_t ecm_last_row(int bits) {
  size_t i = 0;
  while (kEcmRows[i].bits < bits) ++i;
  return i;
}

// Appends the primes up to about `bits` bits of n (each exponent times
// `multiplicity`) to `found`; what stays unsplit goes to `rest`. Trial
// division, then one ECM curve per FLINT call with the budget polled
// between them: a curve on a number of 8000 bits takes a tenth of a second,
// all of them many seconds, and a single call could not be stopped.
void smooth_into(FlintInteger n, int bits, uint64_t multiplicity, std::vector<PrimeAndExponent>& found,
                 std::optional<PrimeAndExponent>& rest, RandomState& random, uint64_t* ecm_work, Budget* budget) {
  FlintInteger p, factor;
  for (const uint32_t q : trial_primes()) {
    if (fmpz_cmp_ui(n.get(), 1) == 0) return;
    if (fmpz_fdiv_ui(n.get(), q) != 0) continue;
    fmpz_set_ui(p.get_mutable(), q);
    const uint64_t e = static_cast<uint64_t>(fmpz_remove(n.get_mutable(), n.get(), p.get()));
    found.push_back({p, e * multiplicity});
  }
  poll(budget);
  const size_t last_row = ecm_last_row(bits);
  size_t row = 0;
  mp_limb_t curves_left = kEcmRows[0].curves;
  // A row's curves are the expected number for its size: they find such a
  // prime about two times in three. Within an allowance the last row runs
  // kLastRowRounds times over (about six times in seven).
  size_t last_row_rounds = 1;
  for (;;) {
    if (fmpz_cmp_ui(n.get(), 1) == 0) return;
    if (fmpz_is_probabprime(n.get())) {
      found.push_back({n, multiplicity});
      return;
    }
    // ECM takes a power of a single prime whole, since every gcd it finds
    // is a power of that prime; its root splits.
    if (std::optional<std::pair<FlintInteger, uint64_t>> power = perfect_power_root(n)) {
      smooth_into(std::move(power->first), bits, multiplicity * power->second, found, rest, random, ecm_work,
                  budget);
      return;
    }
    bool split = false;
    while (!split) {
      if (curves_left == 0) {
        if (row == last_row) {
          if (ecm_work == nullptr || last_row_rounds == kLastRowRounds) break;
          ++last_row_rounds;
          curves_left = kEcmRows[row].curves;
        } else {
          curves_left = kEcmRows[++row].curves;
        }
      }
      const mp_limb_t b1 = kEcmRows[row].b1;
      if (ecm_work != nullptr) {
        const uint64_t cost = ecm_curve_work(fmpz_bits(n.get()), b1);
        if (*ecm_work < cost) break;
        *ecm_work -= cost;
      }
      --curves_left;
      poll(budget);
      split = fmpz_factor_ecm(factor.get_mutable(), 1, b1, 100 * b1, random.get(), n.get()) != 0 &&
              fmpz_cmp_ui(factor.get(), 1) > 0 && fmpz_cmp(factor.get(), n.get()) < 0;
    }
    poll(budget);
    if (!split) {
      rest = PrimeAndExponent{std::move(n), multiplicity};
      return;
    }
    // The factor found (a product of small primes, as a rule) is split on
    // its own and taken out of n with its multiplicity.
    const uint64_t e = static_cast<uint64_t>(fmpz_remove(n.get_mutable(), n.get(), factor.get()));
    std::optional<PrimeAndExponent> factor_rest;
    smooth_into(factor, bits, multiplicity * e, found, factor_rest, random, ecm_work, budget);
    if (factor_rest) {
      // Not split within the bound: n is not smooth either; keep the rest whole.
      FlintInteger whole;
      fmpz_pow_ui(whole.get_mutable(), factor_rest->prime.get(), factor_rest->exponent / multiplicity);
      fmpz_mul(whole.get_mutable(), whole.get(), n.get());
      rest = PrimeAndExponent{std::move(whole), multiplicity};
      return;
    }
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

FlintIntegerFactor::FlintIntegerFactor(const FlintInteger& value, SmoothBits limit, Budget* budget) {
  if (limit.bits <= 0) contract_fail("FlintIntegerFactor: smoothness bound must be positive");
  if (value.is_zero()) return;
  sign_ = value.sign();
  FlintInteger magnitude;
  fmpz_abs(magnitude.get_mutable(), value.get());
  std::vector<PrimeAndExponent> found;
  std::optional<PrimeAndExponent> rest;
  RandomState random;
  smooth_into(std::move(magnitude), limit.bits, 1, found, rest, random, limit.ecm_work, budget);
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

uint64_t ecm_curve_work(uint64_t bits, uint64_t b1) {
  const uint64_t limbs = std::max<uint64_t>(1, (bits + FLINT_BITS - 1) / FLINT_BITS);
  return b1 * limbs * n_sqrt(limbs);
}

std::optional<std::pair<FlintInteger, uint64_t>> perfect_power_root(const FlintInteger& n) {
  if (fmpz_cmp_ui(n.get(), 1) <= 0) return std::nullopt;
  FlintInteger root;
  const int k = fmpz_is_perfect_power(root.get_mutable(), n.get());
  if (k <= 1) return std::nullopt;
  return std::pair<FlintInteger, uint64_t>{std::move(root), static_cast<uint64_t>(k)};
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
