#include <gtest/gtest.h>

#include <random>

#include "core/groebner/reduce.hpp"
#include "tests/cpp/support/groebner_reference.hpp"
#include "tests/cpp/support/groebner_systems.hpp"

namespace quorvane {
namespace {

using test::gb;
using test::rat;

// x is variable 0, y variable 1.
const GbPoly kXy2MinusX = gb(2, {{rat(1), {1, 2}}, {rat(-1), {1, 0}}});
const GbPoly kXyMinus1 = test::xy_minus_1();
const GbPoly kY2Minus1 = gb(2, {{rat(1), {0, 2}}, {rat(-1), {0, 0}}});

TEST(NormalForm, DivisorOrderDecidesForANonBasis) {
  EXPECT_EQ(normal_form(kXy2MinusX, {kXyMinus1, kY2Minus1}, MonomialOrder::Lex),
            gb(2, {{rat(-1), {1, 0}}, {rat(1), {0, 1}}}));
  EXPECT_TRUE(normal_form(kXy2MinusX, {kY2Minus1, kXyMinus1}, MonomialOrder::Lex).is_zero());
}

TEST(NormalForm, EdgeCases) {
  EXPECT_EQ(normal_form(kXy2MinusX, {}, MonomialOrder::Grevlex), kXy2MinusX);
  EXPECT_EQ(normal_form(kXy2MinusX, {GbPoly(2), GbPoly(2)}, MonomialOrder::Grevlex), kXy2MinusX);
  EXPECT_TRUE(normal_form(kXy2MinusX, {GbPoly::constant(rat(1), 2)}, MonomialOrder::Lex).is_zero());
  GbPoly zero = normal_form(GbPoly(5), {kXyMinus1}, MonomialOrder::Lex);
  EXPECT_TRUE(zero.is_zero());
  EXPECT_EQ(zero.n_vars(), 5u);
  // A divisor in another number of variables never divides.
  GbPoly x3 = gb(3, {{rat(1), {1, 0, 0}}});
  EXPECT_EQ(normal_form(kXy2MinusX, {x3}, MonomialOrder::Lex), kXy2MinusX);
  // Divisors need not be monic; rational coefficients stay exact.
  GbPoly twice = GbPoly::scale(kY2Minus1, rat(2, 3));
  EXPECT_EQ(normal_form(gb(2, {{rat(5, 7), {0, 3}}}), {twice}, MonomialOrder::Grlex),
            gb(2, {{rat(5, 7), {0, 1}}}));
}

TEST(SPolynomial, CancelsTheLeadingTerms) {
  GbPoly f = gb(2, {{rat(1), {2, 1}}, {rat(-1), {0, 0}}});
  GbPoly g = gb(2, {{rat(1), {1, 2}}, {rat(-1), {1, 0}}});
  EXPECT_EQ(s_polynomial(f, g, MonomialOrder::Grlex), gb(2, {{rat(1), {2, 0}}, {rat(-1), {0, 1}}}));
  EXPECT_TRUE(s_polynomial(f, GbPoly(2), MonomialOrder::Lex).is_zero());
  EXPECT_TRUE(s_polynomial(GbPoly(2), f, MonomialOrder::Lex).is_zero());
  EXPECT_TRUE(s_polynomial(f, f, MonomialOrder::Grevlex).is_zero());
  EXPECT_TRUE(s_polynomial(f, GbPoly::scale(f, rat(-3, 5)), MonomialOrder::Grevlex).is_zero());
}

// The fraction-free packed engine gives the rational division's remainder
// exactly, term for term, on random inputs and divisor lists that are not
// Groebner bases (so the divisor choice shows).
TEST(NormalForm, AgreesWithRationalDivision) {
  std::mt19937_64 rng(424242);
  for (MonomialOrder order : {MonomialOrder::Lex, MonomialOrder::Grlex, MonomialOrder::Grevlex}) {
    for (int round = 0; round < 60; ++round) {
      size_t n = 1 + rng() % 3;
      GbPoly p = test::random_gbpoly(rng, n, 8, 5, 20);
      std::vector<GbPoly> divisors;
      for (size_t k = 0, count = 1 + rng() % 4; k < count; ++k) {
        divisors.push_back(test::random_gbpoly(rng, n, 1 + static_cast<int>(rng() % 4), 3, 6));
      }
      if (rng() % 5 == 0) divisors.push_back(GbPoly(n));
      GbPoly want = test::reference_normal_form(p, divisors, order);
      EXPECT_EQ(normal_form(p, divisors, order), want) << "order " << order.name() << " round " << round;
    }
  }
}

// Exponents past the narrowest packing widen the packing; the result does not change.
TEST(NormalForm, HighDegreesWidenThePacking) {
  GbPoly p = gb(2, {{rat(1), {300, 0}}, {rat(1), {0, 40000}}});
  GbPoly g = gb(2, {{rat(1), {2, 0}}, {rat(-1), {0, 1}}});  // x^2 - y
  GbPoly r = normal_form(p, {g}, MonomialOrder::Lex);
  EXPECT_EQ(r, gb(2, {{rat(1), {0, 150}}, {rat(1), {0, 40000}}}));
  EXPECT_EQ(r, test::reference_normal_form(p, {g}, MonomialOrder::Lex));
}

}  // namespace
}  // namespace quorvane
