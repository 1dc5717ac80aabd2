// The prime streams against FLINT's next-prime and primality test, at the
// starts the multi-modular callers use, at the small end and at the top of
// the word; F_p's residues of rationals.
#include <gtest/gtest.h>

#include <flint/ulong_extras.h>

#include <cstdint>
#include <vector>

#include "core/algebra/prime_field.hpp"
#include "core/algebra/prime_stream.hpp"

namespace quorvane {
namespace {

TEST(PrimeStream, UpwardIsFlintsNextPrime) {
  for (uint64_t start : {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{4}, uint64_t{9}, uint64_t{1} << 24,
                         (uint64_t{1} << 32) - 5, uint64_t{1000003}}) {
    SCOPED_TRACE(start);
    PrimeStream s = PrimeStream::upward(start);
    // FLINT's n_nextprime(n) is the least prime above n; the stream starts at
    // start itself.
    uint64_t expected = start == 0 ? 2 : n_nextprime(start - 1, 1);
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ(s.next(), expected);
      expected = n_nextprime(expected, 1);
    }
  }
}

TEST(PrimeStream, DownwardListsEveryPrimeBelowTheBound) {
  for (uint64_t bound : {(uint64_t{1} << 62) - 1, uint64_t{1} << 40, uint64_t{1000}, uint64_t{12}}) {
    SCOPED_TRACE(bound);
    PrimeStream s = PrimeStream::downward(bound);
    uint64_t last = bound;
    for (int i = 0; i < 60; ++i) {
      const uint64_t p = s.next();
      if (p == 0) {
        // Exhausted only after 2, and then for good.
        EXPECT_EQ(last, 2u);
        EXPECT_EQ(s.next(), 0u);
        break;
      }
      ASSERT_LT(p, last);
      EXPECT_TRUE(n_is_prime(p));
      for (uint64_t n = p + 1; n < last; ++n) EXPECT_FALSE(n_is_prime(n)) << n;
      last = p;
    }
  }
  // Primes just below 2^62, in order, as the coprimality certificate takes them.
  PrimeStream top = PrimeStream::downward((uint64_t{1} << 62) - 1);
  EXPECT_EQ(top.next(), 4611686018427387847u);
  PrimeStream small = PrimeStream::downward(3);
  EXPECT_EQ(small.next(), 2u);
  EXPECT_EQ(small.next(), 0u);
  EXPECT_EQ(PrimeStream::downward(2).next(), 0u);
}

TEST(PrimeStream, TheTopOfTheWordEnds) {
  PrimeStream s = PrimeStream::upward(UINT64_MAX - 70);
  EXPECT_EQ(s.next(), UINT64_MAX - 58);  // 2^64 − 59, the largest word prime
  EXPECT_EQ(s.next(), 0u);
  EXPECT_EQ(s.next(), 0u);
}

TEST(PrimeField, ResiduesOfRationals) {
  const PrimeField f{1000003};
  const BigRat q(BigInt(-7), BigInt(3));
  const std::optional<uint64_t> r = f.from_rational(q);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(f.mul(*r, 3), f.from_i64(-7));
  EXPECT_FALSE(f.from_rational(BigRat(BigInt(1), BigInt(2000006))).has_value());
  EXPECT_EQ(f.from_rational(BigRat(BigInt(2000006), BigInt(1))), 0u);
}

}  // namespace
}  // namespace quorvane
