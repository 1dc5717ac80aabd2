/*
 * Checks modular roots, Jacobi symbols, quadratic Dirichlet characters, primality, factoring and
 * totients, covering both their values and the exact text of their errors. Fixed tables pin known
 * values and show which check reports first when an input breaks several rules. Seeded random
 * loops then test results against a separate property: a root raised back to its degree, Euler's
 * criterion, a word-size primality test, or factors multiplied back together. The seeds are
 * constants, so a failing input comes back on the next run.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "core/flint/integer_ntheory.hpp"
#include "core/flint/word_prime.hpp"
#include "core/ntheory/arguments.hpp"
#include "core/ntheory/dirichlet_chi.hpp"
#include "core/ntheory/integer_factor.hpp"
#include "core/ntheory/jacobi.hpp"
#include "core/ntheory/nthroot_mod.hpp"
#include "core/ntheory/primes.hpp"
#include "tests/cpp/ntheory/ntheory_test_util.hpp"

namespace quorvane {
namespace {

using test::nt_error;

// The domain checks tell two cases apart: a negative argument gets this text, while zero gets the
// one below.
const std::string kNonNegative = "E-NT-002: expected a non-negative integer";
const std::string kPositive = "E-NT-002: expected a positive integer";

std::string dec(const BigInt& v) { return v.to_string(10); }
BigInt num(const std::string& text) { return parse_decimal_integer(text); }
BigInt bi(int64_t v) { return BigInt(v); }

// A root as the binding asks for it: degree, then modulus, then the root.
std::string root(int64_t a, uint64_t k, int64_t p) {
  // The degree must be checked before the modulus: with k = 0 and p = 9 both are bad, and the
  // table below expects the degree error.
  check_root_degree(BigInt::from_u64(k));
  return dec(nthroot_mod(bi(a), BigInt::from_u64(k), require_prime_modulus(bi(p))));
}

TEST(NthrootMod, ResultsAndCheckOrder) {
  // 5^5 = 3125 = 7 * 446 + 3, so 5 is the fifth root of 3 modulo 7.
  EXPECT_EQ(root(3, 5, 7), "5");
  EXPECT_EQ(root(0, 3, 2), "0");
  EXPECT_EQ(root(1, 7, 2), "1");
  // Modulo 2 the input -1 reduces to 1, whose square root is 1.
  EXPECT_EQ(root(-1, 2, 2), "1");
  struct Case {
    int64_t a;
    uint64_t k;
    int64_t p;
    std::string error;
  };
  for (const Case& c : {
           // gcd(3, 6) = 3, so this degree is refused. The literal is split before the 1 because a
           // hex escape takes in every hex digit that follows it.
           Case{3, 3, 7, "E-NT-005: nth root modulo p requires k=2 or gcd(k,p\xE2\x88\x92" "1)=1"},
           Case{5, 2, 7, "E-NT-003: no discrete logarithm or modular root exists"},
           Case{1, 0, 9, "E-NT-001: root degree must be \xE2\x89\xA5 1"},
           Case{1, 3, 9, "E-NT-004: operation requires a prime modulus"},
           Case{1, 3, -7, kNonNegative},
           Case{1, 3, 0, kPositive},
           Case{1, 3, 1, "E-NT-004: operation requires a prime modulus"},
       }) {
    SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.k) + ", " + std::to_string(c.p));
    EXPECT_EQ(nt_error([&] { root(c.a, c.k, c.p); }), c.error);
  }
  // The root itself checks its degree too.
  const PrimeModulus seven = require_prime_modulus(bi(7));
  // Calls nthroot_mod directly, since root() would already have thrown from check_root_degree.
  EXPECT_EQ(nt_error([&] { nthroot_mod(bi(1), BigInt(0), seven); }), "E-NT-001: root degree must be \xE2\x89\xA5 1");
}

TEST(NthrootMod, RootsRaisedToKGiveTheInput) {
  std::mt19937_64 rng(11);
  const char* primes[] = {"3", "5", "101", "65537", "18446744073709551557", "170141183460469231731687303715884105727"};
  for (const char* p_text : primes) {
    const BigInt p = num(p_text);
    for (int i = 0; i < 40; ++i) {
      BigInt a = BigInt::from_u64(rng()) * BigInt::from_u64(rng());
      // The final comparison is with a itself, so a must already lie in [0, p).
      a.reduce_mod(p);
      uint64_t k = 2 + rng() % 40;
      SCOPED_TRACE(dec(a) + "^(1/" + std::to_string(k) + ") mod " + p_text);
      BigInt x;
      try {
        x = nthroot_mod(a, BigInt::from_u64(k), require_prime_modulus(p));
      } catch (const NumberTheoryError& e) {
        // Refused only where the degree is unsupported or a is no square.
        if (k == 2) {
          // Expecting exactly -1 also means a refusal of a = 0 would fail the test, because its
          // symbol is 0.
          EXPECT_EQ(jacobi_symbol(a, p), -1);
        } else {
          // One direction only: a refusal implies a shared factor with p - 1, but a shared factor
          // need not lead to a refusal.
          EXPECT_NE(BigInt::gcd(BigInt::from_u64(k), p - bi(1)), int64_t{1});
        }
        continue;
      }
      EXPECT_TRUE(x >= int64_t{0} && x < p);
      // Raising back accepts whichever root was returned, so the test does not depend on the
      // choice between x and p - x.
      EXPECT_EQ(BigInt::pow_mod(x, BigInt::from_u64(k), p), a);
    }
  }
}

TEST(Jacobi, TableAndErrors) {
  // (2 | 15) = (2 | 3)(2 | 5) = (-1)(-1) = 1, although 2 is not a square modulo 15.
  EXPECT_EQ(jacobi(bi(2), bi(15)), 1);
  EXPECT_EQ(jacobi(bi(3), bi(15)), 0);
  EXPECT_EQ(jacobi(bi(5), bi(15)), 0);
  EXPECT_EQ(jacobi(bi(-1), bi(7)), -1);
  EXPECT_EQ(jacobi(bi(-1), bi(5)), 1);
  EXPECT_EQ(jacobi(bi(1001), bi(9907)), -1);
  const std::string kDenominator = "E-NT-002: Jacobi denominator must be odd and greater than 1";
  EXPECT_EQ(nt_error([] { jacobi(bi(2), bi(1)); }), kDenominator);
  EXPECT_EQ(nt_error([] { jacobi(bi(2), bi(8)); }), kDenominator);
  // Zero and negative denominators get the general sign errors, not the odd-and-greater-than-1
  // text.
  EXPECT_EQ(nt_error([] { jacobi(bi(1), bi(0)); }), kPositive);
  EXPECT_EQ(nt_error([] { jacobi(bi(1), bi(-3)); }), kNonNegative);
}

TEST(Jacobi, MultiplicativeInBothArgumentsAndEulerForPrimes) {
  std::mt19937_64 rng(12);
  for (int i = 0; i < 1500; ++i) {
    int64_t a = static_cast<int64_t>(rng() % 20001) - 10000, b = static_cast<int64_t>(rng() % 20001) - 10000;
    // Both denominators are odd and run from 3 to 1001, so they meet jacobi's precondition, and so
    // does their product.
    int64_t m = static_cast<int64_t>(rng() % 500) * 2 + 3, n = static_cast<int64_t>(rng() % 500) * 2 + 3;
    ASSERT_EQ(jacobi(bi(a * b), bi(n)), jacobi(bi(a), bi(n)) * jacobi(bi(b), bi(n))) << a << " " << b << " " << n;
    ASSERT_EQ(jacobi(bi(a), bi(m * n)), jacobi(bi(a), bi(m)) * jacobi(bi(a), bi(n))) << a << " " << m << " " << n;
    // For a composite n the power need not equal the symbol, so the criterion is applied to primes
    // only.
    if (is_prime_u64(static_cast<uint64_t>(n))) {
      // Euler's criterion: (a | p) = a^((p-1)/2) mod p.
      const BigInt e = BigInt::pow_mod(bi(a), bi((n - 1) / 2), bi(n));
      const int expected = e.is_zero() ? 0 : (e == int64_t{1} ? 1 : -1);
      ASSERT_EQ(jacobi(bi(a), bi(n)), expected) << a << " | " << n;
    }
  }
}

TEST(DirichletChiTest, ConductorChecksAndValues) {
  DirichletChi chi = DirichletChi::make(bi(15));
  EXPECT_EQ(dec(chi.conductor()), "15");
  // (7 | 15) = (7 | 3)(7 | 5) = 1 * -1 = -1.
  EXPECT_EQ(chi.eval(bi(7)), -1);
  EXPECT_EQ(chi.eval(bi(2)), 1);
  EXPECT_EQ(chi.eval(bi(3)), 0);
  EXPECT_EQ(chi.eval(bi(-2)), -1);  // (-1 | 15)(2 | 15) = (-1 | 3)(-1 | 5) * 1 = -1
  EXPECT_EQ(chi.eval(bi(17)), chi.eval(bi(2)));
  const std::string kConductor = "E-NT-002: quadratic Dirichlet conductor must be odd and \xE2\x89\xA5 3";
  EXPECT_EQ(nt_error([] { DirichletChi::make(bi(9)); }), "E-NT-002: conductor must be square-free");
  // 1125 = 3^2 * 5^3 is odd and at least 3, so only the square-free rule can reject it.
  EXPECT_EQ(nt_error([] { DirichletChi::make(bi(1125)); }), "E-NT-002: conductor must be square-free");
  // 4 is even and also has a square factor; the parity and size error is expected to win.
  for (int64_t n : {1, 2, 4, 30}) EXPECT_EQ(nt_error([&] { DirichletChi::make(bi(n)); }), kConductor) << n;
  EXPECT_EQ(nt_error([] { DirichletChi::make(bi(0)); }), kPositive);
  EXPECT_EQ(nt_error([] { DirichletChi::make(bi(-15)); }), kNonNegative);
  // A character: completely multiplicative and periodic.
  DirichletChi big = DirichletChi::make(bi(1000000007));
  std::mt19937_64 rng(13);
  for (int i = 0; i < 200; ++i) {
    int64_t a = static_cast<int64_t>(rng() % 100000), b = static_cast<int64_t>(rng() % 100000);
    // a * b can approach 10^10, past the conductor, so this also exercises reduction of the
    // argument.
    ASSERT_EQ(big.eval(bi(a * b)), big.eval(bi(a)) * big.eval(bi(b)));
    ASSERT_EQ(big.eval(bi(a + 1000000007)), big.eval(bi(a)));
  }
}

TEST(Primes, IsprimeAgreesWithTheWordTestAndChecksDomain) {
  EXPECT_FALSE(isprime(bi(1)));
  EXPECT_TRUE(isprime(bi(2)));
  EXPECT_TRUE(isprime(bi(97)));
  EXPECT_TRUE(isprime(num("170141183460469231731687303715884105727")));
  // This is 2^127 + 1, a multiple of 3, just above the Mersenne prime 2^127 - 1 tested before it.
  EXPECT_FALSE(isprime(num("170141183460469231731687303715884105729")));
  // A composite that passes the strong probable-prime test for each prime base from 2 to 23.
  EXPECT_FALSE(isprime(num("3825123056546413051")));
  for (int64_t n : {0, -7}) {
    EXPECT_EQ(nt_error([&] { isprime(bi(n)); }), "E-NT-002: isprime expects a positive integer");
  }
  std::mt19937_64 rng(14);
  for (int i = 0; i < 3000; ++i) {
    // The first 1000 rounds cover 1 to 1000 without gaps; the rest take random odd 64-bit values.
    uint64_t n = i < 1000 ? static_cast<uint64_t>(i + 1) : (rng() | 1);
    ASSERT_EQ(isprime(BigInt::from_u64(n)), is_prime_u64(n)) << n;
  }
}

TEST(Primes, NextPrimeIsTheLeastPrimeAbove) {
  EXPECT_EQ(dec(nextprime(bi(7), true)), "11");
  EXPECT_EQ(dec(nextprime(bi(-100), true)), "2");
  // The search starts below 2^64 and ends at 2^64 + 13, so the result no longer fits a 64-bit
  // word.
  EXPECT_EQ(dec(nextprime(num("18446744073709551557"), false)), "18446744073709551629");
  for (uint64_t n = 0; n < 3000; n += 7) {
    // The step of 7 flips the parity of n each round, so both values of the flag are exercised.
    uint64_t q = nextprime(BigInt::from_u64(n), n % 2 == 0).to_u64();
    ASSERT_TRUE(is_prime_u64(q)) << n;
    for (uint64_t m = n + 1; m < q; ++m) ASSERT_FALSE(is_prime_u64(m)) << n;
  }
}

TEST(IntegerFactor, FactorsMultiplyBackInIncreasingOrder) {
  IntegerFactorization f = factorint(bi(-12));
  EXPECT_EQ(f.sign, -1);
  ASSERT_EQ(f.factors.size(), 2u);
  EXPECT_EQ(dec(f.factors[0].prime) + "^" + std::to_string(f.factors[0].exponent), "2^2");
  EXPECT_EQ(dec(f.factors[1].prime) + "^" + std::to_string(f.factors[1].exponent), "3^1");
  for (int64_t unit : {1, -1}) EXPECT_TRUE(factorint(bi(unit)).factors.empty()) << unit;
  EXPECT_EQ(factorint(bi(-1)).sign, -1);
  EXPECT_EQ(nt_error([] { factorint(bi(0)); }), "E-NT-002: factorint(0) is undefined");
  std::mt19937_64 rng(15);
  for (int i = 0; i < 60; ++i) {
    // A product of random primes of 1 to 40 bits, some repeated, with a sign.
    BigInt n = bi(i % 2 ? -1 : 1);
    int parts = 1 + static_cast<int>(rng() % 5);
    for (int j = 0; j < parts; ++j) {
      const BigInt q = next_prime(BigInt::pow(bi(2), 1 + rng() % 40) + BigInt::from_u64(rng() % 1000), false);
      n *= BigInt::pow(q, 1 + rng() % 3);
    }
    IntegerFactorization got = factorint(n);
    // Starting from the sign makes the final equality check it together with the primes and
    // exponents.
    BigInt product = bi(got.sign);
    for (size_t k = 0; k < got.factors.size(); ++k) {
      const BigInt& q = got.factors[k].prime;
      ASSERT_NE(prime_test(q), 0) << dec(q);
      if (k > 0) {
        // Strict order also rules out a prime listed twice: repeated draws must be merged into one
        // exponent.
        ASSERT_LT(got.factors[k - 1].prime, q);
      }
      product *= BigInt::pow(q, got.factors[k].exponent);
    }
    ASSERT_EQ(product, n);
  }
}

TEST(IntegerFactor, TotientCountsUnitsAndIsMultiplicative) {
  EXPECT_EQ(dec(totient(bi(1))), "1");
  EXPECT_EQ(dec(totient(bi(10))), "4");
  EXPECT_EQ(nt_error([] { totient(bi(0)); }), kPositive);
  EXPECT_EQ(nt_error([] { totient(bi(-4)); }), kNonNegative);
  for (int64_t n = 1; n <= 400; ++n) {
    int64_t count = 0;
    // Counts the k in 1..n coprime to n; for n = 10 these are 1, 3, 7 and 9, giving 4.
    for (int64_t k = 1; k <= n; ++k) count += std::gcd(k, n) == 1;
    ASSERT_EQ(totient(bi(n)), count) << n;
  }
  // phi(m n) = phi(m) phi(n) for coprime m and n, beyond the word size.
  const BigInt m = num("1000000000000000000000") * bi(3) + bi(1);
  const BigInt n = next_prime(num("100000000000000000"), true);
  // The product rule holds only for coprime arguments, so this is confirmed before it is used.
  ASSERT_EQ(BigInt::gcd(m, n), int64_t{1});
  EXPECT_EQ(totient(m * n), totient(m) * totient(n));
}

}  // namespace
}  // namespace quorvane
