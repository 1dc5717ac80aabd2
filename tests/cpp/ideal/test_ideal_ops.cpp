/*
 * Exercises the ideal operations and the conversions between multivariate and univariate
 * polynomials on small inputs worked out by hand. Variables are addressed by their index in the
 * PolyText list, so 0 is x and 1 is y throughout. Results that are ideals are compared with
 * same_ideal, since different generators can describe the same ideal.
 */
#include <gtest/gtest.h>

#include "core/ideal/ideal_ops.hpp"
#include "core/ideal/univariate_model.hpp"
#include "tests/cpp/support/groebner_systems.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"

namespace quorvane {
namespace {

using test::lex_basis;
using test::rat;

TEST(IdealOps, VariablesAndExtraVariableRoundTrip) {
  test::PolyText P({"x", "y", "z"});
  EXPECT_EQ(GbPoly::variable(3, 1), P("y"));
  // With two variables the valid indices are 0 and 1.
  EXPECT_THROW(GbPoly::variable(2, 2), ContractViolation);
  GbPoly p = P("3*x^2*z - 5*y + 1");
  EXPECT_EQ(drop_extra_variable(lift_extra_variable(p)), p);
  // t*x0 + x0 in the lifted ring keeps only x0.
  GbPoly lifted = lift_extra_variable(P("x"));
  EXPECT_EQ(drop_extra_variable(GbPoly::add(GbPoly::mul_by_first_variable(lifted), lifted)), P("x"));
  EXPECT_EQ(p.main_variable(), 0u);
  // The lowest index that occurs decides, not the degree: y wins over z^4.
  EXPECT_EQ(P("y*z + z^4").main_variable(), 1u);
  EXPECT_FALSE(P("7").main_variable().has_value());
  EXPECT_EQ(P("y*z + z^4").degree_in(2), 4u);
  EXPECT_TRUE(P("y*z + 1").only_variables_from(1));
  EXPECT_FALSE(P("x + z").only_variables_from(1));
  // The zero polynomial is refused even from index 0, unlike a test that merely looks for
  // forbidden variables.
  EXPECT_FALSE(GbPoly(3).only_variables_from(0));
}

TEST(IdealOps, UnitAndSameIdeal) {
  test::PolyText P({"x", "y"});
  // A nonzero constant is invertible over the rationals, so 2 generates everything.
  EXPECT_TRUE(is_unit_ideal({P("2")}));
  EXPECT_FALSE(is_unit_ideal({P("x + 1")}));
  // No generators means the zero ideal.
  EXPECT_FALSE(is_unit_ideal({}));
  EXPECT_TRUE(same_ideal(lex_basis(P({"x", "y"})), lex_basis(P({"y", "x"}))));
  // (x*y) lies inside (x), so containment in one direction must not pass as equality.
  EXPECT_FALSE(same_ideal(lex_basis(P({"x"})), lex_basis(P({"x*y"}))));
}

// Saturation and intersection eliminate t, which needs an elimination order:
// they compute under Lex whatever the caller works in.
TEST(IdealOps, SaturationAndIntersection) {
  test::PolyText P({"x", "y"});
  struct Case {
    std::vector<std::string> ideal;
    size_t var;
    std::vector<std::string> expected;
  };
  // Saturation keeps each polynomial that some power of the variable multiplies into the ideal. So
  // x^2 saturated by x gives 1, while x*y - 1 stays as it is because x is already invertible
  // modulo it.
  const Case saturations[] = {
      {{"x*y"}, 0, {"y"}},
      {{"x^2"}, 0, {"1"}},
      {{"x^2*y", "x*y^2"}, 0, {"y"}},
      {{"x^2", "x*y"}, 1, {"x"}},
      {{"x*y - 1"}, 0, {"x*y - 1"}},
  };
  for (const Case& c : saturations) {
    GroebnerBasis s = saturate_by_variable(lex_basis(P(c.ideal)).generators, c.var);
    EXPECT_EQ(s.order, MonomialOrder::Lex);
    EXPECT_TRUE(same_ideal(s, lex_basis(P(c.expected)))) << c.ideal.front();
  }
  EXPECT_TRUE(same_ideal(intersect_ideals(P({"x"}), P({"y"})), lex_basis(P({"x*y"}))));
  EXPECT_TRUE(same_ideal(intersect_ideals(P({"x"}), P({"x^2", "y"})), lex_basis(P({"x^2", "x*y"}))));
  // A grevlex basis in, the right ideal out: (1, 1) is a point of I, so
  // I ∩ (x - 1, y - 1) = I.
  GroebnerBasis grevlex{buchberger(P({"x*y - 1", "x^2 - y"}), MonomialOrder::Grevlex), MonomialOrder::Grevlex};
  EXPECT_TRUE(same_ideal(intersect_ideals(grevlex.generators, P({"x - 1", "y - 1"})), grevlex));
  // At (-1, 1) x*y - 1 is -2, so the point is not a solution and intersecting with its ideal gives
  // something strictly smaller.
  EXPECT_FALSE(same_ideal(intersect_ideals(grevlex.generators, P({"x + 1", "y - 1"})), grevlex));
  EXPECT_TRUE(intersect_ideals({}, P({"x"})).generators.empty());
}

TEST(UnivariateModel, CoefficientsAndIntegerModels) {
  test::PolyText P({"x", "y"});
  // Coefficients come back lowest power first: 3*y^2 + 1/2 gives 1/2, 0, 3.
  std::vector<BigRat> c = univariate_coefficients(test::gb(2, {{rat(3), {0, 2}}, {rat(1, 2), {0, 0}}}), 1);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], rat(1, 2));
  EXPECT_TRUE(c[1].is_zero());
  EXPECT_EQ(c[2], rat(3));
  // Denominators are cleared by 4 and the trailing zeros do not raise the degree.
  EXPECT_EQ(to_flint_integer_poly({rat(1, 2), rat(0), rat(3, 4), rat(0), rat(0)})->to_string(), "3*x^2+2");
  EXPECT_EQ(to_flint_integer_poly({rat(2), rat(4)})->to_string(), "2*x+1");
  // The common factor 2 is divided out but the sign stays.
  EXPECT_EQ(to_flint_integer_poly({rat(-2), rat(-4)})->to_string(), "-2*x-1");
  EXPECT_FALSE(to_flint_integer_poly({rat(0), rat(0)}).has_value());
  EXPECT_FALSE(to_flint_integer_poly({}).has_value());
}

TEST(UnivariateModel, FactorSplitOnVariableZero) {
  test::PolyText P({"x", "y"});
  auto lists = factor_univariate_gbpoly(P({"x*y + 1", "x^2 - 1"}), 2);
  ASSERT_TRUE(lists.has_value());
  ASSERT_EQ(lists->size(), 2u);
  for (const auto& list : *lists) {
    // The two generators are joined by one factor of x^2 - 1, in last place.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[2] == P("x - 1") || list[2] == P("x + 1"));
  }
  EXPECT_NE((*lists)[0][2], (*lists)[1][2]);
  // The power of a repeated factor is expanded.
  auto powers = factor_univariate_gbpoly(P({"x^3 - x^2 - x + 1"}), 2);
  // The input is (x - 1)^2*(x + 1), so one list must end in the expanded square.
  ASSERT_TRUE(powers.has_value());
  bool squared = false;
  for (const auto& list : *powers) squared = squared || list.back() == P("x^2 - 2*x + 1");
  EXPECT_TRUE(squared);
  // Nothing to split: a power of a single factor, an irreducible over the rationals, a polynomial
  // without x, and a constant.
  for (const char* none : {"x^2", "x^2 - 2", "y", "3"}) {
    EXPECT_FALSE(factor_univariate_gbpoly(P({none}), 2).has_value()) << none;
  }
}

}  // namespace
}  // namespace quorvane
