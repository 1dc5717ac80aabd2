// The fixture of the integration tests: integrands parsed from text, and the
// identity every antiderivative must satisfy, decided exactly: its derivative
// (core/diff) equals the integrand at rational points, both evaluated as
// Calcium algebraic numbers (RootSums over their polynomial's roots).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/diff/diff.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/queries.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/parse/parser.hpp"
#include "core/render/display.hpp"
#include "core/simplify/engine.hpp"
#include "tests/cpp/support/qqbar_eval.hpp"

namespace quorvane::testing {

class IntegrateTest : public ::testing::Test {
 protected:
  ExprPool pool;
  SymbolTable names;
  ExprId x = e("x");

  // The parser folds nothing (x - 1 is Add[x, Mul[-1, 1]]); s() is the
  // default simplifier's form of the text (x - 1 is Add[-1, x]).
  ExprId e(const char* text) { return parse_expr(text, pool, names); }
  ExprId s(const char* text) { return simplify(e(text), pool).value; }
  ExprId n(int64_t v) { return pool.integer_i64(v); }
  ExprId pw(ExprId b, int64_t k) { return pool.pow(b, n(k)); }
  ExprId call(const char* name, ExprId a) { return pool.func(name, {a}); }
  std::string text(ExprId id) { return to_plain(pool, id); }
  // A polynomial over Q in x, and a rational function (simplified first).
  QPoly qpoly(const char* text) { return expr_to_qpoly(pool, e(text), x).value(); }
  RatFn ratfn(const char* text) {
    const std::optional<QRatFnPair> r = expr_to_ratfn(pool, s(text), x);
    EXPECT_TRUE(r.has_value()) << text;
    return RatFn(r->numerator, r->denominator);
  }

  // F′ = f at every sample point where f has a value (at least three of
  // them): exactly where both are algebraic, else as 512-bit balls whose
  // difference holds 0 within 2^-400. Symbols other than x take fixed
  // rational values. Integrands real only for x > 1 (sqrt(log(x))) name
  // points of their own.
  using Points = std::span<const std::pair<int64_t, int64_t>>;
  ::testing::AssertionResult is_antiderivative(ExprId f, ExprId F, Points points = kPoints) {
    const ExprId dF = diff(F, x, pool).value;
    std::set<ExprId> symbols;
    collect_symbols(pool, f, symbols);
    collect_symbols(pool, dF, symbols);
    int checked = 0;
    for (const auto& [num, den] : points) {
      std::map<ExprId, test::Qqbar> exact;
      BallEvaluator balls(kPrecision);
      int64_t k = 3;
      for (ExprId sym : symbols) {
        if (sym != x) k += 2;
        const BigRat value = sym == x ? BigRat(BigInt(num), BigInt(den)) : BigRat(BigInt(k), BigInt(k + 4));
        exact.emplace(sym, test::qqbar_of(value));
        balls.bind(sym, ArbBall::from_rational(value, kPrecision));
      }
      const std::optional<test::Qqbar> expected = test::qqbar_eval(pool, f, exact);
      const std::optional<test::Qqbar> got = expected ? test::qqbar_eval(pool, dF, exact) : std::nullopt;
      if (expected && got) {
        if (!(*got == *expected)) return differs(f, F, dF, num, den);
        ++checked;
        continue;
      }
      const std::optional<ArbBall> want = balls.eval(f, pool);
      if (!want || !std::isfinite(want->mid_f64())) continue;  // a pole, or outside the domain
      const std::optional<ArbBall> have = balls.eval(dF, pool);
      if (!have) return ::testing::AssertionFailure() << "the derivative " << text(dF) << " has no value at " << num << "/" << den;
      const ArbBall gap = ArbBall::sub(have->clone(), want->clone());
      if (!gap.contains_zero() || gap.rad_f64() > 0x1p-400) return differs(f, F, dF, num, den);
      ++checked;
    }
    if (checked < 3) return ::testing::AssertionFailure() << "the integrand has a value at " << checked << " points only";
    return ::testing::AssertionSuccess();
  }

  static std::vector<std::string> rules(const DerivationLog& log) {
    std::vector<std::string> out;
    for (const DerivationStep& s : log.steps()) out.push_back(s.rule);
    return out;
  }

  // Every step is one of integration's or one of the default simplifier's.
  static ::testing::AssertionResult steps_are_named(const DerivationLog& log) {
    static const std::set<std::string> known = [] {
      std::set<std::string> k{"log_derivative_rule", "rothstein_trager", "int_x_exp", "power_rule", "log_rule",
                              "int_linear_inv", "constant_rule", "sum_rule", "constant_multiple_rule", "int_sin",
                              "int_cos", "int_exp", "int_log", "int_exp_linear",
                              "risch_exp_rde", "risch_exp_rde_rational", "risch_exp", "risch_exp_rational_eta",
                              "risch_exp_rde_rational_eta", "risch_exp_rde_rational_eta_rational_coeff",
                              "risch_exp_nested_v1", "risch_exp_lower_tower", "risch_exp_transcendental_eta",
                              "risch_log_deriv_poly", "risch_log_ibp"};
      for (const auto& rule : default_rules()) k.insert(rule->name());
      return k;
    }();
    for (const DerivationStep& s : log.steps()) {
      if (!known.count(s.rule)) return ::testing::AssertionFailure() << "an unknown step " << s.rule;
    }
    return ::testing::AssertionSuccess();
  }

 private:
  ::testing::AssertionResult differs(ExprId f, ExprId F, ExprId dF, int64_t num, int64_t den) {
    return ::testing::AssertionFailure() << "d/dx " << text(F) << " = " << text(dF) << " differs from " << text(f)
                                         << " at x = " << num << "/" << den;
  }

  static constexpr uint32_t kPrecision = 512;
  static constexpr std::pair<int64_t, int64_t> kPoints[] = {{1, 3}, {5, 7}, {-2, 5}, {7, 2}, {-11, 4}, {13, 9}};
};

}  // namespace quorvane::testing
