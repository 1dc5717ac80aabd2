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
//   then for every variable v of F the term ∂F/∂v·w (w the derivative of
//   v's first pair) and for every derivative w of F that is not itself a
//   listed variable ∂F/∂w·w' with w' the "d{}/dt" symbol of w; each symbol
//   contributes once, however many pairs name it. The sum is simplified by
//   the default rules once. A function diff cannot derive is DiffError.
// - add_derivative_variables promotes every derivative symbol the new
//   equation contains (and that is not yet a variable) to a variable, its
//   "d{}/dt" symbol becoming its derivative, in the order of their pairs:
//   the chain rule then carries each symbol's term once.
//   promote_derivatives does so for a derivative F' and then for F itself: a
//   derivative w that F holds linearly is gone from F', which holds w' in
//   its place, and w' is in a chain only once w is listed.
// - Both look the symbols of the one equation up in a PairIndex, so their
//   work follows the equation, not the length of the lists; the forms
//   without an index build one.
// - Index reduction lives in pantelides.hpp; failures of this area are
//   DaeError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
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

// The variable and derivative lists of a DAE looked up by id. The lists only
// grow (promotions append to both): every call that takes the index first
// takes in what was appended since.
class PairIndex {
 public:
  void catch_up(const std::vector<ExprId>& variables, const std::vector<ExprId>& derivatives, const ExprPool& pool);
  // The first position of `id` among the variables.
  std::optional<size_t> variable(ExprId id) const;
  // The first pair whose derivative is `id`.
  std::optional<size_t> derivative(ExprId id) const;
  // The first pairs of variables, and of derivatives, that are not Symbols:
  // an equation is searched for each of them.
  const std::vector<size_t>& other_variables() const { return other_variables_; }
  const std::vector<size_t>& other_derivatives() const { return other_derivatives_; }

 private:
  size_t variables_indexed_ = 0;
  size_t pairs_indexed_ = 0;
  std::unordered_map<ExprId, size_t> variable_;
  std::unordered_map<ExprId, size_t> derivative_;
  std::vector<size_t> other_variables_;
  std::vector<size_t> other_derivatives_;
};

ExprId total_time_derivative(ExprId equation, const std::vector<ExprId>& variables,
                             const std::vector<ExprId>& derivatives, ExprId time_var, ExprPool& pool,
                             Budget* budget = nullptr);
ExprId total_time_derivative(ExprId equation, const std::vector<ExprId>& variables,
                             const std::vector<ExprId>& derivatives, PairIndex& index, ExprId time_var,
                             ExprPool& pool, Budget* budget = nullptr);
// Extends both lists in place; they must have one length (ContractViolation otherwise).
void add_derivative_variables(std::vector<ExprId>& variables, std::vector<ExprId>& derivatives, ExprId new_equation,
                              ExprPool& pool);
void add_derivative_variables(std::vector<ExprId>& variables, std::vector<ExprId>& derivatives, PairIndex& index,
                              ExprId new_equation, ExprPool& pool);
// add_derivative_variables of `derivative` (the total time derivative of
// `equation` over these lists), then of `equation`.
void promote_derivatives(std::vector<ExprId>& variables, std::vector<ExprId>& derivatives, PairIndex& index,
                         ExprId equation, ExprId derivative, ExprPool& pool);

}  // namespace quorvane
