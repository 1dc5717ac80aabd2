// ODE: an explicit first-order system d(state)/dt = rhs over one time
// variable, with initial conditions.
//
// Contract:
// - A plain value owning its id lists; every id is a node of the pool passed
//   to each operation (the record does not keep the pool). Transforms return
//   new records and leave their input as it was.
// - Every record made here has state_vars, derivatives and rhs of one length;
//   derivatives[i] is the Symbol "d{name}/dt" (Real, commutative) of state i.
// - States are distinct Symbols: a state that is not a Symbol, one named by
//   the empty text, the time variable as a state, or two states of one name
//   (their derivative symbols would be one node) are refused with
//   OdeError::InvalidState, so no generated name stands for two things.
//   Unequal list lengths are OdeError::CountMismatch; both are checked before
//   anything is interned.
// - is_autonomous asks free_of (core/kernel/dependence.hpp), which looks
//   into every node kind: a time variable inside a Piecewise, a predicate, a
//   quantifier, BigO or RootSum makes a system non-autonomous.
// - Texts are the plain rendering; a text past the printer's cap is
//   LimitExceeded.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// "d{name}/dt" for a Symbol, "d?/dt" for any other node.
std::string derivative_symbol_name(const ExprPool& pool, ExprId id);
// The Symbol of that name, Real and commutative (one node per name).
ExprId derivative_symbol(ExprPool& pool, ExprId id);

// The largest order lower_to_first_order takes (one new state per order);
// beyond it LimitExceeded, before any symbol is interned.
inline constexpr uint64_t kMaxLoweredOrder = uint64_t{1} << 16;

struct ODE {
  std::vector<ExprId> state_vars;
  std::vector<ExprId> derivatives;
  std::vector<ExprId> rhs;
  std::vector<std::pair<ExprId, ExprId>> initial_conditions;  // (variable, value), in insertion order
  ExprId time_var = 0;

  // The system d(state_vars)/dt = rhs, without initial conditions.
  static ODE make(std::vector<ExprId> state_vars, std::vector<ExprId> rhs, ExprId time_var, ExprPool& pool);

  // The scalar equation var^(order) = rhs as a first-order system: order 0 is
  // NotFirstOrder; order 1 is [var] with [rhs]; order n >= 2 has the states
  // var, {name}_1, ..., {name}_{n-1} (name: var's, which must be a Symbol)
  // with right-hand sides {name}_1, ..., {name}_{n-1}, rhs. The rhs is taken
  // as written, in terms of those states.
  static ODE lower_to_first_order(ExprId var, ExprId rhs, uint64_t order, ExprId time_var, ExprPool& pool);

  // The record with (var, value) appended; nothing is checked.
  ODE with_ic(ExprId var, ExprId value) &&;
  // False when some rhs depends on the time variable; an empty system is autonomous.
  bool is_autonomous(const ExprPool& pool) const;
  // A copy whose right-hand sides are each simplified by the default rules.
  ODE simplify_rhs(ExprPool& pool, Budget* budget = nullptr) const;
  // "  {derivative} = {rhs}" per state, then "  {var}(0) = {value}" per
  // initial condition, joined by "\n".
  std::string fmt(const ExprPool& pool) const;
};

}  // namespace quorvane
