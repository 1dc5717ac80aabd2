// Symbolic, forward-mode and reverse-mode differentiation: the rules and
// their steps, the failures, the faults mended (no silent zeros, the order of
// non-commutative factors, BigO, shared and deep expressions), and agreement
// of the three modes at random points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/diff/diff.hpp"
#include "core/diff/forward.hpp"
#include "core/diff/grad.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/render/display.hpp"
#include "core/simplify/engine.hpp"
#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

struct Fixture : test::ExprsXyz {
  ExprId f(FunctionHead h, ExprId a) { return pool.func(h, {a}); }
  ExprId simplified(ExprId e) { return simplify(e, pool).value; }
};

struct DiffErrorCase {
  const char* what;
  ExprId expr;
  DiffErrorKind kind;
  const char* message;
};

// Each case's expression makes `derive` fail with the case's kind and text.
template <size_t N, class F>
void expect_diff_errors(const DiffErrorCase (&cases)[N], F&& derive) {
  for (const DiffErrorCase& c : cases) {
    try {
      derive(c.expr);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const DiffError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.what;
      EXPECT_EQ(e.message(), c.message) << c.what;
    }
  }
}

// Whether a and b have the same value: BigO and RootSum nodes by their parts,
// everything else at a few random points (x, y and the bound variable in
// [0.3, 1.7]).
bool same_value(ExprPool& pool, ExprId a, ExprId b, std::vector<ExprId> symbols) {
  if (pool.kind(a) == NodeKind::BigO || pool.kind(a) == NodeKind::RootSum) {
    if (pool.kind(a) != pool.kind(b)) return false;
  }
  if (pool.kind(a) == NodeKind::BigO) {
    return same_value(pool, pool.node(a).as<BigONode>().arg, pool.node(b).as<BigONode>().arg, symbols);
  }
  if (pool.kind(a) == NodeKind::RootSum) {
    const auto& ra = pool.node(a).as<RootSumNode>();
    const auto& rb = pool.node(b).as<RootSumNode>();
    symbols.push_back(ra.var);
    return ra.poly == rb.poly && ra.var == rb.var && same_value(pool, ra.body, rb.body, symbols);
  }
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> coord(0.3, 1.7);
  for (int i = 0; i < 3; ++i) {
    EvalBindings at;
    for (ExprId s : symbols) at[s] = coord(rng);
    const auto va = eval_expr(a, at, pool);
    const auto vb = eval_expr(b, at, pool);
    if (!va || !vb || std::fabs(*va - *vb) > 1e-9 * (1 + std::fabs(*va))) return false;
  }
  return true;
}

std::vector<std::string> rules(const DerivedResult& r, size_t count) {
  std::vector<std::string> out;
  for (size_t i = 0; i < count && i < r.log.size(); ++i) out.push_back(r.log.steps()[i].rule);
  return out;
}

TEST(Diff, StepsOfEachRule) {
  Fixture t;
  ExprPool& p = t.pool;
  const ExprId x = t.x;
  struct Case {
    const char* what;
    ExprId expr;
    std::vector<std::string> steps;  // the differentiation steps, before the simplifier's
  };
  const ExprId user_f = p.func("f", {x});
  const ExprId pw = p.piecewise({{p.gt(x, t.n(0)), p.pow(x, t.n(2))}}, x);
  const ExprId rs = p.root_sum(p.add({p.pow(t.y, t.n(2)), t.n(-2)}), t.y, p.mul({t.y, x}));
  const Case cases[] = {
      {"x", x, {"diff_identity"}},
      {"y", t.y, {"diff_const"}},
      {"5", t.n(5), {"diff_const"}},
      {"x^2+3x+1", p.add({p.pow(x, t.n(2)), p.mul({t.n(3), x}), t.n(1)}), {"diff_univariate_poly"}},
      {"x^(1/2)", p.pow(x, p.rational_i32(1, 2)), {"diff_identity", "power_rule"}},
      {"f(x)^0", p.pow(user_f, t.n(0)), {"power_rule_n0"}},
      {"sin(x)^1", p.pow(t.f(FunctionHead::Sin, x), t.n(1)), {"diff_identity", "diff_sin", "power_rule_n1"}},
      {"x*y", p.mul({x, t.y}), {"diff_identity", "diff_const", "product_rule"}},
      {"tan(x)", t.f(FunctionHead::Tan, x), {"diff_identity", "diff_primitive_registry"}},
      {"cos(x)+exp(x)", p.add({t.f(FunctionHead::Cos, x), t.f(FunctionHead::Exp, x)}),
       {"diff_identity", "diff_cos", "diff_exp", "sum_rule"}},
      {"log(sqrt(x))", t.f(FunctionHead::Log, t.f(FunctionHead::Sqrt, x)), {"diff_identity", "diff_sqrt", "diff_log"}},
      {"x>0 predicate", p.gt(x, t.n(0)), {"diff_const"}},
      {"piecewise", pw, {"diff_univariate_poly", "diff_identity", "diff_piecewise"}},
      {"root sum", rs, {"diff_identity", "diff_const", "product_rule", "diff_root_sum"}},
  };
  for (const Case& c : cases) {
    DerivedResult r = diff(c.expr, x, p);
    EXPECT_EQ(rules(r, c.steps.size()), c.steps) << c.what;
    if (r.log.size() > c.steps.size()) {
      // What follows is the simplifier's work, never another differentiation step.
      EXPECT_EQ(r.log.steps()[c.steps.size()].rule.rfind("diff_", 0), std::string::npos) << c.what;
    }
  }
  // The intermediate forms the steps record.
  DerivedResult half = diff(p.pow(x, p.rational_i32(1, 2)), x, p);
  EXPECT_EQ(half.log.steps()[1].after, p.mul({p.rational_i32(1, 2), p.pow(x, p.rational_i32(-1, 2)), t.n(1)}));
  DerivedResult xy = diff(p.mul({x, t.y}), x, p);
  EXPECT_EQ(xy.log.steps()[2].after, p.add({p.mul({t.n(1), t.y}), p.mul({t.n(0), x})}));
  EXPECT_EQ(xy.value, t.y);
  DerivedResult tan = diff(t.f(FunctionHead::Tan, x), x, p);
  EXPECT_EQ(tan.log.steps()[1].after, p.mul({p.add({t.n(1), p.pow(t.f(FunctionHead::Tan, x), t.n(2))}), t.n(1)}));
}

TEST(Diff, Failures) {
  Fixture t;
  ExprPool& p = t.pool;
  const ExprId x = t.x;
  const DiffErrorCase cases[] = {
      {"x^y", p.pow(x, t.y), DiffErrorKind::NonIntegerExponent, "cannot differentiate power with non-integer exponent"},
      {"2^x", p.pow(t.n(2), x), DiffErrorKind::NonIntegerExponent,
       "cannot differentiate power with non-integer exponent"},
      {"x^1.5", p.pow(x, p.float_(1.5, 53)), DiffErrorKind::NonIntegerExponent,
       "cannot differentiate power with non-integer exponent"},
      // A built-in without a derivative rule is named as one, with the reason its row gives.
      {"abs(x)", t.f(FunctionHead::Abs, x), DiffErrorKind::UnknownFunction,
       "cannot differentiate abs: the function has no derivative rule (it has no derivative where its argument "
       "is 0)"},
      {"f(x)^2", p.pow(p.func("f", {x}), t.n(2)), DiffErrorKind::UnknownFunction,
       "cannot differentiate unknown function 'f'"},
      {"atan2(y, x)", p.func(FunctionHead::Atan2, {t.y, x}), DiffErrorKind::UnknownFunction,
       "cannot differentiate atan2: the function has no derivative rule"},
      // The partials of EllipticF are those of two arguments.
      {"EllipticF(x, y, y)", p.func(FunctionHead::EllipticF, {x, t.y, t.y}), DiffErrorKind::UnknownFunction,
       "cannot differentiate unknown function 'EllipticF'"},
      // n = m, where EllipticPi's closed forms in n and m are 0/0, never a 0^-1 in the answer.
      {"EllipticPi(x, y, x)", p.func(FunctionHead::EllipticPi, {x, t.y, x}), DiffErrorKind::UnknownFunction,
       "cannot differentiate unknown function 'EllipticPi'"},
  };
  expect_diff_errors(cases, [&](ExprId e) { diff(e, x, p); });
  // A unary built-in called with no argument reads a missing position.
  EXPECT_EQ(testing::contract_message([&] { diff(p.func(FunctionHead::Tan, {}), x, p); }),
            "index out of bounds: the len is 0 but the index is 0");
  // EllipticPi has a derivative in each argument.
  for (const std::vector<ExprId>& args : {std::vector<ExprId>{t.y, x, p.add({t.y, t.n(1)})},
                                          std::vector<ExprId>{x, t.y, t.y}, std::vector<ExprId>{t.y, t.y, x},
                                          std::vector<ExprId>{t.y, x, t.y}}) {
    EXPECT_NO_THROW(diff(p.func(FunctionHead::EllipticPi, args), x, p));
  }
}

TEST(DiffForward, RulesAndFailures) {
  Fixture t;
  ExprPool& p = t.pool;
  const ExprId x = t.x;
  DerivedResult r = diff_forward(p.mul({t.f(FunctionHead::Sin, x), x}), x, p);
  ASSERT_FALSE(r.log.empty());
  EXPECT_EQ(r.log.steps()[0].rule, "diff_forward");
  EXPECT_EQ(r.log.steps()[0].after, r.value);
  EXPECT_EQ(r.value, diff(p.mul({t.f(FunctionHead::Sin, x), x}), x, p).value);
  EXPECT_EQ(diff_forward(p.pow(x, p.rational_i32(1, 2)), x, p).value,
            diff(p.pow(x, p.rational_i32(1, 2)), x, p).value);
  const DiffErrorCase cases[] = {
      {"abs(x)", t.f(FunctionHead::Abs, x), DiffErrorKind::ForwardUnknownFunction,
       "diff_forward: cannot differentiate abs: the function has no derivative rule (it has no derivative where its "
       "argument is 0)"},
      {"gamma(x)", t.f(FunctionHead::Gamma, x), DiffErrorKind::ForwardUnknownFunction,
       "diff_forward: cannot differentiate gamma: the function has no derivative rule"},
      // A call of an argument count its function does not take, refused before its arguments.
      {"sin(x, y)", p.func(FunctionHead::Sin, {x, t.y}), DiffErrorKind::ForwardUnknownFunction,
       "diff_forward: unknown function 'sin'"},
      {"tan()", p.func(FunctionHead::Tan, {}), DiffErrorKind::ForwardUnknownFunction,
       "diff_forward: unknown function 'tan'"},
      {"EllipticPi(x, y)", p.func(FunctionHead::EllipticPi, {x, t.y}), DiffErrorKind::ForwardUnknownFunction,
       "diff_forward: unknown function 'EllipticPi'"},
      {"EllipticE(abs(x), y, x)", p.func(FunctionHead::EllipticE, {t.f(FunctionHead::Abs, x), t.y, x}),
       DiffErrorKind::ForwardUnknownFunction, "diff_forward: unknown function 'EllipticE'"},
      {"EllipticPi(x, y, x)", p.func(FunctionHead::EllipticPi, {x, t.y, x}), DiffErrorKind::ForwardUnknownFunction,
       "diff_forward: unknown function 'EllipticPi'"},
      {"x^y", p.pow(x, t.y), DiffErrorKind::ForwardNonIntegerExponent, "diff_forward: non-integer exponent"},
      {"x^1.5", p.pow(x, p.float_(1.5, 53)), DiffErrorKind::ForwardNonIntegerExponent,
       "diff_forward: non-integer exponent"},
      // The base is walked for every numeric exponent.
      {"f(x)^0", p.pow(p.func("f", {x}), t.n(0)), DiffErrorKind::ForwardUnknownFunction,
       "diff_forward: unknown function 'f'"},
  };
  expect_diff_errors(cases, [&](ExprId e) { diff_forward(e, x, p); });
}

// Forward mode and the gradient read the same partials as diff: for every
// row that has them, in each argument, the three give one simplified answer
// (forward mode once refused every function but six, and the gradient had
// its own tangent rule).
TEST(DiffForward, EveryModeReadsTheRowsPartials) {
  Fixture t;
  ExprPool& p = t.pool;
  const std::vector<ExprId> vars{t.x, t.y, p.symbol("z", Domain::Real)};
  int compared = 0;
  for (const PrimitiveRow& row : builtin_rows()) {
    if (row.partials == nullptr) continue;
    for (size_t arity = row.arity.min; arity <= std::min<size_t>(row.arity.max, 3); ++arity) {
      const std::vector<ExprId> args(vars.begin(), vars.begin() + static_cast<std::ptrdiff_t>(arity));
      const ExprId call = p.func(row.head, args);
      const std::vector<ExprId> g = grad(call, args, p);
      for (size_t i = 0; i < arity; ++i) {
        const ExprId d = diff(call, args[i], p).value;
        EXPECT_NE(d, t.n(0)) << row.name() << " in argument " << i;
        EXPECT_EQ(diff_forward(call, args[i], p).value, d) << row.name() << " in argument " << i;
        EXPECT_EQ(g[i], d) << row.name() << " in argument " << i;
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 15 + 1 + 2 + 2 + 3);  // the unary rows, EllipticE of one and two, EllipticF, EllipticPi
}

// A node that holds the variable is never taken as constant: each mode
// derives it (as diff does) or fails.
TEST(NoSilentZeros, EveryModeDerivesOrFails) {
  Fixture t;
  ExprPool& p = t.pool;
  const ExprId x = t.x;
  const ExprId x2 = p.pow(x, t.n(2));
  const ExprId pw = p.piecewise({{p.gt(x, t.n(0)), x2}}, p.mul({t.n(3), x}));
  const ExprId big_o = p.big_o(p.pow(x, t.n(3)));
  const ExprId rs = p.root_sum(p.add({p.pow(t.y, t.n(2)), t.n(-2)}), t.y, p.mul({t.y, x2}));
  for (ExprId e : {pw, big_o, rs}) {
    const ExprId d = diff(e, x, p).value;
    EXPECT_NE(d, t.n(0)) << t.text(e);
    EXPECT_TRUE(same_value(p, diff_forward(e, x, p).value, d, {x, t.y})) << t.text(e);
    EXPECT_TRUE(same_value(p, grad(e, {x}, p)[0], d, {x, t.y})) << t.text(e);
    // Inside a sum and a product the contribution still arrives.
    const ExprId wrapped = p.mul({t.y, p.add({e, x})});
    const ExprId dw = diff(wrapped, x, p).value;
    const ExprId gw = grad(wrapped, {x}, p)[0];
    if (e == pw) {
      EXPECT_TRUE(same_value(p, gw, dw, {x, t.y})) << t.text(gw) << " vs " << t.text(dw);
    } else {
      // y·(e + x) derives to y·(de + 1), which has no value at a point:
      // the derivative of e has to be in it.
      const std::string marker = e == big_o ? "O(" : "RootSum(";
      EXPECT_NE(t.text(gw).find(marker), std::string::npos) << t.text(gw);
      EXPECT_NE(t.text(dw).find(marker), std::string::npos) << t.text(dw);
    }
  }
  // BigO(x^3) derives to BigO of 3x^2.
  EXPECT_EQ(p.kind(diff(big_o, x, p).value), NodeKind::BigO);
  EXPECT_EQ(diff(big_o, x, p).value, t.simplified(p.big_o(p.mul({t.n(3), x2}))));
  // sinh has a reverse rule in its row.
  EXPECT_EQ(grad(t.f(FunctionHead::Sinh, x), {x}, p)[0], t.f(FunctionHead::Cosh, x));
  // What no mode can derive fails.
  try {
    grad(p.mul({t.y, p.pow(x, t.y)}), {x, t.y}, p);
    ADD_FAILURE() << "x^y";
  } catch (const DiffError& e) {
    EXPECT_EQ(e.kind(), DiffErrorKind::NonIntegerExponent);
  }
  try {
    grad(p.add({t.f(FunctionHead::Abs, x), x}), {x}, p);
    ADD_FAILURE() << "abs(x)";
  } catch (const DiffError& e) {
    EXPECT_EQ(e.kind(), DiffErrorKind::UnknownFunction);
  }
  // A node free of the requested variables is no failure.
  EXPECT_EQ(grad(p.mul({t.f(FunctionHead::Abs, t.y), x}), {x}, p)[0], t.f(FunctionHead::Abs, t.y));
}

TEST(Grad, EdgeCases) {
  Fixture t;
  ExprPool& p = t.pool;
  const ExprId x = t.x, y = t.y;
  const ExprId z = p.symbol("z", Domain::Real);
  EXPECT_EQ(grad(p.mul({x, y}), {x, y}, p), (std::vector<ExprId>{y, x}));
  EXPECT_EQ(grad(p.mul({x, y}), {z, x, x}, p), (std::vector<ExprId>{t.n(0), y, y}));
  EXPECT_TRUE(grad(x, {}, p).empty());
  EXPECT_EQ(grad(p.add({x, x}), {x}, p)[0], t.n(2));
  // The row's partial, as diff has it: 1 + tan(x)^2.
  EXPECT_EQ(grad(t.f(FunctionHead::Tan, x), {x}, p)[0], diff(t.f(FunctionHead::Tan, x), x, p).value);
}

// P = B + x·C with B and C non-commutative, so dP = C does not commute with P.
struct NonCommutativeFixture : Fixture {
  ExprId b = pool.symbol("B", Domain::Real, false);
  ExprId c = pool.symbol("C", Domain::Real, false);
  ExprId pp = pool.add({b, pool.mul({x, c})});
};

// B·C gives dB·C + B·dC: the derivative of a factor stays at its position.
TEST(NonCommutative, ProductRuleKeepsOrder) {
  NonCommutativeFixture t;
  ExprPool& p = t.pool;
  const ExprId x = t.x, b = t.b, c = t.c, pp = t.pp;
  // d(P·P) = C·P + P·C, which is not 2·C·P.
  const ExprId square = p.mul({pp, pp});
  ASSERT_FALSE(p.is_commutative(square));
  const ExprId expected = t.simplified(p.add({p.mul({c, pp}), p.mul({pp, c})}));
  EXPECT_EQ(diff(square, x, p).value, expected);
  EXPECT_EQ(diff_forward(square, x, p).value, expected);
  EXPECT_EQ(grad(square, {x}, p)[0], expected);
  // Three factors: the derivative of the middle one stays in the middle.
  const ExprId triple = p.mul({b, pp, c});
  const ExprId mid = t.simplified(p.mul({b, c, c}));
  EXPECT_EQ(diff(triple, x, p).value, mid);
  EXPECT_EQ(diff_forward(triple, x, p).value, mid);
  EXPECT_EQ(grad(triple, {x}, p)[0], mid);
}

// A power of a non-commutative base P with dP not commuting with P: the
// factors' order matters as in the product it stands for (d(P^2) = dP·P +
// P·dP, d(P^-1) = −P^-1·dP·P^-1), and a fractional exponent has no rule.
TEST(NonCommutative, PowerRuleKeepsOrder) {
  NonCommutativeFixture t;
  ExprPool& p = t.pool;
  const ExprId x = t.x, b = t.b, c = t.c, pp = t.pp;
  const ExprId inv = p.pow(pp, t.n(-1));
  struct Case {
    const char* what;
    ExprId expr;
    ExprId expected;
  } cases[] = {
      {"P^2", p.pow(pp, t.n(2)), p.add({p.mul({c, pp}), p.mul({pp, c})})},
      {"P^3", p.pow(pp, t.n(3)),
       p.add({p.mul({c, p.pow(pp, t.n(2))}), p.mul({pp, c, pp}), p.mul({p.pow(pp, t.n(2)), c})})},
      {"P^-1", inv, p.mul({t.n(-1), inv, c, inv})},
      // A commutative derivative keeps the plain rule: d((B + x)^2) = 2·(B + x).
      {"(B+x)^2", p.pow(p.add({b, x}), t.n(2)), p.mul({t.n(2), p.add({b, x})})},
  };
  for (const Case& k : cases) {
    const ExprId expected = t.simplified(k.expected);
    EXPECT_EQ(diff(k.expr, x, p).value, expected) << k.what << ": " << t.text(diff(k.expr, x, p).value);
    EXPECT_EQ(diff_forward(k.expr, x, p).value, expected) << k.what;
    EXPECT_EQ(grad(k.expr, {x}, p)[0], expected) << k.what;
  }
  const ExprId root = p.pow(pp, p.rational_i32(1, 2));
  auto kind_of = [](auto run) {
    try {
      run();
    } catch (const DiffError& e) {
      return e.kind();
    }
    ADD_FAILURE() << "P^(1/2): no error";
    return DiffErrorKind::UnknownFunction;
  };
  EXPECT_EQ(kind_of([&] { diff(root, x, p); }), DiffErrorKind::NonIntegerExponent);
  EXPECT_EQ(kind_of([&] { diff_forward(root, x, p); }), DiffErrorKind::ForwardNonIntegerExponent);
  EXPECT_EQ(kind_of([&] { grad(root, {x}, p); }), DiffErrorKind::NonIntegerExponent);
}

// Shared sub-expressions are derived once (one step each), deep ones without
// recursion.
TEST(Diff, SharedAndDeepExpressions) {
  Fixture t;
  ExprPool& p = t.pool;
  const ExprId x = t.x;
  // e_{k+1} = sin(e_k) · e_k: a DAG of 2k + 1 nodes whose tree has 2^k leaves.
  ExprId e = x;
  const int kLevels = 200;
  for (int k = 0; k < kLevels; ++k) e = p.mul({t.f(FunctionHead::Sin, e), e});
  DerivedResult r = diff(e, x, p);
  size_t diff_steps = 0;
  for (const auto& s : r.log.steps()) diff_steps += s.rule.rfind("diff_", 0) == 0 || s.rule == "product_rule";
  EXPECT_EQ(diff_steps, 2u * kLevels + 1);
  EXPECT_TRUE(same_value(p, grad(e, {x}, p)[0], r.value, {x}));
}

TEST(Diff, DeepChain) {
  Fixture t;
  ExprPool& p = t.pool;
  const ExprId x = t.x;
  // A chain far deeper than any call stack.
  ExprId deep = x;
  for (int k = 0; k < 100000; ++k) deep = p.add({p.mul({t.y, deep}), t.n(k % 7)});
  const ExprId d = derive_unsimplified(deep, x, p);
  EXPECT_NE(d, t.n(0));
  EXPECT_EQ(grad(deep, {x}, p).size(), 1u);
  EXPECT_NO_THROW(diff_forward(deep, x, p));
}

// Many variables whose partials share a deep chain with one partial that
// blows up when flattened (x's): each partial was sized, and flattened, by a
// walk of its own over the shared chain, n walks of the chain's length. The
// work, as the budget counts it, stays linear in the input.
TEST(Diff, GradientsSharingADeepChainTakeLinearWork) {
  Fixture t;
  ExprPool& p = t.pool;
  const ExprId x = t.x;
  auto work = [&](int depth, int count) {
    ExprId e = x;
    for (int k = 0; k < depth; ++k) e = p.add({p.mul({p.rational(BigInt(1), BigInt(3)), t.f(FunctionHead::Sin, e)}), x});
    std::vector<ExprId> vars{x};
    std::vector<ExprId> squares;
    for (int i = 0; i < count; ++i) {
      vars.push_back(p.symbol("v" + std::to_string(i), Domain::Complex));
      squares.push_back(p.pow(vars.back(), t.n(2)));
    }
    Budget counting;
    const std::vector<ExprId> g = grad(p.mul({e, p.add(std::move(squares))}), vars, p, &counting);
    EXPECT_EQ(g.size(), vars.size());
    return counting.used();
  };
  const uint64_t small = work(400, 400);
  const uint64_t large = work(1600, 1600);
  // Linear work grows 4-fold from one to the other; a walk per variable, 16-fold.
  EXPECT_LT(large, 6 * small) << small << " then " << large;
}

// The registry's two derivative rules of a row come from the same partial
// derivatives.
TEST(DerivativeRules, ForwardAndReverseAgree) {
  Fixture t;
  ExprPool& p = t.pool;
  const ExprId z = p.symbol("z", Domain::Real);
  for (const auto& primitive : builtin_primitives()) {
    for (size_t arity : {size_t{1}, size_t{2}, size_t{3}}) {
      const std::vector<ExprId> all{t.x, t.y, z};
      const std::vector<ExprId> args(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(arity));
      const auto rev = primitive->diff_reverse(args, t.n(1), p);
      for (size_t i = 0; i < arity; ++i) {
        SymbolDerivatives d(args[i], p);
        const auto fwd = primitive->diff_forward(args, d, p);
        ASSERT_EQ(fwd.has_value(), rev.has_value()) << primitive->name() << " of " << arity;
        if (!fwd) continue;
        if (i < rev->size()) {
          EXPECT_EQ(t.simplified(*fwd), t.simplified((*rev)[i])) << primitive->name() << " of " << arity;
        } else {
          EXPECT_EQ(*fwd, t.n(0)) << primitive->name() << ": argument " << i << " is past those it reads";
        }
      }
    }
  }
}

// diff, diff_forward and grad agree at random points on random expressions
// over the functions all three know.
TEST(Agreement, ThreeModesAtRandomPoints) {
  Fixture t;
  ExprPool& p = t.pool;
  std::mt19937_64 rng(11);
  const FunctionHead heads[] = {FunctionHead::Sin, FunctionHead::Cos, FunctionHead::Exp, FunctionHead::Log,
                                FunctionHead::Sqrt};
  int compared = 0;
  for (int trial = 0; trial < 300; ++trial) {
    ExprId e = testing::random_expr(p, rng, {t.x, t.y}, 3);
    ExprId g = testing::random_expr(p, rng, {t.x, t.y}, 2);
    const ExprId u = p.add({p.pow(e, t.n(2)), t.n(1)});  // positive: log and sqrt stay real
    e = p.mul({t.f(heads[rng() % 5], u), p.add({g, t.f(heads[rng() % 5], p.mul({t.x, t.y}))})});
    std::vector<ExprId> gs;
    ExprId d, df;
    try {
      d = diff(e, t.x, p).value;
      df = diff_forward(e, t.x, p).value;
      gs = grad(e, {t.x, t.y}, p);
    } catch (const DiffError&) {
      continue;  // a non-integer exponent of the generator: all three refuse (checked above)
    }
    const ExprId dy = diff(e, t.y, p).value;
    std::uniform_real_distribution<double> coord(0.3, 1.7);
    const EvalBindings at{{t.x, coord(rng)}, {t.y, coord(rng)}};
    const auto v = eval_expr(d, at, p);
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 1e8) continue;
    const double tol = 1e-8 * (1 + std::fabs(*v));
    EXPECT_NEAR(*eval_expr(df, at, p), *v, tol) << t.text(e);
    EXPECT_NEAR(*eval_expr(gs[0], at, p), *v, tol) << t.text(e);
    const auto vy = eval_expr(dy, at, p);
    if (vy && std::isfinite(*vy)) {
      EXPECT_NEAR(*eval_expr(gs[1], at, p), *vy, 1e-8 * (1 + std::fabs(*vy))) << t.text(e);
    }
    ++compared;
  }
  EXPECT_GT(compared, 150);
}

}  // namespace
}  // namespace quorvane
