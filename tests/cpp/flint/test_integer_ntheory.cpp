#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "core/flint/integer_factor.hpp"
#include "core/flint/integer_ntheory.hpp"
#include "core/base/contract.hpp"

namespace quorvane {
namespace {

BigInt bi(int64_t v) { return BigInt(v); }
BigInt two_to(uint64_t k) { return BigInt::pow(BigInt(2), k); }

TEST(IntegerNtheory, BrokenPreconditionsAreRefusedBeforeFlint) {
  // Each of these would make FLINT abort or loop; here it is a contract error.
  EXPECT_THROW(jacobi_symbol(bi(3), bi(8)), ContractViolation);
  EXPECT_THROW(jacobi_symbol(bi(3), bi(-7)), ContractViolation);
  EXPECT_THROW(jacobi_symbol(bi(3), bi(0)), ContractViolation);
  EXPECT_FALSE(PrimeModulus::accept(bi(9)).has_value());
  EXPECT_FALSE(PrimeModulus::accept(bi(1)).has_value());
  EXPECT_FALSE(PrimeModulus::accept(bi(-7)).has_value());
  EXPECT_EQ(prime_test(bi(-7)), 0);
  EXPECT_FALSE(is_probable_prime(bi(1)));
}

TEST(IntegerNtheory, SquareRootsSquareBackAndNonResiduesAreAbsent) {
  for (int64_t p : {2, 3, 5, 13, 17, 101, 65537}) {
    auto prime = PrimeModulus::accept(bi(p));
    ASSERT_TRUE(prime.has_value());
    for (int64_t a = -3; a < std::min<int64_t>(p, 60); ++a) {
      SCOPED_TRACE(std::to_string(a) + " mod " + std::to_string(p));
      auto root = sqrt_mod(bi(a), *prime);
      const int64_t reduced = ((a % p) + p) % p;
      bool square = false;
      for (int64_t x = 0; x < p && !square; ++x) square = (x * x) % p == reduced;
      ASSERT_EQ(root.has_value(), square);
      if (root) {
        EXPECT_TRUE(*root >= int64_t{0} && *root < bi(p));
        EXPECT_EQ(BigInt::pow_mod(*root, bi(2), bi(p)), bi(reduced));
      }
    }
  }
}

TEST(IntegerNtheory, JacobiOfReducedAndUnreducedNumeratorsAgree) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    int64_t n = static_cast<int64_t>(rng() % 999) | 1;
    int64_t a = static_cast<int64_t>(rng() % 4000) - 2000;
    int64_t r = ((a % n) + n) % n;
    ASSERT_EQ(jacobi_symbol(bi(a), bi(n)), jacobi_symbol(bi(r), bi(n))) << a << " | " << n;
  }
  EXPECT_EQ(jacobi_symbol(bi(5), bi(1)), 1);
}

TEST(IntegerNtheory, NextPrimeBelowTwoIsTwo) {
  for (int64_t n : {-1000000, -3, 0, 1}) EXPECT_EQ(next_prime(bi(n), true), bi(2));
  EXPECT_EQ(next_prime(bi(2), false), bi(3));
  EXPECT_EQ(next_prime(bi(7), true), bi(11));
}

TEST(IntegerNtheory, SmoothFactorisationKeepsAnUnsplitCofactorLast) {
  // 2 * 3^2 * 1000003 times two primes near 2^100 and 2^110: the small primes
  // are found, the product of the two large ones is left whole.
  const BigInt q1 = next_prime(two_to(100), true), q2 = next_prime(two_to(110), true);
  FlintIntegerFactor f(fmpz_from_integer(bi(2 * 9 * 1000003) * q1 * q2), FlintIntegerFactor::SmoothBits{40});
  EXPECT_FALSE(f.complete());
  ASSERT_EQ(f.count(), 4u);
  EXPECT_EQ(integer_from_fmpz(f.prime(0)), bi(2));
  EXPECT_EQ(f.exponent(1), 2u);
  EXPECT_EQ(integer_from_fmpz(f.prime(2)), bi(1000003));
  EXPECT_EQ(integer_from_fmpz(f.prime(3)), q1 * q2);
  EXPECT_THROW(FlintIntegerFactor(fmpz_from_integer(q1), FlintIntegerFactor::SmoothBits{0}), ContractViolation);
  // A power of one prime near 2^40, which ECM takes whole, is split through its root.
  const BigInt q = next_prime(two_to(39), true);
  FlintIntegerFactor g(fmpz_from_integer(bi(6) * BigInt::pow(q, 5) * next_prime(two_to(300), false)),
                       FlintIntegerFactor::SmoothBits{40});
  ASSERT_GE(g.count(), 3u);
  EXPECT_EQ(integer_from_fmpz(g.prime(2)), q);
  EXPECT_EQ(g.exponent(2), 5u);
}

// FLINT 2's quadratic sieve writes its relations into the working directory
// and crashed the process when it could not; a directory that was removed
// refuses every file, even to root.
TEST(IntegerNtheory, SieveFactorisationSurvivesARemovedWorkingDirectory) {
  char original[4096];
  ASSERT_NE(getcwd(original, sizeof original), nullptr);
  std::string doomed = (std::filesystem::temp_directory_path() / "quorvane-test-cwd-XXXXXX").string();
  ASSERT_NE(mkdtemp(doomed.data()), nullptr);
  ASSERT_EQ(chdir(doomed.c_str()), 0);
  ASSERT_EQ(rmdir(doomed.c_str()), 0);
  // A 30-digit semiprime: past the word-size methods, so the sieve runs.
  const BigInt p = next_prime(BigInt::pow(bi(10), 14), true), q = next_prime(BigInt::pow(bi(10), 15), true);
  FlintIntegerFactor f(fmpz_from_integer(p * q));
  // The guard returned to the removed directory, not to some other place.
  char here[4096];
  EXPECT_EQ(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(original), 0);
  ASSERT_EQ(f.count(), 2u);
  EXPECT_EQ(integer_from_fmpz(f.prime(0)), p);
  EXPECT_EQ(integer_from_fmpz(f.prime(1)), q);
}

}  // namespace
}  // namespace quorvane
