#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "core/flint/integer_factor.hpp"
#include "core/flint/integer_ntheory.hpp"
#include "core/kernel/contract.hpp"

namespace quorvane {
namespace {

FlintInteger fi(int64_t v) { return FlintInteger::from_i64(v); }

TEST(IntegerNtheory, BrokenPreconditionsAreRefusedBeforeFlint) {
  // Each of these would make FLINT abort or loop; here it is a contract error.
  EXPECT_THROW(mod_nonnegative(fi(3), fi(0)), ContractViolation);
  EXPECT_THROW(mod_nonnegative(fi(3), fi(-5)), ContractViolation);
  EXPECT_THROW(pow_mod(fi(3), fi(2), fi(0)), ContractViolation);
  EXPECT_THROW(pow_mod(fi(3), fi(-1), fi(7)), ContractViolation);
  EXPECT_THROW(jacobi_symbol(fi(3), fi(8)), ContractViolation);
  EXPECT_THROW(jacobi_symbol(fi(3), fi(-7)), ContractViolation);
  EXPECT_FALSE(PrimeModulus::accept(fi(9)).has_value());
  EXPECT_FALSE(PrimeModulus::accept(fi(1)).has_value());
  EXPECT_FALSE(PrimeModulus::accept(fi(-7)).has_value());
}

TEST(IntegerNtheory, SquareRootsSquareBackAndNonResiduesAreAbsent) {
  for (int64_t p : {2, 3, 5, 13, 17, 101, 65537}) {
    auto prime = PrimeModulus::accept(fi(p));
    ASSERT_TRUE(prime.has_value());
    for (int64_t a = -3; a < std::min<int64_t>(p, 60); ++a) {
      SCOPED_TRACE(std::to_string(a) + " mod " + std::to_string(p));
      auto root = sqrt_mod(fi(a), *prime);
      FlintInteger reduced = mod_nonnegative(fi(a), fi(p));
      bool square = false;
      for (int64_t x = 0; x < p && !square; ++x) square = (x * x) % p == reduced.to_i64();
      ASSERT_EQ(root.has_value(), square);
      if (root) EXPECT_EQ(mod_nonnegative(*root * *root, fi(p)), reduced);
    }
  }
}

TEST(IntegerNtheory, JacobiOfReducedAndUnreducedNumeratorsAgree) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    int64_t n = static_cast<int64_t>(rng() % 999) | 1;
    int64_t a = static_cast<int64_t>(rng() % 4000) - 2000;
    int64_t r = ((a % n) + n) % n;
    ASSERT_EQ(jacobi_symbol(fi(a), fi(n)), jacobi_symbol(fi(r), fi(n))) << a << " | " << n;
  }
  EXPECT_EQ(jacobi_symbol(fi(5), fi(1)), 1);
}

TEST(IntegerNtheory, NextPrimeBelowTwoIsTwo) {
  for (int64_t n : {-1000000, -3, 0, 1}) EXPECT_EQ(next_prime(fi(n), true), fi(2));
  EXPECT_EQ(next_prime(fi(2), false), fi(3));
  EXPECT_EQ(next_prime(fi(7), true), fi(11));
}

TEST(IntegerNtheory, SmoothFactorisationKeepsAnUnsplitCofactorLast) {
  // 2 * 3^2 * 1000003 times two primes near 2^100 and 2^110: the small primes
  // are found, the product of the two large ones is left whole.
  FlintInteger q1 = next_prime(FlintInteger::pow(fi(2), 100), true);
  FlintInteger q2 = next_prime(FlintInteger::pow(fi(2), 110), true);
  FlintInteger n = fi(2 * 9 * 1000003) * q1 * q2;
  FlintIntegerFactor f(n, FlintIntegerFactor::SmoothBits{40});
  EXPECT_FALSE(f.complete());
  ASSERT_EQ(f.count(), 4u);
  EXPECT_EQ(f.prime(0), fi(2));
  EXPECT_EQ(f.exponent(1), 2u);
  EXPECT_EQ(f.prime(2), fi(1000003));
  EXPECT_EQ(f.prime(3), q1 * q2);
  EXPECT_THROW(FlintIntegerFactor(n, FlintIntegerFactor::SmoothBits{0}), ContractViolation);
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
  FlintInteger p = next_prime(FlintInteger::pow(fi(10), 14), true);
  FlintInteger q = next_prime(FlintInteger::pow(fi(10), 15), true);
  FlintIntegerFactor f(p * q);
  // The guard returned to the removed directory, not to some other place.
  char here[4096];
  EXPECT_EQ(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(original), 0);
  ASSERT_EQ(f.count(), 2u);
  EXPECT_EQ(f.prime(0), p);
  EXPECT_EQ(f.prime(1), q);
}

}  // namespace
}  // namespace quorvane
