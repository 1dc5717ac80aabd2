// Derivation logs: step order, extension, and the texts with and without a pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/derivation_text.hpp"
#include "core/render/display.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane {
namespace {

using testing::contract_message;
using testing::kOutOfRange;

// Member initializers run in declaration order and each one interns a new node, so the ids are
// fixed: x is 0, two is 1, x_squared is 2 and two_x is 3. The tests below spell these numbers out,
// so adding or reordering members changes their expected texts.
class Derivation : public ::testing::Test {
 protected:
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId two = pool.integer_i64(2);
  ExprId x_squared = pool.pow(x, two);
  ExprId two_x = pool.mul({two, x});  // (x * 2): the constructor sorts by id

  // Conditions sit last here so that they can default to none, but DerivationStep takes them
  // first.
  DerivationStep step(const char* rule, ExprId before, ExprId after, std::vector<SideCondition> conditions = {}) {
    return DerivationStep{std::move(conditions), rule, before, after};
  }
  std::vector<std::string> rules(const DerivationLog& log) {
    std::vector<std::string> out;
    for (const auto& s : log.steps()) out.push_back(s.rule);
    return out;
  }
};

TEST_F(Derivation, EmptyLogTexts) {
  DerivationLog log;
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(derivation_text(pool, log), "(no steps)");
  EXPECT_EQ(log.plain(), "(no steps)");
}

TEST_F(Derivation, StepTextsWithAPool) {
  // pool.mul would sort the factors by id and give two_x, which prints as (x * 2). Interning the
  // MulNode directly keeps 2 in front.
  ExprId two_x_as_written = pool.intern(MulNode{{two, x}});
  DerivationLog one;
  one.push(step("power_rule", x_squared, two_x_as_written, {SideCondition::nonzero(x)}));
  EXPECT_EQ(derivation_text(pool, one),
            "step 1: power_rule applied to x^2 \xE2\x86\x92 (2 * x)  [x \xE2\x89\xA0 0]");

  DerivationLog two_steps;
  two_steps.push(step("a_rule", x, x_squared));
  two_steps.push(step("b_rule", x_squared, two_x,
                      {SideCondition::positive(x), SideCondition::in_domain(x_squared, Domain::NonNegative)}));
  // Steps count from 1 and are joined by a newline, with none after the last. Each condition
  // follows in its own brackets after two spaces, in the order given.
  EXPECT_EQ(derivation_text(pool, two_steps),
            "step 1: a_rule applied to x \xE2\x86\x92 x^2\n"
            "step 2: b_rule applied to x^2 \xE2\x86\x92 (x * 2)  [x > 0]  [x^2 \xE2\x88\x88 NonNegative]");
}

TEST_F(Derivation, SideConditionTexts) {
  struct Case {
    SideCondition condition;
    const char* math;
    const char* plain;
  };
  // The plain form names operands by id, so two_x appears as ExprId(3), while the math form looks
  // the expression up in the pool.
  const Case cases[] = {
      {SideCondition::nonzero(x), "x \xE2\x89\xA0 0", "nonzero(ExprId(0))"},
      {SideCondition::positive(two_x), "(x * 2) > 0", "positive(ExprId(3))"},
      {SideCondition::in_domain(x, Domain::Positive), "x \xE2\x88\x88 Positive", "in_domain(ExprId(0), Positive)"},
      {SideCondition::in_domain(x, Domain::NonZero), "x \xE2\x88\x88 NonZero", "in_domain(ExprId(0), NonZero)"},
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(side_condition_text(pool, tc.condition), tc.math);
    EXPECT_EQ(tc.condition.plain(), tc.plain);
  }
}

TEST_F(Derivation, DiagnosticTextWithoutAPoolOmitsConditions) {
  DerivationLog log;
  log.push(step("power_rule", x_squared, two_x, {SideCondition::nonzero(x)}));
  log.push(step("const_rule", two, x));
  EXPECT_EQ(log.plain(),
            "step 1: power_rule (ExprId(2) \xE2\x86\x92 ExprId(3))\n"
            "step 2: const_rule (ExprId(1) \xE2\x86\x92 ExprId(0))");
}

TEST_F(Derivation, ExtendAppendsInOrder) {
  struct Case {
    std::vector<const char*> first, second;
  };
  // Extending by an empty log must change nothing, and extending an empty log must give exactly
  // the second list.
  const Case cases[] = {
      {{"s1"}, {"s2", "s3"}},
      {{}, {"s2", "s3"}},
      {{"s1", "s2"}, {}},
      {{}, {}},
  };
  for (const Case& tc : cases) {
    // Both logs are new for each case, since extend receives b as an rvalue and nothing may rely
    // on its contents afterwards.
    DerivationLog a, b;
    std::vector<std::string> expected;
    for (const char* r : tc.first) {
      a.push(step(r, x, x));
      expected.push_back(r);
    }
    for (const char* r : tc.second) {
      b.push(step(r, x, x));
      expected.push_back(r);
    }
    a.extend(std::move(b));
    EXPECT_EQ(rules(a), expected);
    EXPECT_EQ(a.size(), expected.size());
  }
}

TEST_F(Derivation, ResultWithOneStep) {
  DerivedResult r = DerivedResult::with_step(two_x, step("power_rule", x_squared, two_x));
  EXPECT_EQ(r.value, two_x);
  ASSERT_EQ(r.log.size(), 1u);
  EXPECT_EQ(r.log.steps()[0].before, x_squared);
  EXPECT_EQ(r.log.steps()[0].after, two_x);
}

TEST_F(Derivation, PrintingAnUnknownIdFails) {
  DerivationLog log;
  // Ids run from 0 to len() - 1. The fixture has interned four nodes, so len() is 4, the first id
  // that names nothing.
  log.push(step("r", x, pool.len()));
  EXPECT_EQ(contract_message([&] { derivation_text(pool, log); }), kOutOfRange);
  EXPECT_EQ(contract_message([&] { side_condition_text(pool, SideCondition::nonzero(pool.len())); }), kOutOfRange);
  // Without a pool there is nothing to check.
  EXPECT_EQ(log.plain(), "step 1: r (ExprId(0) \xE2\x86\x92 ExprId(4))");
}

}  // namespace
}  // namespace quorvane
