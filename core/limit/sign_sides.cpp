#include "core/limit/sign_sides.hpp"

#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/subs.hpp"
#include "core/limit/continuity.hpp"
#include "core/limit/predicates.hpp"
#include "core/limit/strategies.hpp"
#include "core/limit/tidy_value.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/render/display.hpp"
#include "core/zero_test/decide_sign.hpp"
#include "core/zero_test/near_point.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// A call written without itself on each side: abs and sign by the sign of
// their argument there (`subject` is the argument), a step function by the
// side of its step its argument lies on (`subject` is the argument minus
// the step, `step` its value), or by its one value on both sides where its
// argument tends to no step (`constant`).
struct SidedCall {
  ExprId call;
  ExprId argument;
  ExprId subject;
  const PrimitiveRow* row;
  BigRat step;
  std::optional<int8_t> above, below;  // the subject's sign on each side
  std::optional<BigRat> constant;
};

// The advice names only what the caller can still do: domains for the
// symbols of the subject other than the variable (the variable's own sign
// near the point is the point's), and a one-sided limit where the call asked
// for both sides and one side's sign is known; with neither, the call
// written for its side by hand.
[[noreturn]] void refuse_unknown_side(ExprPool& pool, const SidedCall& c, ExprId var, LimitDirection dir) {
  const std::string call = to_plain_capped(pool, c.call, 200);
  const std::string subject = to_plain_capped(pool, c.subject, 200);
  LimitError e(LimitErrorKind::NoRule, "limit could not be computed with current rules: " + call +
                                           " is read by the sign of " + subject + " near the point, which is not known");
  std::set<ExprId> symbols;
  collect_symbols(pool, c.subject, symbols);
  symbols.erase(var);
  std::string advice;
  if (!symbols.empty()) advice = fixed_sign_advice(pool, c.subject, " near the point");
  if (dir == LimitDirection::TwoSided && (c.above || c.below)) {
    advice += std::string(advice.empty() ? "take" : ", or take") + " the one-sided limit from " +
              (c.above ? "above (dir=\"+\")" : "below (dir=\"-\")") + ", where the sign of " + subject +
              " is known";
  }
  if (advice.empty()) {
    advice = "write " + call + " by its value on " +
             (dir == LimitDirection::TwoSided ? "each side of the point" : "the side of the point taken") +
             ", where the sign of " + subject + " is known to you, and take the limit of that";
  }
  e.set_remediation(advice);
  throw e;
}

// Whether e holds one of the calls.
bool holds_any(const ExprPool& pool, ExprId e, const std::unordered_set<ExprId>& calls) {
  return search_dag(pool, e, [&](ExprId id, const ExprNode&) {
    return calls.contains(id) ? SearchAnswer::Found : SearchAnswer::Look;
  });
}

// A sum or product that a written call left with numbers, those folded into
// one and dropped where it is 0 in a sum or 1 in a product (a zero factor
// stays: another may be a pole); any other node by the folds of limit
// values (sign(0) is 0).
ExprId folded_form_node(ExprPool& pool, RebuildFrame& f, Budget* budget) {
  const NodeKind kind = f.node->kind();
  if (kind != NodeKind::Add && kind != NodeKind::Mul) return fold_limit_node(pool, f, budget);
  const bool sum = kind == NodeKind::Add;
  BigRat number = sum ? BigRat() : BigRat::from_i64(1);
  std::vector<ExprId> rest;
  for (ExprId k : f.new_kids) {
    if (const std::optional<BigRat> q = rational_value(pool, k)) {
      number = sum ? number + *q : number * *q;
    } else {
      rest.push_back(k);
    }
  }
  if (!(sum ? number.is_zero() : number.is_one()) || rest.empty()) rest.push_back(rational_to_expr(pool, number));
  if (rest.size() == 1) return rest[0];
  return sum ? pool.add(std::move(rest)) : pool.mul(std::move(rest));
}

// expr with each call written as it is on the side, the nodes the writing
// rebuilt folded (folded_form_node): what the later steps read, and name
// where they refuse, is the expression as written less those calls
// (sign(floor(x) − x·y) from above is sign(−x·y), not sign(0 + (−x·y))).
ExprId written_for_side(ExprPool& pool, ExprId expr, const std::vector<SidedCall>& calls, bool below,
                        Budget* budget) {
  SubstitutionMap forms;
  for (const SidedCall& c : calls) {
    if (c.constant) {
      forms.emplace(c.call, rational_to_expr(pool, *c.constant));
      continue;
    }
    const int8_t s = *(below ? c.below : c.above);
    forms.emplace(c.call, c.row->sign_side_form != nullptr
                              ? c.row->sign_side_form(pool, c.argument, s)
                              : rational_to_expr(pool, *c.row->step_side_value(c.step, s)));
  }
  const ExprId written = substitute(pool, expr, forms, budget);
  std::unordered_set<ExprId> unchanged;
  search_dag(pool, expr, [&](ExprId id, const ExprNode&) {
    unchanged.insert(id);
    return SearchAnswer::Look;
  });
  auto whole = [&](ExprId id) -> std::optional<ExprId> {
    if (unchanged.contains(id)) return id;
    return kept_whole(pool, id);
  };
  auto finish = [&](RebuildFrame& f) { return folded_form_node(pool, f, budget); };
  return rewrite_bottom_up(pool, written, whole, finish, budget);
}

// expr with each min and max whose arguments are continuous at the point,
// with values there in a strict order, written as the argument it picks on
// a neighbourhood of the point (max(x, 5) at 0 is 5): a step of it is then
// a step of that argument (floor(max(x, 5)) of 5, on both sides), where
// read through the min the sign beside the point of max(x, 5) − 5 is none.
ExprId written_as_picked(ExprPool& pool, ExprId expr, ExprId var, ExprId point, Dependence& depends,
                         Budget* budget) {
  auto whole = [&](ExprId id) -> std::optional<ExprId> {
    if (!depends.depends(id)) return id;
    return kept_whole(pool, id);
  };
  auto finish = [&](RebuildFrame& f) -> ExprId {
    const ExprId node = f.rebuilt(pool);
    if (f.node->kind() != NodeKind::Func) return node;
    const PrimitiveRow* row = builtin_row(pool.function_head(node));
    if (row == nullptr || row->picked_argument == PickedArgument::None) return node;
    std::vector<ExprId> values;
    for (ExprId k : f.new_kids) {
      if (!continuous_at(pool, k, var, point, budget)) return node;
      values.push_back(substitute_simplify(pool, k, var, point, budget));
    }
    const std::optional<PickedValue> p = picked_argument_value(row->picked_argument, values, pool, budget);
    if (!p || !p->strict) return node;
    // An argument that is its value near the point however it is written
    // (x - x beside 3/2) is written as that value: a step of it lies on its
    // break on both sides, where read as written its sign beside the point
    // is that of a zero no expansion decides.
    const ExprId picked = f.new_kids[p->index];
    const ExprId rest = pool.add({picked, pool.mul({pool.integer_i64(-1), values[p->index]})});
    return decide_zero(rest, pool, budget).truth == Truth::True ? values[p->index] : picked;
  };
  return rewrite_bottom_up(pool, expr, whole, finish, budget);
}

class SideSigns {
 public:
  SideSigns(ExprPool& pool, ExprId var, ExprId point, uint32_t depth, Budget* budget)
      : pool_(pool), var_(var), point_(point), depth_(depth), budget_(budget) {}

  // The sign of e on one side of the point: that of its value at the point
  // where e is continuous there and the value proven nonzero; else that of
  // its one-sided limit where e jumps at the point (floor(x) + 1/2 from
  // below is −1/2) and the limit is proven nonzero; else that of its leading
  // term on the side.
  std::optional<int8_t> on_side(ExprId e, bool below) {
    if (continuous_at(pool_, e, var_, point_, budget_)) {
      const std::optional<int8_t> at = decide_sign(substitute_simplify(pool_, e, var_, point_, budget_), pool_, budget_);
      if (at && *at != 0) return at;
    } else if (std::optional<int8_t> s = sign_of_side_limit(e, below)) {
      return s;
    }
    return sign_beside_point(pool_, e, var_, point_, below, budget_);
  }

 private:
  std::optional<int8_t> sign_of_side_limit(ExprId e, bool below) {
    ExprId l;
    try {
      l = limit_rec(pool_, e, var_, point_, below ? LimitDirection::Minus : LimitDirection::Plus, depth_ + 1,
                    budget_);
    } catch (const LimitError& err) {
      if (err.kind() == LimitErrorKind::TooLarge) throw;
      return std::nullopt;
    }
    if (is_pos_infinity_point(pool_, l)) return int8_t{1};
    if (is_neg_infinity_point(pool_, l)) return int8_t{-1};
    const std::optional<int8_t> s = decide_sign(l, pool_, budget_);
    if (s == int8_t{0}) return std::nullopt;
    return s;
  }

  ExprPool& pool_;
  ExprId var_, point_;
  uint32_t depth_;
  Budget* budget_;
};

}  // namespace

std::optional<ExprId> limit_at_sign_changes(ExprPool& pool, ExprId expr, ExprId var, ExprId point,
                                            LimitDirection dir, uint32_t depth, Budget* budget) {
  Dependence depends(pool, var, budget);
  std::vector<SidedCall> calls;
  search_dag(pool, expr, [&](ExprId id, const ExprNode& node) {
    const auto* f = node.get_if<FuncNode>();
    if (f == nullptr || f->args.size() != 1 || !depends.depends(id)) return SearchAnswer::Look;
    const PrimitiveRow* row = builtin_row(pool.function_head(id));
    if (row != nullptr && (row->sign_side_form != nullptr || row->step_side_value != nullptr)) {
      calls.push_back({id, f->args[0], f->args[0], row, BigRat(), std::nullopt, std::nullopt, std::nullopt});
    }
    return SearchAnswer::Look;
  });
  if (calls.empty()) return std::nullopt;
  if (const ExprId picked = written_as_picked(pool, expr, var, point, depends, budget); picked != expr) {
    return limit_rec(pool, picked, var, point, dir, depth + 1, budget);
  }
  ValuesNearPoint near(pool, var, point, budget);
  std::erase_if(calls, [&](const SidedCall& c) { return !near.real_near_point(c.argument); });
  // A step function is written for a side at a step its argument tends to:
  // continuous there with a rational value that is a step; where that value
  // is no step, it is its value there on both sides (it has no derivative
  // for the later steps to take). Elsewhere it is left to them.
  std::erase_if(calls, [&](SidedCall& c) {
    if (c.row->step_side_value == nullptr) return false;
    if (!continuous_at(pool, c.argument, var, point, budget)) return true;
    const std::optional<BigRat> v = rational_value(pool, substitute_simplify(pool, c.argument, var, point, budget));
    if (!v) return true;
    if (!c.row->step_side_value(*v, 1)) {
      if (c.row->exact_value != nullptr) c.constant = c.row->exact_value(*v);
      return !c.constant;
    }
    c.step = *v;
    c.subject = pool.add({c.argument, rational_to_expr(pool, -*v)});
    return false;
  });
  if (calls.empty()) return std::nullopt;
  SideSigns signs(pool, var, point, depth, budget);
  std::unordered_set<ExprId> later;
  for (SidedCall& c : calls) {
    if (c.constant) continue;
    if (dir != LimitDirection::Minus) c.above = signs.on_side(c.subject, false);
    if (dir != LimitDirection::Plus) c.below = signs.on_side(c.subject, true);
    if ((dir != LimitDirection::Minus && !c.above) || (dir != LimitDirection::Plus && !c.below)) {
      later.insert(c.call);
    }
  }
  // abs, sign or a step function of steps written for their side here (step
  // functions, and sign: calls that jump) is read from what that gives, in
  // the limit that follows: sign(floor(x)) from above is sign(0), where
  // floor(x) beside 0 has no sign of its own, sign(ceil(1/2 + sign(−x^3)))
  // from above is sign(ceil(−1/2)), and floor(min(−4, ceil(x/2))) at 7,
  // whose argument is −4 on both sides, is floor(min(−4, 4)). One whose
  // argument holds none is refused now.
  std::unordered_set<ExprId> steps;
  for (const SidedCall& c : calls) {
    if (!later.contains(c.call) && c.row->singularities != RealSingularities::None) steps.insert(c.call);
  }
  for (const SidedCall& c : calls) {
    if (later.contains(c.call) && !holds_any(pool, c.subject, steps)) refuse_unknown_side(pool, c, var, dir);
  }
  std::erase_if(calls, [&](const SidedCall& c) { return later.contains(c.call); });
  if (dir != LimitDirection::TwoSided) {
    const ExprId side = written_for_side(pool, expr, calls, dir == LimitDirection::Minus, budget);
    return limit_rec(pool, side, var, point, dir, depth + 1, budget);
  }
  const ExprId above = written_for_side(pool, expr, calls, false, budget);
  const ExprId below = written_for_side(pool, expr, calls, true, budget);
  if (above == below) return limit_rec(pool, above, var, point, dir, depth + 1, budget);
  const ExprId from_above = limit_rec(pool, above, var, point, LimitDirection::Plus, depth + 1, budget);
  const ExprId from_below = limit_rec(pool, below, var, point, LimitDirection::Minus, depth + 1, budget);
  return two_sided_from_sides(pool, from_above, from_below, budget);
}

}  // namespace quorvane
