/*
 * Checks substitution into interned expressions and the folding of conditions that constants
 * decide. Expected results are built in the same pool and compared by id, so equality means the
 * very same node. The first tests cover simultaneous replacement and the renaming of binders that
 * would capture a free variable. The folding tests reuse the same symbols and run fold on an
 * expression directly or on the output of sub, which is how a piecewise picks its branch once a
 * variable gets a number. Shared and very deep inputs check that both walks stay linear, and the
 * last test that both obey a budget.
 */
#include <gtest/gtest.h>

#include "core/render/display.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/subs.hpp"
#include "tests/cpp/support/stop_poll.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class Subs : public test::ExprFixture {
 protected:
  ExprId a = sym("a"), b = sym("b"), c = sym("c"), d = sym("d");
  // Takes the map by value so that a test can write the entries as a braced list, and passes no
  // budget.
  ExprId sub(ExprId e, SubstitutionMap m) { return substitute(pool, e, m); }
};

TEST_F(Subs, ReplacesAndRebuilds) {
  const ExprId A = pool.symbol("A", Domain::Real, false);
  const ExprId sum = pool.add({x, y});
  EXPECT_EQ(sub(sum, {}), sum);
  EXPECT_EQ(sub(sum, {{x, n(2)}}), pool.add({n(2), y}));
  // Non-commutative products keep their order.
  EXPECT_EQ(sub(pool.mul({A, x}), {{x, n(2)}}), pool.mul({A, n(2)}));
  EXPECT_NE(sub(pool.mul({A, x}), {{x, n(2)}}), pool.mul({n(2), A}));
  // No chaining: a replacement is not searched again.
  EXPECT_EQ(sub(a, {{a, b}, {b, c}}), b);
  // Both entries apply to the original sum in one pass: a becomes b and b becomes c. Chaining
  // would turn the new b into c as well and give c + c.
  EXPECT_EQ(sub(pool.add({a, b}), {{a, b}, {b, c}}), pool.add({b, c}));
  // A composite key is replaced wherever the node occurs.
  const ExprId x1 = pool.add({x, n(1)});
  // The key x + 1 is found both as the argument of sin and as a factor, since both places hold the
  // same interned node.
  EXPECT_EQ(sub(pool.mul({pool.func("sin", {x1}), x1}), {{x1, z}}), pool.mul({pool.func("sin", {z}), z}));
  // Every kind that holds children is rebuilt.
  const ExprId pw = pool.piecewise({{pool.lt(x, n(0)), pool.pow(x, n(2))}}, pool.big_o(x));
  EXPECT_EQ(sub(pw, {{x, y}}), pool.piecewise({{pool.lt(y, n(0)), pool.pow(y, n(2))}}, pool.big_o(y)));
}

TEST_F(Subs, BoundVariablesAreNeverCaptured) {
  const ExprId body = pool.add({x, z});
  const ExprId all = pool.forall(x, body);
  // The bound variable itself is not replaced; free ones are.
  EXPECT_EQ(sub(all, {{x, y}}), all);
  EXPECT_EQ(sub(all, {{z, n(1)}}), pool.forall(x, pool.add({x, n(1)})));
  // A key that mentions the bound variable means something else inside.
  const ExprId x1 = pool.add({x, n(1)});
  // The x in this x + 1 is the bound one, while the x in the key is free. Replacing it would drop
  // the bound variable from the body and change the meaning.
  const ExprId ex = pool.exists(x, pool.func("sin", {x1}));
  EXPECT_EQ(sub(ex, {{x1, y}}), ex);

  // z -> x would capture: the binder is renamed first.
  for (bool universal : {true, false}) {
    // Plain replacement in ∀x (x + z) would give ∀x (x + x), where the incoming x has become
    // bound. The expected result is ∀v (v + x) with a new v.
    const ExprId q = universal ? pool.forall(x, body) : pool.exists(x, body);
    const ExprId r = sub(q, {{z, x}});
    const ExprNode& n = pool.node(r);
    ASSERT_EQ(n.kind(), universal ? NodeKind::Forall : NodeKind::Exists);
    const ExprId var = universal ? n.as<ForallNode>().var : n.as<ExistsNode>().var;
    const ExprId new_body = universal ? n.as<ForallNode>().body : n.as<ExistsNode>().body;
    EXPECT_NE(var, x);
    // The new variable must range over the same domain as the old one, or the quantifier would say
    // something else.
    EXPECT_EQ(pool.node(var).as<SymbolNode>().domain, Domain::Real);
    EXPECT_EQ(new_body, pool.add({var, x})) << text(r);
    // The x brought in by the replacement has to remain free in the result.
    EXPECT_FALSE(free_of(pool, r, x));
  }
  // A would-be capturing entry whose key is absent from the scope renames
  // nothing: the node is unchanged, and the other entries still apply.
  EXPECT_EQ(sub(all, {{y, x}}), all);
  EXPECT_EQ(sub(all, {{y, x}, {z, n(1)}}), pool.forall(x, pool.add({x, n(1)})));
  // The root sum has no y in its polynomial or its body, so the entry y -> x must not cause a
  // rename here either.
  const ExprId rs = pool.root_sum(pool.add({pool.pow(x, n(2)), z}), x, x);
  EXPECT_EQ(sub(rs, {{y, x}}), rs);
}

TEST_F(Subs, FreshNameAvoidsEveryNameInSight) {
  const ExprId x_1 = sym("x_1");
  // x_1 occurs in the body and x_2 only in the replacement, so a search that looked at just one of
  // them would pick a name already in use. The first name free of both is x_3.
  const ExprId q = pool.forall(x, pool.add({x, x_1, z}));
  const ExprId r = sub(q, {{z, pool.mul({x, sym("x_2")})}});
  const ExprId var = pool.node(r).as<ForallNode>().var;
  EXPECT_EQ(pool.node(var).as<SymbolNode>().name, "x_3");
  // A non-commutative binder stays non-commutative after renaming.
  const ExprId X = pool.symbol("X", Domain::Complex, false);
  const ExprId r2 = sub(pool.exists(X, pool.mul({X, y})), {{y, X}});
  const auto& renamed = pool.node(pool.node(r2).as<ExistsNode>().var).as<SymbolNode>();
  EXPECT_FALSE(renamed.commutative);
  EXPECT_EQ(renamed.domain, Domain::Complex);
}

TEST_F(Subs, RootSumBindsItsVariableInPolynomialAndBody) {
  const ExprId poly = pool.add({pool.pow(x, n(2)), z});
  const ExprId rs = pool.root_sum(poly, x, pool.mul({z, x}));
  EXPECT_EQ(sub(rs, {{x, n(1)}}), rs);
  EXPECT_EQ(sub(rs, {{z, n(2)}}), pool.root_sum(pool.add({pool.pow(x, n(2)), n(2)}), x, pool.mul({n(2), x})));
  // The replacement x + 1 holds a free x while the root sum binds x, so one new variable must take
  // over in the polynomial and the body alike.
  const ExprId r = sub(rs, {{z, pool.add({x, n(1)})}});
  const auto& node = pool.node(r).as<RootSumNode>();
  ASSERT_NE(node.var, x);
  const ExprId repl = pool.add({x, n(1)});
  EXPECT_EQ(node.poly, pool.add({pool.pow(node.var, n(2)), repl}));
  EXPECT_EQ(node.body, pool.mul({repl, node.var}));
}

TEST_F(Subs, SharedAndDeepExpressionsAreWalkedOnce) {
  // 60 squarings: 2^60 paths, 60 distinct nodes.
  ExprId e = pool.add({x, n(1)}), want = pool.add({y, n(1)});
  // Both factors are the same id, so the expression grows by one node a round while its paths
  // double. A walk without a memo would not finish.
  for (int k = 0; k < 60; ++k) {
    e = pool.mul({e, e});
    want = pool.mul({want, want});
  }
  EXPECT_EQ(sub(e, {{x, y}}), want);
  // A sum nested 10^5 levels deep.
  ExprId deep = x, deep_want = y;
  for (int k = 0; k < 100000; ++k) {
    deep = pool.add({deep, n(k % 7)});
    deep_want = pool.add({deep_want, n(k % 7)});
  }
  EXPECT_EQ(sub(deep, {{x, y}}), deep_want);
  // Neither expression holds a condition, so folding has to hand back the same id.
  EXPECT_EQ(fold_constant_conditions(pool, deep), deep);
  EXPECT_EQ(fold_constant_conditions(pool, e), e);
}

// Inherits the symbols and sub, so a test can substitute first and fold the result.
class Fold : public Subs {
 protected:
  ExprId t() { return pool.lt(n(1), n(2)); }   // decides true
  ExprId f() { return pool.lt(n(2), n(1)); }   // decides false
  ExprId u(ExprId s) { return pool.lt(s, n(0)); }  // undecided
  ExprId fold(ExprId e) { return fold_constant_conditions(pool, e); }
};

TEST_F(Fold, PiecewiseKeepsEveryUndecidedBranch) {
  // Worked row: with branches x < 0: a, false: c, true: b, y < 0: c and default d, the false
  // branch goes, b replaces d as the default, and the branch on y is dropped because nothing can
  // reach it.
  struct Case {
    const char* what;
    ExprId in, want;
  } cases[] = {
      {"first branch true", pool.piecewise({{t(), a}, {u(x), b}}, d), a},
      {"false branch dropped", pool.piecewise({{f(), a}, {u(x), b}}, d), pool.piecewise({{u(x), b}}, d)},
      {"every branch false", pool.piecewise({{f(), a}}, d), d},
      {"true after undecided becomes the default", pool.piecewise({{u(x), a}, {t(), b}}, d),
       pool.piecewise({{u(x), a}}, b)},
      {"branches after a true one are unreachable",
       pool.piecewise({{u(x), a}, {f(), c}, {t(), b}, {u(y), c}}, d), pool.piecewise({{u(x), a}}, b)},
      {"undecided only", pool.piecewise({{u(x), a}, {u(y), b}}, d), pool.piecewise({{u(x), a}, {u(y), b}}, d)},
      {"nested piecewise folds inside out", pool.piecewise({{u(x), pool.piecewise({{t(), c}}, d)}}, d),
       pool.piecewise({{u(x), c}}, d)},
      {"inside a sum", pool.add({x, pool.piecewise({{t(), a}}, d)}), pool.add({x, a})},
      {"a decided predicate", t(), pool.pred_true()},
      {"an undecided predicate keeps its folded arguments", pool.pred_and({t(), u(x)}),
       pool.pred_and({pool.pred_true(), u(x)})},
      {"quantifiers are left alone", pool.forall(x, t()), pool.forall(x, t())},
  };
  for (const auto& cs : cases) {
    const ExprId got = fold(cs.in);
    EXPECT_EQ(got, cs.want) << cs.what << ": got " << text(got) << ", want " << text(cs.want);
    // Folding a second time must return the same id, so one pass has to leave nothing more to
    // fold.
    EXPECT_EQ(fold(got), got) << cs.what << ": folding is idempotent";
  }
}

TEST_F(Fold, DeepConnectivesFoldInLinearTime) {
  // Each level must not re-decide everything below it (10^10 steps if it did).
  ExprId e = u(x), want = u(x);
  for (int k = 0; k < 100000; ++k) {
    // Only the constant relation turns into true. The And around it stays, because a connective
    // that is still undecided keeps its shape.
    e = pool.pred_not(pool.pred_and({t(), e}));
    want = pool.pred_not(pool.pred_and({pool.pred_true(), want}));
  }
  EXPECT_EQ(fold(e), want);
  ExprId decided = t();
  // An even number of negations of a true relation, so the result is true again.
  for (int k = 0; k < 100000; ++k) decided = pool.pred_not(decided);
  EXPECT_EQ(fold(decided), pool.pred_true());
}

TEST_F(Fold, SubstitutionThenFoldingDecidesConditions) {
  // With x = 3 both 3 < 0 and 3 > 5 are false, which leaves the default d. With x = 7 only the
  // second holds, giving b. With x = y nothing is decided and the piecewise comes back unchanged.
  const ExprId pw = pool.piecewise({{pool.lt(x, n(0)), a}, {pool.gt(x, n(5)), b}}, d);
  EXPECT_EQ(fold(sub(pw, {{x, n(-1)}})), a);
  EXPECT_EQ(fold(sub(pw, {{x, n(7)}})), b);
  EXPECT_EQ(fold(sub(pw, {{x, n(3)}})), d);
  EXPECT_EQ(fold(sub(pw, {{x, pool.rational_i32(-1, 3)}})), a);
  EXPECT_EQ(fold(sub(pw, {{x, y}})), sub(pw, {{x, y}}));
}

TEST_F(Subs, BothWalksChargeTheirBudgetAndStopAtItsPoll) {
  // Eight distinct nodes: the sum, the product, the power, x, y, z, 2 and 1. The bound of five
  // below leaves room for a walk that does not charge for each of them.
  const ExprId e = pool.add({pool.mul({x, y}), pool.pow(z, n(2)), n(1)});
  const SubstitutionMap m{{x, n(3)}, {z, a}};
  EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* budget) { substitute(pool, e, m, budget); }));
  EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* budget) { fold_constant_conditions(pool, e, budget); }));
  ExprId counted = e;
  EXPECT_GE(testing::units_charged([&](Budget* budget) { counted = substitute(pool, e, m, budget); }), 5u);
  // Passing a budget must not alter the result, only count the work.
  EXPECT_EQ(counted, sub(e, m));
  EXPECT_GE(testing::units_charged([&](Budget* budget) { fold_constant_conditions(pool, e, budget); }), 5u);
}

}  // namespace
}  // namespace quorvane
