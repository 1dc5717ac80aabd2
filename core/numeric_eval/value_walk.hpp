// The one evaluation of an expression to a double: a walk of the kernel
// (core/kernel/walk.hpp) written once over a set of rules, which the point
// evaluator (eval_expr.hpp: nodes read from the pool) and the compiled
// functions (core/jit: nodes read from a snapshot) instantiate.
//
// Contract of the walk, whatever the rules:
// - A result is a double, absent, or a three-valued truth (a Predicate's).
// - Symbol: the rules' binding, absent when unbound; numbers by
//   value_rules.hpp; Add from 0.0 and Mul from 1.0 in node order, Pow by
//   value_rules.hpp's power, base first; each stops at the first absent child.
//   A call evaluates its arguments in order (the first absent one makes it
//   absent), then applies the rules' point kernel for its head and argument
//   count (builtin_table.hpp's point_kernel: absent when there is none).
// - Piecewise: the branches in order, each condition's truth (a condition
//   that is not a Predicate is undecided); false goes on, undecided makes
//   the node absent, true gives the branch's value; no true branch gives the
//   default's value.
// - Relations (exactly two arguments read; fewer is the ContractViolation of
//   core/kernel/arity.hpp): the rules may decide one before its operands are
//   looked at; otherwise both operands are evaluated by these same rules
//   and compared by IEEE rules, an absent operand making it undecided. And,
//   Or and Not combine left to right and stop at the first argument that
//   decides; True and False are themselves. A Predicate used as a value is
//   1.0 or 0.0, undecided absent.
// - Forall, Exists, BigO and RootSum are absent.
// - The walker keeps the first node that had no value of its own and why
//   (first_absence), so a caller can name it.
//
// Rules provide:
//   const ExprNode& node(ExprId); PointKernel kernel(ExprId, size_t n_args)
//   std::optional<double> symbol_value(ExprId)
//   uint8_t decided_relation(ExprId, PredicateKind, std::span<const ExprId>)  // kUndecided: ask the operands
//   optionally static constexpr bool kFloatValues;  // false: a Float node is absent (default: a value)
//   optionally std::optional<double> exact_number_value(const ExprNode&);  // an Integer's or Rational's
//                                                                          // double (default: value_rules.hpp's)
//   optionally void note_step(const ExprNode&, std::span<const double> operands, double);
//                                                  // sees each power's base and exponent, and each
//                                                  // step of a sum or a product, with the node (Pow,
//                                                  // Add or Mul) and the double it forms
//   optionally double call_value(ExprId, std::span<const double> args, double kernel_value);
//                                                  // a call's value in place of its kernel's
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "core/kernel/arity.hpp"
#include "core/kernel/walk.hpp"
#include "core/numeric_eval/value_rules.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

enum : uint8_t { kTruthFalse = 0, kTruthTrue = 1, kTruthUndecided = 2 };

// One node's result: a truth (a Predicate's) or a value, present or absent.
struct ValueSlot {
  bool is_truth = false;
  bool has_value = false;
  uint8_t truth = kTruthUndecided;
  double value = 0.0;

  static ValueSlot of(std::optional<double> v) { return ValueSlot{false, v.has_value(), kTruthUndecided, v.value_or(0.0)}; }
  static ValueSlot of_truth(uint8_t t) { return ValueSlot{true, false, t, 0.0}; }
  // A truth read as a value is 1.0 or 0.0, undecided absent.
  std::optional<double> as_value() const {
    if (is_truth) return truth == kTruthUndecided ? std::nullopt : std::optional<double>(truth == kTruthTrue ? 1.0 : 0.0);
    return has_value ? std::optional<double>(value) : std::nullopt;
  }
};

// Why a walk's value is absent: the first node, in evaluation order, that has
// no value of its own (its children's values aside).
enum class AbsenceCause : uint8_t {
  UnboundSymbol,      // a Symbol the rules have no value for
  NoKernel,           // a call no point kernel computes (an unknown function, or an argument count its row refuses)
  UnsupportedNode,    // a quantifier, BigO, RootSum or a Float where floats are not values
  UndecidedCondition  // a Piecewise whose condition is undecided (or no predicate)
};
struct Absence {
  ExprId node;
  AbsenceCause cause;
};

template <class Rules>
class ValueWalker {
 public:
  using Result = ValueSlot;
  struct Frame {
    ExprId id;
    const ExprNode* node;
    uint32_t stage;
    double acc;
    PointKernel kernel;                    // a call's
    double args[PointKernel::kMaxArgs];    // a call's argument values so far
  };
  using Step = WalkStep<ValueSlot>;

  explicit ValueWalker(const Rules& rules) : rules_(rules) {}

  // The first node that made a value absent, when one did.
  const std::optional<Absence>& first_absence() const noexcept { return first_absence_; }

  Step enter(Frame& f, WalkKey key) {
    const ExprNode& n = rules_.node(key.id);
    f.id = key.id;
    f.node = &n;
    f.stage = 0;
    f.acc = n.kind() == NodeKind::Mul ? 1.0 : 0.0;
    switch (n.kind()) {
      case NodeKind::Symbol: {
        const std::optional<double> v = rules_.symbol_value(key.id);
        if (!v) return absent(f, AbsenceCause::UnboundSymbol);
        return Step::finish(ValueSlot::of(v));
      }
      case NodeKind::Float:
        if constexpr (requires { Rules::kFloatValues; }) {
          if (!Rules::kFloatValues) return absent(f, AbsenceCause::UnsupportedNode);
        }
        return Step::finish(ValueSlot::of(number_node_value(n)));
      case NodeKind::Integer:
      case NodeKind::Rational: return Step::finish(ValueSlot::of(exact_number_value(n)));
      case NodeKind::Add:
      case NodeKind::Mul: return advance_fold(f);
      case NodeKind::Pow: return Step::visit(n.as<PowNode>().base);
      case NodeKind::Func: {
        const auto& fn = n.as<FuncNode>();
        f.kernel = rules_.kernel(key.id, fn.args.size());
        if (!f.kernel) return absent(f, AbsenceCause::NoKernel);
        return Step::visit(fn.args[0]);
      }
      case NodeKind::Piecewise: return advance_piecewise(f);
      case NodeKind::Predicate: return start_predicate(f);
      case NodeKind::Forall:
      case NodeKind::Exists:
      case NodeKind::BigO:
      case NodeKind::RootSum: break;
    }
    return absent(f, AbsenceCause::UnsupportedNode);
  }

  Step resume(Frame& f, ValueSlot& child) {
    const ExprNode& n = *f.node;
    switch (n.kind()) {
      case NodeKind::Add:
      case NodeKind::Mul: {
        const std::optional<double> v = child.as_value();
        if (!v) return Step::finish(ValueSlot::of(std::nullopt));
        const double before = f.acc;
        f.acc = n.kind() == NodeKind::Add ? f.acc + *v : f.acc * *v;
        if constexpr (requires { rules_.note_step(n, std::span<const double>(), 0.0); }) {
          const double operands[2] = {before, *v};
          rules_.note_step(n, operands, f.acc);
        }
        ++f.stage;
        return advance_fold(f);
      }
      case NodeKind::Pow: {
        const std::optional<double> v = child.as_value();
        if (!v) return Step::finish(ValueSlot::of(std::nullopt));
        if (f.stage == 0) {
          f.acc = *v;
          f.stage = 1;
          return Step::visit(n.as<PowNode>().exponent);
        }
        const double value = power(f.acc, *v);
        if constexpr (requires { rules_.note_step(n, std::span<const double>(), value); }) {
          const double operands[2] = {f.acc, *v};
          rules_.note_step(n, operands, value);
        }
        return Step::finish(ValueSlot::of(value));
      }
      case NodeKind::Func: {
        const std::optional<double> v = child.as_value();
        if (!v) return Step::finish(ValueSlot::of(std::nullopt));
        const auto& args = n.as<FuncNode>().args;
        f.args[f.stage++] = *v;
        if (f.stage < args.size()) return Step::visit(args[f.stage]);
        const std::span<const double> values(f.args, args.size());
        const double value = f.kernel(values);
        if constexpr (requires { rules_.call_value(f.id, values, value); }) {
          return Step::finish(ValueSlot::of(rules_.call_value(f.id, values, value)));
        }
        return Step::finish(ValueSlot::of(value));
      }
      case NodeKind::Piecewise: return resume_piecewise(f, child);
      default: return resume_predicate(f, child);
    }
  }

 private:
  Step advance_fold(Frame& f) {
    const auto& items = f.node->kind() == NodeKind::Add ? f.node->template as<AddNode>().terms : f.node->template as<MulNode>().factors;
    if (f.stage < items.size()) return Step::visit(items[f.stage]);
    return Step::finish(ValueSlot::of(f.acc));
  }

  // An Integer's or Rational's double, through the rules' own reading when
  // they have one (a caller that watches for numbers past the range).
  std::optional<double> exact_number_value(const ExprNode& n) const {
    if constexpr (requires { rules_.exact_number_value(n); }) {
      return rules_.exact_number_value(n);
    } else {
      return number_node_value(n);
    }
  }

  bool is_predicate(ExprId id) const { return rules_.node(id).kind() == NodeKind::Predicate; }

  // Stage 2i decides branch i's condition, 2i + 1 takes its value; 2n the
  // default.
  Step advance_piecewise(Frame& f) {
    const auto& pw = f.node->template as<PiecewiseNode>();
    if (f.stage >= 2 * pw.branches.size()) return Step::visit(pw.default_value);
    const auto& [condition, branch_value] = pw.branches[f.stage / 2];
    if (f.stage % 2 == 1) return Step::visit(branch_value);
    if (!is_predicate(condition)) return absent(f, AbsenceCause::UndecidedCondition);
    return Step::visit(condition);
  }

  Step resume_piecewise(Frame& f, const ValueSlot& child) {
    const auto& pw = f.node->template as<PiecewiseNode>();
    if (f.stage >= 2 * pw.branches.size()) return Step::finish(ValueSlot::of(child.as_value()));
    if (f.stage % 2 == 1) return Step::finish(ValueSlot::of(child.as_value()));
    if (child.truth == kTruthUndecided) return absent(f, AbsenceCause::UndecidedCondition);
    f.stage += child.truth == kTruthTrue ? 1 : 2;
    return advance_piecewise(f);
  }

  Step start_predicate(Frame& f) {
    const auto& p = f.node->template as<PredicateNode>();
    if (is_relation_kind(p.kind)) {
      if (p.args.size() < 2) fail_index_out_of_bounds(p.args.size(), p.args.size());
      const uint8_t decided = rules_.decided_relation(f.id, p.kind, p.args);
      if (decided != kTruthUndecided) return Step::finish(ValueSlot::of_truth(decided));
      return Step::visit(p.args[0]);
    }
    switch (p.kind) {
      case PredicateKind::And:
      case PredicateKind::Or: return advance_connective(f);
      case PredicateKind::Not:
        if (p.args.empty()) fail_index_out_of_bounds(0, 0);
        if (!is_predicate(p.args[0])) return Step::finish(ValueSlot::of_truth(kTruthUndecided));
        return Step::visit(p.args[0]);
      case PredicateKind::True: return Step::finish(ValueSlot::of_truth(kTruthTrue));
      default: return Step::finish(ValueSlot::of_truth(kTruthFalse));
    }
  }

  // And stops at the first argument that is not true, Or at the first not
  // false; an argument that is not a predicate is undecided.
  Step advance_connective(Frame& f) {
    const auto& p = f.node->template as<PredicateNode>();
    const uint8_t neutral = p.kind == PredicateKind::And ? kTruthTrue : kTruthFalse;
    if (f.stage == p.args.size()) return Step::finish(ValueSlot::of_truth(neutral));
    if (!is_predicate(p.args[f.stage])) return Step::finish(ValueSlot::of_truth(kTruthUndecided));
    return Step::visit(p.args[f.stage]);
  }

  Step resume_predicate(Frame& f, const ValueSlot& child) {
    const auto& p = f.node->template as<PredicateNode>();
    if (is_relation_kind(p.kind)) {
      const std::optional<double> v = child.as_value();
      if (!v) return Step::finish(ValueSlot::of_truth(kTruthUndecided));
      if (f.stage == 0) {
        f.acc = *v;
        f.stage = 1;
        return Step::visit(p.args[1]);
      }
      return Step::finish(ValueSlot::of_truth(ieee_relation(p.kind, f.acc, *v) ? kTruthTrue : kTruthFalse));
    }
    const uint8_t t = child.truth;
    if (p.kind == PredicateKind::Not) {
      return Step::finish(ValueSlot::of_truth(t == kTruthUndecided ? kTruthUndecided : (t == kTruthTrue ? kTruthFalse : kTruthTrue)));
    }
    const uint8_t neutral = p.kind == PredicateKind::And ? kTruthTrue : kTruthFalse;
    if (t != neutral) return Step::finish(ValueSlot::of_truth(t));
    ++f.stage;
    return advance_connective(f);
  }

  Step absent(const Frame& f, AbsenceCause cause) {
    if (!first_absence_) first_absence_ = Absence{f.id, cause};
    return Step::finish(ValueSlot::of(std::nullopt));
  }

  const Rules& rules_;
  std::optional<Absence> first_absence_;
};

}  // namespace quorvane
