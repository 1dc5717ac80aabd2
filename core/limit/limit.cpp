#include "core/limit/limit.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/subs.hpp"
#include "core/limit/cut_sides.hpp"
#include "core/limit/gruntz.hpp"
#include "core/limit/sign_sides.hpp"
#include "core/limit/strategies.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/render/display.hpp"
#include "core/series/series.hpp"
#include "core/series/written_shape.hpp"
#include "core/zero_test/undefined_at.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

constexpr size_t kLimitTextBytes = 200;

[[noreturn]] void throw_no_rule() {
  throw LimitError(LimitErrorKind::NoRule, "limit could not be computed with current rules");
}

// Whether a factor makes the substituted product vanish however the others
// blow up: proven zero (sin(0) once the table's values are in). The factors
// are decided together: after L'Hopital on a chain n deep they are the n
// nested cos(s_i), whose values one shared evaluation forms once, where a
// question per factor evaluated each one's whole sub-chain again.
bool has_zero_factor(ExprPool& pool, const std::vector<ExprId>& factors, Budget* budget) {
  const std::vector<ZeroAnswer> answers = decide_zero_each(factors, pool, budget);
  return std::any_of(answers.begin(), answers.end(), [](const ZeroAnswer& a) { return a.truth == Truth::True; });
}

ExprId end_value(ExprPool& pool, EndLimits::Value v) {
  switch (v) {
    case EndLimits::Value::Zero: return pool.integer_i32(0);
    case EndLimits::Value::PlusInfinity: return pool.pos_infinity();
    default: return make_neg_infinity(pool);
  }
}

// The limit of f(x) at an end of the line or at 0 from above, where f's row
// lists it (exp at ±∞, log at +∞ and at 0); a two-sided or left limit at a
// pole the row lists from above only has no side to take.
std::optional<ExprId> end_limit(ExprPool& pool, FunctionHead head, ExprId point, LimitDirection dir) {
  const PrimitiveRow* row = builtin_row(head);
  if (row == nullptr) return std::nullopt;
  const EndLimits& ends = row->end_limits;
  EndLimits::Value v = EndLimits::Value::Unlisted;
  if (is_pos_infinity_point(pool, point)) {
    v = ends.at_plus_infinity;
  } else if (is_neg_infinity_point(pool, point)) {
    v = ends.at_minus_infinity;
  } else if (is_zero(pool, point) && ends.at_zero_from_above != EndLimits::Value::Unlisted) {
    if (dir != LimitDirection::Plus) {
      LimitError e(LimitErrorKind::TwoSidedPole, std::string(row->name()) +
                                                     " has no real values below 0: only the limit from above exists");
      e.set_remediation("pass dir=\"+\" for the limit from above");
      throw e;
    }
    v = ends.at_zero_from_above;
  }
  if (v == EndLimits::Value::Unlisted) return std::nullopt;
  return end_value(pool, v);
}

// Whether a factor is not proven to have a value (1/0, log 0, or in doubt).
bool has_undefined_factor(ExprPool& pool, const std::vector<ExprId>& factors, Budget* budget) {
  const std::vector<UndefinedAnswer> answers = undefined_at_each(factors, pool, budget);
  return std::any_of(answers.begin(), answers.end(), [](const UndefinedAnswer& u) { return u.truth != Truth::False; });
}

}  // namespace

ExprId limit_rec(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir, uint32_t depth,
                 Budget* budget, ZeroOverZero first) {
  charge(budget);
  if (depth > kMaxLimitDepth) throw LimitError(LimitErrorKind::RefinementDepth, "limit refinement depth exceeded");
  if (free_of(pool, expr, var)) {
    if (undefined_at(expr, pool, budget).truth != Truth::False) throw_no_rule();
    return tidy_limit_value(pool, simplified(pool, expr, budget), budget);
  }
  if (const auto* f = pool.node(expr).get_if<FuncNode>(); f && f->args.size() == 1 && f->args[0] == var) {
    if (std::optional<ExprId> v = end_limit(pool, pool.function_head(expr), point, dir)) return *v;
  }
  const bool at_minus_infinity = is_neg_infinity_point(pool, point);
  if (is_pos_infinity_point(pool, point) || at_minus_infinity) {
    // −∞ is +∞ after x → −x, and takes the steps of +∞. First a leading
    // term read off the nodes, which decides exactly in one walk (x·sqrt(4/x^2)
    // is 2, not exp(log(4)/2); a sum of M terms x^j·exp(j·x) at −∞ is 0);
    // at −∞ it reads the exponentials and roots that a reading there leaves
    // out.
    const ExprId at_plus =
        at_minus_infinity ? substitute(pool, expr, {{var, pool.mul({pool.integer_i32(-1), var})}}, budget) : expr;
    if (std::optional<ExprId> v = leading_term_limit_at_infinity(pool, at_plus, var, false, budget)) return *v;
    // Then, where an exponential grows (exp(x), log(x)), the Gruntz
    // algorithm, which works at +∞ only (at t = 1/x from below exp(−x) is
    // exp(1/t), which no expansion at 0 gives), before the change of
    // variable, whose value at t = 0 of such a sum holds M poles exp(−j/0),
    // each a generator of the zero test's reading. Elsewhere (roots,
    // rational functions, calls of 1/x, exp(1/x)) the change of variable
    // goes first: one substitution and an expansion at t = 0, where the
    // Gruntz algorithm writes every root exp(log(u)/2), moves the whole up a
    // level and asks the limit of every call's argument, each a walk of the
    // calls below it (sqrt(x^2 + x) + x: 0.2 ms against 3 ms). The limits
    // the Gruntz algorithm takes while it runs (of the arguments it
    // compares) count an exp or log of a finite argument too: it keeps them
    // for its outermost call, so its own route asks each level of a nest of
    // calls once, where the change of variable of each one expands the whole
    // nest below it again.
    const bool inside_gruntz = gruntz_nesting_depth() > 0;
    const bool exponentials = holds_exponentials_to_rank(pool, at_plus, var, inside_gruntz, budget);
    if (exponentials) {
      if (std::optional<ExprId> v = gruntz_limit(pool, at_plus, var, budget)) return *v;
    }
    try {
      return limit_at_infinity(pool, expr, var, at_minus_infinity, depth, budget);
    } catch (const LimitError& e) {
      // A refusal for a coefficient's unknown sign (or one off the real
      // line: (x^3 + 1)^(1/3) at −∞) is the answer; the Gruntz algorithm
      // reads the same coefficient.
      const bool unknown_sign = dynamic_cast<const UnknownSignLimit*>(&e) != nullptr;
      if (!exponentials && !unknown_sign) {
        if (std::optional<ExprId> v = gruntz_limit(pool, at_plus, var, budget)) return *v;
      }
      // "No rule" whose cause is an exponent's unknown sign says so.
      const bool no_rule = e.kind() == LimitErrorKind::NoRule && !unknown_sign;
      if (depth == 0 && no_rule) {
        rethrow_unknown_sign_of_exponent(pool, expr, var, point, budget);
        rethrow_unknown_sign_of_factor(pool, expr, var, point, budget);
      }
      throw;
    }
  }

  // An argument that tends to a branch cut from off it has the principal
  // value there from one side only: every later step would take that value.
  if (std::optional<ExprId> v = limit_at_cuts(pool, expr, var, point, dir, depth, budget)) return *v;
  const auto [n, d] = split_fraction(pool, expr);
  // Substitution needs a value certainly not zero on one side of the
  // quotient; where the zero test cannot decide, the 0/0 path is taken.
  auto certainly_nonzero = [&](ExprId part) {
    return decide_zero(substitute_simplify(pool, part, var, point, budget), pool, budget).truth == Truth::False;
  };
  const bool substitute_first = d == pool.integer_i32(1) || certainly_nonzero(n) || certainly_nonzero(d);
  if (substitute_first) {
    const ExprId v = substitute(pool, expr, {{var, point}}, budget);
    const std::vector<ExprId> factors =
        pool.kind(v) == NodeKind::Mul ? flatten_factors(pool, v) : std::vector<ExprId>{v};
    const bool zero_times_pole = has_zero_factor(pool, factors, budget) && has_undefined_factor(pool, factors, budget);
    if (!zero_times_pole && continuous_at(pool, expr, var, point, budget)) {
      const ExprId w = tidy_limit_value(pool, simplified(pool, v, budget), budget);
      if (free_of(pool, w, var) && undefined_at(w, pool, budget).truth == Truth::False) return w;
    }
  }
  // abs and sign where their argument changes sign have no derivative: each
  // side is read with the argument's sign there.
  if (auto r = limit_at_sign_changes(pool, expr, var, point, dir, depth, budget)) return *r;
  if (auto r = x_log_x_limit(pool, expr, var, point, dir, depth, budget)) return *r;
  // The series taken first refuses (a cap of series passed, a pole's
  // unknown sign) only after L'Hôpital's rule had its turn, as it would
  // have in the usual order.
  const bool series_first = first == ZeroOverZero::SeriesFirst;
  std::exception_ptr series_refusal;
  if (series_first) {
    try {
      if (auto r = series_limit(pool, expr, var, point, dir, budget)) return *r;
    } catch (const LimitError&) {
      series_refusal = std::current_exception();
    }
  }
  try {
    if (auto r = lhopital_limit(pool, expr, var, point, dir, depth, budget)) return *r;
  } catch (const LimitError& e) {
    // A zero of order n takes n L'Hôpital steps (sin(x)^49/x^49 past the
    // depth cap) where one expansion reads the leading terms: the outermost
    // call tries it before refusing, so the series is tried once, not at
    // every level the refusal passes.
    if (depth != 0 || e.kind() != LimitErrorKind::RefinementDepth || series_first) throw;
    if (auto r = series_limit(pool, expr, var, point, dir, budget)) return *r;
    throw;
  }
  if (series_refusal) std::rethrow_exception(series_refusal);
  if (!series_first) {
    if (auto r = series_limit(pool, expr, var, point, dir, budget)) return *r;
  }
  throw_no_rule();
}

ExprId compute_limit(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir, Budget* budget) {
  // The values at such a point (sin(y^(10^9)) in balls, y^(10^9) in a field
  // of coefficients) cost time linear in its degree, out of Ctrl-C's reach.
  if (const uint64_t d = written_degree(pool, point, budget); d > kMaxPointDegree) {
    throw LimitError(LimitErrorKind::TooLarge, "limit: the point has degree " + std::to_string(d) +
                                                   " in its symbols, above the cap " +
                                                   std::to_string(kMaxPointDegree));
  }
  // An expression without a value wherever its symbols are (log(0) + x,
  // tan(π/2)·x) has no limit, at a finite point or at infinity; the refusal
  // says so, where "could not be computed" would blame the method.
  if (const std::optional<std::string> text = no_value_text(expr, pool, budget, kLimitTextBytes)) {
    LimitError e(LimitErrorKind::NoRule, "limit: " + *text);
    e.set_remediation("a part of the expression has no value whatever the variable is (a pole written with "
                      "numbers, such as log(0) or 1/0, or a base proven zero under a negative power), so it has no "
                      "limit; correct that part");
    throw e;
  }
  return inner_limit(pool, expr, var, point, dir, budget);
}

ExprId inner_limit(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir, Budget* budget) {
  const ExprId v = limit_rec(pool, expr, var, point, dir, 0, budget);
  return simplified(pool, tidy_limit_value(pool, simplified(pool, v, budget), budget), budget);
}

}  // namespace quorvane
