#include "core/ntheory/integer_factor.hpp"

#include <algorithm>
#include <array>

#include "core/flint/integer_factor.hpp"
#include "core/ntheory/arguments.hpp"
#include "core/ntheory/pollard_rho.hpp"

namespace quorvane {

namespace {

// The odd primes below 2^12, for trial division.
const std::vector<uint64_t>& small_odd_primes() {
  static const std::vector<uint64_t> primes = [] {
    constexpr size_t kLimit = 4096;
    std::array<bool, kLimit> composite{};
    std::vector<uint64_t> out;
    for (size_t i = 3; i < kLimit; i += 2) {
      if (composite[i]) continue;
      out.push_back(i);
      for (size_t j = i * i; j < kLimit; j += 2 * i) composite[j] = true;
    }
    return out;
  }();
  return primes;
}

// Rho's budget: about a third of the fixed cost of FLINT 2's sieve (some
// 40 ms below 36 digits), enough for factors of up to about 10^10, which is
// where rho beats the sieve (bench/python/number_theory.py).
constexpr uint64_t kRhoSteps = uint64_t{1} << 17;

FlintInteger from_u128(u128 v) {
  FlintInteger r;
  fmpz_set_ui(r.get_mutable(), static_cast<uint64_t>(v >> 64));
  fmpz_mul_2exp(r.get_mutable(), r.get(), 64);
  fmpz_add_ui(r.get_mutable(), r.get(), static_cast<uint64_t>(v));
  return r;
}

FlintInteger from_u64(uint64_t v) {
  FlintInteger r;
  fmpz_set_ui(r.get_mutable(), v);
  return r;
}

// v must be non-negative and below 2^128.
u128 to_u128(const FlintInteger& v) {
  FlintInteger high, low;
  fmpz_fdiv_q_2exp(high.get_mutable(), v.get(), 64);
  fmpz_fdiv_r_2exp(low.get_mutable(), v.get(), 64);
  return (u128{fmpz_get_ui(high.get())} << 64) | fmpz_get_ui(low.get());
}

}  // namespace

std::vector<PrimeAndExponent> factor_integer(const FlintInteger& n) {
  std::vector<PrimeAndExponent> found;
  FlintInteger m;
  fmpz_abs(m.get_mutable(), n.get());
  if (fmpz_cmp_ui(m.get(), 1) <= 0) return found;
  auto strip = [&](uint64_t p) {
    uint64_t e = 0;
    while (fmpz_fdiv_ui(m.get(), p) == 0) {
      fmpz_divexact_ui(m.get_mutable(), m.get(), p);
      ++e;
    }
    if (e > 0) found.push_back({from_u64(p), e});
  };
  if (uint64_t twos = fmpz_val2(m.get()); twos > 0) {
    fmpz_fdiv_q_2exp(m.get_mutable(), m.get(), twos);
    found.push_back({FlintInteger::from_i64(2), twos});
  }
  for (uint64_t p : small_odd_primes()) {
    if (fmpz_fits_si(m.get()) && static_cast<uint64_t>(fmpz_get_si(m.get())) < p * p) break;
    strip(p);
  }
  // Parts still to split, each with the multiplicity it carries.
  std::vector<PrimeAndExponent> pending;
  if (!fmpz_is_one(m.get())) pending.push_back({std::move(m), 1});
  while (!pending.empty()) {
    PrimeAndExponent part = std::move(pending.back());
    pending.pop_back();
    const FlintInteger& c = part.prime;
    if (fmpz_abs_fits_ui(c.get())) {
      for (const auto& [p, e] : factor_u64(fmpz_get_ui(c.get()))) {
        found.push_back({from_u64(p), e * part.exponent});
      }
      continue;
    }
    if (is_probable_prime(c)) {
      found.push_back(std::move(part));
      continue;
    }
    if (fmpz_bits(c.get()) <= 126) {
      if (auto d = pollard_rho(to_u128(c), kRhoSteps)) {
        FlintInteger divisor = from_u128(*d);
        FlintInteger cofactor;
        fmpz_divexact(cofactor.get_mutable(), c.get(), divisor.get());
        pending.push_back({std::move(divisor), part.exponent});
        pending.push_back({std::move(cofactor), part.exponent});
        continue;
      }
    }
    FlintIntegerFactor complete(c);
    for (size_t i = 0; i < complete.count(); ++i) {
      found.push_back({complete.prime(i), complete.exponent(i) * part.exponent});
    }
  }
  std::sort(found.begin(), found.end(), [](const PrimeAndExponent& a, const PrimeAndExponent& b) {
    return fmpz_cmp(a.prime.get(), b.prime.get()) < 0;
  });
  // Rho may split a square into equal halves: merge repeated primes.
  std::vector<PrimeAndExponent> merged;
  for (PrimeAndExponent& f : found) {
    if (!merged.empty() && merged.back().prime == f.prime) {
      merged.back().exponent += f.exponent;
    } else {
      merged.push_back(std::move(f));
    }
  }
  return merged;
}

IntegerFactorization factorint(std::string_view text) {
  FlintInteger n = parse_flint_integer(text);
  if (n.is_zero()) throw_number_theory_domain("factorint(0) is undefined");
  IntegerFactorization out{n.sign() < 0 ? -1 : 1, {}};
  for (const PrimeAndExponent& f : factor_integer(n)) out.factors.emplace_back(f.prime.to_string(), f.exponent);
  return out;
}

std::string totient(std::string_view text) {
  FlintInteger n = parse_flint_integer(text);
  require_positive(n);
  // phi(n) = prod p^(e-1) (p - 1).
  FlintInteger phi = FlintInteger::from_i64(1);
  for (const PrimeAndExponent& f : factor_integer(n)) {
    phi = std::move(phi) * FlintInteger::pow(f.prime, f.exponent - 1) * (f.prime - FlintInteger::from_i64(1));
  }
  return phi.to_string();
}

}  // namespace quorvane
