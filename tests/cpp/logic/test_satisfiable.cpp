// Satisfiability of bound constraints: the fragment's fixed answers, the
// scope of quantified variables, disjunctions inside conjunctions, and random
// formulas against an exact grid oracle (a formula of bounds changes truth only
// at its constants, so the constants, the midpoints between them and a point
// beyond each end decide it).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "core/kernel/eval_const.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/subs.hpp"
#include "core/logic/satisfiable.hpp"
#include "tests/cpp/support/formula_fixture.hpp"

namespace quorvane {
namespace {

class SatisfiableTest : public test::FormulaFixture {
 protected:
  // "unsat", "unsupported", or the witness as "x=1/2 y=3".
  std::string answer(ExprId f) {
    const SatOutcome o = satisfiable_formula(pool, f);
    if (o.kind == SatOutcome::Kind::Unsat) return "unsat";
    if (o.kind == SatOutcome::Kind::Unsupported) return "unsupported";
    std::string out;
    for (const auto& [name, value] : o.witness) out += (out.empty() ? "" : " ") + name + "=" + value;
    return out.empty() ? "true" : out;
  }
};

TEST_F(SatisfiableTest, FragmentAnswers) {
  struct Case {
    const char* name;
    ExprId formula;
    const char* expected;
  };
  const Case cases[] = {
      {"x < 5", lt("x", "5"), "x=49999/10000"},
      {"x > 0", gt("x", "0"), "x=1/10000"},
      {"x >= 2", ge("x", "2"), "x=2"},
      {"1 < x < 2", both(lt("1", "x"), lt("x", "2")), "x=3/2"},
      {"2 <= x <= 2", both(le("2", "x"), le("x", "2")), "x=2"},
      {"2 < x <= 2", both(lt("2", "x"), le("x", "2")), "unsat"},
      {"x = 3", eq("x", "3"), "x=3"},
      {"3 = x", eq("3", "x"), "unsupported"},
      {"x != 3", ne("x", "3"), "unsupported"},
      {"z = 1/2", rel(PredicateKind::Eq, e("z"), q(1, 2)), "z=1/2"},
      {"(x < 0 and x > 1) or y = 2", either(both(lt("x", "0"), gt("x", "1")), eq("y", "2")), "y=2"},
      {"True", pool.pred_true(), "true"},
      {"False", pool.pred_false(), "unsat"},
      {"Exists x. x > 4", some("x", gt("x", "4")), "x=40001/10000"},
      {"Forall x. x > 4", all("x", gt("x", "4")), "unsupported"},
      {"not (x < 1)", no(lt("x", "1")), "x=1"},
      {"x < y", lt("x", "y"), "unsupported"},
      {"x < 1.5", rel(PredicateKind::Lt, e("x"), pool.float_(1.5, 53)), "unsupported"},
      {"Unsupported and Unsat", both(lt("x", "y"), both(lt("x", "0"), gt("x", "1"))), "unsupported"},
      {"Unsat and Unsupported", both(both(lt("x", "0"), gt("x", "1")), lt("x", "y")), "unsat"},
      {"Unsupported or bounds", either(lt("x", "y"), gt("y", "1")), "y=10001/10000"},
      {"Unsupported or Unsat", either(lt("x", "y"), both(lt("x", "0"), gt("x", "1"))), "unsupported"},
      {"not a formula", e("x"), "unsupported"},
      {"wrong arity", pool.predicate(PredicateKind::Lt, {e("x")}), "unsupported"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer(c.formula), c.expected) << c.name;
}

TEST_F(SatisfiableTest, QuantifiedVariablesKeepTheirScope) {
  // Two scopes of x hold different values: satisfiable, with no single value
  // of x to report.
  EXPECT_EQ(answer(both(some("x", gt("x", "1")), some("x", lt("x", "0")))), "true");
  // One scope constrained twice is still one variable.
  EXPECT_EQ(answer(some("x", both(gt("x", "1"), lt("x", "0")))), "unsat");
  // A free x beside a bound x: the free one is reported.
  EXPECT_EQ(answer(both(lt("x", "0"), some("x", gt("x", "1")))), "x=-1/10000");
  // The inner binder shadows the outer one.
  EXPECT_EQ(answer(some("x", both(gt("x", "5"), some("x", lt("x", "0"))))), "true");
  // A shared existential sub-formula under one scope is one variable.
  const ExprId shared = some("y", both(gt("y", "2"), lt("y", "3")));
  EXPECT_EQ(answer(both(shared, shared)), "y=5/2");
}

TEST_F(SatisfiableTest, DeeplyNestedScopesStayLinear) {
  // Exists v0. (v0 > 0 and Exists v1. (v1 > 0 and v0 < 5 and Exists v2. ...)):
  // every level reads v0, bound at the top.
  const int depth = 5000;
  std::vector<ExprId> v;
  for (int i = 0; i < depth; ++i) v.push_back(pool.symbol("v" + std::to_string(i), Domain::Real));
  const ExprId zero = pool.integer_i64(0), five = pool.integer_i64(5);
  ExprId body = pool.pred_true();
  for (int i = depth; i-- > 0;) {
    body = pool.exists(v[i], pool.pred_and({rel(PredicateKind::Gt, v[i], zero), rel(PredicateKind::Lt, v[0], five), body}));
  }
  const SatOutcome o = satisfiable_formula(pool, body);
  ASSERT_EQ(o.kind, SatOutcome::Kind::Witness);
  ASSERT_EQ(o.witness.size(), size_t(depth));
  const auto v0 = std::find_if(o.witness.begin(), o.witness.end(), [](const auto& e) { return e.first == "v0"; });
  ASSERT_NE(v0, o.witness.end());
  EXPECT_EQ(v0->second, "5/2");
}

TEST_F(SatisfiableTest, DisjunctionsInsideConjunctionsKeepEveryBranch) {
  // The first branch of the Or contradicts x > 3; the second holds.
  EXPECT_EQ(answer(both(either(lt("x", "0"), gt("x", "5")), gt("x", "3"))), "x=50001/10000");
  EXPECT_EQ(answer(both(gt("x", "3"), either(lt("x", "0"), gt("x", "5")))), "x=50001/10000");
  // Every branch pair contradicts.
  EXPECT_EQ(answer(both(either(lt("x", "0"), gt("x", "5")), both(gt("x", "1"), lt("x", "2")))), "unsat");
  // A branch outside the fragment survives a conjunction whose other pairs
  // contradict: the answer cannot be Unsat.
  EXPECT_EQ(answer(both(either(lt("x", "0"), lt("x", "y")), gt("x", "3"))), "unsupported");
}

TEST_F(SatisfiableTest, MergeAndEmptiness) {
  IntervalConstraint c{Bound{BigRat::from_i64(1), false}, Bound{BigRat::from_i64(1), false}};
  EXPECT_FALSE(interval_is_empty(c));
  c.upper->strict = true;
  EXPECT_TRUE(interval_is_empty(c));
  const ScopedSymbol x{e("x"), 0};
  ConstraintMap a{{x, {Bound{BigRat::from_i64(1), false}, std::nullopt}}};
  ConstraintMap b{{x, {Bound{BigRat::from_i64(1), true}, Bound{BigRat::from_i64(2), false}}}};
  auto m = merge_constraints(a, b);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->at(x).lower->strict);  // equal lower bounds: strict when either is
  EXPECT_EQ(m->at(x).upper->value, BigRat::from_i64(2));
  ConstraintMap c2{{x, {std::nullopt, Bound{BigRat::from_i64(1), false}}}};
  EXPECT_FALSE(merge_constraints(b, c2));  // (1, 2] and (-inf, 1]
}

// Random formulas of bounds (no !=, equations only positive, so never outside
// the fragment) on two symbols. A witness must satisfy the formula; Unsat
// must leave every point of the exact grid unsatisfied.
TEST_F(SatisfiableTest, RandomFormulasAgainstTheGrid) {
  std::mt19937_64 rng(31337);
  const ExprId syms[] = {e("x"), e("y")};
  std::uniform_int_distribution<int> pick(0, 9), constant(-4, 4);
  const PredicateKind bounds[] = {PredicateKind::Lt, PredicateKind::Le, PredicateKind::Gt, PredicateKind::Ge};
  auto random_formula = [&](auto& self, int depth, bool negated) -> ExprId {
    const int r = depth == 0 ? 2 + pick(rng) % 3 : pick(rng);
    if (r <= 1) return r == 0 ? pool.pred_true() : pool.pred_false();
    if (r <= 4) {
      const ExprId s = syms[pick(rng) % 2], c = pool.integer_i64(constant(rng));
      if (!negated && pick(rng) == 0) return rel(PredicateKind::Eq, s, c);
      return pick(rng) % 2 ? rel(bounds[pick(rng) % 4], s, c) : rel(bounds[pick(rng) % 4], c, s);
    }
    if (r == 5) return no(self(self, depth - 1, !negated));
    if (r <= 7) return both(self(self, depth - 1, negated), self(self, depth - 1, negated));
    return either(self(self, depth - 1, negated), self(self, depth - 1, negated));
  };
  // Candidate values: every constant, midpoints, and one beyond each end.
  std::vector<BigRat> grid;
  for (int c = -4; c <= 4; ++c) {
    grid.push_back(BigRat::from_i64(c));
    grid.push_back(BigRat(BigInt(2 * c + 1), BigInt(2)));
  }
  grid.push_back(BigRat::from_i64(-5));
  auto truth_at = [&](ExprId f, const BigRat& vx, const BigRat& vy) {
    SubstitutionMap point{{syms[0], rational_to_expr(pool, vx)}, {syms[1], rational_to_expr(pool, vy)}};
    return eval_const(pool, substitute(pool, f, point));
  };
  int sat = 0, unsat = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const ExprId f = random_formula(random_formula, 4, false);
    const SatOutcome o = satisfiable_formula(pool, f);
    ASSERT_NE(o.kind, SatOutcome::Kind::Unsupported) << "trial " << trial;
    if (o.kind == SatOutcome::Kind::Witness) {
      ++sat;
      BigRat v[2];  // unconstrained symbols take 0, as the witness would
      for (const auto& [name, text] : o.witness) {
        const size_t slash = text.find('/');
        const BigInt num = *BigInt::from_string(text.substr(0, slash));
        const BigInt den = slash == std::string::npos ? BigInt(1) : *BigInt::from_string(text.substr(slash + 1));
        v[name == "x" ? 0 : 1] = BigRat(num, den);
      }
      EXPECT_EQ(truth_at(f, v[0], v[1]), Truth::True) << "trial " << trial;
    } else {
      ++unsat;
      for (const BigRat& vx : grid) {
        for (const BigRat& vy : grid) ASSERT_EQ(truth_at(f, vx, vy), Truth::False) << "trial " << trial;
      }
    }
  }
  EXPECT_GT(sat, 50);
  EXPECT_GT(unsat, 20);
}

}  // namespace
}  // namespace quorvane
