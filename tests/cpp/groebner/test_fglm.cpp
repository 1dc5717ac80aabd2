/*
 * Turns Groebner bases of systems with finitely many solutions into Lex bases and checks the
 * answers against hand-worked bases, Lex Buchberger and a naive reference. A basis is first taken
 * under Grevlex; fglm then reads it with the variable count and gives the Lex basis, or an empty
 * optional where standard monomials never end, as for the ideal of x*y. The zero-dimension test,
 * the normal set and the elimination of dependent vectors are also checked alone. The last tests
 * vary what must not change the answer: the prime and the budget.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/groebner/buchberger.hpp"
#include "core/groebner/fglm.hpp"
#include "core/groebner/groebner_basis.hpp"
#include "tests/cpp/support/groebner_reference.hpp"
#include "tests/cpp/support/groebner_systems.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using test::gb;
using test::rat;
using Vec = std::vector<uint32_t>;

const GbPoly kXyMinus1 = test::xy_minus_1();
const GbPoly kX2MinusY = test::x2_minus_y();
// The element Grevlex adds to the two above: y*(x^2 - y) - x*(x*y - 1) = x - y^2, made monic.
const GbPoly kY2MinusX = test::y2_minus_x();

TEST(Fglm, WorkedExample) {
  std::vector<GbPoly> G{kXyMinus1, kX2MinusY, kY2MinusX};
  // The whole list is compared, order included, so G is known to be a reduced Grevlex basis before
  // it is converted.
  ASSERT_EQ(buchberger({kXyMinus1, kX2MinusY}, MonomialOrder::Grevlex), G);
  EXPECT_TRUE(is_zero_dimensional(G, 2));
  EXPECT_EQ(*normal_set(G, 2), (std::vector<Vec>{{0, 0}, {0, 1}, {1, 0}}));
  auto lex = fglm(G, 2);
  ASSERT_TRUE(lex);
  // The normal forms of 1, y, y^2 are 1, y, x, which are independent. That of y^3 is 1 again,
  // which gives y^3 - 1, and x shares the normal form of y^2, which gives x - y^2.
  EXPECT_EQ(*lex, (std::vector<GbPoly>{gb(2, {{rat(1), {0, 3}}, {rat(-1), {0, 0}}}),
                                       gb(2, {{rat(1), {1, 0}}, {rat(-1), {0, 2}}})}));
}

TEST(Fglm, EdgeCases) {
  GbPoly one_var = gb(1, {{rat(1), {2}}, {rat(-1), {0}}});
  EXPECT_EQ(*fglm({one_var}, 1), (std::vector<GbPoly>{one_var}));
  GbPoly xy = gb(2, {{rat(1), {1, 1}}});
  EXPECT_FALSE(is_zero_dimensional({xy}, 2));
  EXPECT_FALSE(normal_set({xy}, 2).has_value());  // standard monomials of every degree
  EXPECT_FALSE(fglm({xy}, 2).has_value());
  GbPoly unit = GbPoly::constant(rat(1), 2);
  EXPECT_TRUE(normal_set({unit}, 2)->empty());
  EXPECT_EQ(*fglm({unit}, 2), (std::vector<GbPoly>{unit}));
  // The unit ideal has an empty normal set and still converts, yet it does not count as
  // zero-dimensional: no leading monomial is a power of x or of y. A false here therefore does not
  // mean that fglm has no answer.
  EXPECT_FALSE(is_zero_dimensional({unit}, 2));
  EXPECT_FALSE(is_zero_dimensional({}, 2));
  // With no variables there is none that lacks a pure power, so even the empty basis passes.
  EXPECT_TRUE(is_zero_dimensional({}, 0));
  // No order is passed, and the second polynomial must be read as led by y^2, as the degree orders
  // do. Led by x, as under Lex, it would leave y without a pure power.
  EXPECT_TRUE(is_zero_dimensional({gb(2, {{rat(1), {2, 0}}}), gb(2, {{rat(1), {0, 2}}, {rat(-1), {1, 0}}})}, 2));
  // No leading monomial is a power of y, so 1, y, y^2, ... are all standard.
  EXPECT_FALSE(is_zero_dimensional({gb(2, {{rat(1), {2, 0}}}), gb(2, {{rat(1), {1, 1}}})}, 2));
  // A standard monomial of degree 50 makes the normal set give up.
  GbPoly y = gb(2, {{rat(1), {0, 1}}});
  EXPECT_FALSE(normal_set({gb(2, {{rat(1), {51, 0}}}), y}, 2).has_value());
  EXPECT_EQ(normal_set({gb(2, {{rat(1), {50, 0}}}), y}, 2)->size(), 50u);  // 1, x, ..., x^49
}

TEST(Fglm, MonomialsOfDegreeInNestedLoopOrder) {
  // The first argument is the degree, the second the variable count; the first exponent varies
  // slowest.
  EXPECT_EQ(monomials_of_degree(2, 2), (std::vector<Vec>{{0, 2}, {1, 1}, {2, 0}}));
  EXPECT_EQ(monomials_of_degree(1, 3), (std::vector<Vec>{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}));
  EXPECT_EQ(monomials_of_degree(0, 3), (std::vector<Vec>{{0, 0, 0}}));
  EXPECT_EQ(monomials_of_degree(3, 3).size(), 10u);
  // Degree 0 in no variables still has one monomial, the empty product, not an empty list.
  EXPECT_EQ(monomials_of_degree(0, 0), (std::vector<Vec>{{}}));
}

TEST(Fglm, DependencyGivesCoefficientsOverTheStoredInputs) {
  // The state carries over between calls, so their order matters: an independent vector is stored
  // and answers nothing, a dependent one answers its coefficients in the order of storing.
  FglmElimination state(3);
  EXPECT_FALSE(fglm_dependency(state, {rat(2), rat(0), rat(1)}));
  EXPECT_FALSE(fglm_dependency(state, {rat(0), rat(1, 3), rat(1)}));
  // 3*(2, 0, 1) - 6*(0, 1/3, 1) = (6, -2, -3).
  auto a = fglm_dependency(state, {rat(6), rat(-2), rat(-3)});
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (std::vector<BigRat>{rat(3), rat(-6)}));
  EXPECT_FALSE(fglm_dependency(state, {rat(0), rat(0), rat(5, 7)}));
  auto b = fglm_dependency(state, {rat(1), rat(1), rat(1)});
  // Three coefficients, not four: the dependent (6, -2, -3) was not stored.
  ASSERT_TRUE(b);
  // (1, 1, 1) = 1/2 (2,0,1) + 3 (0,1/3,1) + c (0,0,5/7) with 1/2 + 3 + 5c/7 = 1.
  EXPECT_EQ(*b, (std::vector<BigRat>{rat(1, 2), rat(3), rat(-7, 2)}));
}

// compute_lex by either route is the reduced Lex basis: the FGLM route lists
// it by increasing leading monomial, Lex Buchberger in its own order.
TEST(ComputeLex, Examples) {
  // x^2 + y - z, y^2 - x, z^2 - 2 (x, y, z).
  std::vector<GbPoly> F{gb(3, {{rat(1), {2, 0, 0}}, {rat(1), {0, 1, 0}}, {rat(-1), {0, 0, 1}}}),
                        gb(3, {{rat(1), {0, 2, 0}}, {rat(-1), {1, 0, 0}}}),
                        gb(3, {{rat(1), {0, 0, 2}}, {rat(-2), {0, 0, 0}}})};
  GroebnerBasis g = GroebnerBasis::compute_lex(F);
  EXPECT_EQ(g.order, MonomialOrder::Lex);
  // Putting x = y^2 into the first generator gives y^4 + y - z. The list rises by leading
  // monomial: z^2, y^4, x.
  EXPECT_EQ(g.generators, (std::vector<GbPoly>{gb(3, {{rat(1), {0, 0, 2}}, {rat(-2), {0, 0, 0}}}),
                                               gb(3, {{rat(1), {0, 4, 0}}, {rat(1), {0, 1, 0}}, {rat(-1), {0, 0, 1}}}),
                                               gb(3, {{rat(1), {1, 0, 0}}, {rat(-1), {0, 2, 0}}})}));
  EXPECT_EQ(GroebnerBasis::compute_lex({kXyMinus1, kX2MinusY}).generators,
            (std::vector<GbPoly>{gb(2, {{rat(1), {0, 3}}, {rat(-1), {0, 0}}}), gb(2, {{rat(1), {1, 0}}, {rat(-1), {0, 2}}})}));
  GbPoly x = gb(1, {{rat(1), {1}}});
  GbPoly x_minus_1 = gb(1, {{rat(1), {1}}, {rat(-1), {0}}});
  EXPECT_EQ(GroebnerBasis::compute_lex({gb(1, {{rat(1), {2}}, {rat(-1), {0}}}), x_minus_1}).generators,
            (std::vector<GbPoly>{x_minus_1}));
  // One product of two variables is not zero-dimensional and fglm gives nothing for it, so this
  // case holds compute_lex to an answer where that route has none.
  EXPECT_EQ(GroebnerBasis::compute_lex({gb(2, {{rat(1), {1, 1}}})}).generators, (std::vector<GbPoly>{gb(2, {{rat(1), {1, 1}}})}));
  EXPECT_EQ(GroebnerBasis::compute_lex({gb(2, {{rat(1), {1, 0}}}), gb(2, {{rat(1), {1, 0}}, {rat(-1), {0, 0}}})}).generators,
            (std::vector<GbPoly>{GbPoly::constant(rat(1), 2)}));
  EXPECT_TRUE(GroebnerBasis::compute_lex({}).generators.empty());
  (void)x;
}

TEST(ComputeLex, FglmRouteAgreesWithLexBuchberger) {
  for (auto system : {test::cyclic_system(4), test::katsura_system(3), test::cyclic_system(3)}) {
    GroebnerBasis g = GroebnerBasis::compute_lex(system);
    // Compared as sets, since the two routes may list the same elements in different orders.
    EXPECT_EQ(test::as_set(g.generators), test::as_set(buchberger(system, MonomialOrder::Lex)));
  }
  // Random zero-dimensional systems: x_i^2 + (a random linear and constant part) in 3 variables.
  std::mt19937_64 rng(5);
  for (int round = 0; round < 15; ++round) {
    std::vector<GbPoly> F;
    for (size_t k = 0; k < 3; ++k) {
      std::vector<uint32_t> e(3, 0);
      e[k] = 2;
      GbPoly square = GbPoly::monomial(e, rat(1 + static_cast<int64_t>(rng() % 3)));
      F.push_back(GbPoly::add(square, test::random_gbpoly(rng, 3, 3, 2, 4)));
    }
    // Makes sure that the random part left a pure power of each variable in front; otherwise the
    // round would not exercise the FGLM route.
    ASSERT_TRUE(is_zero_dimensional(buchberger(F, MonomialOrder::Grevlex), 3));
    EXPECT_EQ(test::as_set(GroebnerBasis::compute_lex(F).generators), test::reference_reduced_basis(F, MonomialOrder::Lex))
        << round;
  }
}

// Dependence is decided modulo a prime first. Modulo 3 the normal form of
// y^2 in <x^2 - 1, y^2 - 1 - 3x>, 1 + 3x, looks dependent on 1 and y; the
// exact solve finds that it needs x, found later, and the exact elimination
// decides again: every prime gives the one answer.
TEST(Fglm, UnluckyPrimeGivesTheSameBasis) {
  std::vector<GbPoly> G{gb(2, {{rat(1), {2, 0}}, {rat(-1), {0, 0}}}),
                        gb(2, {{rat(1), {0, 2}}, {rat(-3), {1, 0}}, {rat(-1), {0, 0}}})};
  ASSERT_EQ(buchberger(G, MonomialOrder::Grevlex), G);
  // From y^2 = 1 + 3x and x^2 = 1 follows y^4 = 10 + 6x = 2y^2 + 8, the first element. Solving y^2
  // = 1 + 3x for x gives the second, whose denominator 3 has no image modulo 3.
  const std::vector<GbPoly> expected{gb(2, {{rat(1), {0, 4}}, {rat(-2), {0, 2}}, {rat(-8), {0, 0}}}),
                                     gb(2, {{rat(1), {1, 0}}, {rat(-1, 3), {0, 2}}, {rat(1, 3), {0, 0}}})};
  for (uint64_t prime : {kFglmPrime, uint64_t{3}, uint64_t{2}}) EXPECT_EQ(fglm(G, 2, nullptr, prime), expected) << prime;
  std::vector<GbPoly> K = buchberger(test::katsura_system(3), MonomialOrder::Grevlex);
  auto reference = fglm(K, 4);
  ASSERT_TRUE(reference);
  EXPECT_EQ(test::as_set(*reference), test::as_set(buchberger(test::katsura_system(3), MonomialOrder::Lex)));
  // The optionals are compared whole, so a small prime may change neither the elements nor their
  // order.
  for (uint64_t prime : {uint64_t{2}, uint64_t{3}, uint64_t{5}, uint64_t{7}}) EXPECT_EQ(fglm(K, 4, nullptr, prime), reference) << prime;
}

// FGLM charges the budget it is given, and its poll stops it.
TEST(Fglm, BudgetCountsAndStops) {
  std::vector<GbPoly> G = buchberger(test::katsura_system(3), MonomialOrder::Grevlex);
  Budget counting;
  EXPECT_EQ(fglm(G, 4, &counting), fglm(G, 4));
  EXPECT_GT(counting.used(), 8u);
  testing::StopAtPoll stop{0, 1};
  Budget polled(Budget::kUnlimited, testing::StopAtPoll::poll, &stop, 4);
  // With no work limit the poll is the one reason to stop, and it asks at its first call; hence
  // Interrupted and not LimitExceeded.
  EXPECT_THROW(fglm(G, 4, &polled), Interrupted);
}

}  // namespace
}  // namespace quorvane
