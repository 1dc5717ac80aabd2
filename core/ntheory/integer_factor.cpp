#include "core/ntheory/integer_factor.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/flint/integer_factor.hpp"
#include "core/ntheory/arguments.hpp"
#include "core/ntheory/ecm128.hpp"
#include "core/ntheory/pollard_rho.hpp"
#include "core/ntheory/quadratic_sieve.hpp"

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

// Rho's budget: a few tens of microseconds, for factors of up to about 10^6;
// larger ones are ECM's (bench/python/number_theory.py).
constexpr uint64_t kRhoSteps = uint64_t{1} << 10;

// Words of up to this many bits go to FLINT's word factoriser; above it rho
// and ECM split a balanced word in about half its time.
constexpr size_t kWordFactorBits = 52;

// Composites below kSieveBits bits go to ECM tuned to a balanced product;
// from there to kSieveTopBits bits to our quadratic sieve, which splits a
// balanced product of 19 digits as fast as ECM and larger ones faster (and
// beats FLINT 2's sieve up to 60 digits); past that to FLINT's. Before the
// sieve a few short curves (a few more from kEcmSieveBits) catch a factor of
// up to about a dozen digits (a random n's cofactor) at a small share of the
// sieve's time.
constexpr size_t kSieveBits = 62;
constexpr size_t kEcmSieveBits = 110;
constexpr size_t kSieveTopBits = 200;
// The prime size ECM seeks in a composite above kSieveTopBits bits: one
// uninterruptible FLINT call of about a second on a 100-digit number (32
// bits: 0.05 s, 64 bits: 14 s).
constexpr uint32_t kLargePartEcmBits = 48;
// The largest part tested for primality at all (one test of 8192 bits: a
// quarter of a second; of 65536 bits: a minute, in one FLINT call), which is
// also the largest ECM searches for such primes: a curve takes 0.06 s at 1024
// bits and a second at 8192, and Ctrl-C stops between curves. All curves of
// one factorisation together do at most kLargePartEcmWork (a refusal of
// 2^k - 1 or of a product of two large primes, up to 8192 bits, takes 2 to 8
// seconds of CPU time, 2^1024 - 1 about five): past it what is still
// composite is refused.
constexpr uint32_t kLargePartPrimeTestBits = 8192;
constexpr uint32_t kLargePartEcmInputBits = kLargePartPrimeTestBits;
constexpr uint64_t kLargePartEcmWork = 16'000'000;
// The largest part tested for being a perfect power (a third of a second at
// 65536 bits).
constexpr size_t kPerfectPowerBits = 65536;
constexpr EcmPlan kEcmBeforeSmallSieve{400, 6};
constexpr EcmPlan kEcmBeforeSieve{800, 8};

const BigInt& two_to_64() {
  static const BigInt value = BigInt::pow(BigInt(2), 64);
  return value;
}

BigInt from_u128(u128 v) {
  return BigInt::from_u64(static_cast<uint64_t>(v >> 64)) * two_to_64() + BigInt::from_u64(static_cast<uint64_t>(v));
}

// v must be non-negative and below 2^128.
u128 to_u128(const BigInt& v) {
  const auto limbs = v.limbs();
  u128 out = 0;
  for (size_t i = limbs.size(); i-- > 0;) out = (out << 64) | limbs[i];
  return out;
}

// Takes the primes of up to about `bits` bits out of c by FLINT's ECM into
// `found` (each with `exponent` times its own); the unsplit rest, with its
// exponent, or absent when nothing is left.
std::optional<PrimePowerFactor> take_small_primes(const BigInt& c, uint64_t exponent, int bits,
                                                  std::vector<PrimePowerFactor>& found, uint64_t* ecm_work,
                                                  Budget* budget) {
  FlintIntegerFactor smooth(fmpz_from_integer(c), FlintIntegerFactor::SmoothBits{bits, ecm_work}, budget);
  const size_t split = smooth.complete() ? smooth.count() : smooth.count() - 1;
  for (size_t i = 0; i < split; ++i) found.push_back({integer_from_fmpz(smooth.prime(i)), smooth.exponent(i) * exponent});
  if (split == smooth.count()) return std::nullopt;
  return PrimePowerFactor{integer_from_fmpz(smooth.prime(split)), smooth.exponent(split) * exponent};
}

// The complete factorisation, or absent when `limits` are given and a
// composite part beyond them remains.
std::optional<std::vector<PrimePowerFactor>> factor_parts(const BigInt& n, const FactorLimits* limits,
                                                          Budget* budget) {
  std::vector<PrimePowerFactor> found;
  BigInt m = n.abs();
  if (m <= int64_t{1}) return found;
  uint64_t ecm_work = limits != nullptr ? limits->ecm_work : 0;
  auto strip = [&](uint64_t p) {
    charge(budget);
    if (m.mod_u64(p) != 0) return;
    const BigInt divisor = BigInt::from_u64(p);
    // 2^200000 divided by 2 at a time took seconds.
    const uint64_t e = m.remove_factor(divisor);
    found.push_back({divisor, e});
  };
  strip(2);
  for (uint64_t p : small_odd_primes()) {
    if (m < static_cast<int64_t>(p * p)) break;
    strip(p);
  }
  // Parts still to split, each with the multiplicity it carries.
  std::vector<PrimePowerFactor> pending;
  if (m != int64_t{1}) pending.push_back({std::move(m), 1});
  while (!pending.empty()) {
    PrimePowerFactor part = std::move(pending.back());
    pending.pop_back();
    charge(budget);
    const BigInt& c = part.prime;
    if (c.bit_length() <= kWordFactorBits) {
      for (const auto& [p, e] : factor_u64(c.to_u64())) found.push_back({BigInt::from_u64(p), e * part.exponent});
      continue;
    }
    // A power splits through its root before the caps on a part's size: the
    // ninth power of a prime of 127 bits is no composite beyond reach. The
    // test is one FLINT call whose time grows as the square of the size (a
    // tenth of a second at 32768 bits, minutes at 2^20): past
    // kPerfectPowerBits a part is not tested, and the caps refuse it at once.
    if (c.bit_length() <= kPerfectPowerBits) {
      if (std::optional<std::pair<FlintInteger, uint64_t>> power = perfect_power_root(fmpz_from_integer(c))) {
        pending.push_back({integer_from_fmpz(power->first), part.exponent * power->second});
        continue;
      }
    }
    if (limits != nullptr && c.bit_length() > limits->prime_test_bits) return std::nullopt;
    if (is_probable_prime(c)) {
      found.push_back(std::move(part));
      continue;
    }
    if (c.bit_length() <= 126) {
      // Rho first for a small factor, then ECM.
      const u128 value = to_u128(c);
      std::optional<u128> d = pollard_rho(value, kRhoSteps, budget);
      if (!d) {
        const EcmPlan plan = c.bit_length() < kSieveBits      ? ecm_plan(static_cast<unsigned>(c.bit_length()))
                             : c.bit_length() < kEcmSieveBits ? kEcmBeforeSmallSieve
                                                              : kEcmBeforeSieve;
        d = ecm_factor(value, plan.b1, plan.curves, budget);
      }
      if (d) {
        BigInt divisor = from_u128(*d);
        BigInt cofactor = BigInt::divexact(c, divisor);
        pending.push_back({std::move(divisor), part.exponent});
        pending.push_back({std::move(cofactor), part.exponent});
        continue;
      }
    }
    if (limits != nullptr && c.bit_length() > limits->sieve_bits) {
      // ECM for the smaller primes; the rest goes round again (a prime, a
      // composite the sieve may take, or a smaller one for more curves while
      // the allowance lasts), unless it is as large as before.
      if (c.bit_length() > limits->ecm_input_bits) return std::nullopt;
      std::optional<PrimePowerFactor> rest =
          take_small_primes(c, part.exponent, static_cast<int>(limits->ecm_bits), found, &ecm_work, budget);
      if (!rest) continue;
      if (rest->prime == c) return std::nullopt;
      pending.push_back(std::move(*rest));
      continue;
    }
    if (c.bit_length() >= kSieveBits && c.bit_length() <= kSieveTopBits) {
      if (c.bit_length() > 126) {
        // Past our ECM's word size FLINT's ECM takes out the primes it finds
        // in a small share of the sieve's time (a random n's cofactor).
        std::optional<PrimePowerFactor> rest =
            take_small_primes(c, part.exponent, static_cast<int>(c.bit_length() / 2 - 50), found, nullptr, budget);
        if (!rest) continue;
        if (rest->prime != c) {
          pending.push_back(std::move(*rest));
          continue;
        }
      }
      if (std::optional<BigInt> d = quadratic_sieve_factor(c, budget)) {
        BigInt cofactor = BigInt::divexact(c, *d);
        pending.push_back({std::move(*d), part.exponent});
        pending.push_back({std::move(cofactor), part.exponent});
        continue;
      }
    }
    poll(budget);
    FlintIntegerFactor complete(fmpz_from_integer(c));
    poll(budget);
    for (size_t i = 0; i < complete.count(); ++i) {
      found.push_back({integer_from_fmpz(complete.prime(i)), complete.exponent(i) * part.exponent});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const PrimePowerFactor& a, const PrimePowerFactor& b) { return a.prime < b.prime; });
  // Rho may split a square into equal halves: merge repeated primes.
  std::vector<PrimePowerFactor> merged;
  for (PrimePowerFactor& f : found) {
    if (!merged.empty() && merged.back().prime == f.prime) {
      merged.back().exponent += f.exponent;
    } else {
      merged.push_back(std::move(f));
    }
  }
  return merged;
}

}  // namespace

std::vector<PrimePowerFactor> factor_integer(const BigInt& n, Budget* budget) {
  // What the sieve splits (up to kSieveTopBits) and, above it, the primes of
  // up to 48 bits FLINT's ECM takes out within its allowance; a larger
  // composite part without such a prime is refused, where FLINT's complete
  // factoriser would run for hours without answering Ctrl-C (a 100-digit
  // semiprime). The primality test keeps its own cap.
  constexpr FactorLimits kReach{static_cast<uint32_t>(kSieveTopBits), kLargePartEcmBits, kLargePartEcmInputBits,
                                kLargePartPrimeTestBits, kLargePartEcmWork};
  std::optional<std::vector<PrimePowerFactor>> factors = factor_parts(n, &kReach, budget);
  if (!factors) {
    const std::string text = "factorisation is capped: a composite part above " + std::to_string(kSieveTopBits) +
                             " bits has no prime factor below 2^" + std::to_string(kLargePartEcmBits) +
                             " that ECM found within its search, or a part is too large to test for primality "
                             "(above " +
                             std::to_string(kLargePartPrimeTestBits) + " bits)";
    NumberTheoryError e(NumberTheoryErrorKind::Domain, text);
    e.set_remediation("the factoriser splits composite parts of up to " + std::to_string(kSieveTopBits) +
                      " bits, takes prime factors of up to " + std::to_string(kLargePartEcmBits) +
                      " bits out of parts of up to " + std::to_string(kLargePartEcmInputBits) +
                      " bits by ECM (one fixed allowance of curves for the whole number: up to about 8 seconds of "
                      "CPU time) and splits perfect powers of up to " +
                      std::to_string(kPerfectPowerBits) + " bits; parts above " +
                      std::to_string(kLargePartPrimeTestBits) +
                      " bits are not even tested for primality; factor such a number by other means");
    throw e;
  }
  return std::move(*factors);
}

std::optional<std::vector<PrimePowerFactor>> factor_integer_within(const BigInt& n, const FactorLimits& limits,
                                                                   Budget* budget) {
  return factor_parts(n, &limits, budget);
}

IntegerFactorization factorint(const BigInt& n, Budget* budget) {
  if (n.is_zero()) throw_number_theory_domain("factorint(0) is undefined");
  return {n.sign() < 0 ? -1 : 1, factor_integer(n, budget)};
}

BigInt totient(const BigInt& n, Budget* budget) {
  require_positive(n);
  // phi(n) = prod p^(e-1) (p - 1).
  BigInt phi(1);
  for (const PrimePowerFactor& f : factor_integer(n, budget)) {
    phi *= BigInt::pow(f.prime, f.exponent - 1) * (f.prime - BigInt(1));
  }
  return phi;
}

}  // namespace quorvane
