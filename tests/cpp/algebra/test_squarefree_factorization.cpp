// Squarefree factorisation and partial fractions over Q: the fixed cases, and
// random products put back together.
#include <gtest/gtest.h>

#include <random>

#include "core/algebra/partial_fractions.hpp"
#include "core/algebra/squarefree_factorization.hpp"

namespace quorvane {
namespace {

QPoly q(std::initializer_list<int64_t> c) {
  QPoly p;
  for (int64_t v : c) p.push_back(BigRat::from_i64(v));
  return qpoly_trim(std::move(p));
}

struct Expected {
  QPoly factor;
  uint64_t multiplicity;
};

TEST(SquarefreeFactorization, FixedCases) {
  struct Case {
    QPoly p;
    std::vector<Expected> factors;
  };
  const QPoly xm1_sq_xp1_sq_xp2 = qpoly_mul(qpoly_pow(q({-1, 0, 1}), 2), q({2, 1}));
  const std::vector<Case> cases = {
      {QPoly{}, {}},
      {q({5}), {}},
      {q({2, 2}), {{q({1, 1}), 1}}},                    // made monic
      {q({0, 0, 1, 1}), {{q({1, 1}), 1}, {q({0, 1}), 2}}},  // x^3 + x^2
      {q({0, 0, 0, 0, 1}), {{q({0, 1}), 4}}},           // x^4: passes 1 to 3 find nothing
      {xm1_sq_xp1_sq_xp2, {{q({2, 1}), 1}, {q({-1, 0, 1}), 2}}},
      {qpoly_scale(q({1, 0, 1}), BigRat::from_i64(-3)), {{q({1, 0, 1}), 1}}},
  };
  for (const Case& c : cases) {
    const auto got = squarefree_factorization(c.p);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), c.factors.size());
    for (size_t i = 0; i < got->size(); ++i) {
      EXPECT_TRUE(qpoly_eq((*got)[i].factor, c.factors[i].factor)) << i;
      EXPECT_EQ((*got)[i].multiplicity, c.factors[i].multiplicity) << i;
    }
  }
}

TEST(SquarefreeFactorization, RandomProductsComeBackTogether) {
  std::mt19937_64 rng(37);
  std::uniform_int_distribution<int> coeff(-6, 6);
  std::uniform_int_distribution<int> mult(1, 4);
  for (int round = 0; round < 60; ++round) {
    QPoly p = q({7 + coeff(rng)});  // a nonzero content
    const int parts = 1 + round % 4;
    for (int i = 0; i < parts; ++i) {
      QPoly f = q({coeff(rng), coeff(rng), 1});
      if (qpoly_degree(f) < 1) continue;
      p = qpoly_mul(p, qpoly_pow(f, static_cast<uint32_t>(mult(rng))));
    }
    const auto got = squarefree_factorization(p);
    ASSERT_TRUE(got);
    QPoly back = qpoly_one();
    for (size_t i = 0; i < got->size(); ++i) {
      const SquarefreeFactor& s = (*got)[i];
      EXPECT_TRUE(qpoly_eq(s.factor, qpoly_monic(s.factor)));
      EXPECT_EQ(qpoly_degree(qpoly_gcd(s.factor, qpoly_derivative(s.factor))), 0) << "not squarefree";
      if (i > 0) { EXPECT_GT(s.multiplicity, (*got)[i - 1].multiplicity); }
      for (size_t j = 0; j < i; ++j) EXPECT_EQ(qpoly_degree(qpoly_gcd(s.factor, (*got)[j].factor)), 0);
      back = qpoly_mul(back, qpoly_pow(s.factor, static_cast<uint32_t>(s.multiplicity)));
    }
    EXPECT_TRUE(qpoly_eq(back, qpoly_monic(p))) << "round " << round;
  }
}

TEST(PartialFractions, FixedCases) {
  auto got = partial_fractions(q({1}), {q({1, 1}), q({0, 0, 1})});
  ASSERT_TRUE(got);
  EXPECT_TRUE(qpoly_eq((*got)[0], q({1})));
  EXPECT_TRUE(qpoly_eq((*got)[1], q({1, -1})));
  got = partial_fractions(q({0, 1}), {q({0, 1}), q({1, 1})});
  ASSERT_TRUE(got);
  EXPECT_TRUE((*got)[0].empty());  // the zero numerator
  EXPECT_TRUE(qpoly_eq((*got)[1], q({1})));
  got = partial_fractions(q({3, 0, 0, 1}), {q({1, 0, 1})});  // one factor: reduced modulo it
  ASSERT_TRUE(got);
  EXPECT_TRUE(qpoly_eq((*got)[0], q({3, -1})));
  EXPECT_FALSE(partial_fractions(q({1}), {q({0, 1}), q({0, 1})}));
  EXPECT_FALSE(partial_fractions(q({1}), {}));
  // A numerator above the denominator's degree: the polynomial part joins
  // the last numerator, x³/(x·(x + 1)) = 0/x + x²/(x + 1).
  got = partial_fractions(q({0, 0, 0, 1}), {q({0, 1}), q({1, 1})});
  ASSERT_TRUE(got);
  EXPECT_TRUE((*got)[0].empty());
  EXPECT_TRUE(qpoly_eq((*got)[1], q({0, 0, 1})));
  // A constant factor takes nothing: 1/(2·x) = 0/2 + (1/2)/x.
  got = partial_fractions(q({1}), {q({2}), q({0, 1})});
  ASSERT_TRUE(got);
  EXPECT_TRUE((*got)[0].empty());
  EXPECT_TRUE(qpoly_eq((*got)[1], QPoly{BigRat(BigInt(1), BigInt(2))}));
  // Factors sharing a root deep in the list.
  EXPECT_FALSE(partial_fractions(q({1}), {q({2, 1}), q({-1, 0, 1}), q({1, 1})}));
}

TEST(PartialFractions, RandomSplitsSumBackToTheFraction) {
  std::mt19937_64 rng(12);
  std::uniform_int_distribution<int> coeff(-9, 9);
  for (int round = 0; round < 40; ++round) {
    // Distinct monic linear and quadratic factors, raised to powers.
    std::vector<QPoly> factors;
    QPoly d = qpoly_one();
    for (int i = 0; i < 2 + round % 4; ++i) {
      QPoly f = round % 2 ? q({coeff(rng), coeff(rng), 1}) : q({coeff(rng), 1});
      f = qpoly_pow(f, static_cast<uint32_t>(1 + i % 2));
      if (qpoly_degree(qpoly_gcd(f, d)) > 0) continue;
      factors.push_back(f);
      d = qpoly_mul(d, f);
    }
    // Every third numerator is above the denominator's degree: the last of
    // two or more numerators then holds the polynomial part (a single one is
    // reduced).
    const bool proper = round % 3 != 0 || factors.size() < 2;
    QPoly a;
    for (int64_t i = 0; i < qpoly_degree(d) + (proper ? 0 : 3); ++i) a.push_back(BigRat::from_i64(coeff(rng)));
    a = qpoly_trim(std::move(a));
    const auto got = partial_fractions(a, factors);
    ASSERT_TRUE(got);
    // Σ A_i·∏_{j≠i} F_j = A, and deg A_i < deg F_i.
    QPoly sum;
    for (size_t i = 0; i < factors.size(); ++i) {
      if (proper || i + 1 < factors.size()) { EXPECT_LT(qpoly_degree((*got)[i]), qpoly_degree(factors[i])); }
      sum = qpoly_add(sum, qpoly_mul((*got)[i], qpoly_quo(d, factors[i])));
    }
    EXPECT_TRUE(qpoly_eq(sum, a)) << "round " << round;
  }
}

}  // namespace
}  // namespace quorvane
