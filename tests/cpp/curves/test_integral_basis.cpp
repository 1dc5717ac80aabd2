// Integral bases of y^n = P(x): the denominators on known curves, every
// element integral by its Puiseux expansions at the places above finite x,
// and the basis discriminant equal to the one the ramification predicts (so
// no larger denominator would still be integral); the tools beneath them
// (squarefree parts, integrality test, discriminant of the power basis, the
// repeated rational roots) on fixed cases and by identities.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "core/algebra/squarefree_factorization.hpp"
#include "core/curves/integral_basis.hpp"
#include "core/puiseux/algebraic_puiseux.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane {
namespace {

using test::qp_int;
using test::qpoly_text;
using test::rat;

QPoly x_minus(int64_t a) { return qp_int({-a, 1}); }
QPoly product(std::initializer_list<std::pair<QPoly, uint32_t>> factors, int64_t scale = 1) {
  QPoly p = qp_int({scale});
  for (const auto& [f, e] : factors) p = qpoly_mul(p, qpoly_pow(f, e));
  return p;
}

// Order of (x − a) in a nonzero polynomial.
int64_t order_at(QPoly p, const BigRat& a) {
  int64_t k = 0;
  const QPoly linear{-a, BigRat::from_i64(1)};
  while (!qpoly_is_zero(p) && qpoly_is_zero(qpoly_rem(p, linear))) {
    p = qpoly_quo(p, linear);
    ++k;
  }
  return k;
}

struct RadicalCase {
  const char* name;
  uint64_t n;
  QPoly p;
  std::vector<QPoly> denominators;  // D_0 … D_(n−1)
};

std::vector<RadicalCase> radical_cases() {
  const QPoly x = qp_int({0, 1});
  return {
      {"y^2 = x^2 - 1", 2, qp_int({-1, 0, 1}), {qp_int({1}), qp_int({1})}},
      {"y^2 = x^3", 2, product({{x, 3}}), {qp_int({1}), x}},
      {"y^2 = x^5", 2, product({{x, 5}}), {qp_int({1}), product({{x, 2}})}},
      {"y^3 = x^2 (x - 1)", 3, product({{x, 2}, {x_minus(1), 1}}), {qp_int({1}), qp_int({1}), x}},
      {"y^3 = x^4 (x + 1)^2", 3, product({{x, 4}, {x_minus(-1), 2}}),
       {qp_int({1}), x, product({{x, 2}, {x_minus(-1), 1}})}},
      {"y^4 = x^6", 4, product({{x, 6}}), {qp_int({1}), x, product({{x, 3}}), product({{x, 4}})}},
      {"y^4 = 3 (x - 2)^2 (x + 1)^3", 4, product({{x_minus(2), 2}, {x_minus(-1), 3}}, 3),
       {qp_int({1}), qp_int({1}), product({{x_minus(2), 1}, {x_minus(-1), 1}}),
        product({{x_minus(2), 1}, {x_minus(-1), 2}})}},
      {"y^5 = 2 x^3 (x - 1)^7", 5, product({{x, 3}, {x_minus(1), 7}}, 2),
       {qp_int({1}), x_minus(1), product({{x, 1}, {x_minus(1), 2}}), product({{x, 1}, {x_minus(1), 4}}),
        product({{x, 2}, {x_minus(1), 5}})}},
      {"y^3 = 5 (constant)", 3, qp_int({5}), {qp_int({1}), qp_int({1}), qp_int({1})}},
  };
}

// The terms of y^n − P for the Puiseux expansions.
std::vector<BivariateTerm> radical_terms(uint64_t n, const QPoly& p) {
  std::vector<BivariateTerm> terms;
  for (size_t k = 0; k < p.size(); ++k)
    if (!p[k].is_zero()) terms.push_back({static_cast<uint32_t>(k), 0, -p[k]});
  terms.push_back({0, static_cast<uint32_t>(n), BigRat::from_i64(1)});
  return terms;
}

TEST(IntegralBasisRadical, DenominatorsOnKnownCurves) {
  for (const RadicalCase& c : radical_cases()) {
    SCOPED_TRACE(c.name);
    const auto basis = integral_basis_radical(c.n, c.p);
    ASSERT_TRUE(basis.has_value());
    ASSERT_EQ(basis->size(), c.n);
    for (uint64_t i = 0; i < c.n; ++i) {
      const FunctionFieldElement& b = (*basis)[i];
      ASSERT_EQ(b.size(), i + 1);
      for (uint64_t j = 0; j < i; ++j) EXPECT_TRUE(b[j].is_zero());
      EXPECT_EQ(b[i], RatFn(qp_int({1}), c.denominators[i]))
          << "element " << i << ": got denominator " << qpoly_text(b[i].denominator());
    }
  }
}

// Independent of the integrality test: at every rational point a where P has
// a repeated root, each branch y = c·(x − a)^q + … (over Q or a number field)
// makes y^i/D_i of order i·q − ord_a(D_i), which must not be negative. The
// branches found must account for all n sheets.
TEST(IntegralBasisRadical, ElementsHaveNoPoleOnAnyBranchAboveFiniteX) {
  for (const RadicalCase& c : radical_cases()) {
    SCOPED_TRACE(c.name);
    const auto basis = integral_basis_radical(c.n, c.p);
    ASSERT_TRUE(basis.has_value());
    for (const BigRat& a : integral_basis_local_data(c.p)) {
      const QPoly shifted = qpoly_compose_linear(c.p, rat(1), a);
      const auto branches = newton_puiseux_algebraic(radical_terms(c.n, shifted), 4);
      uint64_t sheets = 0;
      for (const AlgebraicPuiseuxExpansion& branch : branches) {
        sheets += branch.field_degree;  // one record per sheet, conjugates counted by the field degree
        ASSERT_FALSE(branch.terms.empty());
        const BigRat& q = branch.terms.front().exponent;
        for (uint64_t i = 0; i < c.n; ++i) {
          const BigRat order = BigRat::from_i64(static_cast<int64_t>(i)) * q -
                               BigRat::from_i64(order_at((*basis)[i][i].denominator(), a));
          EXPECT_GE(order.sign(), 0) << "y^" << i << "/D_" << i << " has a pole at x = " << a.to_string();
        }
      }
      EXPECT_EQ(sheets, c.n) << "branches at " << a.to_string();
    }
  }
}

// The discriminant of the integral closure has order n − gcd(n, k) at a root
// of P of multiplicity k (n/gcd(n, k) places of ramification n/gcd(n, k),
// tame). disc(basis) = disc(1, y, …) / Π D_i² must match it: a basis with a
// too small denominator anywhere leaves a larger discriminant.
TEST(IntegralBasisRadical, DiscriminantIsTheMinimalOne) {
  for (const RadicalCase& c : radical_cases()) {
    SCOPED_TRACE(c.name);
    const auto basis = integral_basis_radical(c.n, c.p);
    ASSERT_TRUE(basis.has_value());
    QPoly denominators_squared = qp_int({1});
    for (uint64_t i = 0; i < c.n; ++i)
      denominators_squared = qpoly_mul(denominators_squared, qpoly_pow((*basis)[i][i].denominator(), 2));
    const QPolyDivRem qr = qpoly_divrem(row_echelon_qx(radical_modulus(c.n, c.p)), denominators_squared);
    ASSERT_TRUE(qpoly_is_zero(qr.remainder));
    QPoly expected = qp_int({1});
    const std::vector<QPoly> parts = squarefree_parts(c.p);
    for (uint64_t k = 1; k <= parts.size(); ++k)
      expected = qpoly_mul(expected, qpoly_pow(qpoly_monic(parts[k - 1]), c.n - std::gcd(c.n, k)));
    EXPECT_EQ(qpoly_monic(qr.quotient), expected) << qpoly_text(qr.quotient);
  }
}

TEST(IntegralBasisRadical, AbsentForDegreeBelowTwoAndZeroRadicand) {
  EXPECT_FALSE(integral_basis_radical(0, qp_int({0, 1})).has_value());
  EXPECT_FALSE(integral_basis_radical(1, qp_int({0, 0, 1})).has_value());
  EXPECT_FALSE(integral_basis_radical(2, QPoly{}).has_value());
  EXPECT_FALSE(integral_basis_radical(2, qp_int({0, 0})).has_value());
}

TEST(SquarefreeParts, FixedCasesKeepMultiplicityAsIndex) {
  const QPoly x = qp_int({0, 1});
  struct Case {
    QPoly p;
    std::vector<QPoly> parts;
  };
  const std::vector<Case> cases = {
      {product({{x, 2}}, 2), {qp_int({2}), x}},
      {product({{x, 3}}), {qp_int({1}), qp_int({1}), x}},
      {product({{x, 2}, {x_minus(1), 1}}), {x_minus(1), x}},
      {product({{x_minus(1), 1}, {x_minus(2), 4}}, -3), {qpoly_scale(x_minus(1), rat(-3)), qp_int({1}), qp_int({1}), x_minus(2)}},
      {qp_int({7}), {}},
      {QPoly{}, {}},
      {qp_int({0, 0, 0}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qpoly_text(c.p));
    EXPECT_EQ(squarefree_parts(c.p), c.parts);
  }
}

TEST(SquarefreeParts, MultiplyBackOnRandomProducts) {
  std::mt19937_64 rng(4101);
  for (int trial = 0; trial < 30; ++trial) {
    const QPoly p = test::random_factor_product(rng, qp_int({trial % 5 + 1}), 4, 2, 3);
    SCOPED_TRACE(qpoly_text(p));
    const std::vector<QPoly> parts = squarefree_parts(p);
    QPoly back = qp_int({1});
    for (size_t k = 0; k < parts.size(); ++k) {
      back = qpoly_mul(back, qpoly_pow(parts[k], static_cast<uint32_t>(k + 1)));
      EXPECT_EQ(qpoly_degree(qpoly_gcd(parts[k], qpoly_derivative(parts[k]))), 0);
      if (k > 0) {
        EXPECT_TRUE(parts[k].back() == rat(1));
      }
      for (size_t j = 0; j < k; ++j) EXPECT_EQ(qpoly_degree(qpoly_gcd(parts[j], parts[k])), 0);
    }
    EXPECT_EQ(back, qpoly_trim(p));
    ASSERT_FALSE(parts.empty());
    EXPECT_NE(qpoly_degree(parts.back()), 0);
  }
}

TEST(IsIntegralElement, CharacteristicPolynomialDecides) {
  const CurveModulus cusp = radical_modulus(2, qp_int({0, 0, 0, 1}));  // y^2 = x^3
  const CurveModulus cubic = radical_modulus(3, product({{qp_int({0, 1}), 2}, {x_minus(1), 1}}));
  const CurveModulus line = {qp_int({0, -1}), qp_int({2})};  // 2y = x
  const CurveModulus non_monic = {qp_int({-1}), {}, qp_int({0, 1})};  // x·y^2 = 1
  const RatFn one_over_x(qp_int({1}), qp_int({0, 1}));
  const RatFn one_over_x2(qp_int({1}), qp_int({0, 0, 1}));
  struct Case {
    const char* name;
    const CurveModulus& modulus;
    FunctionFieldElement element;
    bool integral;
  };
  const std::vector<Case> cases = {
      {"y/x on y^2 = x^3", cusp, {RatFn(), one_over_x}, true},
      {"1/x on y^2 = x^3", cusp, {one_over_x}, false},
      {"y/x^2 on y^2 = x^3", cusp, {RatFn(), one_over_x2}, false},
      {"y/x + 1/x on y^2 = x^3", cusp, {one_over_x, one_over_x}, false},
      {"zero", cusp, {}, true},
      {"y^2/x on y^3 = x^2 (x - 1)", cubic, {RatFn(), RatFn(), one_over_x}, true},
      {"y/x on y^3 = x^2 (x - 1)", cubic, {RatFn(), one_over_x}, false},
      {"y^2/x^2 on y^3 = x^2 (x - 1)", cubic, {RatFn(), RatFn(), one_over_x2}, false},
      {"y on 2y = x", line, {RatFn(), RatFn::constant(1)}, true},
      {"y on x y^2 = 1", non_monic, {RatFn(), RatFn::constant(1)}, false},
      {"x y on x y^2 = 1", non_monic, {RatFn(), RatFn::from_poly(qp_int({0, 1}))}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_integral_element(c.modulus, c.element), c.integral) << c.name;
}

TEST(RowEchelonQx, DiscriminantOfThePowerBasis) {
  const QPoly p = qp_int({1, -2, 0, 3});
  struct Case {
    const char* name;
    CurveModulus modulus;
    QPoly discriminant;
  };
  const std::vector<Case> cases = {
      {"y^2 - P", radical_modulus(2, p), qpoly_scale(p, rat(4))},
      {"y^3 - P", radical_modulus(3, p), qpoly_scale(qpoly_pow(p, 2), rat(-27))},
      // y^2 + x y + 1: discriminant x^2 − 4.
      {"y^2 + x y + 1", {qp_int({1}), qp_int({0, 1}), qp_int({1})}, qp_int({-4, 0, 1})},
      // x·y^2 − 1: the trace form of a non-monic modulus, det = 4/x.
      {"x y^2 - 1", {qp_int({-1}), {}, qp_int({0, 1})}, qp_int({4})},
  };
  for (const Case& c : cases) EXPECT_EQ(row_echelon_qx(c.modulus), c.discriminant) << c.name;
}

TEST(IntegralBasisLocalData, RepeatedRationalRoots) {
  struct Case {
    const char* name;
    QPoly d;
    std::vector<BigRat> points;
  };
  const std::vector<Case> cases = {
      {"degree 1", qp_int({3, 1}), {}},
      {"squarefree", qp_int({-1, 0, 1}), {}},
      {"x^2 (x - 1)", product({{qp_int({0, 1}), 2}, {x_minus(1), 1}}), {rat(0)}},
      {"(2x - 1)^2 (x + 3)^3 (x^2 - 2)^2", product({{qp_int({-1, 2}), 2}, {x_minus(-3), 3}, {qp_int({-2, 0, 1}), 2}}),
       {rat(-3), rat(1, 2)}},
      {"(x^2 - 2)^2: no rational point", qpoly_pow(qp_int({-2, 0, 1}), 2), {}},
      {"zero", QPoly{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<BigRat> got = integral_basis_local_data(c.d);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.points) << c.name;
  }
}

}  // namespace
}  // namespace quorvane
