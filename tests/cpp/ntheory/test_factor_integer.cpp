#include <gtest/gtest.h>

#include <random>

#include "core/flint/integer_ntheory.hpp"
#include "core/ntheory/integer_factor.hpp"
#include "core/ntheory/pollard_rho.hpp"

namespace quorvane {
namespace {

FlintInteger fi(int64_t v) { return FlintInteger::from_i64(v); }
FlintInteger two_to(uint64_t k) { return FlintInteger::pow(fi(2), k); }

FlintInteger multiply_back(const std::vector<PrimeAndExponent>& factors) {
  FlintInteger product = fi(1);
  for (const auto& f : factors) product = product * FlintInteger::pow(f.prime, f.exponent);
  return product;
}

void expect_factorisation(const FlintInteger& n, const std::vector<PrimeAndExponent>& expected) {
  SCOPED_TRACE(n.to_string());
  std::vector<PrimeAndExponent> got = factor_integer(n);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].prime, expected[i].prime) << i;
    EXPECT_EQ(got[i].exponent, expected[i].exponent) << i;
  }
}

TEST(PollardRho, SplitsProductsOfWordPrimesBelowTheLimit) {
  std::mt19937_64 rng(61);
  for (int i = 0; i < 200; ++i) {
    // Two primes of 8 to 30 bits, and a third factor filling the rest up to 2^126.
    uint64_t bits = 8 + rng() % 23;
    FlintInteger p = next_prime(fi(static_cast<int64_t>((uint64_t{1} << bits) + rng() % 1000)), false);
    FlintInteger q = next_prime(FlintInteger::pow(fi(2), 30 + rng() % 60), false);
    FlintInteger n = p * q;
    u128 value = (u128{fmpz_get_ui((n / two_to(64)).get())} << 64) | fmpz_get_ui((n % two_to(64)).get());
    auto d = pollard_rho(value, uint64_t{1} << 20);
    ASSERT_TRUE(d.has_value()) << n.to_string();
    ASSERT_TRUE(*d > 1 && *d < value && value % *d == 0) << n.to_string();
  }
  // Out of its range, or nothing to find: absent, not a wrong factor.
  EXPECT_FALSE(pollard_rho(u128{1000003}, 1 << 16).has_value());  // prime
  EXPECT_FALSE(pollard_rho(u128{1} << 100, 1 << 16).has_value());  // even
  EXPECT_FALSE(pollard_rho(kRhoLimit + 1, 1 << 16).has_value());   // too large
  EXPECT_FALSE(pollard_rho(u128{3}, 1 << 16).has_value());
}

TEST(FactorInteger, ShapesThatTakeEachPath) {
  const FlintInteger p62 = next_prime(two_to(62), true);   // a word prime
  const FlintInteger p70 = next_prime(two_to(70), true);   // beyond a word
  const FlintInteger p100 = next_prime(two_to(100), true);
  expect_factorisation(fi(1), {});
  expect_factorisation(fi(-1), {});
  expect_factorisation(two_to(300), {{fi(2), 300}});
  expect_factorisation(fi(-360), {{fi(2), 3}, {fi(3), 2}, {fi(5), 1}});
  expect_factorisation(fi(4093) * fi(4093) * fi(4099), {{fi(4093), 2}, {fi(4099), 1}});  // around the trial bound
  // A square whose halves rho finds equal, and a cube past 2^126.
  expect_factorisation(p62 * p62, {{p62, 2}});
  expect_factorisation(FlintInteger::pow(p62, 3) * fi(9), {{fi(3), 2}, {p62, 3}});
  expect_factorisation(p70 * p62 * fi(1000003), {{fi(1000003), 1}, {p62, 1}, {p70, 1}});
  // 2^126 sits on the rho limit; the cofactor p100 * (a 27-bit prime) is just below it.
  expect_factorisation(p100 * fi(100000007), {{fi(100000007), 1}, {p100, 1}});
  expect_factorisation(p100 * p100 * fi(7), {{fi(7), 1}, {p100, 2}});
  // Balanced halves too large for rho's budget go to FLINT's factoriser.
  const FlintInteger q = next_prime(FlintInteger::pow(fi(10), 14), true);
  const FlintInteger r = next_prime(FlintInteger::pow(fi(10), 15), true);
  expect_factorisation(q * r * fi(-5), {{fi(5), 1}, {q, 1}, {r, 1}});
}

TEST(FactorInteger, RandomIntegersMultiplyBackIntoProbablePrimes) {
  std::mt19937_64 rng(62);
  for (int i = 0; i < 300; ++i) {
    FlintInteger n = fi(1);
    for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k) n = n * fi(static_cast<int64_t>(rng() >> (1 + rng() % 40)) | 1);
    std::vector<PrimeAndExponent> f = factor_integer(n);
    ASSERT_EQ(multiply_back(f), n) << n.to_string();
    for (size_t k = 0; k < f.size(); ++k) {
      ASSERT_TRUE(is_probable_prime(f[k].prime)) << f[k].prime.to_string();
      if (k > 0) ASSERT_LT(fmpz_cmp(f[k - 1].prime.get(), f[k].prime.get()), 0);
    }
  }
}

}  // namespace
}  // namespace quorvane
