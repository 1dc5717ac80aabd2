/*
 * Checks the count of distinct common zeros of ideals with finitely many solutions against results
 * known in advance. Each system is turned into a Grevlex Groebner basis, and that one basis feeds
 * three counts: its normal set, the trace form count and the normal set of its radical. The last
 * two must agree, while the first may be larger.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/groebner/fglm.hpp"
#include "core/ideal/radical.hpp"
#include "core/ideal/zero_dimensional.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"

namespace quorvane {
namespace {

// For (x - 1)^2*(x - 2) and (y - 3)^2 the degrees 3 and 2 give 6 solutions with multiplicity, but
// only the points (1, 3) and (2, 3) are distinct.
struct DistinctCase {
  std::vector<std::string> vars;
  std::vector<std::string> ideal;
  size_t with_multiplicity;
  size_t distinct;
};

// Irrational points, points of several multiplicities, one point of a fat
// ideal, cyclic roots of unity in three variables, a double line met twice.
const DistinctCase kDistinctCases[] = {
    {{"x", "y"}, {"x^2 - 2", "y^2 - 3"}, 4, 4},
    {{"x", "y"}, {"(x - 1)^2*(x - 2)", "(y - 3)^2"}, 6, 2},
    {{"x", "y"}, {"x^2", "y^2"}, 4, 1},
    {{"x", "y"}, {"x^3 - x", "y - x^2"}, 3, 3},
    {{"x", "y"}, {"(x + y - 1)^2", "(x - y)^2*(x + 1)"}, 6, 2},
    {{"x", "y"}, {"x^2 + y^2 - 1", "(x - y)^2"}, 4, 2},
    {{"x", "y", "z"}, {"x^2 - y", "y^2 - z", "z^2 - x"}, 8, 8},
    {{"x", "y", "z"}, {"(x - 1)^2", "(y - x)^3", "z^2 - 2*z + 1"}, 12, 1},
    {{"x", "y"},
     {"((91*x + 392*y - 184)*(305*x + 366*y - 162))^2", "((109*x + 350*y - 315)*(190*x - 38*y + 63))^2"},
     16, 4},
};

TEST(DistinctSolutions, TheTraceFormCountsEachPointOnceAsTheRadicalDoes) {
  for (const DistinctCase& c : kDistinctCases) {
    test::PolyText p(c.vars);
    const std::vector<GbPoly> basis = buchberger(p(c.ideal), MonomialOrder::Grevlex);
    const auto standard = normal_set(basis, p.n());
    ASSERT_TRUE(standard.has_value()) << c.ideal[0];
    // Standard monomials span the quotient ring, so their number counts multiplicity: x^2, y^2
    // leaves 1, x, y and x*y.
    EXPECT_EQ(standard->size(), c.with_multiplicity) << c.ideal[0];
    EXPECT_EQ(distinct_solution_count(basis, p.n()), std::optional<size_t>(c.distinct)) << c.ideal[0];
    // The radical's own normal set, formed the other way.
    const auto radical = normal_set(radical_of_basis(basis, MonomialOrder::Grevlex).generators, p.n());
    ASSERT_TRUE(radical.has_value()) << c.ideal[0];
    EXPECT_EQ(radical->size(), c.distinct) << c.ideal[0];
  }
}

TEST(DistinctSolutions, ABudgetTooSmallStopsTheCount) {
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> basis = buchberger(
      p({"((91*x + 392*y - 184)*(305*x + 366*y - 162))^2", "((109*x + 350*y - 315)*(190*x - 38*y + 63))^2"}),
      MonomialOrder::Grevlex);
  // Created after the basis, so only the count draws on it.
  Budget tiny(1000);
  EXPECT_THROW(distinct_solution_count(basis, p.n(), &tiny), LimitExceeded);
}

}  // namespace
}  // namespace quorvane
