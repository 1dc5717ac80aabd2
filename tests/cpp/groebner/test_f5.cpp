#include <gtest/gtest.h>

#include "core/groebner/buchberger.hpp"
#include "core/groebner/f5.hpp"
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

TEST(SignatureBasis, EdgeCases) {
  for (MonomialOrder order : {MonomialOrder::Lex, MonomialOrder::Grevlex}) {
    EXPECT_TRUE(f5_basis({}, order).empty());
    EXPECT_TRUE(f5_basis({GbPoly(2), GbPoly(2)}, order).empty());
    GbPoly f = GbPoly::scale(kXyMinus1, rat(-4, 3));
    EXPECT_EQ(f5_basis({f}, order), (std::vector<GbPoly>{kXyMinus1}));
    GbPoly a = gb(2, {{rat(1), {2, 0}}, {rat(-1), {0, 0}}});
    GbPoly b = gb(2, {{rat(3), {0, 2}}, {rat(-3), {0, 0}}});
    GroebnerStats stats;
    Budget budget(kSignatureWorkLimit);
    EXPECT_EQ(f5_basis({a, b}, order, budget, &stats), (std::vector<GbPoly>{a, b.monic(order)}));
    EXPECT_EQ(stats.pairs_created, 0u);
  }
}

TEST(SignatureBasis, ZeroInputsStillCountAsSignatureIndices) {
  LabelledPoly a{unit_signature(2, 1), kXyMinus1};
  LabelledPoly b{unit_signature(2, 2), kX2MinusY};
  // lcm x^2 y: multipliers x (for a) and y (for b); under Lex x > y, so a's side wins.
  auto sig = s_pair_signature(a, b, MonomialOrder::Grevlex);
  ASSERT_TRUE(sig.has_value());
  EXPECT_EQ(sig->monomial, (Vec{1, 0}));
  EXPECT_EQ(sig->index, 1u);
  EXPECT_FALSE(s_pair_signature(a, LabelledPoly{unit_signature(2, 3), GbPoly(2)}, MonomialOrder::Lex));
  for (MonomialOrder order : {MonomialOrder::Lex, MonomialOrder::Grlex, MonomialOrder::Grevlex}) {
    EXPECT_EQ(test::as_set(f5_basis({GbPoly(2), kXyMinus1, kX2MinusY}, order)),
              test::as_set(buchberger({kXyMinus1, kX2MinusY}, order)));
  }
}

TEST(SignatureBasis, SignaturesCompareUnderLexWhateverTheOrder) {
  // Equal degree: x*z against y^2 (x, y, z). Under Lex x*z is larger, though
  // Grevlex would put y^2 first.
  Signature xz{{1, 0, 1}, 0};
  Signature y2{{0, 2, 0}, 0};
  EXPECT_TRUE(signature_less(y2, xz));
  EXPECT_FALSE(signature_less(xz, y2));
  // Equal monomials: the larger index is the larger signature.
  EXPECT_TRUE(signature_less(Signature{{1, 0, 1}, 0}, Signature{{1, 0, 1}, 2}));
  LabelledPoly a{Signature{{0, 2, 0}, 0}, gb(3, {{rat(1), {1, 0, 0}}})};
  LabelledPoly b{Signature{{1, 0, 0}, 1}, gb(3, {{rat(1), {0, 0, 1}}, {rat(1), {1, 0, 0}}})};
  // Leading monomials x and z (Grevlex leads z + x with x): lcm x, multipliers 1 and 1.
  auto sig = s_pair_signature(a, b, MonomialOrder::Grevlex);
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig->monomial, (Vec{1, 0, 0}));
  EXPECT_EQ(sig->index, 1u);
}

TEST(SignatureBasis, SameSetAsBuchberger) {
  struct Case {
    const char* name;
    std::vector<GbPoly> system;
  } cases[] = {
      {"cyclic-3", test::cyclic_system(3)},
      {"cyclic-4", test::cyclic_system(4)},
      {"katsura-3", test::katsura_system(3)},
  };
  for (const Case& c : cases) {
    for (MonomialOrder order : {MonomialOrder::Grlex, MonomialOrder::Grevlex}) {
      SCOPED_TRACE(std::string(c.name) + " " + order.name());
      GroebnerStats stats;
      Budget budget(kSignatureWorkLimit);
      std::vector<GbPoly> got = f5_basis(c.system, order, budget, &stats);
      EXPECT_FALSE(stats.budget_exhausted);
      EXPECT_EQ(test::as_set(got), test::as_set(buchberger(c.system, order)));
    }
  }
}

// A generator repeated, or repeated up to a rational factor, is labelled
// once: 1200 copies do the work of four (they queued 720,000 pairs, and
// [x] * 10000 took 4.6 GB before the work limit was reached).
TEST(SignatureBasis, RepeatedGeneratorsAreLabelledOnce) {
  const std::vector<GbPoly> system = test::katsura_system(3);
  for (MonomialOrder order : {MonomialOrder::Grlex, MonomialOrder::Grevlex}) {
    SCOPED_TRACE(order.name());
    GroebnerStats once, repeated;
    Budget budget_once(kSignatureWorkLimit), budget_repeated(kSignatureWorkLimit);
    const std::vector<GbPoly> g = f5_basis(system, order, budget_once, &once);
    std::vector<GbPoly> copies;
    for (int k = 0; k < 300; ++k) {
      for (const GbPoly& f : system) copies.push_back(k % 2 == 0 ? f : GbPoly::scale(f, rat(-3, 7)));
    }
    EXPECT_EQ(f5_basis(copies, order, budget_repeated, &repeated), g);
    EXPECT_FALSE(repeated.budget_exhausted);
    EXPECT_EQ(repeated.pairs_created, once.pairs_created);
    EXPECT_EQ(budget_repeated.used(), budget_once.used());
  }
  // Equal leading terms with other tails are different generators.
  GbPoly x_minus_1 = gb(1, {{rat(1), {1}}, {rat(-1), {0}}});
  GbPoly x_minus_2 = gb(1, {{rat(1), {1}}, {rat(-2), {0}}});
  EXPECT_EQ(f5_basis({x_minus_1, x_minus_1, x_minus_2}, MonomialOrder::Lex),
            (std::vector<GbPoly>{GbPoly::constant(rat(1), 1)}));
}

// Without a rewrite criterion the labelled list can outgrow any bound; the
// budget stops the run and the answer is still the reduced basis.
TEST(SignatureBasis, BudgetFallsBackToBuchberger) {
  std::vector<GbPoly> system = test::cyclic_system(4);
  // One unit: the second pair queued passes it. 250 units: a few labelled
  // polynomials in.
  for (uint64_t limit : {uint64_t{1}, uint64_t{250}}) {
    GroebnerStats stats;
    Budget budget(limit);
    std::vector<GbPoly> got = f5_basis(system, MonomialOrder::Grevlex, budget, &stats);
    EXPECT_TRUE(stats.budget_exhausted);
    EXPECT_EQ(got, buchberger(system, MonomialOrder::Grevlex));
  }
}

// A poll that asks to stop (Ctrl-C) stops the run for good: no fallback.
TEST(SignatureBasis, StopFromThePollIsNotAFallback) {
  std::vector<GbPoly> system = test::cyclic_system(4);
  for (int stop_at : {1, 5}) {
    testing::StopAtPoll stop{0, stop_at};
    Budget budget(Budget::kUnlimited, testing::StopAtPoll::poll, &stop, 1);
    EXPECT_THROW(f5_basis(system, MonomialOrder::Grevlex, budget), Interrupted);
    EXPECT_EQ(stop.calls, stop_at);
  }
  // Through the entry point: the caller's poll reaches the bounded run and
  // its fallback.
  testing::StopAtPoll stop{0, 3};
  Budget budget(Budget::kUnlimited, testing::StopAtPoll::poll, &stop, 1);
  EXPECT_THROW(GroebnerBasis::compute_f5(test::cyclic_system(5), MonomialOrder::Grevlex, nullptr, &budget),
               Interrupted);
  // Passed no budget, the bounded run polls the call's own.
  testing::StopAtPoll current_stop{0, 3};
  Budget current(Budget::kUnlimited, testing::StopAtPoll::poll, &current_stop, 1);
  CurrentBudgetScope call(&current);
  EXPECT_THROW(GroebnerBasis::compute_f5(test::cyclic_system(5), MonomialOrder::Grevlex), Interrupted);
}

}  // namespace
}  // namespace quorvane
