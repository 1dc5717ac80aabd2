/*
 * Converts symbolic expressions held in an expression pool to polynomials in x and back, and pins
 * down which error each refused shape gives. The fixture supplies the pool, the symbols and short
 * builders; from_symbolic takes an expression id, the variable and the pool. Coefficients are read
 * from the constant term upward. Beyond plain values, the tests fix the order in which errors are
 * found, the refusal of oversized powers, and the handling of very deep or heavily shared
 * expressions. Comparing ids is enough to compare expressions in the round-trip tests, because
 * equal nodes are interned once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/errors/area_error.hpp"
#include "core/kernel/pool.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/poly/unipoly.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

// Turns a conversion into a plain value to compare: its coefficients, its error kind or its error
// message. Only ConversionError is caught, so another exception type still fails the test.
class Convert : public test::ExprFixture {
 protected:
  std::vector<int64_t> coeffs(ExprId e) { return UniPoly::from_symbolic(e, x, pool).coefficients_i64(); }

  // The kind of the conversion error, or a failure when it converts.
  ConversionErrorKind error_of(ExprId e) {
    try {
      UniPoly::from_symbolic(e, x, pool);
    } catch (const ConversionError& err) {
      return err.kind();
    }
    ADD_FAILURE() << "expression converted";
    // No test here expects ZeroDenominator, so a conversion that wrongly succeeds also fails the
    // caller's comparison.
    return ConversionErrorKind::ZeroDenominator;
  }
  std::string message_of(ExprId e) {
    try {
      UniPoly::from_symbolic(e, x, pool);
    } catch (const ConversionError& err) {
      return err.message();
    }
    return "";
  }
};

TEST_F(Convert, PolynomialShapes) {
  // x - x
  EXPECT_TRUE(UniPoly::from_symbolic(add({x, mul({n(-1), x})}), x, pool).is_zero());
  EXPECT_EQ(coeffs(x), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(coeffs(pw(x, n(0))), (std::vector<int64_t>{1}));
  // (x + 1)^3 * (2x - 3) + 0 * x^5
  ExprId e = add({mul({pw(add({x, n(1)}), n(3)), add({mul({n(2), x}), n(-3)})}), mul({n(0), pw(x, n(5))})});
  // (x^3 + 3x^2 + 3x + 1)(2x - 3) = 2x^4 + 3x^3 - 3x^2 - 7x - 3. The zero multiple of x^5 must
  // leave no trailing entry, or the vectors would differ in length.
  EXPECT_EQ(coeffs(e), (std::vector<int64_t>{-3, -7, -3, 3, 2}));
  // Mul with the same factor twice and a single-element Add.
  EXPECT_EQ(coeffs(mul({x, x, add({n(4)})})), (std::vector<int64_t>{0, 0, 4}));
}

TEST_F(Convert, ErrorTable) {
  ExprId rational = pool.rational(BigInt(int64_t{1}), BigInt(int64_t{2}));
  // Interned directly as a RationalNode, so that the exponent case below has a rational node whose
  // value is 1.
  ExprId rational_one = pool.intern(RationalNode{BigRat(BigInt(int64_t{3}), BigInt(int64_t{3}))});
  struct Case {
    const char* name;
    ExprId expr;
    ConversionErrorKind kind;
  };
  // Some rows fix precedence as well as kind. y^0 is refused, so the base is checked even when the
  // power would be 1; sin(x)^y reports the exponent, so that is judged before the base. A float is
  // refused even when its value is the integer 2, and 2^32 is one more than a uint32_t exponent
  // can hold.
  const Case cases[] = {
      {"foreign symbol", add({x, y}), ConversionErrorKind::UnexpectedSymbol},
      {"foreign symbol under x^0", pw(y, n(0)), ConversionErrorKind::UnexpectedSymbol},
      {"same name, other domain", pool.symbol("x", Domain::Positive), ConversionErrorKind::UnexpectedSymbol},
      {"rational coefficient", mul({rational, x}), ConversionErrorKind::NonIntegerCoefficient},
      {"float", pool.float_(2.0, 53), ConversionErrorKind::NonIntegerCoefficient},
      {"symbolic exponent beats a bad base", pw(pool.func("sin", {x}), y), ConversionErrorKind::NonConstantExponent},
      {"rational exponent with denominator 1", pw(x, rational_one), ConversionErrorKind::NonConstantExponent},
      {"negative exponent", pw(x, n(-1)), ConversionErrorKind::NegativeExponent},
      {"exponent 2^32", pw(x, big("4294967296")), ConversionErrorKind::ExponentTooLarge},
      {"function", add({n(1), pool.func("sin", {x})}), ConversionErrorKind::UnsupportedFunction},
      {"piecewise", pool.piecewise({{pool.pred_true(), x}}, n(0)), ConversionErrorKind::UnsupportedFunction},
      {"big O", pool.big_o(x), ConversionErrorKind::UnsupportedFunction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.expr), c.kind);
  }
  EXPECT_EQ(message_of(add({x, y})), "unexpected free symbol 'y' in polynomial expression");
  EXPECT_EQ(message_of(pool.func("sin", {x})), "function 'sin' cannot appear in a polynomial");
  // A quantifier has no function name of its own, so the message uses a fixed word.
  EXPECT_EQ(message_of(pool.forall(x, x)), "function 'quantifier' cannot appear in a polynomial");
}

TEST_F(Convert, FirstFailingOperandIsReported) {
  // Operands are read in stored order: the Add's sort puts the older node first.
  ExprId sin_x = pool.func("sin", {x});
  // sin_x is both the older node and the first factor listed, so it is met first whether operands
  // are read by age or as written.
  ExprId cos_x = pool.func("cos", {x});
  EXPECT_EQ(message_of(mul({sin_x, cos_x})), "function 'sin' cannot appear in a polynomial");
  // A zero factor does not hide a later failure.
  EXPECT_EQ(error_of(mul({n(0), y})), ConversionErrorKind::UnexpectedSymbol);
}

TEST_F(Convert, HugeExponentsAreRefusedWithoutBuildingAnything) {
  struct Case {
    const char* name;
    ExprId expr;
  };
  // These exponents fit in uint32_t, so the refusal comes from the size of the result. 3^(2^31) is
  // a constant of about 3.4 billion bits, (x^4 + 1)^(2^23) would have degree 2^25, and the product
  // of three powers would reach degree 3 * 2^23 = 25165824.
  const Case cases[] = {
      {"x^(2^32 - 1)", pw(x, big("4294967295"))},
      {"(x + 1)^(10^6)", pw(add({x, n(1)}), n(1000000))},
      {"3^(2^31)", pw(n(3), big("2147483648"))},
      {"(x^2^23)^3 through a product", mul({pw(x, n(1 << 23)), pw(x, n(1 << 23)), pw(x, n(1 << 23))})},
      {"(x^4 + 1)^(2^23)", pw(add({pw(x, n(4)), n(1)}), n(1 << 23))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.expr), ConversionErrorKind::ExponentTooLarge);
  }
  // Bases whose powers stay small pass at the largest exponent.
  EXPECT_EQ(coeffs(pw(n(1), big("4294967295"))), (std::vector<int64_t>{1}));
  // 2^32 - 1 is odd, so the sign survives.
  EXPECT_EQ(coeffs(pw(n(-1), big("4294967295"))), (std::vector<int64_t>{-1}));
  EXPECT_TRUE(UniPoly::from_symbolic(pw(n(0), big("4294967295")), x, pool).is_zero());
  // A large degree alone is no reason for refusal: x^100000 is a single term with coefficient 1.
  EXPECT_EQ(UniPoly::from_symbolic(pw(x, n(100000)), x, pool).degree(), 100000);
}

TEST_F(Convert, PowersMatchRepeatedProducts) {
  // Sparse and dense bases take different routes; both must agree with FLINT.
  const ExprId bases[] = {add({x, n(1)}), add({pw(x, n(50)), n(-2)}), add({mul({n(3), pw(x, n(2))}), x, n(-1)})};
  for (ExprId base : bases) {
    // The base is converted once and raised by UniPoly::pow, which gives an answer independent of
    // how the converter expands a Pow node.
    UniPoly b = UniPoly::from_symbolic(base, x, pool);
    for (int e : {0, 1, 2, 7, 12}) {
      SCOPED_TRACE(e);
      EXPECT_EQ(UniPoly::from_symbolic(pw(base, n(e)), x, pool), UniPoly::pow(b, static_cast<uint32_t>(e)));
    }
  }
}

TEST_F(Convert, DeepSumConvertsWithoutRecursion) {
  // A sum built in a loop: each level is Add(previous, x^k).
  ExprId acc = n(0);
  const int depth = 100000;
  // The coefficients run from 1 to 7 and are never zero or negative, so no power cancels and the
  // degree ends at 49, the largest k % 50.
  for (int k = 1; k <= depth; ++k) acc = add({acc, mul({n(k % 7 + 1), pw(x, n(k % 50))})});
  UniPoly p = UniPoly::from_symbolic(acc, x, pool);
  int64_t expected_constant = 0;
  // Only multiples of 50 give x^0. For example, k = 50 adds 50 % 7 + 1 = 2 to the constant term.
  for (int k = 1; k <= depth; ++k) expected_constant += (k % 50 == 0) ? (k % 7 + 1) : 0;
  EXPECT_EQ(p.coefficients_i64()[0], expected_constant);
  EXPECT_EQ(p.degree(), 49);
}

TEST_F(Convert, SharedNodesAreConvertedOnce) {
  // e_{k+1} = e_k + e_k: 2^200 paths, 200 distinct nodes.
  ExprId e = add({x, n(1)});
  // Each round doubles the polynomial: x + 1, 2x + 2, 4x + 4. A converter that walked both
  // operands separately would never finish, so the result for a node has to be reused.
  for (int k = 0; k < 200; ++k) e = add({e, e});
  UniPoly p = UniPoly::from_symbolic(e, x, pool);
  auto c = p.integer_coefficients();
  ASSERT_EQ(c.size(), 2u);
  BigInt two_200;
  mpz_ui_pow_ui(two_200.get_mutable(), 2, 200);
  EXPECT_EQ(c[0], two_200);
  EXPECT_EQ(c[1], two_200);
}

TEST_F(Convert, RationalConversionScalesByDenominatorLcm) {
  ExprId half = pool.rational(BigInt(int64_t{1}), BigInt(int64_t{2}));
  ExprId third = pool.rational(BigInt(int64_t{1}), BigInt(int64_t{3}));
  ExprId e = add({mul({half, x}), third});
  EXPECT_EQ(error_of(e), ConversionErrorKind::NonIntegerCoefficient);
  // The denominators 2 and 3 have lcm 6, and 6(x/2 + 1/3) = 3x + 2. The scale is not part of the
  // coefficients, so they match the expression only up to that factor.
  EXPECT_EQ(UniPoly::from_symbolic_rational(e, x, pool).coefficients_i64(), (std::vector<int64_t>{2, 3}));
  // (x/2 + 1/3)^2 = (9x^2 + 12x + 4) / 36
  EXPECT_EQ(UniPoly::from_symbolic_rational(pw(e, n(2)), x, pool).coefficients_i64(),
            (std::vector<int64_t>{4, 12, 9}));
  // Rational conversion relaxes the rule for exact fractions alone; floats and foreign symbols are
  // still refused.
  EXPECT_THROW(UniPoly::from_symbolic_rational(add({x, pool.float_(0.5, 53)}), x, pool), ConversionError);
  EXPECT_THROW(UniPoly::from_symbolic_rational(add({half, y}), x, pool), ConversionError);
}

TEST_F(Convert, ToExprShapes) {
  EXPECT_EQ(UniPoly::zero(x).to_expr(pool), n(0));
  // A coefficient of 1 and an exponent of 1 are left out, so the result is the symbol itself and
  // not a product or power around it.
  EXPECT_EQ(UniPoly::from_symbolic(x, x, pool).to_expr(pool), x);
  UniPoly p = UniPoly::from_symbolic(add({mul({n(-1), pw(x, n(3))}), x, n(5)}), x, pool);
  ExprId e = p.to_expr(pool);
  std::vector<ExprId> expected = {n(5), x, mul({n(-1), pw(x, n(3))})};
  // An Add stores its terms sorted by id, not by degree, so the expected list needs the same
  // order.
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(pool.kind(e), NodeKind::Add);
  EXPECT_EQ(pool.node(e).as<AddNode>().terms, expected);
}

TEST_F(Convert, ExpressionRoundTripIsIdentity) {
  std::mt19937_64 rng(505);
  std::uniform_int_distribution<int64_t> coeff(-1000000, 1000000);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    // Lengths run from 1 to 12, which includes constants.
    std::vector<BigInt> c(static_cast<size_t>(trial % 12) + 1);
    for (auto& v : c) {
      v = BigInt(coeff(rng));
      // Shifting by 90 bits in every third trial covers coefficients that int64_t cannot hold; a
      // drawn zero stays zero.
      if (trial % 3 == 0) mpz_mul_2exp(v.get_mutable(), v.get(), 90);  // beyond 64 bits
    }
    UniPoly p(FlintPoly::from_integer_coeffs(c), x);
    ExprId e = p.to_expr(pool);
    UniPoly back = UniPoly::from_symbolic(e, x, pool);
    EXPECT_EQ(back, p);
    // The same id shows that to_expr rebuilds the identical expression, which is stricter than an
    // equal value.
    EXPECT_EQ(back.to_expr(pool), e);
  }
}

}  // namespace
}  // namespace quorvane
