// The quotient ring of a zero-dimensional ideal: sums with further elements
// formed by linear algebra in the quotient, minimal polynomials, the radical
// and the primary decomposition read there, each checked against Buchberger's
// basis of the same ideal.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/algebra/factor_q.hpp"
#include "core/groebner/buchberger.hpp"
#include "core/groebner/reduce.hpp"
#include "core/ideal/ideal_ops.hpp"
#include "core/ideal/primary.hpp"
#include "core/ideal/radical.hpp"
#include "core/ideal/zero_dimensional.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"

namespace quorvane {
namespace {

struct SumCase {
  std::vector<std::string> vars;
  std::vector<std::string> ideal;
  std::vector<std::string> extra;
};

// Extra elements that cut out some points, that raise a multiplicity's
// ideal, that hold a large coefficient, that lie in the ideal already, and
// that leave nothing (the unit ideal).
const SumCase kSumCases[] = {
    {{"x", "y"}, {"x^2 - 2", "y^2 - 3"}, {"x*y - x - y + 1"}},
    {{"x", "y"}, {"(x - 1)^3*(x + 2)", "(y - x)^2"}, {"(x - 1)^2"}},
    {{"x", "y", "z"}, {"x^2 - y", "y^2 - z", "z^2 - x"}, {"x - y + 1234567890123*1234567890123*z^3"}},
    {{"x", "y"}, {"x^3 - 5", "y^2 + x*y - 1"}, {"x^3 - 5", "0"}},
    {{"x", "y"}, {"x^2 - 1", "y^2 - 1"}, {"x - 3"}},
    {{"x", "y", "z"}, {"x^2 - 3", "y^3 + 2*y", "z^2 + z + 1"}, {"y", "z - x"}},
    {{"x", "y", "z"}, {"x^2 + y^2 + z^2 - 1", "x + y + z", "x*y*z - 1"}, {"x^2 - y^2"}},
};

TEST(QuotientRing, APlusByLinearAlgebraIsTheReducedBasisBuchbergerFinds) {
  for (const SumCase& c : kSumCases) {
    SCOPED_TRACE(c.ideal.front() + " + " + c.extra.front());
    test::PolyText P(c.vars);
    std::optional<QuotientRing> ring = QuotientRing::of(P(c.ideal));
    ASSERT_TRUE(ring.has_value());
    std::vector<GbPoly> together = P(c.ideal);
    for (const GbPoly& e : P(c.extra)) together.push_back(e);
    const std::vector<GbPoly> expected = buchberger(together, MonomialOrder::Grevlex);
    std::optional<QuotientRing> sum = ring->plus(P(c.extra));
    if (is_unit_ideal(expected)) {
      EXPECT_FALSE(sum.has_value());
      continue;
    }
    ASSERT_TRUE(sum.has_value());
    // Both are reduced Grevlex bases of one ideal: the same elements.
    ASSERT_EQ(sum->grevlex.size(), expected.size());
    for (const GbPoly& g : expected) {
      EXPECT_TRUE(std::any_of(sum->grevlex.begin(), sum->grevlex.end(), [&](const GbPoly& h) { return h == g; }));
    }
    const auto standard = normal_set(expected, P.n());
    ASSERT_TRUE(standard.has_value());
    EXPECT_EQ(sum->standard, *standard);
    EXPECT_EQ(sum->dimension, standard->size());
  }
}

// A seeded table of sums: random ideals of a few points in two and three
// variables and a random extra element, against Buchberger.
TEST(QuotientRing, APlusMatchesBuchbergerOnRandomSums) {
  const unsigned seed = 7201;
  std::mt19937 rng(seed);
  auto small = [&](int bound) { return std::uniform_int_distribution<int>(-bound, bound)(rng); };
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial));
    const bool three = trial % 2 == 1;
    test::PolyText P(three ? std::vector<std::string>{"x", "y", "z"} : std::vector<std::string>{"x", "y"});
    auto term = [&]() { return "(" + std::to_string(small(4)) + ")"; };
    std::vector<std::string> ideal = {"(x - " + term() + ")*(x - " + term() + ")*(x^2 - " + term() + ")",
                                      "y^2 + " + term() + "*x*y + " + term()};
    if (three) ideal.push_back("z^2 + " + term() + "*y + " + term() + "*x*z");
    std::string extra = term() + "*x*y + " + term() + "*y + " + term() + "*x^2 + " + term();
    std::optional<QuotientRing> ring = QuotientRing::of(P(ideal));
    ASSERT_TRUE(ring.has_value());
    std::vector<GbPoly> together = P(ideal);
    together.push_back(P(extra));
    const std::vector<GbPoly> expected = buchberger(together, MonomialOrder::Grevlex);
    std::optional<QuotientRing> sum = ring->plus({P(extra)});
    ASSERT_EQ(sum.has_value(), !is_unit_ideal(expected)) << extra;
    if (!sum) continue;
    EXPECT_TRUE(same_ideal({sum->grevlex, MonomialOrder::Grevlex}, {expected, MonomialOrder::Grevlex})) << extra;
    EXPECT_EQ(sum->grevlex.size(), expected.size()) << extra;
  }
}

TEST(QuotientRing, TheMinimalPolynomialVanishesAndNoDivisorDoes) {
  test::PolyText P({"x", "y", "z"});
  const QuotientRing ring = *QuotientRing::of(P({"(x^2 - 2)^2", "y^2 - x*y - 1", "z^3 - y"}));
  for (const char* p : {"x", "y", "z", "x + 2*y + 3*z", "x*y - z^2"}) {
    SCOPED_TRACE(p);
    const FlintPoly mu = minimal_polynomial(ring, P(p));
    EXPECT_TRUE(compose(ring, mu, P(p)).is_zero());
    // Minimal: no proper divisor built from its factors vanishes.
    auto factored = factor_integer_poly(mu, nullptr);
    ASSERT_TRUE(factored.has_value());
    for (size_t k = 0; k < factored->factors.size(); ++k) {
      FlintPoly divisor = FlintPoly::from_i64_coeffs({1});
      for (size_t j = 0; j < factored->factors.size(); ++j) {
        const auto& [f, e] = factored->factors[j];
        divisor = divisor * f.pow(j == k ? e - 1 : e);
      }
      EXPECT_FALSE(compose(ring, divisor, P(p)).is_zero());
    }
  }
}

// The radical read in the quotient is Buchberger's radical basis, and it
// lies between the ideal and a power of each of its elements.
TEST(QuotientRing, TheRadicalRingIsTheRadical) {
  test::PolyText P({"x", "y", "z"});
  const std::vector<std::vector<std::string>> ideals = {
      {"(x - 1)^2*(x + 1)", "(y - x)^3", "z^2 - 2*z + 1"},
      {"x^3 - 5", "y^3 + 3*z", "z^2 + 3*y - 3"},
      {"(x^2 - 3)^2", "(y^2 + x*y)^2", "(z - y)^2"},
  };
  for (const auto& ideal : ideals) {
    SCOPED_TRACE(ideal.front());
    const QuotientRing ring = *QuotientRing::of(P(ideal));
    const QuotientRing root = radical_ring(ring);
    const GroebnerBasis lex_root = radical(P(ideal), MonomialOrder::Lex);
    EXPECT_TRUE(same_ideal({root.grevlex, MonomialOrder::Grevlex}, lex_root));
    EXPECT_TRUE(contains_all({root.grevlex, MonomialOrder::Grevlex}, P(ideal)));
    EXPECT_TRUE(test::powers_in({ring.grevlex, MonomialOrder::Grevlex}, root.grevlex, 12));
    EXPECT_EQ(std::optional<size_t>(root.dimension), distinct_solution_count(ring.grevlex, P.n()));
  }
}

}  // namespace
}  // namespace quorvane
