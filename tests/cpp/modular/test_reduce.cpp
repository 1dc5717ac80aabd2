/*
 * Pins modular arithmetic from the residues and inverses of single words up to whole polynomials
 * reduced modulo a prime, then the coefficient bound and the choice of a prime. Polynomials are
 * built from exponent keys, the empty key being the constant term. Their text names variables by
 * position, so kX prints as x0.
 */
#include <gtest/gtest.h>

#include "core/base/contract.hpp"
#include "core/base/word_mod.hpp"
#include "core/modular/lucky_prime.hpp"
#include "core/poly/multipoly_fp.hpp"
#include "core/modular/reduce.hpp"
#include "tests/cpp/modular/modular_test_util.hpp"

namespace quorvane {
namespace {

using test::fp;
using test::mpoly;
using test::modular_error;

constexpr ExprId kX = 3, kY = 4;

TEST(IntegerModU64, LeastNonNegativeResidue) {
  EXPECT_EQ(integer_mod_u64(BigInt(-1), 7), 6u);
  EXPECT_EQ(integer_mod_u64(BigInt(14), 7), 0u);
  EXPECT_EQ(integer_mod_u64(BigInt(5), 1), 0u);
  // 2^64 is 59 modulo 2^64 - 59, so -2^64 leaves the modulus minus 59.
  EXPECT_EQ(integer_mod_u64(*BigInt::from_string("-18446744073709551616"), 18446744073709551557ull), 18446744073709551498ull);
  EXPECT_THROW(integer_mod_u64(BigInt(5), 0), ContractViolation);
}

TEST(InvModU64, InverseOrBezoutCoefficient) {
  EXPECT_EQ(inv_mod_u64(3, 7), 5u);
  // An unreduced argument gets the inverse of its residue, here 3; modulo 1 the answer is the sole
  // residue, 0.
  EXPECT_EQ(inv_mod_u64(10, 7), 5u);
  EXPECT_EQ(inv_mod_u64(5, 1), 0u);
  EXPECT_FALSE(inv_mod_u64(0, 7).has_value());
  // Not coprime: a * s = gcd(a, m).
  EXPECT_EQ(*inv_mod_u64(4, 6) * 4 % 6, 2u);
  // This close to 2^64 a plain product would wrap, hence mul_mod_u64 in the check.
  const uint64_t p = 18446744073709551557ull;
  for (uint64_t a : {uint64_t{2}, p - 1, uint64_t{1234567890123}}) EXPECT_EQ(mul_mod_u64(a, *inv_mod_u64(a, p), p), 1u) << a;
}

TEST(ModularReduce, ResiduesDropZerosAndRefuseNonPrimes) {
  // 3x + 7 mod 5 and 5x + 10 mod 5 over (x).
  EXPECT_EQ(modular_reduce(mpoly({kX}, {{{}, 7}, {{1}, 3}}), 5).to_string(), "2 + 3*x0 (mod 5)");
  MultiPolyFp zero = modular_reduce(mpoly({kX}, {{{}, 10}, {{1}, 5}}), 5);
  EXPECT_TRUE(zero.is_zero());
  EXPECT_EQ(zero.to_string(), "0 (mod 5)");
  MultiPolyFp neg = modular_reduce(mpoly({kX, kY}, {{{}, -1}, {{1, 2}, 15}}), 7);
  EXPECT_EQ(neg.terms.at({}), 6u);
  EXPECT_EQ(neg.to_string(), "6 + 1*x0*x1^2 (mod 7)");
  EXPECT_EQ(neg.vars, (std::vector<ExprId>{kX, kY}));
  EXPECT_EQ(neg.modulus, 7u);
  for (uint64_t p : {0ull, 1ull, 9ull, 3215031751ull, 18446744073709551615ull}) {
    EXPECT_EQ(modular_error([&] { modular_reduce(mpoly({kX}, {{{1}, 1}}), p); }),
              "E-MOD-001: invalid modulus " + std::to_string(p) + ": must be prime \xE2\x89\xA5 2");
  }
}

TEST(MultiPolyFpValue, DegreeCompatibilityAndText) {
  MultiPolyFp f = fp({kX, kY}, 7, {{{}, 3}, {{1, 1}, 1}, {{0, 4}, 2}});
  EXPECT_EQ(f.total_degree(), 4u);
  EXPECT_EQ(fp({kX}, 7, {}).total_degree(), 0u);
  // Terms print in key order, so {0, 4} comes before {1, 1} despite its higher degree.
  EXPECT_EQ(f.to_string(), "3 + 2*x1^4 + 1*x0*x1 (mod 7)");
  EXPECT_TRUE(MultiPolyFp::is_compatible(f, fp({kX, kY}, 7, {})));
  EXPECT_FALSE(MultiPolyFp::is_compatible(f, fp({kY, kX}, 7, {})));
  EXPECT_FALSE(MultiPolyFp::is_compatible(f, fp({kX, kY}, 11, {})));
}

TEST(MignotteBound, TwoToTheDegreeTimesTheOneNorm) {
  EXPECT_EQ(mignotte_bound(MultiPoly({kX})).to_string(10), "1");
  // Degree 2 and norm 2 + 3 + 1 = 6 give 4 * 6 = 24; the zero polynomial above gives 1, not 0.
  EXPECT_EQ(mignotte_bound(mpoly({kX}, {{{}, 2}, {{1}, -3}, {{2}, 1}})).to_string(10), "24");
  EXPECT_EQ(mignotte_bound(mpoly({kX}, {{{}, -3}, {{2}, 1}})).to_string(10), "16");
  // The total degree counts: 1 + 2 = 3, so 8 * 6 = 48.
  EXPECT_EQ(mignotte_bound(mpoly({kX, kY}, {{{1, 2}, -5}, {{3}, 1}})).to_string(10), "48");
  // 2^(2^32 - 1) alone would be half a gigabyte: refused before it is built.
  EXPECT_THROW(mignotte_bound(mpoly({kX}, {{{0xFFFFFFFFu}, 1}})), LimitExceeded);
  EXPECT_THROW(mignotte_bound(mpoly({kX, kY, 5}, {{{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, 1}})), LimitExceeded);
}

TEST(LuckyPrime, SmallestUnusedPrimeNotDividingAvoid) {
  // Every prime divides 0, yet an avoid value of 0 rules none out.
  EXPECT_EQ(select_lucky_prime(BigInt(0), {}), 2u);
  EXPECT_EQ(select_lucky_prime(BigInt(30), {}), 7u);
  EXPECT_EQ(select_lucky_prime(BigInt(6), {5}), 7u);
  // The sign does not matter: 2, 3 and 5 divide -30 and 7 is used, which leaves 11.
  EXPECT_EQ(select_lucky_prime(BigInt(-30), {7, 2}), 11u);
  EXPECT_EQ(select_lucky_prime(BigInt(10), {}), 3u);
  // Every prime below 10^6 used: no prime, quickly, and no contract failure.
  std::vector<uint64_t> all{2};
  for (uint64_t n = 1000001; n > 2; n -= 2) all.push_back(n);
  EXPECT_EQ(select_lucky_prime(BigInt(0), all), std::nullopt);
}

}  // namespace
}  // namespace quorvane
