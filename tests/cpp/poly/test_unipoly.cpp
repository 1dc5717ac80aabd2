/*
 * Checks integer polynomial arithmetic in one variable against algebraic identities and small
 * worked cases. Coefficient lists run from the constant term upward, so poly({-2, 0, 4}) is 4x^2 -
 * 2. Refusals surface in three ways that a caller must tell apart: a ContractViolation, an empty
 * optional, or a ConversionError for a power that is too large. The random tests use fixed seeds,
 * so a failing trial can be repeated, and they compare two routes to the same result instead of
 * stored answers.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/errors/area_error.hpp"
#include "core/base/contract.hpp"
#include "core/poly/unipoly.hpp"
#include "tests/cpp/support/unipoly_fixtures.hpp"

namespace quorvane {

namespace {

using test::kX;
using test::poly;
using test::random_poly;
using test::kY;

TEST(UniPoly, VariableMismatch) {
  UniPoly a = poly({1, 1}), b = poly({1, 1}, kY);
  using Op = UniPoly (*)(const UniPoly&, const UniPoly&);
  // The casts pick the borrowing overload; the bare names also cover the consuming forms, and an
  // overload set has no single type for the list.
  for (Op op : {static_cast<Op>(&UniPoly::add), static_cast<Op>(&UniPoly::sub), static_cast<Op>(&UniPoly::mul)}) {
    try {
      (void)op(a, b);
      ADD_FAILURE() << "mismatch accepted";
    } catch (const ContractViolation& e) {
      EXPECT_EQ(std::string(e.what()),
                "UniPoly arithmetic requires both operands to share the same variable (ExprId(3) and ExprId(4))");
    }
  }
  EXPECT_THROW(UniPoly::lcm(a, b), ContractViolation);
  // Unlike lcm, gcd and pseudo_divrem report a variable mismatch as an empty optional, so the
  // value must be tested before it is dereferenced.
  EXPECT_FALSE(UniPoly::gcd(a, b).has_value());
  EXPECT_FALSE(UniPoly::pseudo_divrem(a, b).has_value());
}

TEST(UniPoly, GcdDividesBothAndCofactorsAreCoprime) {
  std::mt19937_64 rng(606);
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(trial);
    UniPoly common = random_poly(rng, trial % 4, 30);
    UniPoly a = UniPoly::mul(common, random_poly(rng, trial % 5 + 1, 30));
    UniPoly b = UniPoly::mul(common, random_poly(rng, trial % 3 + 1, 30));
    UniPoly g = *UniPoly::gcd(a, b);
    EXPECT_GT(g.poly().leading_coeff().sign(), 0);
    // A zero pseudo-remainder shows divisibility only up to a constant multiple of the dividend.
    // The exact division and multiply-back below settle it over the integers.
    auto qa = UniPoly::pseudo_divrem(a, g), qb = UniPoly::pseudo_divrem(b, g);
    EXPECT_TRUE(qa->remainder.is_zero());
    EXPECT_TRUE(qb->remainder.is_zero());
    UniPoly ca(FlintPoly::div(a.poly(), g.poly()), kX), cb(FlintPoly::div(b.poly(), g.poly()), kX);
    EXPECT_EQ(UniPoly::mul(ca, g), a);
    // A gcd of exactly 1 also shows that g took the whole common integer content, not just the
    // common polynomial factor.
    EXPECT_EQ(*UniPoly::gcd(ca, cb), poly({1}));
    // lcm * gcd = a * b up to sign.
    UniPoly l = UniPoly::lcm(a, b);
    UniPoly lg = UniPoly::mul(l, g), ab = UniPoly::mul(a, b);
    EXPECT_TRUE(lg == ab || lg == UniPoly(ab.poly().neg(), kX));
  }
}

TEST(UniPoly, ZeroOperands) {
  UniPoly z = UniPoly::zero(kX), a = poly({-2, 0, 4});
  EXPECT_TRUE(UniPoly::gcd(z, z)->is_zero());
  EXPECT_EQ(*UniPoly::gcd(z, a), a);
  // The gcd is normalised to a positive leading coefficient, so -4x^2 + 2 gives 4x^2 - 2.
  EXPECT_EQ(*UniPoly::gcd(z, UniPoly(a.poly().neg(), kX)), a);
  EXPECT_TRUE(UniPoly::lcm(z, z).is_zero());
  EXPECT_TRUE(UniPoly::lcm(a, z).is_zero());
  EXPECT_TRUE(UniPoly::lcm(z, a).is_zero());
  // A zero divisor throws, whereas a variable mismatch returns an empty optional.
  EXPECT_THROW(UniPoly::pseudo_divrem(a, z), ContractViolation);
  EXPECT_EQ(UniPoly::pow(z, 0), poly({1}));
  // The exponent is 2^32 - 1, the largest uint32_t; a zero base is accepted there because its
  // power stays zero.
  EXPECT_TRUE(UniPoly::pow(z, 4294967295u).is_zero());
}

TEST(UniPoly, LcmSignFollowsLeadingCoefficients) {
  // lcm(-x + 1, x + 1) has the sign of lc(a) * lc(b) = -1.
  UniPoly l = UniPoly::lcm(poly({1, -1}), poly({1, 1}));
  // (1 - x)(1 + x) = 1 - x^2, with leading coefficient -1.
  EXPECT_EQ(l, poly({1, 0, -1}));
}

TEST(UniPoly, PseudoDivisionByNonMonicDivisor) {
  // (x^2 + 1) by 2x: FLINT takes the smallest power, 2(x^2 + 1) = 2x * x + 2.
  UniPoly a = poly({1, 0, 1}), b = poly({0, 2});
  auto qr = UniPoly::pseudo_divrem(a, b);
  EXPECT_EQ(qr->quotient, poly({0, 1}));
  EXPECT_EQ(qr->remainder, poly({2}));
  // The result is checked without reading the power of lc(b) used, so the loop looks for a d with
  // 2^d * a = b * q + r. Here d = 1 fits: 2x^2 + 2 = 2x * x + 2.
  bool identity = false;
  for (uint32_t d = 0; d <= 2; ++d) {
    identity = identity || UniPoly::mul(UniPoly::pow(poly({2}), d), a) ==
                               UniPoly::add(UniPoly::mul(b, qr->quotient), qr->remainder);
  }
  EXPECT_TRUE(identity);
  // deg a < deg b: q = 0, r = a.
  auto small = UniPoly::pseudo_divrem(poly({5}), poly({0, 2}));
  EXPECT_TRUE(small->quotient.is_zero());
  EXPECT_EQ(small->remainder, poly({5}));
}

TEST(UniPoly, PowerCaps) {
  EXPECT_EQ(UniPoly::pow(poly({1, 1}), 3), poly({1, 3, 3, 1}));
  EXPECT_EQ(UniPoly::pow(poly({-1}), 4294967295u), poly({-1}));
  // These are refused for the size of the result, since each exponent fits in uint32_t. 7^(2^30)
  // has degree 0, but its value needs about three billion bits.
  for (auto [base, n] : {std::pair{poly({0, 1}), 4294967295u}, std::pair{poly({1, 1}), 100000u},
                         std::pair{poly({7}), 1u << 30}}) {
    SCOPED_TRACE(base.to_string());
    try {
      (void)UniPoly::pow(base, n);
      ADD_FAILURE() << "power accepted";
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.kind(), ConversionErrorKind::ExponentTooLarge);
      EXPECT_STREQ(e.code(), "E-POLY-004");
    }
  }
}

TEST(UniPoly, SquarefreePart) {
  UniPoly a = UniPoly::mul(UniPoly::pow(poly({-1, 1}), 3), poly({-2, 1}));
  EXPECT_EQ(a.squarefree_part(), UniPoly::mul(poly({-1, 1}), poly({-2, 1})));
  // Content is not kept uniformly: 4x^2 loses its 4 along with the repeated root, while 2x + 2 and
  // 7 come back unchanged.
  EXPECT_EQ(poly({0, 0, 4}).squarefree_part(), poly({0, 1}));
  EXPECT_EQ(poly({2, 2}).squarefree_part(), poly({2, 2}));
  EXPECT_EQ(poly({7}).squarefree_part(), poly({7}));
  EXPECT_TRUE(UniPoly::zero(kX).squarefree_part().is_zero());
}

TEST(UniPoly, EvaluationIsARingMap) {
  std::mt19937_64 rng(707);
  std::uniform_int_distribution<int64_t> small(-50, 50);
  EXPECT_TRUE(UniPoly::zero(kX).eval_rational(BigRat(BigInt(int64_t{3}), BigInt(int64_t{7}))).is_zero());
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    UniPoly a = random_poly(rng, trial % 6, 100), b = random_poly(rng, trial % 4, 100);
    int64_t den = small(rng);
    // A drawn denominator of 0 becomes 1. Negative denominators and common factors, such as 4/-6,
    // are passed to BigRat as drawn.
    BigRat x(BigInt(small(rng)), BigInt(den == 0 ? int64_t{1} : den));
    BigRat pa = a.eval_rational(x), pb = b.eval_rational(x), expected;
    mpq_mul(expected.get_mutable(), pa.get(), pb.get());
    EXPECT_EQ(UniPoly::mul(a, b).eval_rational(x), expected);
    mpq_add(expected.get_mutable(), pa.get(), pb.get());
    EXPECT_EQ(UniPoly::add(a, b).eval_rational(x), expected);
  }
}

TEST(UniPoly, CoefficientAccessBeyond64Bits) {
  // (2^30 x + 3)^3 has leading coefficient 2^90. One coefficient outside int64_t is enough to make
  // the checked accessor return nothing, even though the constant term is 27.
  UniPoly big = UniPoly::pow(poly({3, 1 << 30}), 3);
  EXPECT_FALSE(big.coefficients_i64_checked().has_value());
  auto exact = big.integer_coefficients();
  ASSERT_EQ(exact.size(), 4u);
  EXPECT_EQ(exact[3].to_string(), "1237940039285380274899124224");  // 2^90
  EXPECT_EQ(poly({-5, 0, 9}).coefficients_i64_checked(), (std::vector<int64_t>{-5, 0, 9}));
  EXPECT_EQ(UniPoly::constant(kX, 0), UniPoly::zero(kX));
  EXPECT_EQ(poly({1, 0, 1}, kY).debug_string(), "UniPoly(var=ExprId(4), x^2+1)");
}

TEST(UniPoly, ConsumingFormsMatchBorrowingForms) {
  UniPoly a = poly({1, 2, 3}), b = poly({-4, 5});
  // The copies are temporaries for the consuming overloads to use up, which leaves a and b intact
  // for the borrowing calls.
  EXPECT_EQ(UniPoly::add(UniPoly(a), UniPoly(b)), UniPoly::add(a, b));
  EXPECT_EQ(UniPoly::sub(UniPoly(a), UniPoly(b)), UniPoly::sub(a, b));
  EXPECT_EQ(UniPoly::mul(UniPoly(a), UniPoly(b)), UniPoly::mul(a, b));
  // Fixes the operand order: 1 - (-4) = 5, 2 - 5 = -3, 3 - 0 = 3.
  EXPECT_EQ(UniPoly::sub(a, b), poly({5, -3, 3}));
}

}  // namespace
}  // namespace quorvane
