#include "core/egraph_simplify/egraph_simplify.hpp"

#include <vector>

#include "core/egraph/egraph_error.hpp"
#include "core/egraph/runner.hpp"
#include "core/egraph_simplify/normalize.hpp"
#include "core/egraph_simplify/program_text.hpp"
#include "core/egraph_simplify/term_reader.hpp"
#include "core/egraph_simplify/term_text.hpp"
#include "core/kernel/reachable.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/sign.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// The engine's extracted term, or the input when the run fails, its last
// output cannot be read, or the rules proved two literals equal: that happens
// only when a rewrite met a term outside its domain (x·x^-1 = 1 beside x·0 = 0
// on an x that is 0 joins 0 and 1), and then every class may hold a wrong term.
// Whether log(exp(u)) = u holds wherever the engine can match it: the
// argument of every exp of the expression is proven real by its symbols'
// domains. The match is on classes, not on the written log(exp(·)) pairs: a
// log over exp(z)·1, exp(z) + 0 or exp(z)^1 meets exp(z) once the shrink rules
// join them. No rule builds an Exp, and a class only joins terms of one value,
// so every Exp the engine matches is an exp of the input with an argument of
// the same value.
bool log_of_exp_holds(ExprId expr, const ExprPool& pool, Budget* budget) {
  SignMemo signs(pool, budget);
  return !search_dag(pool, expr, [&](ExprId id, const ExprNode&) {
    const std::optional<ExprId> u = unary_call_arg(pool, id, FunctionHead::Exp);
    if (u && !signs.proven_real(*u)) return SearchAnswer::Found;
    return SearchAnswer::Look;
  });
}

ExprId saturate(ExprId expr, ExprPool& pool, const EgraphConfig& config, Budget* budget) {
  EgraphTermText text = to_egraph_term(expr, pool, budget);
  const std::string program = egraph_program_text(config, text.term, text.bindings, log_of_exp_holds(expr, pool, budget));
  EgraphRunReport report;
  try {
    report = run_egraph_program(parse_egraph_program(program), EgraphLimits{}, budget);
  } catch (const EgraphError&) {
    return expr;
  }
  if (report.outputs.empty() || report.merged_leaf_classes > 0) return expr;
  return parse_egraph_term(report.outputs.back(), pool, text.names).value_or(expr);
}

}  // namespace

void count_distinct_nodes(ExprId expr, const ExprPool& pool, std::unordered_set<ExprId>& seen) {
  add_reachable(expr, pool, seen);
}

DerivedResult egraph_simplify(ExprId expr, ExprPool& pool, const EgraphConfig& config, Budget* budget) {
  if (has_noncommutative_symbol(pool, expr)) return simplify(expr, pool, budget);
  if (config.node_limit) {
    std::unordered_set<ExprId> seen;
    count_distinct_nodes(expr, pool, seen);
    if (seen.size() > *config.node_limit) {
      return DerivedResult::with_step(expr, DerivationStep{{}, "egraph_node_limit_exceeded", expr, expr});
    }
  }
  const ExprId result = normalize_egraph_result(saturate(expr, pool, config, budget), pool, budget);
  if (result == expr) return DerivedResult{DerivationLog{}, expr};
  return DerivedResult::with_step(result, DerivationStep{{}, "egraph_simplify", expr, result});
}

DerivedResult simplify_egraph(ExprId expr, ExprPool& pool, Budget* budget) {
  return egraph_simplify(expr, pool, EgraphConfig{}, budget);
}

DerivedResult simplify_egraph_with(ExprId expr, ExprPool& pool, const EgraphConfig& config,
                                   const EgraphCostFunction&, Budget* budget) {
  return egraph_simplify(expr, pool, config, budget);
}

}  // namespace quorvane
