#include "core/numeric_eval/eval_expr.hpp"

#include "core/kernel/eval_const.hpp"
#include "core/numeric_eval/value_walk.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

// Nodes read from the pool; relations between numbers decided exactly first
// (doubles would equate 10^20 and 10^20 + 1), operands by the full value
// rules; a predicate used as a value is 1.0 or 0.0.
class PointRules {
 public:
  static constexpr uint32_t kTruthTag = kValueTag;
  static constexpr uint32_t kOperandTag = kValueTag;
  static constexpr bool kPredicateValues = true;

  PointRules(const EvalBindings& bindings, const ExprPool& pool) : bindings_(bindings), pool_(pool) {}

  const ExprNode& node(ExprId id) const { return pool_.node(id); }
  UnaryF64 kernel(ExprId id) const {
    const PrimitiveRow* row = builtin_row(pool_.function_head(id));
    return row == nullptr ? nullptr : row->eval_expr;
  }
  std::optional<double> symbol_value(ExprId id) const {
    auto it = bindings_.find(id);
    return it == bindings_.end() ? std::nullopt : std::optional<double>(it->second);
  }
  uint8_t decided_relation(PredicateKind kind, std::span<const ExprId> args) const {
    switch (eval_predicate(pool_, kind, args)) {
      case Truth::True: return kTruthTrue;
      case Truth::False: return kTruthFalse;
      default: return kTruthUndecided;
    }
  }

 private:
  const EvalBindings& bindings_;
  const ExprPool& pool_;
};

}  // namespace

std::optional<double> eval_expr(ExprId expr, const EvalBindings& bindings, const ExprPool& pool) {
  std::unordered_map<ExprId, ValueSlot> slots;
  IdMemo<ValueSlot> memo(slots);
  PointRules rules(bindings, pool);
  ValueWalker<PointRules> walker(rules);
  return walk(walker, memo, WalkKey{expr}).as_value();
}

}  // namespace quorvane
