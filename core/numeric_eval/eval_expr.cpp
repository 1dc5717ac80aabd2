#include "core/numeric_eval/eval_expr.hpp"

#include <cmath>

#include "core/kernel/arity.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/kernel/walk.hpp"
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

// A node's value from its memo entry: a predicate's truth read as 1 or 0.
std::optional<double> value_of(const Slot& s) {
  if (s.is_truth) return s.truth == kUndecided ? std::nullopt : std::optional<double>(s.truth == kTrue ? 1.0 : 0.0);
  return s.has_value ? std::optional<double>(s.value) : std::nullopt;
}

Slot value(std::optional<double> v) { return Slot{false, v.has_value(), kUndecided, v.value_or(0.0)}; }
Slot truth(uint8_t t) { return Slot{true, false, t, 0.0}; }

class Evaluator {
 public:
  using Result = Slot;
  struct Frame {
    ExprId id;
    const ExprNode* node;
    uint32_t stage;
    double acc;
  };
  using Step = WalkStep<Slot>;

  Evaluator(const EvalBindings& bindings, const ExprPool& pool) : bindings_(bindings), pool_(pool) {}

  Step enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.id = key.id;
    f.node = &n;
    f.stage = 0;
    f.acc = n.kind() == NodeKind::Mul ? 1.0 : 0.0;
    switch (n.kind()) {
      case NodeKind::Symbol: {
        auto it = bindings_.find(key.id);
        return Step::finish(value(it == bindings_.end() ? std::nullopt : std::optional<double>(it->second)));
      }
      case NodeKind::Integer:
        return Step::finish(value(n.as<IntegerNode>().value.to_double()));
      case NodeKind::Rational: {
        const BigRat& q = n.as<RationalNode>().value;
        const double num = q.numerator_to_double();
        const double den = q.denominator_to_double();
        // A part beyond the double range would make inf / inf a NaN (or
        // inf / 1e300 an infinity) where the quotient itself is finite.
        if (std::isinf(num) || std::isinf(den)) return Step::finish(value(numeric_value(pool_, key.id)));
        return Step::finish(value(num / den));
      }
      case NodeKind::Float:
        return Step::finish(value(n.as<FloatNode>().value.to_double()));
      case NodeKind::Add:
      case NodeKind::Mul:
        return advance_fold(f);
      case NodeKind::Pow:
        return Step::visit(n.as<PowNode>().base);
      case NodeKind::Func: {
        const auto& fn = n.as<FuncNode>();
        if (fn.args.size() != 1) return Step::finish(value(std::nullopt));
        return Step::visit(fn.args[0]);
      }
      case NodeKind::Piecewise:
        return advance_piecewise(f);
      case NodeKind::Predicate:
        return start_predicate(f);
      case NodeKind::Forall:
      case NodeKind::Exists:
      case NodeKind::BigO:
      case NodeKind::RootSum:
        break;
    }
    return Step::finish(value(std::nullopt));
  }

  Step resume(Frame& f, Slot& child) {
    const ExprNode& n = *f.node;
    switch (n.kind()) {
      case NodeKind::Add:
      case NodeKind::Mul: {
        const std::optional<double> v = value_of(child);
        if (!v) return Step::finish(value(std::nullopt));
        f.acc = n.kind() == NodeKind::Add ? f.acc + *v : f.acc * *v;
        ++f.stage;
        return advance_fold(f);
      }
      case NodeKind::Pow: {
        const std::optional<double> v = value_of(child);
        if (!v) return Step::finish(value(std::nullopt));
        if (f.stage == 0) {
          f.acc = *v;
          f.stage = 1;
          return Step::visit(n.as<PowNode>().exponent);
        }
        return Step::finish(value(std::pow(f.acc, *v)));
      }
      case NodeKind::Func: {
        const std::optional<double> v = value_of(child);
        if (!v) return Step::finish(value(std::nullopt));
        // The argument first, then the head: the row's point kernel, if any.
        const PrimitiveRow* row = builtin_row(pool_.function_head(f.id));
        if (row == nullptr || row->eval_expr == nullptr) return Step::finish(value(std::nullopt));
        return Step::finish(value(row->eval_expr(*v)));
      }
      case NodeKind::Piecewise:
        return resume_piecewise(f, child);
      default:
        return resume_predicate(f, child);
    }
  }

 private:
  Step advance_fold(Frame& f) {
    const auto& items = f.node->kind() == NodeKind::Add ? f.node->as<AddNode>().terms : f.node->as<MulNode>().factors;
    if (f.stage < items.size()) return Step::visit(items[f.stage]);
    return Step::finish(value(f.acc));
  }

  bool is_predicate(ExprId id) const { return pool_.kind(id) == NodeKind::Predicate; }

  // Stage 2i decides branch i's condition, 2i + 1 takes its value; 2n the
  // default. A condition that is not a predicate is undecided.
  Step advance_piecewise(Frame& f) {
    const auto& pw = f.node->as<PiecewiseNode>();
    if (f.stage >= 2 * pw.branches.size()) return Step::visit(pw.default_value);
    const auto& [condition, branch_value] = pw.branches[f.stage / 2];
    if (f.stage % 2 == 1) return Step::visit(branch_value);
    if (!is_predicate(condition)) return Step::finish(value(std::nullopt));
    return Step::visit(condition);
  }

  Step resume_piecewise(Frame& f, const Slot& child) {
    const auto& pw = f.node->as<PiecewiseNode>();
    if (f.stage >= 2 * pw.branches.size() || f.stage % 2 == 1) return Step::finish(value(value_of(child)));
    if (child.truth == kUndecided) return Step::finish(value(std::nullopt));
    f.stage += child.truth == kTrue ? 1 : 2;
    return advance_piecewise(f);
  }

  Step start_predicate(Frame& f) {
    const auto& p = f.node->as<PredicateNode>();
    if (is_relation(p.kind)) {
      // The same arity failures the kernel's constant evaluation reports.
      if (p.args.size() < 2) fail_index_out_of_bounds(p.args.size(), p.args.size());
      // Numbers compare exactly first: doubles would equate 10^20 and
      // 10^20 + 1. Connectives need no such step, their arguments get it.
      const quorvane::Truth exact = eval_predicate(pool_, p.kind, p.args);
      if (exact != quorvane::Truth::Unknown) return Step::finish(truth(exact == quorvane::Truth::True ? kTrue : kFalse));
      return Step::visit(p.args[0]);
    }
    switch (p.kind) {
      case PredicateKind::And:
      case PredicateKind::Or:
        return advance_connective(f);
      case PredicateKind::Not:
        if (p.args.empty()) fail_index_out_of_bounds(0, 0);
        if (!is_predicate(p.args[0])) return Step::finish(truth(kUndecided));
        return Step::visit(p.args[0]);
      case PredicateKind::True:
        return Step::finish(truth(kTrue));
      default:
        return Step::finish(truth(kFalse));
    }
  }

  // And stops at the first argument that is not true, Or at the first not
  // false; an argument that is not a predicate is undecided.
  Step advance_connective(Frame& f) {
    const auto& p = f.node->as<PredicateNode>();
    const uint8_t neutral = p.kind == PredicateKind::And ? kTrue : kFalse;
    if (f.stage == p.args.size()) return Step::finish(truth(neutral));
    if (!is_predicate(p.args[f.stage])) return Step::finish(truth(kUndecided));
    return Step::visit(p.args[f.stage]);
  }

  Step resume_predicate(Frame& f, const Slot& child) {
    const auto& p = f.node->as<PredicateNode>();
    if (is_relation(p.kind)) {
      const std::optional<double> v = value_of(child);
      if (!v) return Step::finish(truth(kUndecided));
      if (f.stage == 0) {
        f.acc = *v;
        f.stage = 1;
        return Step::visit(p.args[1]);
      }
      return Step::finish(truth(compare(p.kind, f.acc, *v) ? kTrue : kFalse));
    }
    const uint8_t t = child.truth;
    if (p.kind == PredicateKind::Not) return Step::finish(truth(t == kUndecided ? kUndecided : (t == kTrue ? kFalse : kTrue)));
    const uint8_t neutral = p.kind == PredicateKind::And ? kTrue : kFalse;
    if (t != neutral) return Step::finish(truth(t));
    ++f.stage;
    return advance_connective(f);
  }

  const EvalBindings& bindings_;
  const ExprPool& pool_;
};

}  // namespace

std::optional<double> eval_expr(ExprId expr, const EvalBindings& bindings, const ExprPool& pool) {
  std::unordered_map<ExprId, Slot> slots;
  IdMemo<Slot> memo(slots);
  Evaluator evaluator(bindings, pool);
  return value_of(walk(evaluator, memo, WalkKey{expr}));
}

}  // namespace quorvane
