// A sum integrated term by term: every term by the caller's integrator in
// order, the steps given first, then each term's, then the simplifier's; the
// value the simplified sum; absent for no sum and at the first term that
// fails, without asking the terms after it; an integrator's error passes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/integrate/term_by_term.hpp"
#include "core/simplify/engine.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

struct TermByTerm : test::ExprFixture {
  std::vector<ExprId> asked;
  // x·t with one step named after the term's place in the order asked.
  TermIntegrator times_x() {
    return [this](ExprId t) -> std::optional<DerivedResult> {
      asked.push_back(t);
      const ExprId v = mul({t, x});
      return DerivedResult::with_step(v, DerivationStep{{}, "term" + std::to_string(asked.size()), t, v});
    };
  }
};

TEST_F(TermByTerm, StepsInOrderAndTheSimplifiedSum) {
  const ExprId f = add({pw(x, n(2)), n(3), fn("sin", {x})});
  DerivationLog given;
  given.push(DerivationStep{{}, "given", f, f});
  const std::optional<DerivedResult> r = term_by_term(pool, f, std::move(given), times_x());
  ASSERT_TRUE(r);
  EXPECT_EQ(asked, pool.node(f).as<AddNode>().terms);
  const std::vector<std::string> names = rule_names(*r);
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"given", "term1", "term2", "term3"}));
  std::vector<ExprId> values;
  for (ExprId t : asked) values.push_back(mul({t, x}));
  EXPECT_EQ(r->value, simplify(add(values), pool).value);
}

TEST_F(TermByTerm, AbsentForNoSumAndAtTheFirstFailure) {
  EXPECT_FALSE(term_by_term(pool, mul({x, n(2)}), {}, times_x()));
  EXPECT_TRUE(asked.empty());
  const ExprId f = add({x, fn("sin", {x}), fn("cos", {x})});
  const ExprId refused = pool.node(f).as<AddNode>().terms[1];
  int calls = 0;
  const TermIntegrator fails_at_second = [&](ExprId t) -> std::optional<DerivedResult> {
    ++calls;
    if (t == refused) return std::nullopt;
    return DerivedResult{{}, t};
  };
  EXPECT_FALSE(term_by_term(pool, f, {}, fails_at_second));
  EXPECT_EQ(calls, 2);
  const TermIntegrator throws = [](ExprId) -> std::optional<DerivedResult> { throw std::runtime_error("term"); };
  EXPECT_THROW(term_by_term(pool, f, {}, throws), std::runtime_error);
}

}  // namespace
}  // namespace quorvane
