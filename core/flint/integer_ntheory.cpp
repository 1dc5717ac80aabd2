#include "core/flint/integer_ntheory.hpp"

#include <flint/aprcl.h>
#include <flint/fmpz.h>

#include <string>

#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"
#include "core/flint/owner.hpp"

namespace quorvane {

namespace {

// a mod m in [0, m) for a positive m, in FLINT.
FlintInteger reduced(const BigInt& a, const FlintInteger& m) {
  FlintInteger value = fmpz_from_integer(a);
  FlintInteger r;
  fmpz_mod(r.get_mutable(), value.get(), m.get());
  return r;
}

void check_primality_bits(const BigInt& n) {
  const uint64_t bits = n.bit_length();
  if (bits > kMaxPrimalityBits) {
    NumberTheoryError e(NumberTheoryErrorKind::Domain, "primality test input has " + std::to_string(bits) +
                                                           " bits, above the cap of " +
                                                           std::to_string(kMaxPrimalityBits) + " bits");
    e.set_remediation("primality is tested up to " + std::to_string(kMaxPrimalityBits) +
                      " bits (proved up to " + std::to_string(kMaxPrimeProofBits) +
                      " bits, by the BPSW test above); a larger number is not tested here");
    throw e;
  }
}

[[noreturn]] void refuse_prime_proof(uint64_t bits) {
  NumberTheoryError e(NumberTheoryErrorKind::Domain,
                      "proving primality is capped at " + std::to_string(kMaxPrimeProofBits) +
                          " bits (this number has " + std::to_string(bits) +
                          " bits); proved=False gives a BPSW probable prime up to " +
                          std::to_string(kMaxPrimalityBits) + " bits");
  e.set_remediation("pass proved=False for a BPSW probable prime (no composite is known to pass the test); "
                    "primes are proved up to " + std::to_string(kMaxPrimeProofBits) + " bits");
  throw e;
}

// Up to this size fmpz_is_prime proves as fast as BPSW and APR-CL or faster
// (it settles most such numbers from n - 1 and n + 1 by itself); past it, the
// search of n - 1 and n + 1 it makes before its own APR-CL costs more than it
// saves: 1.2 to 2 times the time of APR-CL alone at 200 bits.
constexpr flint_bitcnt_t kFlintProofBits = 144;

// FLINT's APR-CL settings for one n, for the length of one test.
struct AprclJacobiOps {
  using Raw = _aprcl_config;
  static void init(Raw* v, const fmpz* n) noexcept { aprcl_config_jacobi_init(v, n); }
  static void clear(Raw* v) noexcept { aprcl_config_jacobi_clear(v); }
};

class AprclConfig : public FlintOwner<AprclConfig, AprclJacobiOps> {
 public:
  explicit AprclConfig(const fmpz* n) : FlintOwner(n) {}
  using FlintOwner::get;
};

// fmpz_is_prime's answer for an odd n past a word: 1 prime, 0 composite,
// proved either way (past kMaxPrimeProofBits refused by the caller).
int proved_prime(const fmpz* n) {
  if (fmpz_bits(n) <= kFlintProofBits) return fmpz_is_prime(n);
  if (fmpz_is_probabprime(n) == 0) return 0;
  const AprclConfig config(n);
  switch (_aprcl_is_prime_jacobi(n, config.get())) {
    case PRIME:
      return 1;
    case COMPOSITE:
      return 0;
    default:
      // APR-CL without a verdict (its settings too small): FLINT's own route.
      return fmpz_is_prime(n);
  }
}

}  // namespace

int prime_test(const BigInt& n) {
  if (n <= int64_t{1}) return 0;
  check_primality_bits(n);
  const FlintInteger value = fmpz_from_integer(n);
  // Past the proof cap FLINT's own "not decided" answer: BPSW passed.
  if (n.bit_length() > kMaxPrimeProofBits) return fmpz_is_probabprime(value.get()) == 0 ? 0 : -1;
  if (fmpz_is_even(value.get())) return n == int64_t{2} ? 1 : 0;
  return proved_prime(value.get());
}

bool is_probable_prime(const BigInt& n) {
  if (n < int64_t{2}) return false;
  check_primality_bits(n);
  return fmpz_is_probabprime(fmpz_from_integer(n).get()) != 0;
}

std::optional<PrimeModulus> PrimeModulus::accept(const BigInt& p) {
  if (prime_test(p) == 0) return std::nullopt;
  return PrimeModulus(p, fmpz_from_integer(p));
}

std::optional<BigInt> sqrt_mod(const BigInt& a, const PrimeModulus& p) {
  FlintInteger root;
  if (fmpz_sqrtmod(root.get_mutable(), reduced(a, p.flint_).get(), p.flint_.get()) == 0) return std::nullopt;
  return integer_from_fmpz(root);
}

int jacobi_symbol(const BigInt& a, const BigInt& n) {
  if (n.sign() <= 0 || n.is_even()) contract_fail("jacobi_symbol: denominator must be odd and positive");
  if (n == int64_t{1}) return 1;
  // The symbol depends on a mod n only; FLINT is documented for reduced a.
  const FlintInteger modulus = fmpz_from_integer(n);
  return fmpz_jacobi(reduced(a, modulus).get(), modulus.get());
}

BigInt next_prime(const BigInt& n, bool proved, Budget* budget) {
  if (n < int64_t{2}) return BigInt(2);
  BigInt start = n + BigInt(1);
  check_primality_bits(start);
  if (proved && start.bit_length() > kMaxPrimeProofBits) refuse_prime_proof(start.bit_length());
  if (start.fits_u64()) {
    // One word: FLINT's search is a sieve of microseconds.
    FlintInteger r;
    fmpz_nextprime(r.get_mutable(), fmpz_from_integer(n).get(), proved ? 1 : 0);
    return integer_from_fmpz(r);
  }
  // Odd candidates, one test each: a gap at 4000 bits holds hundreds of them.
  FlintInteger c = fmpz_from_integer(start.is_even() ? start + BigInt(1) : start);
  for (;;) {
    poll(budget);
    if (fmpz_is_probabprime(c.get()) != 0 && (!proved || proved_prime(c.get()) == 1)) return integer_from_fmpz(c);
    fmpz_add_ui(c.get_mutable(), c.get(), 2);
  }
}

}  // namespace quorvane
