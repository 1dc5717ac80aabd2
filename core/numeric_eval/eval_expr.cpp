#include "core/numeric_eval/eval_expr.hpp"

#include <cmath>
#include <vector>

#include "core/kernel/arity.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

enum Truth : uint8_t { kFalse = 0, kTrue = 1, kUndecided = 2 };

// One memo entry: a predicate keeps its truth, every other node its value.
struct Slot {
  bool is_truth;
  bool has_value;
  uint8_t truth;
  double value;
};

struct Frame {
  ExprId id;
  uint32_t stage;
  double acc;
};

bool compare(PredicateKind k, double a, double b) {
  switch (k) {
    case PredicateKind::Lt: return a < b;
    case PredicateKind::Le: return a <= b;
    case PredicateKind::Gt: return a > b;
    case PredicateKind::Ge: return a >= b;
    case PredicateKind::Eq: return a == b;
    default: return a != b;
  }
}

bool is_relation(PredicateKind k) { return static_cast<uint8_t>(k) <= static_cast<uint8_t>(PredicateKind::Ne); }

class Evaluator {
 public:
  Evaluator(const EvalBindings& bindings, const ExprPool& pool) : bindings_(bindings), pool_(pool) {}

  std::optional<double> value_of(ExprId root) {
    std::optional<double> v;
    if (!value_ready(root, v)) run();
    value_ready(root, v);
    return v;
  }

 private:
  void run() {
    while (!stack_.empty()) {
      // step() may push, so the frame is addressed by index, not reference.
      const size_t top = stack_.size() - 1;
      std::optional<Slot> done = step(top);
      if (done) {  // a finished frame pushed nothing, so it is still the top
        memo_.emplace(stack_[top].id, *done);
        stack_.pop_back();
      }
    }
  }

  void push(ExprId id) {
    const bool product = pool_.kind(id) == NodeKind::Mul;
    stack_.push_back(Frame{id, 0, product ? 1.0 : 0.0});
  }

  // The value of `id` into `out` when known; otherwise schedules it and returns false.
  bool value_ready(ExprId id, std::optional<double>& out) {
    auto it = memo_.find(id);
    if (it == memo_.end()) {
      push(id);
      return false;
    }
    const Slot& s = it->second;
    if (s.is_truth) {
      out = s.truth == kUndecided ? std::nullopt : std::optional<double>(s.truth == kTrue ? 1.0 : 0.0);
    } else {
      out = s.has_value ? std::optional<double>(s.value) : std::nullopt;
    }
    return true;
  }

  // The truth of a condition: undecided at once for a node that is not a predicate.
  bool truth_ready(ExprId id, uint8_t& out) {
    if (pool_.kind(id) != NodeKind::Predicate) {
      out = kUndecided;
      return true;
    }
    auto it = memo_.find(id);
    if (it == memo_.end()) {
      push(id);
      return false;
    }
    out = it->second.truth;
    return true;
  }

  static Slot value(std::optional<double> v) { return Slot{false, v.has_value(), kUndecided, v.value_or(0.0)}; }
  static Slot truth(uint8_t t) { return Slot{true, false, t, 0.0}; }

  // Advances the frame at `index`; returns its memo entry once it is complete.
  std::optional<Slot> step(size_t index) {
    Frame& f = stack_[index];
    const ExprNode& n = pool_.node(f.id);
    std::optional<double> v;
    switch (n.kind()) {
      case NodeKind::Symbol: {
        auto it = bindings_.find(f.id);
        return value(it == bindings_.end() ? std::nullopt : std::optional<double>(it->second));
      }
      case NodeKind::Integer:
        return value(n.as<IntegerNode>().value.to_double());
      case NodeKind::Rational: {
        const BigRat& q = n.as<RationalNode>().value;
        const double num = q.numerator_to_double();
        const double den = q.denominator_to_double();
        // A part beyond the double range would make inf / inf a NaN (or
        // inf / 1e300 an infinity) where the quotient itself is finite.
        if (std::isinf(num) || std::isinf(den)) return value(numeric_value(pool_, f.id));
        return value(num / den);
      }
      case NodeKind::Float:
        return value(n.as<FloatNode>().value.to_double());
      case NodeKind::Add:
      case NodeKind::Mul: {
        const auto& items = n.kind() == NodeKind::Add ? n.as<AddNode>().terms : n.as<MulNode>().factors;
        while (f.stage < items.size()) {
          if (!value_ready(items[f.stage], v)) return std::nullopt;
          Frame& g = stack_[index];
          if (!v) return value(std::nullopt);
          g.acc = n.kind() == NodeKind::Add ? g.acc + *v : g.acc * *v;
          ++g.stage;
        }
        return value(stack_[index].acc);
      }
      case NodeKind::Pow: {
        const auto& p = n.as<PowNode>();
        if (f.stage == 0) {
          if (!value_ready(p.base, v)) return std::nullopt;
          if (!v) return value(std::nullopt);
          stack_[index].acc = *v;
          stack_[index].stage = 1;
        }
        if (!value_ready(p.exponent, v)) return std::nullopt;
        if (!v) return value(std::nullopt);
        return value(std::pow(stack_[index].acc, *v));
      }
      case NodeKind::Func: {
        const auto& fn = n.as<FuncNode>();
        if (fn.args.size() != 1) return value(std::nullopt);
        if (!value_ready(fn.args[0], v)) return std::nullopt;
        if (!v) return value(std::nullopt);
        // The argument first, then the head: the row's point kernel, if any.
        const PrimitiveRow* row = builtin_row(pool_.function_head(f.id));
        if (row == nullptr || row->eval_expr == nullptr) return value(std::nullopt);
        return value(row->eval_expr(*v));
      }
      case NodeKind::Piecewise:
        return step_piecewise(index, n.as<PiecewiseNode>());
      case NodeKind::Predicate:
        return step_predicate(index, n.as<PredicateNode>());
      case NodeKind::Forall:
      case NodeKind::Exists:
      case NodeKind::BigO:
      case NodeKind::RootSum:
        return value(std::nullopt);
    }
    return value(std::nullopt);
  }

  // Stage 2i decides branch i's condition, 2i + 1 takes its value; 2n the default.
  std::optional<Slot> step_piecewise(size_t index, const PiecewiseNode& pw) {
    std::optional<double> v;
    const size_t n = pw.branches.size();
    while (stack_[index].stage < 2 * n) {
      const uint32_t stage = stack_[index].stage;
      const auto& [condition, branch_value] = pw.branches[stage / 2];
      if (stage % 2 == 1) {
        if (!value_ready(branch_value, v)) return std::nullopt;
        return value(v);
      }
      uint8_t t = kUndecided;
      if (!truth_ready(condition, t)) return std::nullopt;
      if (t == kUndecided) return value(std::nullopt);
      stack_[index].stage = t == kTrue ? stage + 1 : stage + 2;
    }
    if (!value_ready(pw.default_value, v)) return std::nullopt;
    return value(v);
  }

  std::optional<Slot> step_predicate(size_t index, const PredicateNode& p) {
    if (is_relation(p.kind)) {
      // The same arity failures the kernel's constant evaluation reports.
      if (p.args.size() < 2) fail_index_out_of_bounds(p.args.size(), p.args.size());
      std::optional<double> v;
      if (stack_[index].stage == 0) {
        // Numbers compare exactly first: doubles would equate 10^20 and
        // 10^20 + 1. Connectives need no such step, their arguments get it.
        const quorvane::Truth exact = eval_predicate(pool_, p.kind, p.args);
        if (exact != quorvane::Truth::Unknown) return truth(exact == quorvane::Truth::True ? kTrue : kFalse);
        if (!value_ready(p.args[0], v)) return std::nullopt;
        if (!v) return truth(kUndecided);
        stack_[index].acc = *v;
        stack_[index].stage = 1;
      }
      if (!value_ready(p.args[1], v)) return std::nullopt;
      if (!v) return truth(kUndecided);
      return truth(compare(p.kind, stack_[index].acc, *v) ? kTrue : kFalse);
    }
    switch (p.kind) {
      case PredicateKind::And:
      case PredicateKind::Or: {
        // And stops at the first argument that is not true, Or at the first not false.
        const uint8_t neutral = p.kind == PredicateKind::And ? kTrue : kFalse;
        while (stack_[index].stage < p.args.size()) {
          uint8_t t = kUndecided;
          if (!truth_ready(p.args[stack_[index].stage], t)) return std::nullopt;
          if (t != neutral) return truth(t);
          ++stack_[index].stage;
        }
        return truth(neutral);
      }
      case PredicateKind::Not: {
        if (p.args.empty()) fail_index_out_of_bounds(0, 0);
        uint8_t t = kUndecided;
        if (!truth_ready(p.args[0], t)) return std::nullopt;
        return truth(t == kUndecided ? kUndecided : (t == kTrue ? kFalse : kTrue));
      }
      case PredicateKind::True:
        return truth(kTrue);
      default:
        return truth(kFalse);
    }
  }

  const EvalBindings& bindings_;
  const ExprPool& pool_;
  std::unordered_map<ExprId, Slot> memo_;
  std::vector<Frame> stack_;
};

}  // namespace

std::optional<double> eval_expr(ExprId expr, const EvalBindings& bindings, const ExprPool& pool) {
  return Evaluator(bindings, pool).value_of(expr);
}

}  // namespace quorvane
