#include "core/numeric_eval/eval_expr.hpp"

#include <utility>

#include "core/kernel/eval_const.hpp"
#include "core/numeric_eval/value_walk.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

// Nodes read from the pool; relations between numbers decided exactly first
// (doubles would equate 10^20 and 10^20 + 1).
class PointRules {
 public:
  PointRules(const EvalBindings& bindings, const ExprPool& pool) : bindings_(bindings), pool_(pool) {}

  const ExprNode& node(ExprId id) const { return pool_.node(id); }
  PointKernel kernel(ExprId id, size_t n_args) const { return point_kernel(pool_.function_head(id), n_args); }
  std::optional<double> symbol_value(ExprId id) const {
    auto it = bindings_.find(id);
    return it == bindings_.end() ? std::nullopt : std::optional<double>(it->second);
  }
  uint8_t decided_relation(ExprId, PredicateKind kind, std::span<const ExprId> args) const {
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

EvalOutcome eval_expr_explained(ExprId expr, const EvalBindings& bindings, const ExprPool& pool) {
  std::unordered_map<ExprId, ValueSlot> slots;
  IdMemo<ValueSlot> memo(slots);
  PointRules rules(bindings, pool);
  ValueWalker<PointRules> walker(rules);
  EvalOutcome out{walk(walker, memo, WalkKey{expr}).as_value(), std::nullopt};
  if (!out.value) out.absence = walker.first_absence();
  return out;
}

std::optional<double> eval_expr(ExprId expr, const EvalBindings& bindings, const ExprPool& pool) {
  return eval_expr_explained(expr, bindings, pool).value;
}

struct PointValues::State {
  State(const ExprPool& pool, EvalBindings b) : bindings(std::move(b)), rules(bindings, pool), walker(rules) {}

  EvalBindings bindings;
  PointRules rules;
  ValueWalker<PointRules> walker;
  std::unordered_map<ExprId, ValueSlot> slots;
};

PointValues::PointValues(const ExprPool& pool, EvalBindings bindings)
    : state_(std::make_unique<State>(pool, std::move(bindings))) {}

PointValues::~PointValues() = default;

void PointValues::bind(ExprId symbol, double value) { state_->bindings.insert_or_assign(symbol, value); }

std::optional<double> PointValues::value(ExprId expr) {
  IdMemo<ValueSlot> memo(state_->slots);
  return walk(state_->walker, memo, WalkKey{expr}).as_value();
}

}  // namespace quorvane
