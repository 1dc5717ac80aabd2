#include <gtest/gtest.h>

#include <random>

#include "core/ntheory/integer_factor.hpp"
#include "core/flint/integer_ntheory.hpp"
#include "core/flint/word_prime.hpp"
#include "core/ntheory/arguments.hpp"
#include "core/ntheory/discrete_log.hpp"
#include "tests/cpp/ntheory/ntheory_test_util.hpp"

namespace quorvane {
namespace {

using test::nt_error;

const std::string kNoSolution = "E-NT-003: no discrete logarithm or modular root exists";
const std::string kBeyondBound = "E-NT-002: discrete_log: the order of the base has a prime factor above 2^40";

std::string s(int64_t v) { return std::to_string(v); }
BigInt num(const std::string& text) { return parse_decimal_integer(text); }
BigInt bi(int64_t v) { return BigInt(v); }

// The logarithm as the binding asks for it: the modulus judged first.
std::string dlog(const BigInt& r, const BigInt& b, const BigInt& p) {
  return discrete_log(r, b, discrete_log_modulus(p)).to_string(10);
}
std::string dlog(int64_t r, int64_t b, int64_t p) { return dlog(bi(r), bi(b), bi(p)); }

// The exhaustive search: the least e in 0 .. p - 2 with b^e = r, or -1.
int64_t linear_log(int64_t r, int64_t b, int64_t p) {
  r = ((r % p) + p) % p;
  b = ((b % p) + p) % p;
  // The powers of every residue (0 included: 0^0 = 1) repeat within p steps.
  int64_t acc = 1 % p;
  for (int64_t e = 0; e < p; ++e) {
    if (acc == r) return e;
    acc = acc * b % p;
  }
  return -1;
}

TEST(DiscreteLog, TableAndCheckOrder) {
  EXPECT_EQ(dlog(4, 2, 7), "2");
  EXPECT_EQ(dlog(1, 2, 7), "0");
  EXPECT_EQ(dlog(-1, 2, 5), "2");
  EXPECT_EQ(dlog(6, 3, 7), "3");
  EXPECT_EQ(dlog(0, 0, 7), "1");
  EXPECT_EQ(dlog(1, 0, 7), "0");
  EXPECT_EQ(dlog(14, 7, 7), "1");
  EXPECT_EQ(dlog(1, 1, 2), "0");
  EXPECT_EQ(nt_error([] { dlog(3, 2, 7); }), kNoSolution);
  EXPECT_EQ(nt_error([] { dlog(5, 0, 7); }), kNoSolution);
  EXPECT_EQ(nt_error([] { dlog(0, 3, 7); }), kNoSolution);
  EXPECT_EQ(nt_error([] { dlog(0, 1, 2); }), kNoSolution);
  EXPECT_EQ(nt_error([] { dlog(1, 2, 1); }), "E-NT-002: modulus must be at least 2");
  EXPECT_EQ(nt_error([] { dlog(1, 2, 0); }), "E-NT-002: expected a positive integer");
  EXPECT_EQ(nt_error([] { dlog(1, 2, -7); }), "E-NT-002: expected a non-negative integer");
  EXPECT_EQ(nt_error([] { dlog(1, 2, 8); }), "E-NT-004: operation requires a prime modulus");
}

TEST(DiscreteLog, AgreesWithTheExhaustiveSearchOnEverySmallCase) {
  for (int64_t p = 2; p < 80; ++p) {
    if (!is_prime_u64(static_cast<uint64_t>(p))) continue;
    for (int64_t b = -1; b <= p; ++b) {
      for (int64_t r = -1; r <= p; ++r) {
        const int64_t expected = linear_log(r, b, p);
        std::string got;
        const std::string error = nt_error([&] { got = dlog(r, b, p); });
        ASSERT_EQ(error == "no error" ? got : error, expected < 0 ? kNoSolution : s(expected))
            << r << " = " << b << "^e mod " << p;
      }
    }
  }
}

TEST(DiscreteLog, AgreesWithTheExhaustiveSearchOnRandomWordPrimes) {
  std::mt19937_64 rng(21);
  for (int i = 0; i < 60; ++i) {
    const int64_t p = next_prime(BigInt::from_u64(rng() % 200000), true).to_i64();
    int64_t b = static_cast<int64_t>(rng() % p), r = static_cast<int64_t>(rng() % p);
    if (i % 2 == 0) {  // a residue that surely has a logarithm
      r = BigInt::pow_mod(bi(b), BigInt::from_u64(rng() % p), bi(p)).to_i64();
    }
    int64_t expected = linear_log(r, b, p);
    std::string got;
    const std::string error = nt_error([&] { got = dlog(r, b, p); });
    ASSERT_EQ(error == "no error" ? got : error, expected < 0 ? kNoSolution : s(expected))
        << r << " = " << b << "^e mod " << p;
  }
}

// b^e mod p for the decimal texts, as FLINT computes it.
BigInt power(const BigInt& b, const std::string& e, const BigInt& p) { return BigInt::pow_mod(b, num(e), p); }

TEST(DiscreteLog, LargePrimesWithSmoothGroupOrderExponentiateBack) {
  // p - 1 = 2^a 3^b 5^c ... with every prime below 2^40: the order factors and
  // Pohlig-Hellman answers quickly at any size, through both arithmetics.
  std::mt19937_64 rng(22);
  const int64_t small[] = {2, 3, 5, 7, 11, 13, 1000003, 1073741827};
  int found = 0;
  for (int attempt = 0; found < 8 && attempt < 5000; ++attempt) {
    BigInt n = bi(2);
    const size_t target_bits = found < 4 ? 60 : 300;
    while (n.bit_length() < target_bits) n *= bi(small[rng() % 8]);
    const BigInt p = n + bi(1);
    if (prime_test(p) != 1) continue;
    ++found;
    for (int k = 0; k < 4; ++k) {
      BigInt b = BigInt::from_u64(rng());
      b.reduce_mod(p);
      if (b.is_zero()) continue;
      BigInt e = BigInt::from_u64(rng()) * BigInt::from_u64(rng());
      e.reduce_mod(n);
      const BigInt r = BigInt::pow_mod(b, e, p);
      std::string x = dlog(r, b, p);
      ASSERT_EQ(power(b, x, p), r) << r.to_string(10) << " = " << b.to_string(10) << "^e mod " << p.to_string(10);
      // The least exponent: not above the one used to build the residue.
      ASSERT_LE(num(x), e);
    }
  }
  EXPECT_EQ(found, 8);
}

// p = 2 k q + 1 with q prime: a base of order divisible by q needs the
// baby-step table of q itself.
BigInt prime_with_factor(const BigInt& q) {
  for (int64_t k = 1;; ++k) {
    const BigInt p = bi(2 * k) * q + bi(1);
    if (prime_test(p) == 1) return p;
  }
}

TEST(DiscreteLog, TheLargestPrimeFactorAcceptedIsTwoToTheForty) {
  const BigInt largest = num("1099511627689");  // the largest prime below 2^40
  const BigInt first_beyond = next_prime(BigInt::pow(bi(2), 40), true);
  ASSERT_EQ(prime_test(largest), 1);
  ASSERT_EQ(next_prime(largest, true), first_beyond);
  const BigInt p = prime_with_factor(largest);
  const BigInt e = num("987654321987");
  // 3^((p-1)/(2k)) has order exactly q or 1; 3 itself has an order divisible by q, or 3 is a q-th power.
  const BigInt r = BigInt::pow_mod(bi(3), e, p);
  std::string x = dlog(r, bi(3), p);
  EXPECT_EQ(power(bi(3), x, p), r);
  const BigInt beyond = prime_with_factor(first_beyond);
  BigInt generator = bi(2);
  // A generator of the whole group: no power (p-1)/f of it is 1.
  auto generates = [&](const BigInt& g) {
    for (const PrimePowerFactor& f : factor_integer(beyond - bi(1))) {
      if (BigInt::pow_mod(g, BigInt::divexact(beyond - bi(1), f.prime), beyond) == int64_t{1}) return false;
    }
    return true;
  };
  while (!generates(generator)) generator += bi(1);
  const BigInt r2 = BigInt::pow_mod(generator, e, beyond);
  EXPECT_EQ(nt_error([&] { dlog(r2, generator, beyond); }), kBeyondBound);
}

TEST(DiscreteLog, OrdersBeyondTheBoundAreRefusedButNonMembersStillHaveNoSolution) {
  // A safe prime p = 2q + 1 with q above 2^40: 3 generates a subgroup whose
  // order has the factor q. Squares have order q or 1; a non-square is not a
  // power of a square, which the order test decides without any search.
  BigInt q = next_prime(BigInt::pow(bi(2), 45), true);
  while (prime_test(q * bi(2) + bi(1)) != 1) q = next_prime(q, true);
  const BigInt p = q * bi(2) + bi(1);
  EXPECT_EQ(nt_error([&] { dlog(bi(5), bi(4), p); }), jacobi_symbol(bi(5), p) == 1 ? kBeyondBound : kNoSolution);
  BigInt non_square = bi(2);
  while (jacobi_symbol(non_square, p) != -1) non_square += bi(1);
  EXPECT_EQ(nt_error([&] { dlog(non_square, bi(4), p); }), kNoSolution);
  // Elements of small order in the same group are still answered: -1 has order 2.
  EXPECT_EQ(dlog(bi(1), bi(-1), p), "0");
  EXPECT_EQ(dlog(bi(-1), bi(-1), p), "1");
  // Above 2^128 p - 1 is only searched for small factors; the same holds there.
  const BigInt big = next_prime(BigInt::pow(bi(2), 200), true);
  EXPECT_EQ(dlog(big - bi(1), bi(-1), big), "1");
  EXPECT_EQ(nt_error([&] { dlog(bi(3), bi(-1), big); }), kNoSolution);
}

}  // namespace
}  // namespace quorvane
