/*
 * Checks the LaTeX text of expressions, mainly through tables that pair an expression with its
 * exact expected string. The tables go through expect_renders with the latex adapter, one test per
 * family of forms. The remaining tests call to_latex directly, for missing arguments, unknown ids,
 * very deep nesting and the limit on text size. Expected strings are exact down to spaces and
 * braces, so a change in spacing shows up in many rows at once.
 */
#include "core/render/latex.hpp"

#include "core/base/contract.hpp"
#include "tests/cpp/support/render_fixture.hpp"

namespace quorvane::testing {
namespace {

using Latex = RenderFixture;

// Gives expect_renders a function of just pool and id, since to_latex can also take a size limit.
std::string latex(const ExprPool& pool, ExprId id) { return to_latex(pool, id); }

// A negative integer or rational coefficient turns the joining plus into a minus and prints
// without its sign: -2 * 1/3 * y gives "- 2/3 y" with the fraction set in LaTeX. A float keeps its
// own sign, hence "x + -2.5...". The first term has no joining sign, so its minus stays attached.
TEST_F(Latex, SumsSplitTheSignOffEachTerm) {
  const std::string ten30 = "1000000000000000000000000000000";
  ExprId minus3 = n(-3);
  // Goes into a raw AddNode below, which keeps -3 ahead of x and so tests a negative number as the
  // leading term.
  RenderTable t = {
      {add({x, neg(y)}), "x - y"},
      {pool.intern(AddNode{{minus3, x}}), "-3 + x"},
      {add({x, q(-1, 2)}), "x - \\frac{1}{2}"},
      {add({x, flt(-2.5)}), "x + -2.5000000000000000"},
      {add({x, big(("-" + ten30).c_str())}), "x - " + ten30},
      {add({neg(x), y}), "-x + y"},
      {add({x, add({y, z})}), "x + y + z"},  // a nested sum prints bare
      {add({x, mul({n(-2), q(1, 3), y})}), "x - \\frac{2}{3} y"},
      {add({}), "0"},
  };
  expect_renders(pool, t, latex);
}

// Numeric factors merge into one coefficient, multiplying numerators and denominators without
// reducing: 3 * 1/3 gives 3/3, and -1/2 * -2/3 gives 2/6. Powers with a negative integer exponent
// move below the bar with the sign dropped, and an empty numerator becomes 1. Sums and negated
// factors need brackets, or the product would read as a different expression.
TEST_F(Latex, ProductsPullNumbersFrontAndNegativePowersDown) {
  RenderTable t = {
      {mul({n(2), x, y}), "2 x y"},
      {mul({q(1, 2), x}), "\\frac{1}{2} x"},
      {mul({x, pw(y, n(-1))}), "\\frac{x}{y}"},
      {mul({x, pw(y, n(-2))}), "\\frac{x}{{y}^{2}}"},
      {mul({x, pw(y, n(-1)), pw(z, n(-1))}), "\\frac{x}{y z}"},
      {mul({pw(add({x, n(1)}), n(-1))}), "\\frac{1}{\\left(x + 1\\right)}"},
      {mul({n(3), q(1, 3)}), "\\frac{3}{3}"},  // never reduced
      {mul({x, add({y, n(1)})}), "x \\left(y + 1\\right)"},
      {mul({n(2), neg(x)}), "2 \\left(-x\\right)"},
      {mul({big("1000000000000000000000000000000"), x}), "1000000000000000000000000000000 x"},
      {neg(x), "-x"},
      {mul({n(-1)}), "-1"},
      {mul({}), "1"},
      {mul({n(0), x}), "0 x"},
      {mul({q(-1, 2), q(-2, 3), x}), "\\frac{2}{6} x"},  // two negatives: positive
      {mul({x, pw(x, y)}), "x x^y"},
      {mul({x, pw(y, n(-3)), z}), "\\frac{x z}{{y}^{3}}"},
      {mul({n(2), pw(add({x, y}), n(-1))}), "\\frac{2}{\\left(x + y\\right)}"},
  };
  expect_renders(pool, t, latex);
}

// An exponent of 1/k becomes a root, with the index shown for 3 but not for 2. Exponents get
// braces once their rendered text is longer than one byte, so 10 and -2 have them while n does
// not. The length of the text decides, not the node kind: the float 0.0 prints as "0" and stays
// bare.
TEST_F(Latex, PowersRootsAndExponentBraces) {
  RenderTable t = {
      {pw(x, q(1, 2)), "\\sqrt{x}"},
      {pw(x, q(1, 3)), "\\sqrt[3]{x}"},
      {pw(add({x, n(1)}), q(1, 2)), "\\sqrt{\\left(x + 1\\right)}"},
      {pw(x, n(-1)), "\\frac{1}{x}"},
      {pw(x, n(2)), "x^2"},
      {pw(x, sym("n")), "x^n"},
      {pw(x, n(10)), "x^{10}"},
      {pw(x, n(-2)), "x^{-2}"},
      {pw(x, q(2, 3)), "x^{\\frac{2}{3}}"},
      {pw(add({x, n(1)}), n(2)), "\\left(x + 1\\right)^2"},
      {pw(pw(x, n(2)), n(3)), "\\left(x^2\\right)^3"},
      {pw(n(-2), x), "\\left(-2\\right)^x"},
      {pw(mul({x, y}), n(2)), "\\left(x y\\right)^2"},
      {pw(x, add({x, n(1)})), "x^{x + 1}"},
      {pw(x, add({y})), "x^y"},  // one-term sum: one byte, no braces
      {pw(x, add({})), "x^0"},
      {pw(x, mul({})), "x^1"},
      {pw(x, flt(0.0)), "x^0"},
  };
  expect_renders(pool, t, latex);
}

// The first underscore starts the subscript, so a_b_c splits into a and b_c, and only the part
// before it is looked up as a Greek name. Without an underscore, trailing digits form the
// subscript: x12 splits, but x1y stays whole. Lookup is case sensitive.
TEST_F(Latex, SymbolsGreekAndSubscripts) {
  RenderTable t = {
      {sym("alpha"), "\\alpha"},   {sym("Omega"), "\\Omega"},     {sym("Mu"), "\\Mu"},
      {sym("lamda"), "\\lambda"},  {sym("oo"), "\\infty"},        {sym("inf"), "\\infty"},
      {sym("omicron"), "omicron"}, {sym("Lamda"), "Lamda"},       {sym("ALPHA"), "ALPHA"},
      {sym("x_1"), "{x}_{1}"},     {sym("alpha_beta"), "{\\alpha}_{beta}"},
      {sym("x_"), "{x}_{}"},       {sym("a_b_c"), "{a}_{b_c}"},   {sym("theta2"), "{\\theta}_{2}"},
      {sym("x12"), "{x}_{12}"},    {sym("alpha1"), "{\\alpha}_{1}"},
      {sym("x1y"), "x1y"},         {sym("1x"), "1x"},             {sym("x'"), "x'"},
      {sym("∞"), "∞"},             {sym("a&b"), "a&b"},
  };
  expect_renders(pool, t, latex);
}

// The argument count selects the form of EllipticE: one argument prints alone, two are separated
// by a bar. exp prints as a power of e under the same one-byte brace rule as other exponents,
// which is why a nested exp gains braces.
TEST_F(Latex, FunctionsHeadsAndSpecialForms) {
  ExprId m = sym("m");
  ExprId phi = sym("phi");
  RenderTable t = {
      {fn("sin", {x}), "\\sin\\!\\left(x\\right)"},
      {fn("log", {x}), "\\ln\\!\\left(x\\right)"},
      {fn("asin", {x}), "\\arcsin\\!\\left(x\\right)"},
      {fn("gamma", {x}), "\\Gamma\\!\\left(x\\right)"},
      {fn("erf", {x}), "\\operatorname{erf}\\!\\left(x\\right)"},
      {fn("exp", {x}), "e^x"},
      {fn("exp", {n(2)}), "e^2"},
      {fn("exp", {add({x, n(1)})}), "e^{x + 1}"},
      {fn("exp", {fn("sin", {x})}), "e^{\\sin\\!\\left(x\\right)}"},
      {fn("exp", {fn("exp", {x})}), "e^{e^x}"},
      {fn("abs", {x}), "\\left|x\\right|"},
      {fn("ceil", {x}), "\\lceil x \\rceil"},
      {fn("floor", {x}), "\\lfloor x \\rfloor"},
      {fn("sqrt", {add({x, n(1)})}), "\\sqrt{x + 1}"},
      {fn("EllipticK", {m}), "K\\!\\left(m\\right)"},
      {fn("EllipticE", {m}), "E\\!\\left(m\\right)"},
      {fn("EllipticE", {phi, m}), "E\\!\\left(\\phi\\,\\middle|\\,m\\right)"},
      {fn("EllipticF", {phi, m}), "F\\!\\left(\\phi\\,\\middle|\\,m\\right)"},
      {fn("EllipticPi", {x, phi, m}), "\\Pi\\!\\left(x;\\phi\\,\\middle|\\,m\\right)"},
      {fn("foo", {x, y}), "\\operatorname{foo}\\!\\left(x, y\\right)"},
      {fn("f", {}), "\\operatorname{f}\\!\\left(\\right)"},
      {fn("Sin", {x}), "\\operatorname{Sin}\\!\\left(x\\right)"},
      {fn("sin", {fn("cos", {x})}), "\\sin\\!\\left(\\cos\\!\\left(x\\right)\\right)"},
      {fn("abs", {x, y}), "\\left|x\\right|"},  // further arguments are ignored
  };
  expect_renders(pool, t, latex);
}

// A relation with three arguments prints as a chain here, whereas the plain-text printer shows
// only the first two. A piecewise always ends with its default row, even when it has no branches,
// and a relation used as a factor is bracketed.
TEST_F(Latex, PiecewisePredicatesQuantifiers) {
  ExprId p = sym("p");
  ExprId qs = sym("q");
  ExprId t_ = sym("t");
  RenderTable t = {
      {pool.piecewise({{pool.gt(x, n(0)), n(1)}}, n(0)),
       "\\begin{cases} 1 & \\text{if } x > 0 \\\\ 0 & \\text{otherwise} \\end{cases}"},
      {pool.piecewise({}, x), "\\begin{cases} x & \\text{otherwise} \\end{cases}"},
      {pool.lt(x, y), "x < y"},
      {pool.le(x, y), "x \\le y"},
      {pool.pred_ne(x, y), "x \\ne y"},
      {pool.predicate(PredicateKind::Lt, {x, y, z}), "x < y < z"},
      {pool.pred_and({p, qs}), "p \\land q"},
      {pool.pred_or({p, qs}), "p \\lor q"},
      {pool.pred_and({p}), "p"},
      {pool.pred_not(p), "\\lnot p"},
      {pool.pred_true(), "\\top"},
      {pool.pred_false(), "\\bot"},
      {q(-3, 2), "-\\frac{3}{2}"},
      {pool.forall(x, p), "\\forall x \\, . \\, p"},
      {pool.exists(x, p), "\\exists x \\, . \\, p"},
      {pool.big_o(pw(x, n(3))), "\\mathcal{O}\\!\\left(x^3\\right)"},
      {pool.root_sum(add({pw(t_, n(2)), n(1)}), t_, t_), "\\sum_{t \\, : \\, t^2 + 1 = 0} t"},
      {mul({x, pool.lt(x, y)}), "x \\left(x < y\\right)"},
  };
  expect_renders(pool, t, latex);
}

TEST_F(Latex, MissingArgumentsAreContractViolations) {
  const std::vector<std::pair<ExprId, std::string>> t = {
      {pool.predicate(PredicateKind::Not, {}), "index out of bounds: the len is 0 but the index is 0"},
      {fn("exp", {}), "index out of bounds: the len is 0 but the index is 0"},
      {fn("EllipticE", {}), "index out of bounds: the len is 0 but the index is 0"},
      {fn("EllipticF", {x}), "index out of bounds: the len is 1 but the index is 1"},
      {fn("EllipticPi", {x, y}), "index out of bounds: the len is 2 but the index is 2"},
  };
  for (const auto& [id, message] : t) {
    // Catching by hand allows the message to be compared, which must name the first missing index
    // and the actual argument count.
    try {
      to_latex(pool, id);
      ADD_FAILURE() << "no failure for " << to_plain(pool, id);
    } catch (const ContractViolation& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  EXPECT_THROW(to_latex(pool, pool.len() + 5), ContractViolation);
}

// A sum built in a loop nests 10^5 levels; exponents nest as deep. Both must
// render without recursion and in time linear in the text.
TEST_F(Latex, DeepNestingRendersIteratively) {
  constexpr int kDepth = 100000;
  ExprId sum = x;
  ExprId tower = x;
  for (int i = 0; i < kDepth; ++i) {
    sum = pool.add({sum, y});
    tower = pw(y, add({tower, n(1)}));
  }
  const std::string s = to_latex(pool, sum);
  EXPECT_EQ(s.size(), 1 + 4 * size_t(kDepth));
  // y has a smaller id than every sum, so each outer level puts y first, while the innermost sum
  // keeps x ahead of y. Nested sums print without brackets, so each level adds the four bytes of "
  // + y".
  EXPECT_EQ(s.substr(s.size() - 13), "y + y + x + y");
  const std::string p = to_latex(pool, tower);
  // Two levels would read y^{y^{x + 1} + 1}: the openings pile up at the start and the " + 1}"
  // endings at the end.
  EXPECT_EQ(p.substr(0, 8), "y^{y^{y^");
  EXPECT_EQ(p.substr(p.size() - 10), " + 1} + 1}");
}

TEST_F(Latex, SharedSquaresHitTheTextCap) {
  ExprId e = add({x, n(1)});
  for (int i = 0; i < 60; ++i) e = mul({e, e});
  // Each squaring at least doubles the text, so sixty of them would pass 2^60 bytes from only
  // sixty new nodes. The limit has to stop the walk before the text is built.
  EXPECT_THROW(to_latex(pool, e, size_t(1) << 20), LimitExceeded);
  EXPECT_THROW(to_latex(pool, add({x, y, z}), 5), LimitExceeded);
  // The limit is inclusive: this text is exactly 5 bytes long and passes, while the 9 bytes of "x
  // + y + z" above do not.
  EXPECT_EQ(to_latex(pool, add({x, y}), 5), "x + y");
}

}  // namespace
}  // namespace quorvane::testing
