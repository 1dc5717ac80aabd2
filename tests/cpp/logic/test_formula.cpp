// Formulas: reading expressions (the fixed refusals and their order), the
// rewrites checked against the kernel's own truth of the substituted
// expression at random points, and shapes that would be exponential as trees
// or deep as recursions.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "core/kernel/eval_const.hpp"
#include "core/kernel/subs.hpp"
#include "core/logic/formula.hpp"
#include "tests/cpp/support/formula_fixture.hpp"

namespace quorvane {
namespace {

// These tests build predicate expressions in the pool, read them into a Formula, run the rewrites
// on it and convert the result back with formula_to_expr. Expected shapes are compared by
// expression id, so a changed operand order or nesting fails even when the meaning is equal. Where
// only the meaning must survive, random formulas are evaluated by the kernel before and after
// rewriting. The remaining tests look at size and depth, and at formulas built node by node
// without an expression behind them.
class FormulaTest : public test::FormulaFixture {
 protected:
  // A successful reading gives the marker "<read>", so an input that should have been refused
  // shows up as a mismatch with the expected message.
  std::string failure(ExprId id) {
    FormulaReading r = formula_from_expr(pool, id);
    return r.formula ? "<read>" : std::string(r.failure);
  }
  // The result is the form the reader gives the input, which need not be the input itself: And()
  // comes back as True.
  ExprId round_trip(ExprId id) { return formula_to_expr(read(id), pool); }
};

TEST_F(FormulaTest, ReadsConnectivesAndConstants) {
  const ExprId a = lt("x", "1"), b = gt("y", "2"), c = eq("x", "y");
  struct Case {
    const char* name;
    ExprId input;
    ExprId expected;
  };
  const Case cases[] = {
      {"And() is True", pool.pred_and({}), pool.pred_true()},
      {"Or() is False", pool.pred_or({}), pool.pred_false()},
      {"And(a) is a", pool.pred_and({a}), a},
      {"And(a, b, c) folds from the left", pool.pred_and({a, b, c}), pool.pred_and({pool.pred_and({a, b}), c})},
      {"Or(a, b, c) folds from the left", pool.pred_or({a, b, c}), pool.pred_or({pool.pred_or({a, b}), c})},
      {"True ignores arguments", pool.predicate(PredicateKind::True, {a}), pool.pred_true()},
      {"quantifiers keep their variable", some("x", all("y", c)), some("x", all("y", c))},
      {"a relation's sides are not examined", rel(PredicateKind::Le, e("sin(x)"), e("x")),
       rel(PredicateKind::Le, e("sin(x)"), e("x"))},
  };
  for (const Case& k : cases) EXPECT_EQ(round_trip(k.input), k.expected) << k.name;
}

TEST_F(FormulaTest, RefusalsAndTheirOrder) {
  const ExprId a = lt("x", "1");
  // pool.predicate accepts these argument counts, so malformed predicates can exist as expressions
  // and it is the reader that has to refuse them.
  const ExprId not2 = pool.predicate(PredicateKind::Not, {a, a});
  const ExprId rel3 = pool.predicate(PredicateKind::Lt, {e("x"), e("1"), e("2")});
  struct Case {
    const char* name;
    ExprId input;
    const char* text;
  };
  const Case cases[] = {
      {"Not of two", not2, "Not predicate arity must be 1"},
      {"relation of three", rel3, "relation arity must be 2"},
      {"a symbol", e("x"), "expression is not a predicate or quantified formula"},
      {"a symbol inside Exists", pool.exists(e("x"), e("x")), "expression is not a predicate or quantified formula"},
      // The first refusal met left to right wins; a Not's arity is checked
      // before its argument is read.
      {"left refusal first", pool.pred_and({rel3, not2}), "relation arity must be 2"},
      {"right refusal after a good left", pool.pred_or({a, not2}), "Not predicate arity must be 1"},
      {"Not arity before its argument", pool.predicate(PredicateKind::Not, {e("x"), rel3}),
       "Not predicate arity must be 1"},
  };
  for (const Case& k : cases) EXPECT_EQ(failure(k.input), k.text) << k.name;
}

TEST_F(FormulaTest, NegationNormalFormAndFolding) {
  // Not(x < 1 and Exists y. y = x) is (x >= 1) or Forall y. (y != x).
  const ExprId in = no(both(lt("x", "1"), some("y", eq("y", "x"))));
  EXPECT_EQ(formula_to_expr(negation_normal_form(read(in)), pool), either(ge("x", "1"), all("y", ne("y", "x"))));
  // Not Not, Not of constants, every relation negated.
  EXPECT_EQ(formula_to_expr(negation_normal_form(read(no(no(le("x", "2"))))), pool), le("x", "2"));
  EXPECT_EQ(formula_to_expr(negation_normal_form(read(no(pool.pred_true()))), pool), pool.pred_false());
  // Each relation has a single complement, so a negated relation needs no Not around it; both
  // directions of each pair are listed.
  const std::pair<PredicateKind, PredicateKind> negations[] = {
      {PredicateKind::Lt, PredicateKind::Ge}, {PredicateKind::Le, PredicateKind::Gt},
      {PredicateKind::Gt, PredicateKind::Le}, {PredicateKind::Ge, PredicateKind::Lt},
      {PredicateKind::Eq, PredicateKind::Ne}, {PredicateKind::Ne, PredicateKind::Eq}};
  for (auto [k, negated] : negations) {
    EXPECT_EQ(formula_to_expr(negation_normal_form(read(no(rel(k, "x", "3")))), pool), rel(negated, "x", "3"));
  }

  EXPECT_EQ(formula_to_expr(fold_formula_constants(read(either(pool.pred_false(), lt("x", "0")))), pool),
            lt("x", "0"));
  EXPECT_EQ(formula_to_expr(fold_formula_constants(read(both(pool.pred_true(), pool.pred_false()))), pool),
            pool.pred_false());
  // Folding removes constants that are operands of And and Or but leaves Not(True) as it stands;
  // turning that into False is the work of the negation normal form, as checked above.
  EXPECT_EQ(formula_to_expr(fold_formula_constants(read(no(pool.pred_true()))), pool), no(pool.pred_true()));
  // Folding does not evaluate atoms.
  const ExprId constant_atom = both(some("x", gt("x", "0")), lt("1", "2"));
  EXPECT_EQ(formula_to_expr(fold_formula_constants(read(constant_atom)), pool), constant_atom);
}

TEST_F(FormulaTest, AtomsOfConnectiveKindAreKeptUnderNot) {
  // Built directly: conversion never makes such atoms, the rewrites still
  // must not lose them.
  Formula f;
  const ExprId arg = lt("x", "1");
  // The atom's relation is And with one argument. It has no complementary relation to switch to,
  // so the normal form must keep the Not and leave the atom beneath it unchanged.
  const Formula::Index atom = f.make_atom(PredicateKind::And, std::span<const ExprId>(&arg, 1));
  f.set_root(f.make_not(atom));
  const Formula g = negation_normal_form(f);
  EXPECT_EQ(g.kind(g.root()), FormulaKind::Not);
  EXPECT_EQ(g.node(g.node(g.root()).first).relation, PredicateKind::And);
}

TEST_F(FormulaTest, QueriesSymbolsAndQuantifiers) {
  // The bound y is expected along with the free x: formula_symbols does not leave out quantified
  // variables.
  const std::set<ExprId> xy{e("x"), e("y")};
  EXPECT_EQ(formula_symbols(read(some("y", lt("x", "y"))), pool), xy);
  EXPECT_EQ(formula_symbols(read(pool.pred_true()), pool), std::set<ExprId>{});
  EXPECT_TRUE(formula_has_quantifier(read(either(lt("x", "0"), no(all("y", gt("y", "0")))))));
  EXPECT_FALSE(formula_has_quantifier(read(either(lt("x", "0"), no(gt("y", "0"))))));
}

// Random quantifier-free formulas over bounds on three symbols: the formula,
// its negation normal form and its folded form have the same truth at random
// rational points, judged by the kernel's exact comparison after substitution.
TEST_F(FormulaTest, RewritesKeepTruthAtRandomPoints) {
  // The fixed seed makes a given build run the same trials each time, so a reported trial number
  // can be reproduced.
  std::mt19937_64 rng(20240601);
  const ExprId syms[] = {e("x"), e("y"), e("z")};
  std::uniform_int_distribution<int> pick(0, 9), small(-3, 3);
  const PredicateKind relations[] = {PredicateKind::Lt, PredicateKind::Le, PredicateKind::Gt,
                                     PredicateKind::Ge, PredicateKind::Eq, PredicateKind::Ne};
  auto random_formula = [&](auto& self, int depth) -> ExprId {
    // At depth 0 the draw is reduced to 0..4, which allows only constants and relations and so
    // ends the recursion. Higher up, 5 and 6 give Not, 7 an And of three, 8 an And of two and 9 an
    // Or.
    const int r = depth == 0 ? pick(rng) % 5 : pick(rng);
    if (r == 0) return pool.pred_true();
    if (r == 1) return pool.pred_false();
    if (r <= 4) {
      return rel(relations[pick(rng) % 6], syms[pick(rng) % 3], pool.integer_i64(small(rng)));
    }
    if (r <= 6) return no(self(self, depth - 1));
    if (r == 7) return pool.pred_and({self(self, depth - 1), self(self, depth - 1), self(self, depth - 1)});
    return (r == 8 ? pool.pred_and({self(self, depth - 1), self(self, depth - 1)})
                   : pool.pred_or({self(self, depth - 1), self(self, depth - 1)}));
  };
  // With no quantifiers and all three symbols replaced by numbers, only comparisons of numbers are
  // left, which eval_const can decide.
  auto truth = [&](ExprId f, const SubstitutionMap& point) { return eval_const(pool, substitute(pool, f, point)); };
  for (int trial = 0; trial < 300; ++trial) {
    const ExprId f = random_formula(random_formula, 4);
    const Formula read_f = read(f);
    const ExprId nnf = formula_to_expr(negation_normal_form(read_f), pool);
    const ExprId folded = formula_to_expr(fold_formula_constants(read_f), pool);
    // The two rewrites are also checked in sequence, since folding can leave a Not of a constant
    // for the normal form to resolve.
    const ExprId both_ways = formula_to_expr(negation_normal_form(fold_formula_constants(read_f)), pool);
    for (int p = 0; p < 5; ++p) {
      SubstitutionMap point;
      // Coordinates are halves from -3 to 7/2: a draw of -3 with an odd second draw gives (-6 +
      // 1)/2 = -5/2. Bounds are integers from -3 to 3, so points fall both exactly on a bound,
      // where Lt and Le differ, and between bounds.
      for (ExprId s : syms) point[s] = pool.rational(BigInt(small(rng) * 2 + (pick(rng) % 2)), BigInt(2));
      const Truth t = truth(f, point);
      // An undecided original must stop the test here, because Unknown on both sides would pass
      // the comparisons below without showing anything.
      ASSERT_NE(t, Truth::Unknown);
      EXPECT_EQ(truth(nnf, point), t) << "trial " << trial;
      EXPECT_EQ(truth(folded, point), t) << "trial " << trial;
      EXPECT_EQ(truth(both_ways, point), t) << "trial " << trial;
    }
  }
}

TEST_F(FormulaTest, SharedAndDeepFormulasStayLinear) {
  // And(f, f) nested 64 times is a tree of 2^64 atoms but a DAG of 65 nodes.
  ExprId shared = lt("x", "1");
  // Each step adds one And and one Not over the same operand, giving 1 + 2·64 = 129 distinct
  // nodes. The limit of 200 holds only if the reader visits a shared operand once.
  for (int i = 0; i < 64; ++i) shared = pool.pred_and({shared, no(shared)});
  const Formula f = read(shared);
  EXPECT_LE(f.size(), 200u);
  const Formula g = fold_formula_constants(negation_normal_form(f));
  // The normal form may need a shared subformula both as it is and negated, so its limit is twice
  // as large; expanding it once per use would far exceed that.
  EXPECT_LE(g.size(), 400u);
  EXPECT_EQ(formula_to_expr(f, pool), shared);

  // A chain 100000 deep: every pass is a loop, none recurses.
  const ExprId x = e("x");
  ExprId chain = lt("x", "0");
  // The changing bound i keeps the links distinct. Each link puts everything before it under one
  // more Not, so the innermost x < 0 lies under 100000 of them, an even number, and the normal
  // form has to carry the alternation all the way down.
  for (int i = 0; i < 100000; ++i) chain = pool.pred_or({rel(PredicateKind::Gt, x, pool.integer_i64(i)), no(chain)});
  const Formula c = read(chain);
  EXPECT_EQ(formula_to_expr(c, pool), chain);
  const Formula n = negation_normal_form(c);
  EXPECT_FALSE(formula_has_quantifier(n));
  EXPECT_EQ(formula_symbols(fold_formula_constants(n), pool), std::set<ExprId>{e("x")});
}

TEST_F(FormulaTest, BuilderRefusesForwardChildren) {
  Formula f;
  // Children must be made before their parent, which rules out cycles. An empty formula has no
  // node 0 to negate, and no root until one is set.
  EXPECT_THROW(f.make_not(0), ContractViolation);
  EXPECT_THROW(f.root(), ContractViolation);
  const Formula::Index t = f.make_true();
  // Only t exists at this point, so t + 1 names a node not yet made; one valid child is not
  // enough.
  EXPECT_THROW(f.make_and(t, t + 1), ContractViolation);
}

}  // namespace
}  // namespace quorvane
