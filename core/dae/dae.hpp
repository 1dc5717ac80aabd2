// DAE: an implicit system F(t, x, x') = 0 whose variables and their
// derivatives are separate symbols listed side by side.
//
// Contract:
// - A plain value owning its id lists (equation e stands for e = 0);
//   derivatives[k] stands for the time derivative of variables[k]. Ids are
//   nodes of the pool passed to each operation. Construction checks nothing:
//   the lists may differ in length. The algorithms pair them first
//   (paired_variables): a variable without a derivative gets its "d{}/dt"
//   symbol (ode/ode.hpp), surplus derivatives are dropped, so every system
//   they return has lists of one length.
// - Occurrence ("involves", "contains") looks into every node kind.
// - total_time_derivative is the chain rule over the listed pairs: ∂F/∂t,
//   then for every pair (v, w) the terms ∂F/∂v·w and, when w is not itself a
//   listed variable, ∂F/∂w·w' with w' the "d{}/dt" symbol of w; the sum
//   simplified by the default rules once. A function diff cannot derive is
//   DiffError.
// - add_derivative_variables promotes every derivative symbol the new
//   equation contains (and that is not yet a variable) to a variable, its
//   "d{}/dt" symbol becoming its derivative: the chain rule then carries each
//   symbol's term once.
// - Index reduction lives in pantelides.hpp; failures of this area are
//   DaeError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

struct PantelidesResult;

struct DAE {
  // Set by pantelides to the differentiation rounds it performed; absent otherwise.
  std::optional<uint64_t> pantelides_rounds;
  std::vector<ExprId> equations;
  std::vector<ExprId> variables;
  std::vector<ExprId> derivatives;
  ExprId time_var = 0;

  // "  {equation} = 0" per equation, joined by "\n"; empty without equations.
  std::string equations_text(const ExprPool& pool) const;
  // One row per equation, one column per pair: equation_involves.
  std::vector<std::vector<bool>> incidence_matrix(ExprPool& pool) const;
  // Structural index reduction (pantelides.cpp).
  PantelidesResult pantelides(ExprPool& pool, Budget* budget = nullptr) const;
};

// True when `expr` is `target` or contains it (every node kind).
bool contains_with_big_o(ExprId expr, ExprId target, const ExprPool& pool);
// contains(equation, variable) or contains(equation, derivative).
bool equation_involves(ExprId equation, ExprId variable, ExprId derivative, const ExprPool& pool);

// The DAE with its variable and derivative lists paired as the contract says.
DAE paired_variables(const DAE& dae, ExprPool& pool);

ExprId total_time_derivative(ExprId equation, const std::vector<ExprId>& variables,
                             const std::vector<ExprId>& derivatives, ExprId time_var, ExprPool& pool,
                             Budget* budget = nullptr);
// Extends both lists in place; they must have one length (ContractViolation otherwise).
void add_derivative_variables(std::vector<ExprId>& variables, std::vector<ExprId>& derivatives, ExprId new_equation,
                              ExprPool& pool);

}  // namespace quorvane
