#include <gtest/gtest.h>

#include <random>

#include "core/base/contract.hpp"
#include "core/groebner/buchberger.hpp"
#include "core/groebner/reduce.hpp"
#include "tests/cpp/support/groebner_reference.hpp"
#include "tests/cpp/support/groebner_systems.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using test::gb;
using test::rat;

const MonomialOrder kOrders[] = {MonomialOrder::Lex, MonomialOrder::Grlex, MonomialOrder::Grevlex};

const GbPoly kXyMinus1 = test::xy_minus_1();
const GbPoly kX2MinusY = test::x2_minus_y();

// Everything a reduced Groebner basis G of the ideal of F must satisfy:
// F reduces to zero by G, every S-pair of G reduces to zero, G is monic and
// no term of an element is divisible by another element's leading monomial.
void expect_reduced_basis_of(const std::vector<GbPoly>& G, const std::vector<GbPoly>& F, MonomialOrder order) {
  for (const GbPoly& f : F) EXPECT_TRUE(normal_form(f, G, order).is_zero()) << f.debug_string();
  for (size_t i = 0; i < G.size(); ++i) {
    for (size_t j = i + 1; j < G.size(); ++j) {
      EXPECT_TRUE(normal_form(s_polynomial(G[i], G[j], order), G, order).is_zero()) << i << "," << j;
    }
  }
  for (size_t i = 0; i < G.size(); ++i) {
    ASSERT_FALSE(G[i].is_zero());
    EXPECT_EQ(*G[i].leading_coefficient(order), rat(1));
    for (size_t j = 0; j < G.size(); ++j) {
      if (i == j) continue;
      auto lm = G[j].leading_monomial(order);
      for (size_t t = 0; t < G[i].term_count(); ++t) EXPECT_FALSE(monomial_divides(*lm, G[i].exponents(t)));
    }
  }
}

TEST(Buchberger, ListOrderFollowsTheInputsThenTheNewElements) {
  EXPECT_EQ(buchberger({kXyMinus1, kX2MinusY}, MonomialOrder::Lex),
            (std::vector<GbPoly>{gb(2, {{rat(1), {1, 0}}, {rat(-1), {0, 2}}}),
                                 gb(2, {{rat(1), {0, 3}}, {rat(-1), {0, 0}}})}));
  for (MonomialOrder order : {MonomialOrder::Grlex, MonomialOrder::Grevlex}) {
    EXPECT_EQ(buchberger({kXyMinus1, kX2MinusY}, order),
              (std::vector<GbPoly>{kXyMinus1, kX2MinusY, gb(2, {{rat(1), {0, 2}}, {rat(-1), {1, 0}}})}));
  }
}

TEST(Buchberger, EdgeCases) {
  GbPoly x = gb(1, {{rat(1), {1}}});
  GbPoly x_minus_1 = gb(1, {{rat(1), {1}}, {rat(-1), {0}}});
  for (auto order : kOrders) {
    EXPECT_EQ(buchberger({x, x_minus_1}, order), (std::vector<GbPoly>{GbPoly::constant(rat(1), 1)}));
    EXPECT_TRUE(buchberger({GbPoly(2)}, order).empty());
    EXPECT_TRUE(buchberger({}, order).empty());
    GbPoly f = gb(2, {{rat(3), {2, 1}}, {rat(-6, 5), {0, 1}}, {rat(1, 2), {0, 0}}});
    EXPECT_EQ(buchberger({GbPoly(2), f}, order), (std::vector<GbPoly>{f.monic(order)}));
    // Duplicates: the S-polynomial vanishes and interreduction keeps one copy.
    EXPECT_EQ(buchberger({f, GbPoly::scale(f, rat(7))}, order), (std::vector<GbPoly>{f.monic(order)}));
    // Coprime leading monomials form no pair.
    GbPoly a = gb(2, {{rat(2), {2, 0}}, {rat(-2), {0, 0}}});
    GbPoly b = gb(2, {{rat(1), {0, 2}}, {rat(-1), {0, 0}}});
    EXPECT_EQ(buchberger({a, b}, order), (std::vector<GbPoly>{a.monic(order), b}));
  }
  EXPECT_THROW(buchberger({kXyMinus1, GbPoly::constant(rat(1), 3)}, MonomialOrder::Lex), ContractViolation);
}

TEST(Buchberger, StandardSystemsGiveReducedBases) {
  struct Case {
    const char* name;
    std::vector<GbPoly> system;
    size_t grevlex_size;
  } cases[] = {
      {"cyclic-4", test::cyclic_system(4), 7},
      {"cyclic-5", test::cyclic_system(5), 20},
      {"katsura-3", test::katsura_system(3), 7},
      {"katsura-4", test::katsura_system(4), 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GbPoly> g = buchberger(c.system, MonomialOrder::Grevlex);
    EXPECT_EQ(g.size(), c.grevlex_size);
    expect_reduced_basis_of(g, c.system, MonomialOrder::Grevlex);
    std::vector<GbPoly> g_grlex = buchberger(c.system, MonomialOrder::Grlex);
    expect_reduced_basis_of(g_grlex, c.system, MonomialOrder::Grlex);
  }
  // Lex on the smaller ones (Lex Buchberger is far costlier).
  for (auto system : {test::cyclic_system(4), test::katsura_system(3)}) {
    expect_reduced_basis_of(buchberger(system, MonomialOrder::Lex), system, MonomialOrder::Lex);
  }
}

// The same reduced basis, as a set, as a naive Buchberger over rationals.
TEST(Buchberger, AgreesWithNaiveBuchbergerOnRandomSystems) {
  std::mt19937_64 rng(99);
  for (auto order : kOrders) {
    for (int round = 0; round < 25; ++round) {
      size_t n = 2 + rng() % 2;
      std::vector<GbPoly> F;
      for (size_t k = 0, count = 2 + rng() % 2; k < count; ++k) {
        F.push_back(test::random_gbpoly(rng, n, 2 + static_cast<int>(rng() % 2), 3, 5));
      }
      std::vector<GbPoly> got = buchberger(F, order);
      EXPECT_EQ(test::as_set(got), test::reference_reduced_basis(F, order)) << order.name() << " " << round;
      expect_reduced_basis_of(got, F, order);
    }
  }
}

// A generator repeated, or repeated up to a rational factor, adds nothing:
// the run over n copies does the work of the run over one (it was n^3 pair
// checks).
TEST(Buchberger, RepeatedGeneratorsCostNothing) {
  const std::vector<GbPoly> system = test::katsura_system(3);
  for (auto order : kOrders) {
    GroebnerStats once, repeated;
    const std::vector<GbPoly> g = buchberger(system, order, &once);
    std::vector<GbPoly> copies;
    for (int k = 0; k < 300; ++k) {
      for (const GbPoly& f : system) copies.push_back(k % 2 == 0 ? f : GbPoly::scale(f, rat(-3, 7)));
    }
    EXPECT_EQ(buchberger(copies, order, &repeated), g) << order.name();
    EXPECT_EQ(repeated.pairs_created, once.pairs_created) << order.name();
    EXPECT_EQ(repeated.basis_size, once.basis_size) << order.name();
  }
  // Equal leading terms but other tails are different generators.
  GbPoly x_minus_1 = gb(1, {{rat(1), {1}}, {rat(-1), {0}}});
  GbPoly x_minus_2 = gb(1, {{rat(1), {1}}, {rat(-2), {0}}});
  EXPECT_EQ(buchberger({x_minus_1, x_minus_1, x_minus_2}, MonomialOrder::Lex),
            (std::vector<GbPoly>{GbPoly::constant(rat(1), 1)}));
}

// Exponents past 2^32 - 1 are refused, never wrapped: the S-polynomial of
// x*y - z^(2^32 - 1) and x*z - 1 under Lex holds z^(2^32).
TEST(Buchberger, ExponentOverflowIsLimitExceeded) {
  GbPoly f = gb(3, {{rat(1), {1, 1, 0}}, {rat(-1), {0, 0, 0xFFFFFFFFu}}});
  GbPoly g = gb(3, {{rat(1), {1, 0, 1}}, {rat(-1), {0, 0, 0}}});
  EXPECT_THROW(buchberger({f, g}, MonomialOrder::Lex), LimitExceeded);
}

// A budget counts the run's work, stops it at its limit, and its poll stops
// it mid-run (Ctrl-C); an unlimited budget changes nothing.
TEST(Buchberger, BudgetCountsLimitsAndStops) {
  const std::vector<GbPoly> system = test::katsura_system(4);
  Budget counting;
  EXPECT_EQ(buchberger(system, MonomialOrder::Grevlex, nullptr, &counting),
            buchberger(system, MonomialOrder::Grevlex));
  EXPECT_GT(counting.used(), 100u);
  Budget tight(counting.used() / 2);
  EXPECT_THROW(buchberger(system, MonomialOrder::Grevlex, nullptr, &tight), LimitExceeded);
  testing::StopAtPoll stop{0, 3};
  Budget polled(Budget::kUnlimited, testing::StopAtPoll::poll, &stop, 16);
  EXPECT_THROW(buchberger(system, MonomialOrder::Grevlex, nullptr, &polled), Interrupted);
  EXPECT_EQ(stop.calls, 3);
  EXPECT_LT(polled.used(), counting.used());
}

// Degrees beyond the narrowest packing restart the run with wider fields
// and give the same basis.
TEST(Buchberger, HighDegreesWidenThePacking) {
  GbPoly f = gb(2, {{rat(1), {70, 0}}, {rat(-1), {0, 1}}});
  GbPoly g = gb(2, {{rat(1), {1, 1}}, {rat(-1), {0, 0}}});
  for (auto order : kOrders) {
    std::vector<GbPoly> got = buchberger({f, g}, order);
    EXPECT_EQ(test::as_set(got), test::reference_reduced_basis({f, g}, order)) << order.name();
  }
}

TEST(Interreduce, KeepsTheLastOfEqualLeadingMonomialsAndReducesTails) {
  // y^2 - x, then x y - 1 twice (scaled), then x^2 - y: a Grevlex basis with a duplicate.
  GbPoly y2 = gb(2, {{rat(1), {0, 2}}, {rat(-1), {1, 0}}});
  std::vector<GbPoly> g{y2, GbPoly::scale(kXyMinus1, rat(3)), kXyMinus1, GbPoly::add(kX2MinusY, y2)};
  EXPECT_EQ(interreduce(g, MonomialOrder::Grevlex), (std::vector<GbPoly>{y2, kXyMinus1, kX2MinusY}));
}

}  // namespace
}  // namespace quorvane
