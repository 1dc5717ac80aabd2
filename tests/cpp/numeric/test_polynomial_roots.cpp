// Durand–Kerner roots of real polynomials in double precision and their split
// into real roots and conjugate pairs: edge cases, the iteration's root
// order, and the pairing rules.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/numeric/polynomial_roots.hpp"

namespace quorvane {
namespace {

std::vector<double> real_parts(const std::vector<Complex>& z) {
  std::vector<double> out;
  for (const Complex& c : z) out.push_back(c.re);
  return out;
}

TEST(DurandKerner, EdgeCasesAndRootOrder) {
  EXPECT_FALSE(durand_kerner_roots({}).has_value());
  EXPECT_TRUE(durand_kerner_roots({5.0})->empty());
  struct Case {
    std::vector<double> p;
    std::vector<double> roots;
  };
  for (const Case& c : {Case{{0, -1, 0, 1}, {1, 0, -1}}, Case{{-6, 11, -6, 1}, {1, 3, 2}}}) {
    const std::vector<Complex> z = *durand_kerner_roots(c.p);
    ASSERT_EQ(z.size(), c.roots.size());
    for (size_t i = 0; i < z.size(); ++i) {
      EXPECT_NEAR(z[i].re, c.roots[i], 1e-12) << i;
      EXPECT_NEAR(z[i].im, 0.0, 1e-12) << i;
    }
  }
  // Complex roots of x^4 + 5x^2 + 4 in the iteration's order.
  const std::vector<Complex> z = *durand_kerner_roots({4, 0, 5, 0, 1});
  const double im[] = {-2, 1, 2, -1};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(z[i].im, im[i], 1e-12) << i;
  EXPECT_EQ(real_parts(z).size(), 4u);
}

TEST(DurandKerner, SplitIntoRealsAndConjugatePairs) {
  RootSplit s = split_roots({{2.0, 5e-8}, {1.0, 2.0}, {3.0, 0.5}, {1.0, -2.0}});
  EXPECT_EQ(s.reals, std::vector<double>{2.0});
  ASSERT_EQ(s.pairs.size(), 1u);  // 3 + 0.5i has no partner: dropped
  EXPECT_EQ(s.pairs[0], (std::pair<double, double>{1.0, 2.0}));
  // The visited root's own parts, not averaged with its partner's.
  s = split_roots({{1.0, -2.0}, {1.000001, 2.000001}});
  ASSERT_EQ(s.pairs.size(), 1u);
  EXPECT_EQ(s.pairs[0], (std::pair<double, double>{1.0, 2.0}));
}

}  // namespace
}  // namespace quorvane
