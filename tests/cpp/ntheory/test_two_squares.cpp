// Sums of two squares and square roots modulo composites, against brute
// force and against the count the factorisation predicts (r2(n)/4 pairs with
// a > 0, b ≥ 0, one more when n is a square).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

#include "core/flint/integer_ntheory.hpp"
#include "core/ntheory/integer_factor.hpp"
#include "core/ntheory/square_roots_mod.hpp"
#include "core/ntheory/two_squares.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

BigInt bi(int64_t v) { return BigInt(v); }

constexpr FactorLimits kLimits{180, 40, 1024, 8192, 1'000'000};
constexpr TwoSquareLimits kTwoSquareLimits{size_t{1} << 16, kLimits};

std::string joined(const std::vector<IntegerPair>& v) {
  std::string out;
  for (const IntegerPair& p : v) out += "(" + p.x.to_string() + "," + p.y.to_string() + ")";
  return out;
}

std::vector<IntegerPair> representations(int64_t n) { return *two_square_representations(bi(n), kTwoSquareLimits); }

// The number of pairs (a, b ≥ 0) the factorisation predicts: 0 when a prime
// ≡ 3 (mod 4) has an odd exponent, else ∏(e + 1) over primes ≡ 1 (mod 4),
// plus one when n is a square.
BigInt predicted_count(const BigInt& n) {
  BigInt count(1);
  for (const PrimePowerFactor& f : factor_integer(n)) {
    const uint64_t r = f.prime.mod_u64(4);
    if (r == 3 && f.exponent % 2 == 1) return bi(0);
    if (r == 1) count *= BigInt::from_u64(f.exponent + 1);
  }
  if (BigInt::exact_sqrt(n)) count += bi(1);
  return count;
}

void expect_valid(const BigInt& n, const std::vector<IntegerPair>& got) {
  std::set<std::string> seen;
  for (const IntegerPair& p : got) {
    EXPECT_TRUE(p.x.sign() >= 0 && p.y.sign() >= 0);
    EXPECT_EQ(p.x * p.x + p.y * p.y, n);
    EXPECT_TRUE(seen.insert(joined({p})).second) << "repeated " << joined({p});
  }
  EXPECT_EQ(BigInt::from_u64(got.size()), predicted_count(n)) << n.to_string();
}

TEST(TwoSquares, ListedCases) {
  struct Case {
    int64_t n;
    const char* expected;
  };
  const Case cases[] = {
      {5, "(1,2)(2,1)"},
      {25, "(3,4)(4,3)(0,5)(5,0)"},
      {65, "(4,7)(7,4)(1,8)(8,1)"},
      {2, "(1,1)"},
      {4, "(0,2)(2,0)"},
      {1, "(0,1)(1,0)"},
      {9, "(0,3)(3,0)"},
      {0, "(0,0)"},
      {3, ""},
      {21, ""},
      {6, ""},
      {-1, ""},
      {50, "(1,7)(7,1)(5,5)"},
  };
  for (const Case& c : cases) EXPECT_EQ(joined(representations(c.n)), c.expected) << c.n;
}

TEST(TwoSquares, EveryNBelow3000AgainstTheScan) {
  for (int64_t n = 1; n < 3000; ++n) {
    SCOPED_TRACE(n);
    const std::vector<IntegerPair> got = representations(n);
    expect_valid(bi(n), got);
    // The head is the pair of one representation; the rest follow the scan
    // over a = 0, 1, ... listing (a, b) and then (b, a) for a < b.
    std::vector<IntegerPair> scan;
    for (int64_t a = 0; a * a <= n; ++a) {
      std::optional<BigInt> b = BigInt::exact_sqrt(bi(n - a * a));
      if (!b || bi(a) > *b) continue;
      scan.push_back({bi(a), *b});
      if (bi(a) < *b) scan.push_back({*b, bi(a)});
    }
    if (got.empty()) {
      EXPECT_TRUE(scan.empty());
      continue;
    }
    const size_t head = got[0].x == got[0].y ? 1 : 2;
    std::vector<IntegerPair> rest;
    for (const IntegerPair& p : scan) {
      if (std::find(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(head), p) ==
          got.begin() + static_cast<std::ptrdiff_t>(head)) {
        rest.push_back(p);
      }
    }
    EXPECT_EQ(joined(std::vector<IntegerPair>(got.begin() + static_cast<std::ptrdiff_t>(head), got.end())),
              joined(rest));
  }
}

TEST(TwoSquares, LargeNumbersListEveryRepresentation) {
  // Above 256 bits the list is still complete: products of primes ≡ 1 mod 4
  // of 16 to 32 bits with exponents and one of 100 to 160 bits, times 2^k
  // and squares of primes ≡ 3.
  std::mt19937_64 rng(5);
  auto prime_1_mod_4 = [&](uint64_t bits) {
    BigInt p = next_prime(BigInt::pow(bi(2), bits) + BigInt::from_u64(rng() % 100000), false);
    while (p.mod_u64(4) != 1) p = next_prime(p, false);
    return p;
  };
  for (int round = 0; round < 6; ++round) {
    BigInt n = prime_1_mod_4(100 + rng() % 60);
    for (int i = 0; i < 5; ++i) n *= BigInt::pow(prime_1_mod_4(16 + rng() % 16), 1 + rng() % 3);
    n *= BigInt::pow(bi(2), rng() % 5) * BigInt::pow(bi(7), 2 * (rng() % 2));
    SCOPED_TRACE(n.to_string());
    ASSERT_GT(n.bit_length(), 256u);
    const std::optional<std::vector<IntegerPair>> got = two_square_representations(n, kTwoSquareLimits);
    ASSERT_TRUE(got.has_value());
    expect_valid(n, *got);
  }
  // A prime ≡ 3 (mod 4) to an odd power proves there is none, at any size.
  const BigInt mersenne = BigInt::pow(bi(2), 4423) - bi(1);
  EXPECT_EQ(joined(*two_square_representations(mersenne * bi(5), kTwoSquareLimits)), "");
  const BigInt p = next_prime(BigInt::pow(bi(2), 521), false);
  EXPECT_EQ(two_square_representations(p, kTwoSquareLimits)->size(), p.mod_u64(4) == 1 ? 2u : 0u);
}

TEST(TwoSquares, LimitsGiveNoAnswerInsteadOfNone) {
  // Two 130-bit primes ≡ 1 mod 4: representable, but beyond the sieve limit.
  BigInt p = next_prime(BigInt::pow(bi(2), 130), false), q = next_prime(BigInt::pow(bi(2), 131), false);
  while (p.mod_u64(4) != 1) p = next_prime(p, false);
  while (q.mod_u64(4) != 1) q = next_prime(q, false);
  EXPECT_FALSE(two_square_representations(p * q, kTwoSquareLimits).has_value());
  // 5^3·13^3·17^3: 64 representations, more than a cap of 63.
  const BigInt many = BigInt::pow(bi(5 * 13 * 17), 3);
  EXPECT_EQ(two_square_representations(many, kTwoSquareLimits)->size(), 64u);
  EXPECT_FALSE(two_square_representations(many, TwoSquareLimits{63, kLimits}).has_value());
  testing::expect_budget_handed_on(
      [&](Budget* b) { return joined(*two_square_representations(many, kTwoSquareLimits, b)); });
  // 5^20000 has only 20002 representations, but they hold a gigabit of
  // digits together: the answer's size is capped, not just its count.
  const BigInt power = BigInt::pow(bi(5), 20000);
  EXPECT_FALSE(two_square_representations(power, TwoSquareLimits{size_t{1} << 16, kLimits, uint64_t{1} << 26})
                   .has_value());
  EXPECT_EQ(two_square_representations(BigInt::pow(bi(5), 3000), TwoSquareLimits{size_t{1} << 16, kLimits,
                                                                                 uint64_t{1} << 26})
                ->size(),
            3002u);
}

TEST(GaussianPrime, DescentFromTheSmallerRoot) {
  EXPECT_EQ(joined({*gaussian_prime(bi(5))}), "(2,1)");
  EXPECT_EQ(joined({*gaussian_prime(bi(13))}), "(3,2)");
  EXPECT_FALSE(gaussian_prime(bi(21)).has_value());  // ≡ 1 mod 4, not prime
  EXPECT_FALSE(gaussian_prime(bi(7)).has_value());
  const BigInt p = next_prime(BigInt::pow(bi(10), 60), false);
  if (p.mod_u64(4) == 1) {
    const IntegerPair g = *gaussian_prime(p);
    EXPECT_EQ(g.x * g.x + g.y * g.y, p);
  }
}

TEST(SquareRootsMod, EveryModulusBelow400AgainstBruteForce) {
  for (int64_t m = 1; m < 400; ++m) {
    const std::vector<PrimePowerFactor> f = factor_integer(bi(m));
    for (int64_t a = -12; a < 60; ++a) {
      std::string expected;
      for (int64_t z = 0; z < m; ++z) {
        if (((z * z - a) % m + m) % m == 0) expected += std::to_string(z) + " ";
      }
      const std::vector<BigInt> roots = *square_roots_mod(bi(a), f, 1000);
      std::string got;
      for (const BigInt& z : roots) got += z.to_string() + " ";
      EXPECT_EQ(got, expected) << a << " mod " << m;
    }
  }
  // 2^10: 0 has 2^5 roots; a cap below the count gives none.
  EXPECT_EQ(square_roots_mod(bi(0), factor_integer(bi(1024)), 1000)->size(), 32u);
  EXPECT_FALSE(square_roots_mod(bi(0), factor_integer(bi(1024)), 31).has_value());
  const BigInt p = next_prime(BigInt::pow(bi(10), 30), false);
  const std::vector<BigInt> roots = *square_roots_mod(bi(4), {{p, 3}}, 10);
  ASSERT_EQ(roots.size(), 2u);
  const BigInt p3 = BigInt::pow(p, 3);
  for (const BigInt& z : roots) EXPECT_TRUE((z * z - bi(4)).divisible_by(p3));
}

TEST(FactorIntegerWithin, AgreesWhereItAnswersAndStopsPastItsLimits) {
  const BigInt p = next_prime(BigInt::pow(bi(2), 120), false), q = next_prime(BigInt::pow(bi(2), 125), false);
  EXPECT_FALSE(factor_integer_within(p * q, kLimits).has_value());
  const std::optional<std::vector<PrimePowerFactor>> easy =
      factor_integer_within(p * bi(1000003) * next_prime(BigInt::pow(bi(2), 40), false), kLimits);
  ASSERT_TRUE(easy.has_value());
  EXPECT_EQ(easy->size(), 3u);
  // Factors of 30 and 36 bits beside a 120-bit prime, past the sieve's 180
  // bits: ECM takes them out and leaves the prime.
  const BigInt r = next_prime(BigInt::pow(bi(2), 30), false), s = next_prime(BigInt::pow(bi(2), 36), false);
  const std::optional<std::vector<PrimePowerFactor>> mixed = factor_integer_within(p * r * s * bi(3), kLimits);
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(mixed->size(), 4u);
}

}  // namespace
}  // namespace quorvane
