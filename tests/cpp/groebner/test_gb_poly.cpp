/*
 * Checks sparse polynomials with rational coefficients, from construction through arithmetic to
 * leading terms. Terms are kept in one canonical form, rising in Lex order with equal monomials
 * combined and zeros dropped, so results can be compared directly with polynomials written out by
 * hand. The monomial order is an argument of the leading-term calls and not a property of the
 * polynomial. The last test compares sums and products with arithmetic on values at random points.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/base/contract.hpp"
#include "core/groebner/gb_poly.hpp"
#include "tests/cpp/support/groebner_reference.hpp"
#include "tests/cpp/support/groebner_systems.hpp"

namespace quorvane {
namespace {

using test::gb;
using test::rat;
using Vec = std::vector<uint32_t>;

TEST(GbPoly, ConstructorsKeepTheirVariableCount) {
  // A zero polynomial has no terms to read a variable count from, so the count must be kept apart
  // from them.
  GbPoly zero = GbPoly::constant(rat(0), 3);
  EXPECT_TRUE(zero.is_zero());
  EXPECT_EQ(zero.n_vars(), 3u);
  GbPoly five = GbPoly::constant(rat(5), 2);
  ASSERT_EQ(five.term_count(), 1u);
  EXPECT_EQ(Vec(five.exponents(0).begin(), five.exponents(0).end()), (Vec{0, 0}));
  // The count comes from the length of the exponent vector, even though the zero coefficient
  // leaves no term.
  GbPoly m = GbPoly::monomial(Vec{1, 0, 2, 0}, rat(0));
  EXPECT_TRUE(m.is_zero());
  EXPECT_EQ(m.n_vars(), 4u);
  EXPECT_EQ(GbPoly::monomial(Vec{2, 1}, rat(3, 4)).n_vars(), 2u);
}

TEST(GbPoly, TermsAreStoredInLexOrderWithoutZeros) {
  // x*y^2 - 3 + 2 + y^2 x - 2 x y^2 combines to -1 (the y^2 x terms cancel).
  GbPoly p = gb(2, {{rat(1), {1, 2}}, {rat(-3), {0, 0}}, {rat(2), {0, 0}}, {rat(1), {1, 2}}, {rat(-2), {1, 2}},
                    {rat(7), {0, 1}}});
  ASSERT_EQ(p.term_count(), 2u);
  EXPECT_EQ(Vec(p.exponents(0).begin(), p.exponents(0).end()), (Vec{0, 0}));
  EXPECT_EQ(Vec(p.exponents(1).begin(), p.exponents(1).end()), (Vec{0, 1}));
  ASSERT_NE(p.coefficient_of(Vec{0, 1}), nullptr);
  EXPECT_EQ(*p.coefficient_of(Vec{0, 1}), rat(7));
  EXPECT_EQ(p.coefficient_of(Vec{1, 2}), nullptr);
  // A vector of the wrong length is answered with null, like an absent monomial, and does not
  // throw.
  EXPECT_EQ(p.coefficient_of(Vec{0, 1, 0}), nullptr);
}

TEST(GbPoly, Arithmetic) {
  GbPoly a = gb(2, {{rat(1), {1, 0}}, {rat(1), {0, 0}}});   // x + 1
  GbPoly b = gb(2, {{rat(1), {1, 0}}, {rat(-1), {0, 0}}});  // x - 1
  EXPECT_EQ(GbPoly::mul(a, b), gb(2, {{rat(1), {2, 0}}, {rat(-1), {0, 0}}}));
  GbPoly cancelled = GbPoly::add(a, GbPoly::neg(a));
  EXPECT_TRUE(cancelled.is_zero());
  EXPECT_EQ(cancelled.n_vars(), 2u);
  EXPECT_EQ(GbPoly::sub(a, b), GbPoly::constant(rat(2), 2));
  EXPECT_TRUE(GbPoly::scale(a, rat(0)).is_zero());
  EXPECT_EQ(GbPoly::scale(a, rat(1, 2)), gb(2, {{rat(1, 2), {1, 0}}, {rat(1, 2), {0, 0}}}));
  EXPECT_EQ(GbPoly::mul_term(a, Vec{0, 3}, rat(-2)), gb(2, {{rat(-2), {1, 3}}, {rat(-2), {0, 3}}}));
  // Both operands must have the same variable count, here 2 against 3, even when one of them is
  // zero.
  EXPECT_THROW(GbPoly::add(a, GbPoly(3)), ContractViolation);
}

TEST(GbPoly, LeadingTermsUnderEachOrder) {
  // x^2 y + x y^3.
  GbPoly p = gb(2, {{rat(2), {2, 1}}, {rat(-3), {1, 3}}});
  // Lex looks at x first, and 2 beats 1. Grlex compares total degrees first, and 1 + 3 beats 2 +
  // 1.
  EXPECT_EQ(*p.leading_monomial(MonomialOrder::Lex), (Vec{2, 1}));
  EXPECT_EQ(*p.leading_monomial(MonomialOrder::Grlex), (Vec{1, 3}));
  EXPECT_EQ(*p.leading_coefficient(MonomialOrder::Grevlex), rat(-3));
  EXPECT_EQ(p.monic(MonomialOrder::Lex), gb(2, {{rat(1), {2, 1}}, {rat(-3, 2), {1, 3}}}));
  GbPoly zero(2);
  EXPECT_FALSE(zero.leading_monomial(MonomialOrder::Lex).has_value());
  EXPECT_FALSE(zero.leading_term(MonomialOrder::Grevlex).has_value());
  // Zero has no leading coefficient to divide by, so monic hands back zero.
  EXPECT_TRUE(zero.monic(MonomialOrder::Grlex).is_zero());
}

// A product whose exponent would pass 2^32 - 1 is refused, never wrapped.
TEST(GbPoly, ExponentOverflowIsRefused) {
  GbPoly big = GbPoly::monomial(Vec{0xFFFFFFFFu, 0}, rat(1));
  GbPoly x = GbPoly::monomial(Vec{1, 0}, rat(1));
  EXPECT_THROW(GbPoly::mul(big, x), LimitExceeded);
  EXPECT_THROW(GbPoly::mul_term(big, Vec{1, 0}, rat(1)), LimitExceeded);
  // The limit holds for each exponent alone: both may stand at 2^32 - 1, and their sum 2^33 - 2
  // needs the 64-bit total degree.
  EXPECT_EQ(GbPoly::mul_term(big, Vec{0, 0xFFFFFFFFu}, rat(1)).total_degree(), uint64_t{0x1FFFFFFFEull});
}

// Sums and products agree with evaluation at random rational points.
TEST(GbPoly, ArithmeticAgreesWithEvaluation) {
  std::mt19937_64 rng(77);
  for (int round = 0; round < 40; ++round) {
    GbPoly a = test::random_gbpoly(rng, 3, 6, 4, 9);
    GbPoly b = test::random_gbpoly(rng, 3, 5, 4, 9);
    // The cast comes before the subtraction because rng() is unsigned and 0 - 3 would wrap. The
    // first coordinate runs from -3/2 to 3/2, zero included.
    std::vector<BigRat> point{rat(static_cast<int64_t>(rng() % 7) - 3, 2), rat(static_cast<int64_t>(rng() % 5) + 1),
                              rat(-2, static_cast<int64_t>(rng() % 3) + 1)};
    BigRat va = test::eval_gbpoly(a, point);
    BigRat vb = test::eval_gbpoly(b, point);
    // Evaluation respects products and sums, so a lost or wrongly combined term shows up as a
    // different value at most points, without a second implementation to compare with.
    EXPECT_EQ(test::eval_gbpoly(GbPoly::mul(a, b), point), va * vb);
    EXPECT_EQ(test::eval_gbpoly(GbPoly::add(a, b), point), va + vb);
  }
}

}  // namespace
}  // namespace quorvane
