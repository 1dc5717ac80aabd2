#include <gtest/gtest.h>

#include <string>

#include "core/errors/area_error.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/refused_constant.hpp"
#include "core/poly/unipoly.hpp"
#include "core/solver/poly_system.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class RefusedConstantTest : public test::ExprFixture {
 protected:
  // The error of reading e as a UniPoly in x (over Z, or naming `named`).
  ConversionError uni_error(ExprId e, CoefficientRing named = CoefficientRing::Integer) {
    try {
      UniPoly::from_symbolic(e, x, pool, nullptr, named);
    } catch (const ConversionError& err) {
      return err;
    }
    ADD_FAILURE() << "expression converted";
    return ConversionError(ConversionErrorKind::ZeroDenominator, "");
  }
  std::string system_error(ExprId e, const std::vector<ExprId>& vars) {
    try {
      expr_to_gbpoly(pool, e, vars);
    } catch (const SolverError& err) {
      return err.message();
    }
    ADD_FAILURE() << "expression converted";
    return "";
  }
  static std::string named(const std::string& ring, const std::string& constant, const std::string& number) {
    return "polynomials are read here with " + ring + " coefficients, and the constant " + constant +
           " is not read as " + number;
  }
};

TEST_F(RefusedConstantTest, AConstantIsNamedWithTheRingOfTheReading) {
  const ExprId sqrt2 = fn("sqrt", {n(2)});
  const ExprId e = sub(pw(x, n(2)), mul({sqrt2, x}));
  const ConversionError over_z = uni_error(e);
  EXPECT_EQ(over_z.kind(), ConversionErrorKind::UnsupportedFunction);
  EXPECT_EQ(over_z.message(), named("integer", "sqrt(2)", "an integer"));
  EXPECT_EQ(uni_error(e, CoefficientRing::Rational).message(), named("rational", "sqrt(2)", "a rational number"));
  // The reading over Q names its own ring, also where its integer pass refuses.
  try {
    UniPoly::from_symbolic_rational(add({mul({q(1, 2), x}), sqrt2}), x, pool);
    ADD_FAILURE() << "expression converted";
  } catch (const ConversionError& err) {
    EXPECT_EQ(err.message(), named("rational", "sqrt(2)", "a rational number"));
  }
  // A power keeps its kind; the constant is named whole.
  const ConversionError power = uni_error(mul({x, pw(n(2), q(1, 2))}));
  EXPECT_EQ(power.kind(), ConversionErrorKind::NonConstantExponent);
  EXPECT_EQ(power.message(), named("integer", "2^(1/2)", "an integer"));
  EXPECT_EQ(system_error(mul({x, fn("exp", {add({sqrt2, n(1)})})}), {x}),
            "not a polynomial: " + named("rational", "exp((sqrt(2) + 1))", "a rational number"));
}

TEST_F(RefusedConstantTest, ANodeHoldingASymbolOrAVariableKeepsItsText) {
  EXPECT_EQ(uni_error(fn("sin", {y})).message(), "function 'sin' cannot appear in a polynomial");
  EXPECT_EQ(uni_error(pw(add({fn("sqrt", {n(2)}), x}), q(1, 2))).message(), "exponent is not a constant integer");
  // A listed node of any kind is a variable: exp(sqrt(2)) over [sqrt(2)] is a
  // function of it.
  const ExprId sqrt2 = fn("sqrt", {n(2)});
  EXPECT_EQ(system_error(fn("exp", {sqrt2}), {sqrt2}), "not a polynomial: function 'exp' is not a polynomial");
  const auto none = [](ExprId) { return false; };
  EXPECT_FALSE(constant_refusal(pool, fn("exp", {sqrt2}), CoefficientRing::Integer,
                                [&](ExprId id) { return id == sqrt2; }));
  EXPECT_TRUE(constant_refusal(pool, fn("exp", {sqrt2}), CoefficientRing::Integer, none));
  EXPECT_FALSE(constant_refusal(pool, fn("f", {pool.pos_infinity()}), CoefficientRing::Integer, none));
}

TEST_F(RefusedConstantTest, TheFirstRefusalInOperandOrderIsReported) {
  // A sum is read in its stored order, the older node first.
  const ExprId sqrt3 = fn("sqrt", {n(3)});
  const ExprId sin_x = fn("sin", {x});
  const ExprId cos_x = fn("cos", {x});
  const ExprId sqrt5 = fn("sqrt", {n(5)});
  EXPECT_EQ(uni_error(add({sin_x, sqrt3})).message(), named("integer", "sqrt(3)", "an integer"));
  EXPECT_EQ(uni_error(add({sqrt5, cos_x})).message(), "function 'cos' cannot appear in a polynomial");
  EXPECT_EQ(system_error(add({sin_x, sqrt3}), {x}),
            "not a polynomial: " + named("rational", "sqrt(3)", "a rational number"));
  EXPECT_EQ(system_error(add({sqrt5, cos_x}), {x}), "not a polynomial: function 'cos' is not a polynomial");
}

TEST_F(RefusedConstantTest, ALongConstantIsCutInTheText) {
  std::vector<ExprId> terms;
  for (int64_t k = 2; k < 200; ++k) terms.push_back(fn("sqrt", {n(k)}));
  const ExprId e = mul({x, fn("exp", {add(terms)})});
  try {
    MultiPoly::from_symbolic(e, {x, y}, pool);
    ADD_FAILURE() << "expression converted";
  } catch (const ConversionError& err) {
    EXPECT_LT(err.message().size(), 400u);
    EXPECT_NE(err.message().find("\xE2\x80\xA6 is not read as an integer"), std::string::npos) << err.message();
  }
}

}  // namespace
}  // namespace quorvane
