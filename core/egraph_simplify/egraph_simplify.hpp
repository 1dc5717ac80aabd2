// The e-graph simplifier: equality saturation of one expression in our own
// e-graph engine (core/egraph), through its program text.
//
// Contract:
// - egraph_simplify writes the expression as a term (term_text.hpp), builds
//   the program of the configuration (program_text.hpp), runs it in a fresh
//   engine with the engine's default limits, reads the extracted term back
//   (term_reader.hpp) and passes it through the post-pass (normalize.hpp).
//   It never fails: an engine error, an empty output, an unreadable term or a
//   run whose rules proved two literals equal (x·x^-1 = 1 beside x·0 = 0 on
//   an x that is 0 joins 0 and 1) leaves the input as the candidate, and the
//   post-pass still runs on it.
//   A changed result carries one step "egraph_simplify".
// - An expression with a non-commutative symbol is not given to the engine:
//   it gets what `simplify` gives, log included.
// - With `node_limit` set, an expression of more distinct nodes is returned
//   unchanged with one step "egraph_node_limit_exceeded"; no text is written.
// - Every result equals the input in value: the rewrites and the post-pass
//   are identities, and what the datatype cannot express travels whole.
// - An id the pool never issued is a ContractViolation. The engine's own
//   limits bound the work (EgraphLimits{}); nothing outlives a call. The
//   budget, when given, is charged and polled by the walks on the pool side
//   (term text, post-pass, the rule simplifier of the fallback) and by the
//   engine's run (run_egraph_program), so Ctrl-C stops a long saturation.
#pragma once

#include <unordered_set>

#include "core/egraph_simplify/cost.hpp"
#include "core/egraph_simplify/egraph_config.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/derivation.hpp"

namespace quorvane {

DerivedResult egraph_simplify(ExprId expr, ExprPool& pool, const EgraphConfig& config, Budget* budget = nullptr);
// egraph_simplify with the default configuration.
DerivedResult simplify_egraph(ExprId expr, ExprPool& pool, Budget* budget = nullptr);
// egraph_simplify with the caller's configuration; the engine extracts by its
// own cost, so `cost` is accepted and not called.
DerivedResult simplify_egraph_with(ExprId expr, ExprPool& pool, const EgraphConfig& config,
                                   const EgraphCostFunction& cost, Budget* budget = nullptr);

// Adds every id reachable from `expr` (through the operands of every kind) to
// `seen`. Iterative; each shared node is entered once.
void count_distinct_nodes(ExprId expr, const ExprPool& pool, std::unordered_set<ExprId>& seen);

}  // namespace quorvane
