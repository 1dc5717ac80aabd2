// Rational matrices: the characteristic polynomial by images modulo primes
// against FLINT's one call, on seeded random matrices of small and large
// entries, and the budget it hears.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/flint/rat_mat.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

// A random rational with a numerator of about `bits` bits over one of a few
// small denominators (as the matrices of a quotient have them), 0 one time
// in five, a negative one half the time.
BigRat random_rational(std::mt19937_64& rng, uint64_t bits) {
  if (rng() % 5 == 0) return BigRat();
  BigInt num(int64_t{1});
  for (uint64_t b = 0; b < bits; b += 60) {
    num.mul_2exp(60);
    num += BigInt(static_cast<int64_t>(rng() >> 4));
  }
  if (rng() % 2 == 0) num.negate();
  constexpr int64_t kDenominators[] = {1, 2, 3, 7, 1024, 3 * 7 * 11};
  return BigRat(num, BigInt(kDenominators[rng() % 6]));
}

TEST(FlintRatMat, ThePolledCharacteristicPolynomialIsFlintsOnSeededMatrices) {
  struct Shape {
    size_t n;
    uint64_t bits;
  };
  for (const Shape s : {Shape{1, 10}, Shape{3, 2}, Shape{6, 200}, Shape{12, 64}, Shape{20, 600}}) {
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      std::mt19937_64 rng(seed * 7919 + s.n);
      std::vector<std::vector<BigRat>> rows(s.n, std::vector<BigRat>(s.n));
      for (auto& row : rows) {
        for (BigRat& e : row) e = random_rational(rng, s.bits);
      }
      const FlintRatMat m = FlintRatMat::from_square_rows(rows);
      EXPECT_EQ(m.polled_charpoly(nullptr).to_rationals(), m.charpoly().to_rationals())
          << "n " << s.n << " bits " << s.bits << " seed " << seed;
    }
  }
  // A zero matrix and the empty one.
  const std::vector<std::vector<BigRat>> zero(4, std::vector<BigRat>(4));
  EXPECT_EQ(FlintRatMat::from_square_rows(zero).polled_charpoly(nullptr).to_rationals(),
            (std::vector<BigRat>{BigRat(), BigRat(), BigRat(), BigRat(), BigRat::from_i64(1)}));
  EXPECT_EQ(FlintRatMat::from_square_rows({}).polled_charpoly(nullptr).to_rationals(),
            std::vector<BigRat>{BigRat::from_i64(1)});
}

TEST(FlintRatMat, ThePolledCharacteristicPolynomialHearsTheBudget) {
  std::mt19937_64 rng(5);
  std::vector<std::vector<BigRat>> rows(8, std::vector<BigRat>(8));
  for (auto& row : rows) {
    for (BigRat& e : row) e = random_rational(rng, 300);
  }
  const FlintRatMat m = FlintRatMat::from_square_rows(rows);
  EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* b) { m.polled_charpoly(b); }));
}

}  // namespace
}  // namespace quorvane
