// Sums and products shared along a deep chain stay whole in the simplifier's
// answer, which is then as large as the DAG it comes from and has its value;
// below the threshold the flat form is the answer, as before.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/diff/diff.hpp"
#include "core/kernel/children.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/simplify/engine.hpp"
#include "core/simplify/shared_chains.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class SharedChains : public test::ExprFixture {
 protected:
  // Distinct nodes plus the operand slots they hold: what the pool stores.
  size_t dag_size(ExprId root) const {
    std::unordered_set<ExprId> seen{root};
    std::vector<ExprId> stack{root};
    size_t size = 0;
    while (!stack.empty()) {
      const ChildList kids(pool.node(stack.back()));
      stack.pop_back();
      size += 1 + kids.size();
      for (size_t i = 0; i < kids.size(); ++i) {
        if (seen.insert(kids[i]).second) stack.push_back(kids[i]);
      }
    }
    return size;
  }

  // Whether some product holds a product (a sum a sum) below the root.
  bool nests(ExprId root) const {
    std::unordered_set<ExprId> seen{root};
    std::vector<ExprId> stack{root};
    while (!stack.empty()) {
      const ExprId id = stack.back();
      stack.pop_back();
      const NodeKind k = pool.kind(id);
      const ChildList kids(pool.node(id));
      for (size_t i = 0; i < kids.size(); ++i) {
        if ((k == NodeKind::Add || k == NodeKind::Mul) && pool.kind(kids[i]) == k) return true;
        if (seen.insert(kids[i]).second) stack.push_back(kids[i]);
      }
    }
    return false;
  }

  double value(ExprId e, const EvalBindings& at) {
    const std::optional<double> v = eval_expr(e, at, pool);
    return v ? *v : NAN;
  }

  // x·y0, x·y0·y1, ... summed: each partial product is shared by the sum and
  // the next one, n − 1 shared links on the path down.
  ExprId sum_of_partial_products(int n, std::vector<ExprId>& symbols) {
    ExprId p = x;
    std::vector<ExprId> terms;
    for (int k = 0; k < n; ++k) {
      symbols.push_back(sym("y" + std::to_string(k)));
      p = mul({p, symbols.back()});
      terms.push_back(p);
    }
    return add(std::move(terms));
  }
};

TEST_F(SharedChains, PartialProductsStayNestedFromTheThresholdOn) {
  std::mt19937_64 rng(73);
  std::uniform_real_distribution<double> near_one(0.9, 1.1);
  struct Case {
    int terms;
    bool nested;
  } cases[] = {{int(kLongSharedChain), false}, {int(kLongSharedChain) + 1, true}, {3000, true}};
  for (const Case& c : cases) {
    std::vector<ExprId> symbols;
    const ExprId e = sum_of_partial_products(c.terms, symbols);
    const ExprId s = simplify(e, pool).value;
    EXPECT_EQ(nests(s), c.nested) << c.terms;
    // Flat, the terms hold n²/2 factors; nested, about the sum's own size.
    if (c.nested) { EXPECT_LT(dag_size(s), 3 * dag_size(e)) << c.terms; }
    if (!c.nested) { EXPECT_GT(dag_size(s), size_t(c.terms) * c.terms / 2) << c.terms; }
    EvalBindings at{{x, near_one(rng)}};
    for (ExprId y : symbols) at.emplace(y, near_one(rng));
    EXPECT_NEAR(value(s, at), value(e, at), 1e-9 * std::abs(value(e, at))) << c.terms;
  }
}

// d/dx of e <- e·sin(e + i): every level's product is shared by the next
// level and by its sine's argument. Flattened, the derivative held every
// level's product of all the sines below it, 10^4 levels in 8.7 s.
TEST_F(SharedChains, TheDerivativeOfADeepProductChainIsAsLargeAsItsDag) {
  for (int levels : {100, 3000}) {
    ExprId e = x;
    for (int i = 0; i < levels; ++i) e = mul({e, pool.func(FunctionHead::Sin, {add({e, n(i)})})});
    const DerivedResult d = diff(e, x, pool);
    EXPECT_LT(dag_size(d.value), 8 * dag_size(e)) << levels;
    if (levels > 100) continue;  // the values underflow deeper down
    const ExprId raw = derive_unsimplified(e, x, pool);
    for (double at : {0.3, 0.7, 1.3}) {
      const double want = value(raw, {{x, at}});
      ASSERT_TRUE(std::isfinite(want) && want != 0.0) << at;
      EXPECT_NEAR(value(d.value, {{x, at}}), want, 1e-9 * std::abs(want)) << at;
    }
  }
}

// An enclosing simplification's set does not reach a nested call, which
// decides its own expression's form.
TEST_F(SharedChains, ANestedScopeWithoutASetHidesTheEnclosingOne) {
  KeptOperands outer;
  outer.try_emplace(mul({x, y}), true);
  KeptOperandsScope enclosing(&outer);
  EXPECT_TRUE(kept_whole(mul({x, y})));
  {
    KeptOperandsScope nested(nullptr);
    EXPECT_FALSE(kept_whole(mul({x, y})));
    EXPECT_EQ(text(simplify(mul({z, mul({x, y})}), pool).value), text(mul({x, y, z})));
  }
  EXPECT_TRUE(kept_whole(mul({x, y})));
}

}  // namespace
}  // namespace quorvane
