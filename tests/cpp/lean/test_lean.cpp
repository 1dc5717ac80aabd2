// Lean 4 certificates: terms, tactics, the certificate's layout, and the
// names and comments no outside text may break out of. (No Lean toolchain
// runs here: the checks are structural.)
#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <map>
#include <string>

#include "core/base/contract.hpp"
#include "core/diff/diff.hpp"
#include "core/errors/area_error.hpp"
#include "core/lean/certificate.hpp"
#include "core/lean/lean_term.hpp"
#include "core/lean/lean_text.hpp"
#include "core/lean/limit_certificate.hpp"
#include "core/lean/step_relation.hpp"
#include "core/simplify/engine.hpp"

#include "tests/cpp/support/expr_fixture.hpp"
namespace quorvane {
namespace {

class Lean : public test::ExprFixture {
 protected:
  std::string term(ExprId e) { return lean_term(pool, e); }
};

// Rows: expression, term.
TEST_F(Lean, Terms) {
  const ExprId big = pool.integer(*BigInt::from_string("1180591620717411303424"));  // 2^70
  const std::vector<std::pair<ExprId, std::string>> t = {
      {x, "(x : ℝ)"},
      {n(-5), "(-5 : ℝ)"},
      {big, "(1180591620717411303424 : ℝ)"},
      {pool.rational(BigInt(-3), BigInt(7)), "(-3 / 7 : ℝ)"},
      {pool.float_(0.5, 53), "(5.0000000000000000e-1 : ℝ)"},  // the plain printer's text
      {pool.add({x, y}), "((x : ℝ) + (y : ℝ))"},
      {pool.mul({x, y, n(2)}), "((x : ℝ) * (y : ℝ) * (2 : ℝ))"},
      {pool.pow(x, n(-1)), "((x : ℝ))⁻¹"},
      {pool.pow(x, n(-3)), "((x : ℝ))⁻¹ ^ (3 : ℕ)"},
      {pool.pow(x, n(2)), "((x : ℝ)) ^ (2 : ℕ)"},
      {pool.pow(x, pool.rational(BigInt(1), BigInt(2))), "((x : ℝ)) ^ (1 / 2 : ℝ)"},
      {pool.pow(x, pool.integer(*BigInt::from_string("-9223372036854775808"))),
       "((x : ℝ))⁻¹ ^ (9223372036854775808 : ℕ)"},
      {pool.pow(x, pool.integer(*BigInt::from_string("-9223372036854775809"))),
       "((x : ℝ)) ^ (-9223372036854775809 : ℝ)"},
      {pool.func("sin", {x}), "Real.sin (x : ℝ)"},
      {pool.func("sqrt", {pool.add({x, n(1)})}), "Real.sqrt ((x : ℝ) + (1 : ℝ))"},
      {pool.func("exp", {x, y}), "exp (x : ℝ) (y : ℝ)"},  // never the exponential of x alone
      {pool.func("f", {x, y}), "f (x : ℝ) (y : ℝ)"},
      {pool.func("tan", {x}), "tan (x : ℝ)"},
      {pool.func("g", {}), "g"},
      {pool.piecewise({{pool.gt(x, n(0)), x}}, n(0)), "sorry"},
      {pool.gt(x, n(0)), "sorry"},
  };
  for (const auto& [e, text] : t) EXPECT_EQ(term(e), text);
}

// Texts Lean would read as something else: a Float infinity or NaN printed as
// "inf" or "NaN" is an identifier (a free variable), and "()" is Unit.
TEST_F(Lean, TermsWithoutARealReading) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<ExprId, std::string>> t = {
      {pool.float_(inf, 53), "(sorry : ℝ)"},
      {pool.float_(-inf, 53), "(sorry : ℝ)"},
      {pool.float_(std::numeric_limits<double>::quiet_NaN(), 53), "(sorry : ℝ)"},
      {pool.float_(-0.0, 53), "(-0 : ℝ)"},
      {pool.add({}), "(0 : ℝ)"},
      {pool.mul({}), "(1 : ℝ)"},
      {pool.func("sin", {pool.add({})}), "Real.sin (0 : ℝ)"},
      {pool.pow(pool.mul({}), pool.float_(inf, 53)), "((1 : ℝ)) ^ (sorry : ℝ)"},
  };
  for (const auto& [e, text] : t) EXPECT_EQ(term(e), text);
}

// A power or a call as an argument is parenthesised, so application never
// takes the base alone: sin(x^2) is not (sin x)^2.
TEST_F(Lean, ApplicationsParenthesiseTheirArguments) {
  const std::vector<std::pair<ExprId, std::string>> t = {
      {pool.func("sin", {pool.pow(x, n(2))}), "Real.sin (((x : ℝ)) ^ (2 : ℕ))"},
      {pool.func("log", {pool.pow(x, n(-1))}), "Real.log (((x : ℝ))⁻¹)"},
      {pool.func("cos", {pool.func("exp", {x})}), "Real.cos (Real.exp (x : ℝ))"},
      {pool.func("f", {pool.pow(x, n(2)), pool.func("g", {y})}), "f (((x : ℝ)) ^ (2 : ℕ)) (g (y : ℝ))"},
      {pool.pow(pool.func("sin", {x}), n(2)), "(Real.sin (x : ℝ)) ^ (2 : ℕ)"},
      // Real.sqrt takes one argument: a call of two is applied as written.
      {pool.func("sqrt", {pool.pow(x, n(2)), y}), "sqrt (((x : ℝ)) ^ (2 : ℕ)) (y : ℝ)"},
  };
  for (const auto& [e, text] : t) EXPECT_EQ(term(e), text);
}

TEST(LeanText, Identifiers) {
  const std::vector<std::pair<std::string, std::string>> t = {
      {"x", "x"}, {"x_1'", "x_1'"}, {"_t", "_t"}, {"_", "«_»"}, {"1x", "«1x»"}, {"x y", "«x y»"},
      {"a.b", "«a.b»"}, {"fun", "«fun»"}, {"sorry", "«sorry»"}, {"λ", "«λ»"}, {"∞", "«∞»"},
      {"x : ℝ) = (0", "«x : ℝ) = (0»"}, {"«", "««»"},
  };
  for (const auto& [name, id] : t) EXPECT_EQ(lean_identifier(name), id);
  for (const std::string& bad : {std::string(""), std::string("a»b"), std::string("a\nb"), std::string("a\rb"),
                                std::string("a\0b", 3), std::string("a\xC2\x85" "b"), std::string("a\xE2\x80\xA8" "b"),
                                std::string("\xFF")}) {
    try {
      lean_identifier(bad);
      ADD_FAILURE() << bad;
    } catch (const ExportError& e) {
      EXPECT_EQ(e.kind(), ExportErrorKind::InvalidName);
    }
  }
}

TEST(LeanText, CommentsKeepToOneLine) {
  EXPECT_EQ(lean_comment_text("plain ≠ text"), "plain ≠ text");
  EXPECT_EQ(lean_comment_text("a\nimport Evil\r\x01"), "a\\u{A}import Evil\\u{D}\\u{1}");
  EXPECT_EQ(lean_comment_text("a\xE2\x80\xA8" "b\xFF"), "a\\u{2028}b\\x{FF}");
}

TEST_F(Lean, NamesInTermsAreQuotedOrRefused) {
  const ExprId odd = pool.symbol("x : ℝ) = (0 : ℝ) := by simp\nexample : (y", Domain::Real);
  EXPECT_THROW(term(odd), ExportError);  // a newline cannot be quoted
  const ExprId spaced = pool.symbol("my var", Domain::Real);
  EXPECT_EQ(term(pool.func("my f", {spaced})), "«my f» («my var» : ℝ)");
  EXPECT_THROW(term(pool.func("f»", {x})), ExportError);
}

TEST_F(Lean, Tactics) {
  const std::vector<std::pair<std::string, std::string>> t = {
      {"sin_sq_plus_cos_sq", "by rw [Real.sin_sq_add_cos_sq]"},
      {"exp_of_log", "by simp [Real.exp_log (by positivity)]"},
      {"const_fold", "by norm_num"},
      {"expand_mul", "by ring"},
      {"canonical_order", "by ring"},
      {"canonical_orders", "by ring_nf; simp"},
      {"canonical_orde", "by ring_nf; simp"},
      {"Add_zero", "by ring_nf; simp"},
      {"pattern_rule", "by ring_nf; simp"},
  };
  for (const auto& [rule, tactic] : t) EXPECT_EQ(lean_tactic(rule), tactic) << rule;
}

TEST_F(Lean, Certificates) {
  const std::string header = lean_header();
  EXPECT_EQ(header.size(), 215u);
  EXPECT_EQ(header.substr(header.size() - 2), "\n\n");

  DerivedResult none{DerivationLog(), x};
  EXPECT_EQ(to_lean(none, pool), header + "-- No rewrite steps recorded.\nexample : (x : ℝ) = (x : ℝ) :=\n  rfl\n");

  const ExprId lhs = pool.add({pool.pow(pool.func("sin", {x}), n(2)), pool.pow(pool.func("cos", {x}), n(2))});
  DerivationLog log;
  log.push(DerivationStep{{}, "sin_sq_plus_cos_sq", lhs, n(1)});
  const ExprId x_times_one = pool.mul({x, n(1)});
  log.push(DerivationStep{{SideCondition::nonzero(x), SideCondition::positive(pool.add({x, n(1)}))}, "my\nrule",
                          x_times_one, x});
  log.push(DerivationStep{{SideCondition::nonzero(x)}, "power_rule", x, y});
  log.push(DerivationStep{{}, "diff_univariate_poly", pool.pow(x, n(2)), pool.mul({n(2), x})});
  log.push(DerivationStep{{}, "int_sin", fn("sin", {x}), pool.mul({n(-1), fn("cos", {x})})});
  const std::string text = to_lean(DerivedResult{log, n(1)}, pool);
  EXPECT_EQ(text, header +
                      "-- Step 1: sin_sq_plus_cos_sq\n"
                      "example : ((Real.sin (x : ℝ)) ^ (2 : ℕ) + (Real.cos (x : ℝ)) ^ (2 : ℕ)) = (1 : ℝ) :=\n"
                      "  by rw [Real.sin_sq_add_cos_sq]\n\n"
                      "-- Step 2: my\\u{A}rule\n"
                      "example (_ : (x : ℝ) ≠ 0) (_ : 0 < ((x : ℝ) + (1 : ℝ))) : ((x : ℝ) * (1 : ℝ)) = (x : ℝ) :=\n"
                      "  by ring_nf; simp\n"
                      "  -- Side conditions: x ≠ 0, (x + 1) > 0\n\n"
                      "-- Step 3: power_rule\n"
                      "-- Not restated: the two sides could be confirmed neither equal nor one the derivative of "
                      "the other.\n\n"
                      "-- Step 4: diff_univariate_poly\n"
                      "example : deriv (fun (x : ℝ) => ((x : ℝ)) ^ (2 : ℕ)) (x : ℝ) = ((x : ℝ) * (2 : ℝ)) :=\n"
                      "  by simp\n\n"
                      "-- Step 5: int_sin\n"
                      "-- The result is an antiderivative: its derivative is the integrand.\n"
                      "example : deriv (fun (x : ℝ) => (Real.cos (x : ℝ) * (-1 : ℝ))) (x : ℝ) = Real.sin (x : ℝ) :=\n"
                      "  by simp [Real.cos_deriv]\n\n");
}

// Each step is read from its two sides, never from its rule name: what is
// stated holds, and what cannot be confirmed is left out. Rows: before,
// after, the relation, and the variable of a derivative.
TEST_F(Lean, StepsAreStatedOnlyAsWhatHolds) {
  using R = StepRelation;
  const ExprId pos = pool.symbol("p", Domain::Positive);
  const ExprId k = pool.symbol("k", Domain::Integer);
  const ExprId sq = pool.pow(x, n(2));
  const ExprId tiny = pool.rational(BigInt(1), *BigInt::from_string("1" + std::string(40, '0')));
  struct Row {
    const char* what;
    ExprId before, after;
    R relation;
    const char* variable;
  };
  const std::vector<Row> t = {
      {"a rewrite", pool.add({x, x}), pool.mul({n(2), x}), R::Equal, ""},
      {"the same node", x, x, R::Equal, ""},
      {"sin² + cos²", pool.add({pool.pow(fn("sin", {x}), n(2)), pool.pow(fn("cos", {x}), n(2))}), n(1), R::Equal, ""},
      {"x = 1 is a derivative", x, n(1), R::Derivative, "x"},
      {"x^3 to 3x^2", pool.pow(x, n(3)), pool.mul({n(3), sq}), R::Derivative, "x"},
      {"in the second symbol", pool.mul({x, pool.pow(y, n(2))}), pool.mul({n(2), x, y}), R::Derivative, "y"},
      {"a constant's derivative", y, n(0), R::Derivative, "x"},
      {"a number's derivative", n(3), n(0), R::Derivative, "x"},
      {"a zero that is no Integer", pool.pow(y, n(2)), pool.mul({n(2), n(0), y}), R::Derivative, "x"},
      {"the unused name avoids the step's", pool.add({x, y}), pool.mul({n(0), x}), R::Derivative, "t"},
      {"sin to -cos", fn("sin", {x}), pool.mul({n(-1), fn("cos", {x})}), R::Antiderivative, "x"},
      {"1/(x²+1) to atan", pool.pow(pool.add({sq, n(1)}), n(-1)), fn("atan", {x}), R::Antiderivative, "x"},
      {"x² to x³/3", sq, pool.mul({pool.pow(x, n(3)), pool.rational(BigInt(1), BigInt(3))}), R::Antiderivative, "x"},
      {"unrelated sides", x, y, R::Unconfirmed, ""},
      {"true for x > 0 only", pool.pow(sq, pool.rational(BigInt(1), BigInt(2))), x, R::Unconfirmed, ""},
      {"... but for a positive symbol", pool.pow(pool.pow(pos, n(2)), pool.rational(BigInt(1), BigInt(2))), pos,
       R::Equal, ""},
      {"off by 10^-40", pool.add({x, tiny}), x, R::Unconfirmed, ""},
      {"a wrong derivative", pool.pow(x, n(3)), pool.mul({n(2), sq}), R::Unconfirmed, ""},
      {"no derivative in an integer", pool.pow(k, n(2)), pool.mul({n(2), k}), R::Unconfirmed, ""},
      {"no enclosure", fn("gamma", {x}), fn("f", {x}), R::Unconfirmed, ""},
  };
  for (const Row& r : t) {
    const StepReading got = read_step(DerivationStep{{}, "rule", r.before, r.after}, pool);
    EXPECT_EQ(got.relation, r.relation) << r.what;
    EXPECT_EQ(got.variable, r.variable) << r.what;
  }
}

// Lean's deriv is 0 where its function is not differentiable, and its
// rpow, log and ⁻¹ have values where the balls have none, so a derivative
// that the samples confirm may be false at x = 0 or at x < 0. The first
// four rows were stated before; a derivative stays stated where the
// hypotheses make every node of both sides smooth.
TEST_F(Lean, DerivativesAreStatedOnlyWhereBothSidesAreSmooth) {
  using R = StepRelation;
  const ExprId pos = pool.symbol("p", Domain::Positive);
  const ExprId nonzero = pool.symbol("z", Domain::NonZero);
  const ExprId third = pool.rational(BigInt(1), BigInt(3));
  const ExprId inv_x = pool.pow(x, n(-1));
  struct Row {
    const char* what;
    ExprId before, after;
    std::vector<SideCondition> conditions;
    bool stated;
  };
  const std::vector<Row> t = {
      {"x^(1/3) of a real x, an antiderivative",
       pool.pow(x, third), pool.mul({pool.rational(BigInt(3), BigInt(4)), pool.pow(x, pool.rational(BigInt(4), BigInt(3)))}),
       {}, false},
      {"x + log x at x = 0", pool.add({x, fn("log", {x})}), pool.add({n(1), inv_x}), {}, false},
      {"x⁻¹ at x = 0", inv_x, pool.mul({n(-1), pool.pow(x, n(-2))}), {}, false},
      {"(z·x⁻¹)⁻¹ is x/z in Lean, smooth at 0", pool.pow(pool.mul({nonzero, inv_x}), n(-1)),
       pool.pow(nonzero, n(-1)), {}, false},
      {"sqrt x for a positive symbol", fn("sqrt", {pos}),
       pool.mul({pool.rational(BigInt(1), BigInt(2)), pool.pow(pos, pool.rational(BigInt(-1), BigInt(2)))}), {},
       true},
      {"x + log x where a condition says 0 < x", pool.add({x, fn("log", {x})}), pool.add({n(1), inv_x}),
       {SideCondition::positive(x)}, true},
      {"z⁻¹ for a nonzero symbol", pool.pow(nonzero, n(-1)), pool.mul({n(-1), pool.pow(nonzero, n(-2))}), {},
       true},
      {"atan: (1 + x²)⁻¹ is positive", fn("atan", {x}), pool.pow(pool.add({n(1), pool.pow(x, n(2))}), n(-1)), {},
       true},
      {"x^3", pool.pow(x, n(3)), pool.mul({n(3), pool.pow(x, n(2))}), {}, true},
  };
  for (const Row& r : t) {
    const R got = read_step(DerivationStep{r.conditions, "rule", r.before, r.after}, pool).relation;
    EXPECT_EQ(got == R::Derivative || got == R::Antiderivative, r.stated) << r.what;
  }
  // Where the samples agree, the comment says what is missing: the
  // derivative of (x² − x + 1)^(1/3) holds at every sample (the base is
  // positive), but nothing shows the base positive. (x^(1/3) itself is not
  // confirmed: it has no real value at the negative samples.)
  DerivationLog log;
  const ExprId base = pool.add({pool.pow(x, n(2)), pool.mul({n(-1), x}), n(1)});
  const ExprId cube_root = pool.pow(base, third);
  const ExprId derivative = pool.mul({pool.rational(BigInt(1), BigInt(3)), pool.add({pool.mul({n(2), x}), n(-1)}),
                                      pool.pow(base, pool.rational(BigInt(-2), BigInt(3)))});
  log.push(DerivationStep{{}, "algebraic", cube_root, derivative});
  EXPECT_NE(to_lean(DerivedResult{std::move(log), x}, pool)
                .find("-- Not restated: the step is a derivative in x, which holds only where its function is "
                      "differentiable, and the hypotheses do not show that it is."),
            std::string::npos);
}

// Equalities that hold at the points near 1 the check used to sample, or
// wherever one side has a value, but not over ℝ, where the statement binds
// its symbols: none may be stated. (Each was stated as an equality before:
// the check stopped at the fourth agreeing point, sampled only |x| < 1.9,
// read integer symbols at integers and skipped a point where one side had
// no value.)
TEST_F(Lean, EqualitiesThatFailSomewhereOnTheRealLineAreNotStated) {
  const ExprId k = pool.symbol("k", Domain::Integer);
  const ExprId sq = pool.pow(x, n(2));
  struct Row {
    const char* what;
    ExprId before, after;
  };
  const std::vector<Row> t = {
      {"asin(sin x) = x holds for |x| <= pi/2", fn("asin", {fn("sin", {x})}), x},
      {"a branch taken for |x| < 2 only", pool.piecewise({{pool.lt(sq, n(4)), x}}, n(0)), x},
      {"sqrt(x)^2 = x has no left side at x < 0", pool.pow(fn("sqrt", {x}), n(2)), x},
      {"exp(log x) = x has no left side at x < 0", fn("exp", {fn("log", {x})}), x},
      {"floor(k) = k holds at integers only", fn("floor", {k}), k},
  };
  for (const Row& r : t) {
    const StepReading got = read_step(DerivationStep{{}, "rule", r.before, r.after}, pool);
    EXPECT_NE(got.relation, StepRelation::Equal) << r.what;
  }
  // What holds everywhere still reads as equal.
  EXPECT_EQ(read_step(DerivationStep{{}, "rule", fn("log", {fn("exp", {x})}), x}, pool).relation, StepRelation::Equal);
  EXPECT_EQ(read_step(DerivationStep{{}, "rule", pool.pow(fn("sqrt", {pool.add({sq, n(1)})}), n(2)),
                                     pool.add({sq, n(1)})},
                      pool)
                .relation,
            StepRelation::Equal);
}

// A difference below the old absolute tolerance (2^-200 for equalities,
// 2^-150 for derivatives) used to count as none: 10^-300 = 0 was stated as
// an equality and d/dx(x/10^100) = 0 as a derivative.
TEST_F(Lean, TinyDifferencesAreNoAgreement) {
  const ExprId tiny = pool.rational(BigInt(1), *BigInt::from_string("1" + std::string(300, '0')));
  const ExprId small = pool.rational(BigInt(1), *BigInt::from_string("1" + std::string(100, '0')));
  auto reading = [&](ExprId before, ExprId after) {
    return read_step(DerivationStep{{}, "rule", before, after}, pool);
  };
  EXPECT_NE(reading(tiny, n(0)).relation, StepRelation::Equal);
  EXPECT_NE(reading(pool.mul({tiny, fn("sin", {x})}), n(0)).relation, StepRelation::Equal);
  const StepReading d = reading(pool.mul({small, x}), n(0));
  EXPECT_FALSE(d.relation == StepRelation::Derivative && d.variable == "x");
  // A derivative of that size is still read as one, and exact zeros agree.
  EXPECT_EQ(reading(pool.mul({small, x, x}), pool.mul({n(2), small, x})).relation, StepRelation::Derivative);
  EXPECT_EQ(reading(pool.add({pool.pow(fn("sin", {x}), n(2)), pool.pow(fn("cos", {x}), n(2)), n(-1)}), n(0)).relation,
            StepRelation::Equal);
}

// A certificate reads its steps with one set of samples, which keeps each
// symbol's values and each node's value from step to step; every step must
// read as it reads alone, whatever came before it (a symbol first seen in
// an earlier step, a hypothesis with a symbol its sides lack, which the
// samples bind but the step does not).
TEST_F(Lean, StepsReadWithSharedSamplesAsAlone) {
  const ExprId pos = pool.symbol("p", Domain::Positive);
  const ExprId nonzero = pool.symbol("z", Domain::NonZero);
  const ExprId k = pool.symbol("k", Domain::Integer);
  const ExprId sq = pool.pow(x, n(2));
  auto step = [](ExprId before, ExprId after, std::vector<SideCondition> conditions = {}) {
    return DerivationStep{std::move(conditions), "rule", before, after};
  };
  const std::vector<DerivationStep> steps = {
      step(pool.mul({y, pool.pow(y, n(-1))}), n(1), {SideCondition::nonzero(y)}),
      step(x, y, {SideCondition::positive(y)}),
      step(pool.mul({x, pool.pow(x, n(-1))}), n(1), {SideCondition::positive(y)}),  // y is foreign here
      step(fn("log", {pool.mul({pos, x})}), pool.add({fn("log", {pos}), fn("log", {x})}),
           {SideCondition::positive(x)}),
      step(pool.pow(pool.pow(pos, n(2)), pool.rational(BigInt(1), BigInt(2))), pos),
      step(pool.pow(sq, pool.rational(BigInt(1), BigInt(2))), x),
      step(pool.mul({nonzero, pool.pow(nonzero, n(-1))}), n(1)),
      step(pool.mul({x, pool.pow(y, n(2))}), pool.mul({n(2), x, y})),
      step(fn("sin", {x}), pool.mul({n(-1), fn("cos", {x})})),
      step(pool.pow(k, n(2)), pool.mul({n(2), k})),
      step(fn("exp", {fn("log", {x})}), x),
      step(pool.add({x, y}), pool.mul({n(0), x})),
      step(fn("log", {fn("log", {x})}), pool.mul({pool.pow(x, n(-1)), pool.pow(fn("log", {x}), n(-1))})),
      // Smooth with the condition, not without: each step's own facts.
      step(pool.mul({x, fn("log", {x})}), pool.add({fn("log", {x}), n(1)}), {SideCondition::positive(x)}),
      step(pool.mul({x, fn("log", {x})}), pool.add({fn("log", {x}), n(1)})),
  };
  for (const bool reversed : {false, true}) {
    StepSamples samples(pool);
    for (size_t i = 0; i < steps.size(); ++i) {
      const DerivationStep& s = steps[reversed ? steps.size() - 1 - i : i];
      const StepReading shared = read_step(s, samples);
      const StepReading alone = read_step(s, pool);
      EXPECT_EQ(shared.relation, alone.relation) << i << (reversed ? " reversed" : "");
      EXPECT_EQ(shared.variable, alone.variable) << i;
      EXPECT_EQ(shared.hypotheses, alone.hypotheses) << i;
    }
  }
  // The foreign hypothesis holds nowhere the step can see, so x·x⁻¹ = 1
  // stays unstated after a step that binds y.
  StepSamples samples(pool);
  EXPECT_EQ(read_step(steps[1], samples).relation, StepRelation::Unconfirmed);
  EXPECT_EQ(read_step(steps[2], samples).relation, StepRelation::Unconfirmed);
}

// Every line of a certificate is a comment, an import or open line, an
// example's statement, or an indented tactic or comment: no outside text
// opens a line of its own.
TEST_F(Lean, NoOutsideTextStartsALine) {
  const ExprId evil = pool.symbol("e\u2028vil", Domain::Real);
  EXPECT_THROW(to_lean(DerivedResult{DerivationLog(), evil}, pool), ExportError);
  const ExprId quoted = pool.symbol("x) = (0", Domain::Real);
  DerivationLog log;
  log.push(DerivationStep{{SideCondition::nonzero(pool.func("f\nexample", {}))}, "r\n\nimport Evil",
                          pool.add({quoted, n(0)}), quoted});
  std::string text;
  try {
    text = to_lean(DerivedResult{log, x}, pool);
  } catch (const ExportError&) {
    FAIL() << "a side condition is comment text, not a name";
  }
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const bool ok = line.empty() || line.rfind("import Mathlib.", 0) == 0 || line.rfind("open Real", 0) == 0 ||
                    line.rfind("-- ", 0) == 0 || line.rfind("example : ", 0) == 0 || line.rfind("  ", 0) == 0;
    EXPECT_TRUE(ok) << line;
  }
  EXPECT_NE(text.find("example : ((«x) = (0» : ℝ) + (0 : ℝ)) = («x) = (0» : ℝ) :=\n"), std::string::npos);
}

// The derivative of a chain e = (((x + s0)·3 + s1)·4 + ...): each step restates
// most of the step before it. A subterm written more than once and long
// enough is declared once as a local notation and written as its name, so
// the certificate grows with the levels, not with their square; written out
// again, the names give back every step's statement exactly.
std::string certificate_of_chain_derivative(ExprPool& pool, ExprId x, int levels) {
  ExprId e = x;
  for (int i = 0; i < levels; ++i) {
    e = i % 2 == 0 ? pool.add({e, pool.symbol("s" + std::to_string(i % 50), Domain::Real)})
                   : pool.mul({e, pool.integer_i64(i % 7 + 2)});
  }
  return to_lean(diff(e, x, pool), pool);
}

// The shared terms written out where they are named, declarations dropped.
std::string without_shared_terms(const std::string& text) {
  const std::string lead = "local notation:max \"";
  std::map<std::string, std::string> terms;
  auto expand = [&](const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
      if (s.compare(i, 3, "\xE2\x84\x93") != 0) {
        out += s[i++];
        continue;
      }
      size_t j = i + 3;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      out += terms.at(s.substr(i, j - i));
      i = j;
    }
    return out;
  };
  std::string rest;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (text.compare(at, lead.size(), lead) == 0) {
      const std::string declaration = text.substr(at, end - at);
      const size_t quote = declaration.find("\" => ");
      const std::string name = declaration.substr(lead.size(), quote - lead.size());
      terms[name] = expand(declaration.substr(quote + 5));
      at = end + 1;
      continue;
    }
    rest += text.substr(at, end - at + 1);
    at = end + 1;
  }
  const std::string block =
      "-- Terms the steps share, each written once.\nset_option hygiene false\nset_option hygiene true\n\n";
  if (const size_t b = rest.find(block); b != std::string::npos) rest.erase(b, block.size());
  return expand(rest);
}

TEST_F(Lean, CertificatesShareTheSubtermsTheirStepsRepeat) {
  const std::string small = certificate_of_chain_derivative(pool, x, 200);
  const std::string large = certificate_of_chain_derivative(pool, x, 400);
  // Hygiene is off for the declarations by a command of its own: `set_option
  // … in` would close a section after the one notation, and the notation
  // with it.
  EXPECT_NE(small.find("-- Terms the steps share, each written once.\nset_option hygiene false\n"
                       "local notation:max \"\xE2\x84\x93" "1\" => "),
            std::string::npos);
  EXPECT_EQ(small.find(" in\nlocal notation"), std::string::npos);
  EXPECT_NE(small.find("\nset_option hygiene true\n\n-- Step 1: "), std::string::npos);
  // Written out, each level cost about 45 KB at 200 levels and twice that at 400.
  EXPECT_LT(small.size(), 200u * 1500);
  EXPECT_LT(large.size(), 2.4 * small.size());
  // Written out again, the names give back each step's statement as it is
  // stated alone.
  ExprPool other;
  const ExprId z = other.symbol("x", Domain::Real);
  ExprId e = z;
  for (int i = 0; i < 40; ++i) {
    e = i % 2 == 0 ? other.add({e, other.symbol("s" + std::to_string(i), Domain::Real)})
                   : other.mul({e, other.integer_i64(i % 7 + 2)});
  }
  const DerivedResult d = diff(e, z, other);
  const std::string text = to_lean(d, other);
  ASSERT_NE(text.find("local notation:max"), std::string::npos);
  std::string expected = lean_header();
  for (size_t i = 0; i < d.log.steps().size(); ++i) {
    expected += "-- Step " + std::to_string(i + 1) + ": " + d.log.steps()[i].rule + "\n" +
                lean_step_example(d.log.steps()[i], other) + "\n\n";
  }
  EXPECT_EQ(without_shared_terms(text), expected);
}

TEST_F(Lean, ContractsAndCap) {
  try {
    term(pool.func("sin", {}));
    ADD_FAILURE();
  } catch (const ContractViolation& e) {
    EXPECT_EQ(std::string(e.what()), "index out of bounds: the len is 0 but the index is 0");
  }
  ExprId e = x;
  for (int i = 0; i < 60; ++i) e = pool.mul({e, e});
  std::string out;
  EXPECT_THROW(write_lean_term(pool, e, out, nullptr, 1 << 20), LimitExceeded);
}

// The simplifier's own logs export: every step's rule gets its tactic line.
TEST_F(Lean, SimplifierLogs) {
  const ExprId e = pool.add({pool.mul({n(0), x}), pool.pow(y, n(1))});
  const DerivedResult r = simplify(e, pool);
  ASSERT_FALSE(r.log.empty());
  const std::string text = to_lean(r, pool);
  for (size_t i = 0; i < r.log.size(); ++i) {
    EXPECT_NE(text.find("-- Step " + std::to_string(i + 1) + ": " + r.log.steps()[i].rule + "\n"), std::string::npos);
  }
}

TEST_F(Lean, LimitCertificates) {
  const ExprId inf = pool.pos_infinity();
  const ExprId neg_x = pool.mul({n(-1), x});
  const ExprId decay = pool.func("exp", {neg_x});
  EXPECT_TRUE(is_exp_neg_var(pool, decay, x));
  EXPECT_FALSE(is_exp_neg_var(pool, decay, y));
  EXPECT_TRUE(is_var_power_times_exp(pool, pool.mul({pool.pow(x, n(3)), decay}), x));
  EXPECT_TRUE(has_several_exp_factors(pool, pool.mul({pool.func("exp", {x}), decay})));
  EXPECT_FALSE(has_several_exp_factors(pool, decay));
  EXPECT_EQ(lean_integer_sign(pool, n(-4)), 2);
  EXPECT_EQ(lean_integer_sign(pool, n(0)), 0);
  EXPECT_EQ(lean_integer_sign(pool, x), 3);

  const std::string header = lean_limit_header();
  EXPECT_EQ(header.size(), 201u);
  EXPECT_EQ(lean_limit_certificate(pool.func("exp", {x}), x, inf, pool),
            header + "-- Filter.Tendsto certificate: lim_{x→+∞} f(x) = +∞\n"
                     "example : Filter.Tendsto (fun (x : ℝ) => Real.exp (x : ℝ)) Filter.atTop Filter.atTop :=\n"
                     "  tendsto_exp_atTop\n");
  EXPECT_NE(lean_limit_certificate(decay, x, n(0), pool)
                .find("Filter.atTop (nhds (0 : ℝ)) :=\n  tendsto_exp_neg_atTop_nhds_zero\n"),
            std::string::npos);
  EXPECT_NE(lean_limit_certificate(x, x, n(2), pool).find("  by sorry\n"), std::string::npos);
  // The variable's name is an identifier too.
  EXPECT_NE(lean_limit_certificate(x, pool.add({x, y}), n(2), pool).find("fun (x : ℝ)"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
