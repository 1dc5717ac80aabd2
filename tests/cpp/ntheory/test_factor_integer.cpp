#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "core/base/contract.hpp"
#include "core/flint/integer_ntheory.hpp"
#include "core/flint/integer_factor.hpp"
#include "core/ntheory/dirichlet_chi.hpp"
#include "core/ntheory/discrete_log.hpp"
#include "core/ntheory/ecm128.hpp"
#include "core/ntheory/integer_factor.hpp"
#include "core/ntheory/pollard_rho.hpp"
#include "core/ntheory/quadratic_sieve.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

BigInt bi(int64_t v) { return BigInt(v); }
BigInt two_to(uint64_t k) { return BigInt::pow(BigInt(2), k); }

BigInt multiply_back(const std::vector<PrimePowerFactor>& factors) {
  BigInt product(1);
  for (const auto& f : factors) product *= BigInt::pow(f.prime, f.exponent);
  return product;
}

void expect_factorisation(const BigInt& n, const std::vector<PrimePowerFactor>& expected) {
  SCOPED_TRACE(n.to_string(10));
  std::vector<PrimePowerFactor> got = factor_integer(n);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].prime, expected[i].prime) << i;
    EXPECT_EQ(got[i].exponent, expected[i].exponent) << i;
  }
}

u128 to_u128(const BigInt& v) {
  const BigInt high = BigInt::tdiv(v, two_to(64));
  return (u128{high.to_u64()} << 64) | (v - high * two_to(64)).to_u64();
}

TEST(PollardRho, SplitsProductsOfWordPrimesBelowTheLimit) {
  std::mt19937_64 rng(61);
  for (int i = 0; i < 200; ++i) {
    // A prime of 8 to 30 bits times one of 30 to 89 bits, below 2^126.
    const BigInt p = next_prime(two_to(8 + rng() % 23) + BigInt::from_u64(rng() % 1000), false);
    const BigInt q = next_prime(two_to(30 + rng() % 60), false);
    const BigInt n = p * q;
    const u128 value = to_u128(n);
    auto d = pollard_rho(value, uint64_t{1} << 20);
    ASSERT_TRUE(d.has_value()) << n.to_string(10);
    ASSERT_TRUE(*d > 1 && *d < value && value % *d == 0) << n.to_string(10);
  }
  // Out of its range, or nothing to find: absent, not a wrong factor.
  EXPECT_FALSE(pollard_rho(u128{1000003}, 1 << 16).has_value());  // prime
  EXPECT_FALSE(pollard_rho(u128{1} << 100, 1 << 16).has_value());  // even
  EXPECT_FALSE(pollard_rho(kRhoLimit + 1, 1 << 16).has_value());   // too large
  EXPECT_FALSE(pollard_rho(u128{3}, 1 << 16).has_value());
}

TEST(Ecm, SplitsBalancedProductsWithItsPlanAndNothingElse) {
  std::mt19937_64 rng(63);
  // Halves of 8 to 55 bits: products of 16 to 110 bits, the range ECM serves.
  for (int bits = 8; bits <= 55; ++bits) {
    const BigInt p = next_prime(two_to(bits) + BigInt::from_u64(rng() % 4096), false);
    const BigInt q = next_prime(p + BigInt::from_u64(1 + rng() % (uint64_t{1} << (bits - 2))), false);
    const BigInt n = p * q;
    const u128 value = to_u128(n);
    const EcmPlan plan = ecm_plan(static_cast<unsigned>(n.bit_length()));
    auto d = ecm_factor(value, plan.b1, plan.curves);
    ASSERT_TRUE(d.has_value()) << n.to_string(10);
    EXPECT_TRUE(*d == to_u128(p) || *d == to_u128(q)) << n.to_string(10);
  }
  // A square and a product of three primes: a proper factor, whichever.
  const BigInt p40 = next_prime(two_to(40), false);
  for (const BigInt& n : {p40 * p40, p40 * bi(1000003) * bi(1000033)}) {
    const u128 value = to_u128(n);
    auto d = ecm_factor(value, 500, 100);
    ASSERT_TRUE(d.has_value()) << n.to_string(10);
    EXPECT_TRUE(*d > 1 && *d < value && value % *d == 0) << n.to_string(10);
  }
  // Nothing to find, or out of range: absent, not a wrong factor.
  EXPECT_FALSE(ecm_factor(to_u128(next_prime(two_to(100), false)), 200, 5).has_value());
  EXPECT_FALSE(ecm_factor(u128{1} << 100, 200, 5).has_value());
  EXPECT_FALSE(ecm_factor(kEcmLimit + 1, 200, 5).has_value());
  EXPECT_FALSE(ecm_factor(u128{7}, 200, 5).has_value());
}

TEST(QuadraticSieve, SplitsEveryShapeIntoAProperFactor) {
  std::mt19937_64 rng(65);
  // Balanced products across the parameter table's rows (20 to 42 digits):
  // the factor is one of the two primes.
  for (uint64_t bits : {64, 72, 84, 96, 108, 120, 132, 140}) {
    const BigInt p = next_prime(two_to(bits / 2) + BigInt::from_u64(rng() >> 20), false);
    const BigInt q = next_prime(two_to(bits - bits / 2) + BigInt::from_u64(rng() >> 8), false);
    const BigInt n = p * q;
    SCOPED_TRACE(n.to_string(10));
    const std::optional<BigInt> d = quadratic_sieve_factor(n);
    ASSERT_TRUE(d.has_value());
    EXPECT_TRUE(*d == p || *d == q);
    // The same number gives the same factor.
    EXPECT_EQ(*quadratic_sieve_factor(n), *d);
  }
  const BigInt p40 = next_prime(two_to(40), false), p30 = next_prime(two_to(30), false);
  const BigInt p50 = next_prime(two_to(50), false);
  // Three primes; a prime square times a prime.
  for (const BigInt& n : {p40 * p30 * next_prime(p30 + bi(1000), false), p40 * p40 * p30}) {
    SCOPED_TRACE(n.to_string(10));
    const std::optional<BigInt> d = quadratic_sieve_factor(n);
    ASSERT_TRUE(d.has_value());
    EXPECT_TRUE(*d > bi(1) && *d < n && n.divisible_by(*d));
  }
  // A prime above trial division but inside the factor base of a 148-bit n
  // comes out while the base is built.
  EXPECT_EQ(*quadratic_sieve_factor(bi(4099) * next_prime(two_to(70), false) * next_prime(two_to(66), false)), bi(4099));
  // A square is split through its root; another perfect power is left to
  // the caller (a sieve finds only trivial dependencies there).
  EXPECT_EQ(*quadratic_sieve_factor(p50 * p50), p50);
  EXPECT_FALSE(quadratic_sieve_factor(BigInt::pow(p30, 3)).has_value());
  EXPECT_THROW(quadratic_sieve_factor(p50 * bi(2)), ContractViolation);
}

// Every size where rho, ECM and the sieve take over from each other, against
// FLINT's complete factoriser on the same number.
TEST(FactorInteger, BalancedProductsAgreeWithFlint) {
  std::mt19937_64 rng(64);
  for (int digits = 18; digits <= 40; digits += 2) {
    const BigInt p = next_prime(BigInt::pow(bi(10), digits / 2 - 1) * BigInt::from_u64(1 + rng() % 9), false);
    const BigInt q = next_prime(BigInt::pow(bi(10), digits / 2 - 1) * BigInt::from_u64(1 + rng() % 9) +
                                    BigInt::from_u64(rng() >> 40),
                                false);
    const BigInt n = p * q;
    SCOPED_TRACE(n.to_string(10));
    const std::vector<PrimePowerFactor> ours = factor_integer(n);
    FlintIntegerFactor theirs(fmpz_from_integer(n));
    ASSERT_EQ(ours.size(), theirs.count());
    for (size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(ours[i].prime, integer_from_fmpz(theirs.prime(i)));
      EXPECT_EQ(ours[i].exponent, theirs.exponent(i));
    }
    EXPECT_EQ(multiply_back(ours), n);
  }
}

TEST(FactorInteger, ShapesThatTakeEachPath) {
  const BigInt p62 = next_prime(two_to(62), true);   // a word prime
  const BigInt p70 = next_prime(two_to(70), true);   // beyond a word
  const BigInt p100 = next_prime(two_to(100), true);
  expect_factorisation(bi(1), {});
  expect_factorisation(bi(-1), {});
  expect_factorisation(two_to(300), {{bi(2), 300}});
  // Small primes to huge powers come out in one pass each (dividing them out
  // one at a time took seconds here).
  expect_factorisation(two_to(400000) * BigInt::pow(bi(7), 60001) * bi(4099),
                       {{bi(2), 400000}, {bi(7), 60001}, {bi(4099), 1}});
  expect_factorisation(bi(-360), {{bi(2), 3}, {bi(3), 2}, {bi(5), 1}});
  expect_factorisation(bi(4093) * bi(4093) * bi(4099), {{bi(4093), 2}, {bi(4099), 1}});  // around the trial bound
  // Powers of one prime between the word factoriser and the sieve: rho, ECM
  // or FLINT, whichever splits them, must count every copy.
  const BigInt p28 = next_prime(two_to(28), false), p20 = next_prime(two_to(20), false);
  expect_factorisation(p28 * p28, {{p28, 2}});
  expect_factorisation(BigInt::pow(p20, 3), {{p20, 3}});
  expect_factorisation(BigInt::pow(p20, 5) * p28, {{p20, 5}, {p28, 1}});
  // A square whose halves rho finds equal, and a cube past 2^126.
  expect_factorisation(p62 * p62, {{p62, 2}});
  expect_factorisation(BigInt::pow(p62, 3) * bi(9), {{bi(3), 2}, {p62, 3}});
  expect_factorisation(p70 * p62 * bi(1000003), {{bi(1000003), 1}, {p62, 1}, {p70, 1}});
  // The cofactor p100 * (a 27-bit prime) is just below rho's limit of 2^126.
  expect_factorisation(p100 * bi(100000007), {{bi(100000007), 1}, {p100, 1}});
  expect_factorisation(p100 * p100 * bi(7), {{bi(7), 1}, {p100, 2}});
  // Balanced halves too large for rho's budget go to FLINT's factoriser.
  const BigInt q = next_prime(BigInt::pow(bi(10), 14), true), r = next_prime(BigInt::pow(bi(10), 15), true);
  expect_factorisation(q * r * bi(-5), {{bi(5), 1}, {q, 1}, {r, 1}});
}

TEST(FactorInteger, RandomIntegersMultiplyBackIntoProbablePrimes) {
  std::mt19937_64 rng(62);
  for (int i = 0; i < 300; ++i) {
    BigInt n(1);
    for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k) n *= BigInt::from_u64((rng() >> (1 + rng() % 40)) | 1);
    std::vector<PrimePowerFactor> f = factor_integer(n);
    ASSERT_EQ(multiply_back(f), n) << n.to_string(10);
    for (size_t k = 0; k < f.size(); ++k) {
      ASSERT_TRUE(is_probable_prime(f[k].prime)) << f[k].prime.to_string(10);
      if (k > 0) { ASSERT_LT(f[k - 1].prime, f[k].prime); }
    }
  }
}

// Ctrl-C reaches the factorisation and the searches built on it: each hands
// its budget on, and one that never stops changes nothing.
TEST(NumberTheoryBudget, EveryLoopPollsItsBudgetAndKeepsItsResult) {
  // Trial division, rho and FLINT's factoriser all take part in factoring n.
  const BigInt n = bi(2 * 3 * 3 * 1009) * next_prime(two_to(40), false) * next_prime(two_to(70), false);
  const BigInt p = bi(1000003);  // p - 1 = 2 * 3 * 166667
  const PrimeModulus modulus = *PrimeModulus::accept(p);
  struct Case {
    const char* entry;
    std::function<std::string(Budget*)> call;
  };
  const Case cases[] = {
      {"factor_integer", [&](Budget* b) { return multiply_back(factor_integer(n, b)).to_string(10); }},
      {"totient", [&](Budget* b) { return totient(n, b).to_string(10); }},
      {"pollard_rho",
       [&](Budget* b) {
         const auto d = pollard_rho(u128{1000003} * 1000033, 1 << 16, b);
         return d ? std::to_string(static_cast<uint64_t>(*d)) : "none";
       }},
      {"ecm_factor",
       [&](Budget* b) {
         const auto d = ecm_factor(u128{1000000007} * 1000000009, 200, 20, b);
         return d ? std::to_string(static_cast<uint64_t>(*d)) : "none";
       }},
      {"quadratic_sieve_factor",
       [&](Budget* b) { return quadratic_sieve_factor(next_prime(two_to(40), false) * next_prime(two_to(45), false), b)->to_string(10); }},
      {"discrete_log", [&](Budget* b) { return discrete_log(bi(5), bi(2), modulus, b).to_string(10); }},
      {"DirichletChi::make",
       [&](Budget* b) { return DirichletChi::make(bi(3 * 5 * 1009), b).conductor().to_string(10); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    testing::expect_budget_handed_on(c.call);
  }
}

}  // namespace
}  // namespace quorvane
