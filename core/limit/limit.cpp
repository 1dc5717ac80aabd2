#include "core/limit/limit.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/kernel/queries.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/subs.hpp"
#include "core/limit/gruntz.hpp"
#include "core/limit/strategies.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/primitive/series_rules.hpp"

namespace quorvane {

namespace {

[[noreturn]] void throw_no_rule() {
  throw LimitError(LimitErrorKind::NoRule, "limit could not be computed with current rules");
}

// A factor that makes a substituted product vanish however the other
// factors blow up: zero once the table's exact values are in (sin(0)).
bool is_zero_factor(ExprPool& pool, ExprId e, Budget* budget) {
  return is_exact_zero(pool, fold_exact_values(pool, e, budget));
}

bool is_exact_one_number(const ExprPool& pool, ExprId e) {
  const std::optional<BigRat> q = rational_value(pool, e);
  return q && q->is_integer() && q->numerator() == BigInt(1);
}

// Enough to separate from zero every constant a limit meets in practice.
constexpr uint32_t kSignBallPrecision = 128;

// Whether the value at the point of a call or power in the variable is not
// its limit there: a pole (log 0, 0^-k, gamma at a non-positive integer,
// tan where cos vanishes), a jump (sign, floor, ceil, round at their steps,
// atan2 on its cut), a branch we cannot read (a Piecewise), or an exponent
// or base that itself divides by zero ((1 + x)^(1/x) at 0 is e, not 1).
// Where base and exponent both vanish without a pole, their powers vanish
// like powers of the distance and the value 1 is the limit (x^x).
// Substitution is only sound where every such node is continuous.
class SubstitutionGuard {
 public:
  SubstitutionGuard(ExprPool& pool, ExprId var, ExprId point, Budget* budget)
      : pool_(pool), var_(var), point_(point), budget_(budget), depends_(pool, var) {}

  // Every node in the variable continuous at the point, each distinct node
  // looked at once, without recursion.
  bool continuous(ExprId root) {
    std::unordered_set<ExprId> seen;
    std::vector<ExprId> stack{root};
    while (!stack.empty()) {
      const ExprId id = stack.back();
      stack.pop_back();
      if (!depends_(id, budget_) || !seen.insert(id).second) continue;
      if (!node_continuous(id)) return false;
      for (ExprId c : children(pool_, id)) stack.push_back(c);
    }
    return true;
  }

 private:
  ExprId at_point(ExprId e) { return substitute_simplify(pool_, e, var_, point_, budget_); }
  // Unless certainly not zero: a value the zero test cannot place is no
  // ground for substituting.
  bool vanishes(ExprId v) { return zero_truth(pool_, v, budget_) != Truth::False; }

  // The node's own condition; its children are looked at on their own. A
  // call is continuous where its arguments are and its function has no
  // singularity at their values: only the functions whose row names poles,
  // steps or cuts need the values at all.
  bool node_continuous(ExprId e) {
    const ExprNode& node = pool_.node(e);
    if (node.get_if<PiecewiseNode>()) return false;
    if (const auto* p = node.get_if<PowNode>()) {
      const ExprId b = at_point(p->base), x = at_point(p->exponent);
      if (has_zero_division(pool_, b, budget_) || has_zero_division(pool_, x, budget_)) return false;
      if (!vanishes(b)) return true;
      // 0^0 with both sides free of poles vanishing like powers: x^x → 1.
      if (vanishes(x)) return true;
      const std::optional<BigRat> r = rational_value(pool_, x);
      return r && r->sign() > 0;
    }
    const auto* f = node.get_if<FuncNode>();
    if (f == nullptr) return true;
    const PrimitiveRow* row = builtin_row(pool_.function_head(e));
    const RealSingularities kind = row == nullptr ? RealSingularities::None : row->singularities;
    if (kind == RealSingularities::None) return true;
    std::vector<ExprId> args;
    for (ExprId a : f->args) {
      args.push_back(at_point(a));
      if (has_zero_division(pool_, args.back(), budget_)) return false;
    }
    if (kind == RealSingularities::ArgumentOne) {
      return std::none_of(args.begin(), args.end(), [&](ExprId a) { return is_exact_one_number(pool_, a); });
    }
    if (kind == RealSingularities::CutOnNegativeAxis) {
      return args.size() == 2 && (!vanishes(args[0]) || known_sign(pool_, args[1]) == int8_t{1});
    }
    if (args.size() != 1) return false;
    const ExprId a = args[0];
    const std::optional<BigRat> q = rational_value(pool_, a);
    switch (kind) {
      case RealSingularities::ZeroOfArgument:
        return !vanishes(a);
      case RealSingularities::SignChange:
        return known_sign(pool_, a).has_value();
      case RealSingularities::Integers:
        return q && !q->is_integer();
      case RealSingularities::HalfIntegers:
        return q && !(*q + *q).is_integer();
      case RealSingularities::NonPositiveIntegers:
        return !(q && q->is_integer() && q->sign() <= 0);
      case RealSingularities::OddHalfPiMultiples: {
        // cos at the argument: a ball that excludes zero; an argument with
        // symbols is read as away from the poles.
        if (occurs_any_symbol(a)) return true;
        const std::optional<ArbBall> c = BallEvaluator(kSignBallPrecision).eval(pool_.func("cos", {a}), pool_);
        return c && !c->contains_zero();
      }
      default:
        return false;
    }
  }

  bool occurs_any_symbol(ExprId e) const {
    return search_dag(pool_, e, [](ExprId, const ExprNode& node) {
      return node.kind() == NodeKind::Symbol ? SearchAnswer::Found : SearchAnswer::Look;
    });
  }

  ExprPool& pool_;
  ExprId var_, point_;
  Budget* budget_;
  VarDependence depends_;
};

}  // namespace

ExprId limit_rec(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir, uint32_t depth,
                 Budget* budget) {
  charge(budget);
  if (depth > kMaxLimitDepth) throw LimitError(LimitErrorKind::RefinementDepth, "limit refinement depth exceeded");
  if (!contains_var(pool, expr, var)) {
    if (has_zero_division(pool, expr, budget)) throw_no_rule();
    return tidy_limit_value(pool, simplified(pool, expr, budget), budget);
  }
  if (const auto* f = pool.node(expr).get_if<FuncNode>(); f && f->args.size() == 1 && f->args[0] == var) {
    if (f->name == "exp") {
      if (is_pos_infinity_point(pool, point)) return pool.pos_infinity();
      if (is_neg_infinity_point(pool, point)) return pool.integer_i32(0);
      if (is_zero(pool, point)) return pool.integer_i32(1);
    } else if (f->name == "log") {
      if (is_pos_infinity_point(pool, point)) return pool.pos_infinity();
      if (is_zero(pool, point)) {
        if (dir == LimitDirection::Plus) return make_neg_infinity(pool);
        throw LimitError(LimitErrorKind::TwoSidedPole,
                         "two-sided limit undefined at this pole; pass direction Plus or Minus");
      }
    }
  }
  if (is_pos_infinity_point(pool, point)) {
    if (std::optional<ExprId> g = gruntz_limit(pool, expr, var, budget)) return *g;
    return limit_at_infinity(pool, expr, var, false, depth, budget);
  }
  if (is_neg_infinity_point(pool, point)) return limit_at_infinity(pool, expr, var, true, depth, budget);

  const auto [n, d] = split_fraction(pool, expr);
  // Substitution needs a value certainly not zero on one side of the
  // quotient; where the zero test cannot decide, the 0/0 path is taken.
  auto certainly_nonzero = [&](ExprId part) {
    return zero_truth(pool, substitute_simplify(pool, part, var, point, budget), budget) == Truth::False;
  };
  const bool substitute_first = d == pool.integer_i32(1) || certainly_nonzero(n) || certainly_nonzero(d);
  if (substitute_first) {
    const ExprId v = substitute(pool, expr, {{var, point}}, budget);
    const std::vector<ExprId> factors =
        pool.kind(v) == NodeKind::Mul ? flatten_factors(pool, v) : std::vector<ExprId>{v};
    const bool zero_times_pole =
        std::any_of(factors.begin(), factors.end(), [&](ExprId f) { return is_zero_factor(pool, f, budget); }) &&
        std::any_of(factors.begin(), factors.end(), [&](ExprId f) { return has_zero_division(pool, f, budget); });
    if (!zero_times_pole && SubstitutionGuard(pool, var, point, budget).continuous(expr)) {
      const ExprId w = tidy_limit_value(pool, simplified(pool, v, budget), budget);
      if (!contains_var(pool, w, var) && !has_zero_division(pool, w, budget)) return w;
    }
  }
  if (auto r = x_log_x_limit(pool, expr, var, point, dir, depth, budget)) return *r;
  if (auto r = lhopital_limit(pool, expr, var, point, dir, depth, budget)) return *r;
  if (auto r = series_limit(pool, expr, var, point, dir, budget)) return *r;
  throw_no_rule();
}

ExprId compute_limit(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir, Budget* budget) {
  const ExprId v = limit_rec(pool, expr, var, point, dir, 0, budget);
  return simplified(pool, tidy_limit_value(pool, simplified(pool, v, budget), budget), budget);
}

}  // namespace quorvane
