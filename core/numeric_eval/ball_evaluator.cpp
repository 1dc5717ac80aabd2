#include "core/numeric_eval/ball_evaluator.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/kernel/contract.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

using Truth = BallEvaluator::Truth;

[[noreturn]] void index_out_of_bounds(size_t len, size_t index) {
  contract_fail("index out of bounds: the len is " + std::to_string(len) + " but the index is " +
                std::to_string(index));
}

// Rigorous order of two balls: decided only when every pair of values agrees.
Truth less(const ArbBall& a, const ArbBall& b, bool or_equal) {
  if (a.has_nan() || b.has_nan()) return Truth::Unknown;
  BigFloat ahi = a.hi(), blo = b.lo();
  if (or_equal ? ahi <= blo : ahi < blo) return Truth::True;
  BigFloat alo = a.lo(), bhi = b.hi();
  if (or_equal ? alo > bhi : alo >= bhi) return Truth::False;
  return Truth::Unknown;
}

Truth equal(const ArbBall& a, const ArbBall& b) {
  if (a.has_nan() || b.has_nan()) return Truth::Unknown;
  if (a.is_exact() && b.is_exact()) return BigFloat::equal_value(a.mid(), b.mid()) ? Truth::True : Truth::False;
  BigFloat ahi = a.hi(), blo = b.lo(), alo = a.lo(), bhi = b.hi();
  if (ahi < blo || bhi < alo) return Truth::False;
  return Truth::Unknown;
}

Truth negate(Truth t) {
  if (t == Truth::Unknown) return t;
  return t == Truth::True ? Truth::False : Truth::True;
}

// The smallest ball holding every ball of the list (none of them NaN).
ArbBall hull(const std::vector<const ArbBall*>& balls) {
  if (balls.size() == 1) return balls[0]->clone();
  uint32_t p = 0;
  for (const ArbBall* b : balls) {
    p = std::max(p, b->prec());
  }
  BigFloat lower = balls[0]->lo(), upper = balls[0]->hi();
  lower.round_to(p, Round::Down);
  upper.round_to(p, Round::Up);
  for (size_t i = 1; i < balls.size(); ++i) {
    lower.min_assign(balls[i]->lo(), Round::Down);
    upper.max_assign(balls[i]->hi(), Round::Up);
  }
  return ArbBall::from_endpoints(lower, upper, p);
}

// One evaluation: a stack of frames over the DAG and a memo by id. A frame
// asks for one child result at a time, so short-circuits (folds stopping at
// an absent term, And/Or, Piecewise branches) visit only what they need.
class Run {
 public:
  Run(const BallEvaluator& ev, const ExprPool& pool) : ev_(ev), pool_(pool) {}

  const std::optional<ArbBall>& value(ExprId id) {
    drive(id, false);
    return memo_[id].value;
  }
  Truth truth(ExprId id) {
    drive(id, true);
    return memo_[id].truth;
  }

 private:
  struct Slot {
    std::optional<ArbBall> value;
    Truth truth = Truth::Unknown;
    bool has_value = false;
    bool has_truth = false;
  };
  struct Frame {
    ExprId id;
    bool truth_mode;
    uint32_t step = 0;
    std::vector<ExprId> included;  // Piecewise: the values that may apply
  };
  // What a frame asks for next: a child result, or nothing (it finished).
  struct Need {
    bool done;
    ExprId child;
    bool truth_mode;
  };

  bool known(ExprId id, bool truth_mode) {
    auto it = memo_.find(id);
    if (it == memo_.end()) return false;
    return truth_mode ? it->second.has_truth : it->second.has_value;
  }

  void drive(ExprId root, bool truth_mode) {
    if (known(root, truth_mode)) return;
    stack_.push_back(Frame{root, truth_mode, 0, {}});
    while (!stack_.empty()) {
      const size_t top = stack_.size() - 1;
      Need need = stack_[top].truth_mode ? advance_truth(top) : advance_value(top);
      if (need.done) {
        stack_.pop_back();
      } else {
        stack_.push_back(Frame{need.child, need.truth_mode, 0, {}});
      }
    }
  }

  Need finish_value(size_t f, std::optional<ArbBall> v) {
    Slot& s = memo_[stack_[f].id];
    s.value = std::move(v);
    s.has_value = true;
    return Need{true, 0, false};
  }
  Need finish_truth(size_t f, Truth t) {
    Slot& s = memo_[stack_[f].id];
    s.truth = t;
    s.has_truth = true;
    return Need{true, 0, false};
  }
  static Need ask(ExprId child, bool truth_mode) { return Need{false, child, truth_mode}; }

  // The value of a child known to be memoised.
  const std::optional<ArbBall>& child_value(ExprId id) { return memo_.find(id)->second.value; }
  Truth child_truth(ExprId id) { return memo_.find(id)->second.truth; }

  Need advance_value(size_t f) {
    const ExprId id = stack_[f].id;
    const ExprNode& node = pool_.node(id);
    const uint32_t prec = ev_.prec();
    switch (node.kind()) {
      case NodeKind::Symbol: {
        const ArbBall* b = ev_.binding(id);
        return finish_value(f, b != nullptr ? std::optional<ArbBall>(b->clone()) : std::nullopt);
      }
      case NodeKind::Integer:
        return finish_value(f, ArbBall::from_integer(node.as<IntegerNode>().value, prec));
      case NodeKind::Rational:
        return finish_value(f, ArbBall::from_rational(node.as<RationalNode>().value, prec));
      case NodeKind::Float:
        return finish_value(f, ArbBall::from_float(node.as<FloatNode>().value, prec));
      case NodeKind::Add:
      case NodeKind::Mul: {
        const bool is_add = node.kind() == NodeKind::Add;
        const auto& items = is_add ? node.as<AddNode>().terms : node.as<MulNode>().factors;
        for (uint32_t& i = stack_[f].step; i < items.size(); ++i) {
          if (!known(items[i], false)) return ask(items[i], false);
          if (!child_value(items[i])) return finish_value(f, std::nullopt);
        }
        // Fold in the memo slot itself: no ball is moved or copied.
        Slot& slot = memo_[id];
        ArbBall& acc = slot.value.emplace(is_add ? 0.0 : 1.0, 0.0, prec);
        for (ExprId c : items) {
          if (is_add) {
            acc.add_assign(*child_value(c));
          } else {
            acc.mul_assign(*child_value(c));
          }
        }
        slot.has_value = true;
        return Need{true, 0, false};
      }
      case NodeKind::Pow: {
        const auto& p = node.as<PowNode>();
        if (!known(p.base, false)) return ask(p.base, false);
        if (!child_value(p.base)) return finish_value(f, std::nullopt);
        if (!known(p.exponent, false)) return ask(p.exponent, false);
        const auto& e = child_value(p.exponent);
        if (!e) return finish_value(f, std::nullopt);
        const ArbBall& base = *child_value(p.base);
        if (const auto* n = pool_.node(p.exponent).get_if<IntegerNode>()) {
          if (!n->value.fits_i64()) return finish_value(f, std::nullopt);
          return finish_value(f, base.pow_int(n->value.to_i64()));
        }
        return finish_value(f, base.pow(*e));
      }
      case NodeKind::Func: {
        const auto& fn = node.as<FuncNode>();
        if (fn.args.size() != 1) return finish_value(f, std::nullopt);
        if (!known(fn.args[0], false)) return ask(fn.args[0], false);
        const auto& a = child_value(fn.args[0]);
        if (!a) return finish_value(f, std::nullopt);
        // The argument first, then the head: the row's enclosure, if this
        // evaluator takes it.
        const PrimitiveRow* row = builtin_row(pool_.function_head(id));
        if (row == nullptr || !row->interval_eval || row->numeric_ball == nullptr) return finish_value(f, std::nullopt);
        return finish_value(f, ((*a).*row->numeric_ball)());
      }
      case NodeKind::Piecewise:
        return advance_piecewise(f, node.as<PiecewiseNode>());
      case NodeKind::Predicate: {
        if (!known(id, true)) return ask(id, true);
        switch (child_truth(id)) {
          case Truth::True: return finish_value(f, ArbBall::from_f64(1.0, prec));
          case Truth::False: return finish_value(f, ArbBall::from_f64(0.0, prec));
          case Truth::Unknown: return finish_value(f, std::nullopt);
        }
        return finish_value(f, std::nullopt);
      }
      case NodeKind::Forall:
      case NodeKind::Exists:
      case NodeKind::BigO:
      case NodeKind::RootSum:
        return finish_value(f, std::nullopt);
    }
    return finish_value(f, std::nullopt);
  }

  // step = 2·branch + phase (0: condition, 1: value); the default follows the
  // last branch. Every branch that may apply joins the hull.
  Need advance_piecewise(size_t f, const PiecewiseNode& pw) {
    while (true) {
      Frame& fr = stack_[f];
      const size_t branch = fr.step / 2;
      if (branch >= pw.branches.size()) {
        // No branch was certainly true: the default may apply.
        ExprId d = pw.default_value;
        if (!known(d, false)) return ask(d, false);
        fr.included.push_back(d);
        return finish_hull(f);
      }
      const auto& [cond, val] = pw.branches[branch];
      if (fr.step % 2 == 0) {
        if (!known(cond, true)) return ask(cond, true);
        Truth t = child_truth(cond);
        if (t == Truth::False) {
          fr.step += 2;
          continue;
        }
        fr.step += 1;
      }
      if (!known(val, false)) return ask(val, false);
      fr.included.push_back(val);
      if (!child_value(val)) return finish_value(f, std::nullopt);
      if (child_truth(cond) == Truth::True) return finish_hull(f);
      fr.step += 1;
    }
  }

  Need finish_hull(size_t f) {
    std::vector<const ArbBall*> balls;
    for (ExprId v : stack_[f].included) {
      const auto& b = child_value(v);
      // A NaN branch bounds nothing, so neither can the hull.
      if (!b || b->has_nan()) return finish_value(f, std::nullopt);
      balls.push_back(&*b);
    }
    return finish_value(f, hull(balls));
  }

  Need advance_truth(size_t f) {
    const ExprId id = stack_[f].id;
    const ExprNode& node = pool_.node(id);
    const auto* pred = node.get_if<PredicateNode>();
    if (pred == nullptr) return finish_truth(f, Truth::Unknown);
    const auto& args = pred->args;
    switch (pred->kind) {
      case PredicateKind::Lt:
      case PredicateKind::Le:
      case PredicateKind::Gt:
      case PredicateKind::Ge:
      case PredicateKind::Eq:
      case PredicateKind::Ne: {
        if (args.empty()) index_out_of_bounds(0, 0);
        if (!known(args[0], false)) return ask(args[0], false);
        const auto& a = child_value(args[0]);
        if (!a) return finish_truth(f, Truth::Unknown);
        if (args.size() < 2) index_out_of_bounds(args.size(), 1);
        if (!known(args[1], false)) return ask(args[1], false);
        const auto& b = child_value(args[1]);
        if (!b) return finish_truth(f, Truth::Unknown);
        return finish_truth(f, compare(pred->kind, args[0] == args[1], *a, *b));
      }
      case PredicateKind::And:
      case PredicateKind::Or: {
        const Truth neutral = pred->kind == PredicateKind::And ? Truth::True : Truth::False;
        for (uint32_t& i = stack_[f].step; i < args.size(); ++i) {
          if (!known(args[i], true)) return ask(args[i], true);
          Truth t = child_truth(args[i]);
          if (t != neutral) return finish_truth(f, t);
        }
        return finish_truth(f, neutral);
      }
      case PredicateKind::Not:
        if (args.empty()) index_out_of_bounds(0, 0);
        if (!known(args[0], true)) return ask(args[0], true);
        return finish_truth(f, negate(child_truth(args[0])));
      case PredicateKind::True:
        return finish_truth(f, Truth::True);
      case PredicateKind::False:
        return finish_truth(f, Truth::False);
    }
    return finish_truth(f, Truth::Unknown);
  }

  static Truth compare(PredicateKind kind, bool same_node, const ArbBall& a, const ArbBall& b) {
    if (same_node && !a.has_nan()) {
      // One expression against itself: the same value on both sides.
      const bool holds = kind == PredicateKind::Le || kind == PredicateKind::Ge || kind == PredicateKind::Eq;
      return holds ? Truth::True : Truth::False;
    }
    switch (kind) {
      case PredicateKind::Lt: return less(a, b, false);
      case PredicateKind::Le: return less(a, b, true);
      case PredicateKind::Gt: return less(b, a, false);
      case PredicateKind::Ge: return less(b, a, true);
      case PredicateKind::Eq: return equal(a, b);
      case PredicateKind::Ne: return negate(equal(a, b));
      default: return Truth::Unknown;
    }
  }

  const BallEvaluator& ev_;
  const ExprPool& pool_;
  std::unordered_map<ExprId, Slot> memo_;
  std::vector<Frame> stack_;
};

}  // namespace

void BallEvaluator::bind(ExprId id, ArbBall ball) { bindings_.insert_or_assign(id, std::move(ball)); }

const ArbBall* BallEvaluator::binding(ExprId id) const {
  auto it = bindings_.find(id);
  return it == bindings_.end() ? nullptr : &it->second;
}

std::optional<ArbBall> BallEvaluator::eval(ExprId expr, const ExprPool& pool) const {
  Run run(*this, pool);
  const auto& v = run.value(expr);
  if (!v) return std::nullopt;
  return v->clone();
}

BallEvaluator::Truth BallEvaluator::eval_predicate(ExprId id, const ExprPool& pool) const {
  Run run(*this, pool);
  return run.truth(id);
}

std::optional<double> BallEvaluator::eval_midpoint(ExprId id, const ExprPool& pool) const {
  auto v = eval(id, pool);
  if (!v) return std::nullopt;
  return v->mid_f64();
}

}  // namespace quorvane
