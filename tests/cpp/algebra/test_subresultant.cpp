// The generic subresultant resultant over Z against FLINT's resultant, on
// random polynomials of every degree pair (zero and constants included), and
// the Sylvester sign rule Res(b, a) = (−1)^(deg a · deg b) Res(a, b).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/algebra/integer_ring.hpp"
#include "core/algebra/subresultant.hpp"
#include "core/base/budget.hpp"
#include "core/base/contract.hpp"
#include "core/flint/integer.hpp"
#include "core/flint/poly.hpp"

namespace quorvane {
namespace {

const IntegerRing kZ{};

BigInt flint_resultant(const std::vector<BigInt>& a, const std::vector<BigInt>& b) {
  return integer_from_fmpz(FlintPoly::resultant(FlintPoly::from_integer_coeffs(a), FlintPoly::from_integer_coeffs(b)));
}

TEST(SubresultantResultant, FixedCases) {
  auto z = [](std::vector<int64_t> c) {
    std::vector<BigInt> out;
    for (int64_t v : c) out.emplace_back(v);
    return out;
  };
  // Res(2x − 3, x^2 + 5) = 2^2 · ((3/2)^2 + 5) = 29.
  EXPECT_EQ(subresultant_resultant(kZ, z({-3, 2}), z({5, 0, 1})), BigInt(29));
  // A common root gives 0; a constant c against degree n gives c^n; two
  // constants give 1; the zero polynomial gives 0.
  EXPECT_EQ(subresultant_resultant(kZ, z({-1, 0, 1}), z({-1, 1})), BigInt());
  EXPECT_EQ(subresultant_resultant(kZ, z({3}), z({1, 0, 0, 1})), BigInt(27));
  EXPECT_EQ(subresultant_resultant(kZ, z({3}), z({5})), BigInt(1));
  EXPECT_EQ(subresultant_resultant(kZ, z({}), z({1, 1})), BigInt());
  // Trailing zero coefficients are not degree: x + 1 written [1, 1, 0].
  EXPECT_EQ(subresultant_resultant(kZ, z({1, 1, 0}), z({-2, 1})), BigInt(-3));
}

TEST(SubresultantResultant, RandomAgainstFlint) {
  std::mt19937_64 rng(28);
  for (int trial = 0; trial < 400; ++trial) {
    const int bits = std::vector<int>{2, 8, 62}[trial % 3];
    auto random_poly = [&](size_t degree) {
      std::vector<BigInt> c;
      for (size_t i = 0; i <= degree; ++i) {
        BigInt v(static_cast<int64_t>(rng() >> (64 - bits)) - (int64_t{1} << (bits - 1)));
        c.push_back(v);
      }
      if (c.back().is_zero()) c.back() = BigInt(1);
      return c;
    };
    const size_t da = rng() % 9, db = rng() % 9;
    std::vector<BigInt> a = random_poly(da), b = random_poly(db);
    if (trial % 7 == 0) {
      // A shared factor x − 1: the resultant is 0.
      a.insert(a.begin(), BigInt());
      for (size_t i = 0; i + 1 < a.size(); ++i) a[i] = a[i] - a[i + 1];
      b.insert(b.begin(), BigInt());
      for (size_t i = 0; i + 1 < b.size(); ++i) b[i] = b[i] - b[i + 1];
    }
    const BigInt ours = subresultant_resultant(kZ, a, b);
    EXPECT_EQ(ours, flint_resultant(a, b)) << "trial " << trial;
    const bool odd = (a.size() - 1) % 2 == 1 && (b.size() - 1) % 2 == 1;
    EXPECT_EQ(subresultant_resultant(kZ, b, a), odd ? -ours : ours) << "trial " << trial;
  }
}

TEST(SubresultantResultant, BudgetStopsTheWork) {
  std::vector<BigInt> a(40, BigInt(3)), b(39, BigInt(5));
  a[0] = BigInt(1);
  Budget budget(10);
  EXPECT_THROW(subresultant_resultant(kZ, a, b, &budget), LimitExceeded);
}

}  // namespace
}  // namespace quorvane
