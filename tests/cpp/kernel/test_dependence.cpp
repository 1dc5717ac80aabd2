// Whether an expression depends on a variable: every node kind searched, the
// binder rule, the memo shared across questions, and deep or shared DAGs.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/base/contract.hpp"
#include "core/kernel/children.hpp"
#include "core/kernel/dependence.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class DependenceTest : public test::ExprFixture {
 protected:
  ExprId t = sym("t");
  ExprId gt0(ExprId e) { return pool.gt(e, n(0)); }
};

// Every kind of node holds x where its children do, and a binder of x (or of
// a symbol of the node asked about) hides it. The copies this query replaces
// disagreed on binders: some took Forall(x, ...) for a node that depends on x.
TEST_F(DependenceTest, EveryNodeKindIsSearchedAndBindersHideTheirOwnVariable) {
  struct Case {
    const char* what;
    ExprId expr;
    ExprId var;
    bool free;
  };
  const ExprId exp_t = fn("exp", {t});
  const Case cases[] = {
      {"x itself", x, x, false},
      {"another symbol", y, x, true},
      {"sum and call", add({mul({n(2), y}), fn("sin", {y})}), x, true},
      {"call argument", add({mul({n(2), y}), fn("sin", {x})}), x, false},
      {"power exponent", pw(y, x), x, false},
      {"BigO", pool.big_o(pw(x, n(3))), x, false},
      {"BigO of another", pool.big_o(pw(y, n(3))), x, true},
      {"Piecewise condition only", pool.piecewise({{gt0(x), n(1)}}, n(0)), x, false},
      {"Piecewise value", pool.piecewise({{gt0(y), x}}, n(0)), x, false},
      {"Piecewise default", pool.piecewise({{gt0(y), n(1)}}, x), x, false},
      {"Piecewise without x", pool.piecewise({{gt0(y), y}}, pool.big_o(y)), x, true},
      {"relation", pool.gt(x, n(1)), x, false},
      {"connective", pool.pred_and({pool.gt(y, n(1)), pool.lt(x, n(2))}), x, false},
      {"call of BigO", mul({n(3), fn("f", {pool.big_o(x)})}), x, false},
      {"x free under another binder", pool.forall(t, gt0(add({t, x}))), x, false},
      {"Exists over y", pool.exists(y, pool.gt(x, y)), x, false},
      {"Forall binds x", pool.forall(x, gt0(x)), x, true},
      {"Forall binds x, body without it", pool.forall(x, gt0(y)), x, true},
      {"Exists binds x", pool.exists(x, gt0(mul({x, y}))), x, true},
      {"RootSum body over t", pool.root_sum(add({pw(t, n(2)), n(-2)}), t, mul({t, fn("log", {add({x, t})})})), x,
       false},
      {"RootSum polynomial", pool.root_sum(add({pw(y, n(2)), x}), y, y), x, false},
      {"RootSum without x", pool.root_sum(add({pw(t, n(2)), n(-2)}), t, mul({t, fn("log", {t})})), x, true},
      {"RootSum binds x", pool.root_sum(add({pw(x, n(2)), n(-2)}), x, mul({x, fn("log", {x})})), x, true},
      // A node asked about: the sum's own exp(t) is not the outer one.
      {"generator", add({exp_t, n(1)}), exp_t, false},
      {"generator bound by RootSum", pool.root_sum(add({pw(t, n(2)), n(-2)}), t, exp_t), exp_t, true},
      {"generator beside a RootSum", add({exp_t, pool.root_sum(add({pw(t, n(2)), n(-2)}), t, exp_t)}), exp_t,
       false},
      {"generator under another binder", pool.forall(y, gt0(add({exp_t, y}))), exp_t, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(free_of(pool, c.expr, c.var), c.free) << c.what << ": " << text(c.expr);
    Dependence on(pool, c.var);
    EXPECT_EQ(on.free_of(c.expr), c.free) << c.what;
    EXPECT_EQ(on.depends(c.expr), !c.free) << "from the memo: " << c.what;
    // The symbols an expression depends on answer the same question for a
    // symbol: a bound variable is not among them.
    if (pool.kind(c.var) == NodeKind::Symbol) {
      EXPECT_EQ(free_symbols(pool, c.expr).count(c.var) == 0, c.free) << "free_symbols: " << c.what;
    }
  }
  EXPECT_TRUE(free_symbols(pool, pool.forall(t, gt0(t))).empty());
  EXPECT_EQ(free_symbols(pool, pool.exists(y, pool.gt(x, y))), (std::set<ExprId>{x}));
}

// One Dependence asked of every node of an expression agrees with a fresh
// question about each, whatever order the questions come in.
TEST_F(DependenceTest, TheMemoAgreesWithFreshQuestionsOnEveryNode) {
  std::vector<ExprId> parts{
      pool.piecewise({{gt0(x), n(1)}}, n(2)),
      pool.forall(x, gt0(add({x, y}))),
      pool.root_sum(add({pw(t, n(2)), x}), t, fn("log", {add({t, y})})),
      mul({n(3), fn("f", {pool.big_o(x)})}),
      add({y, fn("sin", {z})}),
  };
  const ExprId root = fn("g", parts);
  std::vector<ExprId> nodes;
  std::vector<ExprId> stack{root};
  while (!stack.empty()) {
    const ExprId id = stack.back();
    stack.pop_back();
    nodes.push_back(id);
    ChildList(pool.node(id)).for_each([&](ExprId c, ChildRole) { stack.push_back(c); });
  }
  Dependence root_first(pool, x);
  (void)root_first.depends(root);
  Dependence leaves_first(pool, x);
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) (void)leaves_first.depends(*it);
  for (ExprId id : nodes) {
    EXPECT_EQ(root_first.free_of(id), free_of(pool, id, x)) << text(id);
    EXPECT_EQ(leaves_first.free_of(id), free_of(pool, id, x)) << text(id);
  }
}

// A sum doubled 200 times through sharing (2^200 paths) and a chain of 10^5
// nested sums: each distinct node is read once, without recursion.
TEST_F(DependenceTest, SharedAndDeepExpressions) {
  ExprId doubled = add({x, n(1)});
  for (int k = 0; k < 200; ++k) doubled = add({doubled, doubled});
  EXPECT_FALSE(free_of(pool, doubled, x));
  EXPECT_TRUE(free_of(pool, doubled, y));
  ExprId chain = x;
  for (int k = 0; k < 100000; ++k) chain = add({chain, n(1)});
  EXPECT_FALSE(free_of(pool, chain, x));
  EXPECT_TRUE(free_of(pool, chain, y));
  Dependence on_y(pool, y);
  EXPECT_TRUE(on_y.free_of(chain));
  EXPECT_TRUE(on_y.free_of(doubled));
}

// Each node read charges the budget given, so a limit stops a long search.
TEST_F(DependenceTest, TheSearchChargesTheBudget) {
  ExprId chain = y;
  for (int k = 0; k < 5000; ++k) chain = add({chain, n(1)});
  Budget counted;
  EXPECT_TRUE(free_of(pool, chain, x, &counted));
  EXPECT_GE(counted.used(), 5000U);
  Budget small(100);
  EXPECT_THROW((void)free_of(pool, chain, x, &small), LimitExceeded);
  EXPECT_THROW((void)free_of(pool, ExprId(pool.len() + 7), x), ContractViolation);
}

}  // namespace
}  // namespace quorvane
