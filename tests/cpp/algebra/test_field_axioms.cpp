// The field axioms on random elements of every instance. A new field joins by
// adding its instance struct (tests/cpp/support/field_fixtures.hpp) to the
// type list below.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/algebra/field_pow.hpp"
#include "tests/cpp/support/field_fixtures.hpp"
#include "tests/cpp/support/tower_fixtures.hpp"

namespace quorvane {
namespace {

using namespace test;

template <class Instance>
class FieldAxioms : public ::testing::Test {};

using Instances = ::testing::Types<RationalInstance, QuadraticInstance, CubicInstance, QuarticInstance,
                                   RatFnInstance, RadicalInstance, CurveInstance, ExpTowerInstance, QuadraticTowerInstance,
                                   LogTowerInstance>;
TYPED_TEST_SUITE(FieldAxioms, Instances);

TYPED_TEST(FieldAxioms, HoldOnRandomElements) {
  TypeParam instance;
  const auto& f = instance.field;
  RandomRationals r(2024);
  const auto zero = f.zero(), one = f.one();
  EXPECT_TRUE(f.is_zero(zero));
  EXPECT_FALSE(f.is_zero(one));
  const int trials = 40;
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE(std::string(TypeParam::kName) + ", seed 2024, trial " + std::to_string(trial));
    const auto a = instance.random(r), b = instance.random(r), c = instance.random(r);
    // Addition: a commutative group.
    EXPECT_TRUE(f.eq(f.add(a, b), f.add(b, a)));
    EXPECT_TRUE(f.eq(f.add(f.add(a, b), c), f.add(a, f.add(b, c))));
    EXPECT_TRUE(f.eq(f.add(a, zero), a));
    EXPECT_TRUE(f.is_zero(f.add(a, f.neg(a))));
    EXPECT_TRUE(f.eq(f.sub(a, b), f.add(a, f.neg(b))));
    EXPECT_TRUE(f.eq(f.add(f.sub(a, b), b), a));
    // Multiplication: commutative, associative, distributive, with identity.
    EXPECT_TRUE(f.eq(f.mul(a, b), f.mul(b, a)));
    EXPECT_TRUE(f.eq(f.mul(f.mul(a, b), c), f.mul(a, f.mul(b, c))));
    EXPECT_TRUE(f.eq(f.mul(a, f.add(b, c)), f.add(f.mul(a, b), f.mul(a, c))));
    EXPECT_TRUE(f.eq(f.mul(a, one), a));
    EXPECT_TRUE(f.is_zero(f.mul(a, zero)));
    // Inverses exist exactly for the nonzero elements.
    auto inv = f.inv(a);
    EXPECT_EQ(inv.has_value(), !f.is_zero(a));
    if (inv) {
      EXPECT_TRUE(f.eq(f.mul(a, *inv), one));
      EXPECT_TRUE(f.eq(*f.inv(*inv), a));
    }
    // Equality is structural on canonical values: it agrees with a − b = 0.
    EXPECT_EQ(f.eq(a, b), f.is_zero(f.sub(a, b)));
    // Integers embed as a ring homomorphism.
    const int64_t m = static_cast<int64_t>(r.rng()() % 2001) - 1000, n = static_cast<int64_t>(r.rng()() % 2001) - 1000;
    EXPECT_TRUE(f.eq(f.add(f.from_i64(m), f.from_i64(n)), f.from_i64(m + n)));
    EXPECT_TRUE(f.eq(f.mul(f.from_i64(m), f.from_i64(n)), f.from_i64(m * n)));
    // Powers by squaring against repeated products.
    const uint64_t e = r.rng()() % 7;
    auto repeated = one;
    for (uint64_t i = 0; i < e; ++i) repeated = f.mul(repeated, a);
    EXPECT_TRUE(f.eq(field_pow(f, a, e), repeated));
  }
  EXPECT_TRUE(f.is_zero(f.from_i64(0)));
  // −2^63 is exact: it is −(2^63 − 1) − 1.
  EXPECT_TRUE(f.eq(f.from_i64(INT64_MIN), f.sub(f.neg(f.from_i64(INT64_MAX)), one)));
  EXPECT_FALSE(f.inv(zero).has_value());
}

}  // namespace
}  // namespace quorvane
