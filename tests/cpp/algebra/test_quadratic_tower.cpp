// Quadratic towers: square roots decided exactly (denesting included), the
// arithmetic against the real values of a real tower, and the caps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/algebra/quadratic_tower.hpp"
#include "core/base/contract.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane {
namespace {

using namespace test;
using Element = QuadraticTower::Element;

BigRat q(int64_t n, int64_t d = 1) { return BigRat(BigInt(n), BigInt(d)); }

// The real value of an element of Q(√2)(√3)(√(1 + √2)), every generator the
// positive root.
double real_value(const Element& a) {
  const double g[3] = {std::sqrt(2.0), std::sqrt(3.0), std::sqrt(1.0 + std::sqrt(2.0))};
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    double term = a[i].to_double();
    for (size_t k = 0; k < 3; ++k) {
      if (i >> k & 1) term *= g[k];
    }
    sum += term;
  }
  return sum;
}

// On random elements: products and inverses agree with the real values, and
// a square's root is the element or its negative.
TEST(QuadraticTower, RandomElements) {
  QuadraticTowerInstance instance;
  const QuadraticTower& t = instance.field;
  RandomRationals r(29);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE("seed 29, trial " + std::to_string(trial));
    Element a = instance.random(r), b = instance.random(r);
    const double va = real_value(a), vb = real_value(b);
    EXPECT_NEAR(real_value(t.mul(a, b)), va * vb, 1e-6 * (1 + std::fabs(va * vb)));
    if (auto inv = t.inv(a)) {
      EXPECT_NEAR(real_value(*inv) * va, 1.0, 1e-6);
    }
    std::optional<Element> root = t.sqrt(t.mul(a, a));
    ASSERT_TRUE(root.has_value());
    EXPECT_TRUE(*root == a || *root == t.neg(a));
  }
}

TEST(QuadraticTower, SquareRootsAreDecidedExactly) {
  const QuadraticTower t = QuadraticTowerInstance().field;
  // Each radicand is a square only once its own root is adjoined.
  const QuadraticTower q2 = QuadraticTower().adjoin({q(2)});
  EXPECT_FALSE(QuadraticTower().sqrt({q(2)}).has_value());
  EXPECT_EQ(*q2.sqrt({q(2)}), q2.generator(1));
  EXPECT_EQ(*q2.sqrt({q(8)}), t.scale(q2.generator(1), q(2)));
  EXPECT_EQ(*q2.sqrt({q(1, 2)}), t.scale(q2.generator(1), q(1, 2)));
  EXPECT_FALSE(q2.sqrt({q(3)}).has_value());
  EXPECT_FALSE(q2.sqrt({q(1), q(1)}).has_value());  // 1 + √2: its conjugate is negative
  EXPECT_FALSE(t.sqrt(Element{q(-1)}).has_value());
  // Denesting: 3 + 2√2 = (1 + √2)^2, 5 + 2√6 = (√2 + √3)^2.
  Element r1 = *q2.sqrt({q(3), q(2)});
  EXPECT_TRUE(r1 == (Element{q(1), q(1)}) || r1 == (Element{q(-1), q(-1)}));
  Element five_2sqrt6 = t.add(t.from_i64(5), t.scale(t.mul(t.generator(1), t.generator(2)), q(2)));
  Element r2 = *t.sqrt(five_2sqrt6);
  EXPECT_EQ(t.mul(r2, r2), five_2sqrt6);
  EXPECT_NEAR(std::fabs(real_value(r2)), std::sqrt(2.0) + std::sqrt(3.0), 1e-12);
  // A rational square's root is the non-negative one, whatever the tower.
  EXPECT_EQ(*t.sqrt({q(9, 4)}), (Element{q(3, 2)}));
  EXPECT_EQ(*t.sqrt({}), Element{});
  EXPECT_EQ(QuadraticTower::rational_value(Element{}), BigRat());
  EXPECT_FALSE(QuadraticTower::rational_value(t.generator(1)).has_value());
}

TEST(QuadraticTower, ImaginaryRadicands) {
  // Q(i): −1 and −4 are squares, −2 is not; x² + 1 splits.
  const QuadraticTower gauss = QuadraticTower().adjoin({q(-1)});
  const Element i = gauss.generator(1);
  EXPECT_EQ(gauss.mul(i, i), gauss.from_i64(-1));
  EXPECT_EQ(*gauss.sqrt({q(-4)}), gauss.scale(i, q(2)));
  EXPECT_FALSE(gauss.sqrt({q(-2)}).has_value());
  // 2i = (1 + i)^2.
  Element root = *gauss.sqrt(gauss.scale(i, q(2)));
  EXPECT_EQ(gauss.mul(root, root), gauss.scale(i, q(2)));
}

TEST(QuadraticTower, CapsAndContracts) {
  QuadraticTower t;
  // 2, 3, 5, 7, ... are independent square roots.
  const int64_t primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23};
  for (size_t k = 0; k < kMaxTowerLevels; ++k) t = t.adjoin({q(primes[k])});
  EXPECT_EQ(t.levels(), kMaxTowerLevels);
  EXPECT_THROW(t.adjoin({q(primes[kMaxTowerLevels])}), LimitExceeded);
  EXPECT_THROW(QuadraticTower().adjoin({}), ContractViolation);
  EXPECT_THROW(QuadraticTower().adjoin({q(1), q(1)}), ContractViolation);  // a radicand from another tower
}

}  // namespace
}  // namespace quorvane
