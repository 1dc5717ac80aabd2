/*
 * Checks Groebner bases through what they must satisfy: members reduce to zero, non-members do
 * not, and a normal form differs from its input by a member. A small two-variable ideal gives
 * cases that can be worked by hand, and random combinations of a larger system's generators widen
 * them. The order-independent claims run under several monomial orders, while elimination is
 * tested on a Lex basis.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/groebner/groebner_basis.hpp"
#include "tests/cpp/support/groebner_reference.hpp"
#include "tests/cpp/support/groebner_systems.hpp"

namespace quorvane {
namespace {

using test::gb;
using test::rat;

// With x as variable 0 and y as variable 1, x*y = 1 and x^2 = y give x = x^2*y = y^2, and so y^3 =
// 1.
const GbPoly kXyMinus1 = test::xy_minus_1();
const GbPoly kX2MinusY = test::x2_minus_y();

TEST(GroebnerBasis, MembershipAndNormalForms) {
  for (MonomialOrder order : {MonomialOrder::Lex, MonomialOrder::Grlex, MonomialOrder::Grevlex}) {
    GroebnerBasis g = GroebnerBasis::compute({kXyMinus1, kX2MinusY}, order);
    EXPECT_EQ(g.order, order);
    EXPECT_TRUE(g.contains(GbPoly(2)));
    EXPECT_FALSE(g.contains(GbPoly::constant(rat(1), 2)));
    for (const GbPoly& generator : g.generators) EXPECT_TRUE(g.reduce(generator).is_zero());
    // h1 f1 + h2 f2 is a member; adding a standard monomial makes it not one.
    GbPoly member = GbPoly::add(GbPoly::mul(gb(2, {{rat(3), {0, 2}}, {rat(1, 2), {1, 0}}}), kXyMinus1),
                                GbPoly::mul(gb(2, {{rat(-7), {1, 1}}}), kX2MinusY));
    EXPECT_TRUE(g.contains(member));
    // The monomial y is in normal form under all three orders, since no leading monomial of the
    // ideal divides it.
    GbPoly outside = GbPoly::add(member, gb(2, {{rat(1), {0, 1}}}));
    EXPECT_FALSE(g.contains(outside));
    // The member part reduces to zero, so only the remainder of y is left.
    EXPECT_EQ(g.reduce(outside), g.reduce(gb(2, {{rat(1), {0, 1}}})));
    // Another number of variables: nothing divides it.
    GbPoly three = gb(3, {{rat(1), {1, 1, 0}}});
    EXPECT_EQ(g.reduce(three), three);
    EXPECT_FALSE(g.contains(three));
  }
  // (x + 1) - x = 1, so these two generate the whole ring.
  GroebnerBasis unit = GroebnerBasis::compute({gb(2, {{rat(1), {1, 0}}}), gb(2, {{rat(1), {1, 0}}, {rat(1), {0, 0}}})},
                                              MonomialOrder::Grevlex);
  EXPECT_TRUE(unit.contains(GbPoly::constant(rat(1), 2)));
}

// Membership agrees with reduction and with construction: random
// combinations of the generators are members, and the normal form of any
// polynomial differs from it by a member.
TEST(GroebnerBasis, MembershipAgreesWithConstruction) {
  std::mt19937_64 rng(31);
  std::vector<GbPoly> F = test::katsura_system(3);
  for (MonomialOrder order : {MonomialOrder::Grevlex, MonomialOrder::Grlex}) {
    GroebnerBasis g = GroebnerBasis::compute(F, order);
    GroebnerBasis f5 = GroebnerBasis::compute_f5(F, order);
    // Compared as sets, so the order in which each algorithm lists its generators does not matter.
    EXPECT_EQ(test::as_set(f5.generators), test::as_set(g.generators));
    for (int round = 0; round < 10; ++round) {
      GbPoly member(F.front().n_vars());
      for (const GbPoly& f : F) member = GbPoly::add(member, GbPoly::mul(test::random_gbpoly(rng, 4, 3, 3, 5), f));
      EXPECT_TRUE(g.contains(member));
      GbPoly p = test::random_gbpoly(rng, 4, 5, 4, 9);
      GbPoly r = g.reduce(p);
      EXPECT_TRUE(g.contains(GbPoly::sub(p, r)));
      EXPECT_EQ(g.reduce(r), r);
    }
  }
}

TEST(GroebnerBasis, EliminateKeepsGeneratorsFreeOfTheVariables) {
  GroebnerBasis lex = GroebnerBasis::compute_lex({kXyMinus1, kX2MinusY});
  GroebnerBasis y_only = lex.eliminate({0});
  EXPECT_EQ(y_only.order, MonomialOrder::Lex);
  // The Lex basis is x - y^2 and y^3 - 1; only the second is free of x.
  EXPECT_EQ(y_only.generators, (std::vector<GbPoly>{gb(2, {{rat(1), {0, 3}}, {rat(-1), {0, 0}}})}));
  EXPECT_EQ(lex.eliminate({}).generators, lex.generators);
  EXPECT_EQ(lex.eliminate({7}).generators, lex.generators);  // past the vectors: exponent zero
  // Neither generator is a constant, so each uses x or y and none is left.
  EXPECT_TRUE(lex.eliminate({0, 1}).generators.empty());
}

}  // namespace
}  // namespace quorvane
