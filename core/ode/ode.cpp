/*
 * Builds first-order systems as plain records, then tests, simplifies and prints them. A scalar
 * equation of higher order is first unrolled into a chain of states and then goes through the same
 * construction as a ready-made system, so both get the same state checks and derivative symbols.
 */
#include "core/ode/ode.hpp"

#include <unordered_set>

#include "core/errors/area_error.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/render/display.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// Refuses a state list whose derivative symbols would not be one per state,
// and a state that is the time variable (its derivative would be 1).
void check_states(const std::vector<ExprId>& states, ExprId time_var, const ExprPool& pool) {
  // Names are compared rather than ids, because the derivative symbol is built from the name
  // alone.
  std::unordered_set<std::string> names;
  names.reserve(states.size());
  for (ExprId s : states) {
    std::optional<std::string> name = symbol_name(pool, s);
    if (!name) throw OdeError(OdeErrorKind::InvalidState, "state variable is not a symbol: " + to_plain(pool, s));
    if (name->empty()) throw OdeError(OdeErrorKind::InvalidState, "a state variable has the empty name");
    if (s == time_var) {
      throw OdeError(OdeErrorKind::InvalidState, "the time variable '" + *name + "' is also a state variable");
    }
    if (!names.insert(*name).second) {
      throw OdeError(OdeErrorKind::InvalidState, "two state variables are named '" + *name + "'");
    }
  }
}

}  // namespace

std::string derivative_symbol_name(const ExprPool& pool, ExprId id) {
  std::optional<std::string> name = symbol_name(pool, id);
  return name ? "d" + *name + "/dt" : std::string("d?/dt");
}

ExprId derivative_symbol(ExprPool& pool, ExprId id) {
  return pool.symbol(derivative_symbol_name(pool, id), Domain::Real);
}

ODE ODE::make(std::vector<ExprId> state_vars, std::vector<ExprId> rhs, ExprId time_var, ExprPool& pool) {
  if (state_vars.size() != rhs.size()) throw OdeError(OdeErrorKind::CountMismatch, "variable and RHS count mismatch");
  check_states(state_vars, time_var, pool);
  ODE ode;
  ode.derivatives.reserve(state_vars.size());
  // check_states has ruled out non-symbols, which would all share the name "d?/dt".
  for (ExprId s : state_vars) ode.derivatives.push_back(derivative_symbol(pool, s));
  // The move has to follow the loop above, which still reads state_vars.
  ode.state_vars = std::move(state_vars);
  ode.rhs = std::move(rhs);
  ode.time_var = time_var;
  return ode;
}

ODE ODE::lower_to_first_order(ExprId var, ExprId rhs, uint64_t order, ExprId time_var, ExprPool& pool) {
  if (order == 0) throw OdeError(OdeErrorKind::NotFirstOrder, "ODE is not first-order");
  // Checked here as well as in make, because the name is dereferenced below and new symbols are
  // interned before make runs.
  check_states({var}, time_var, pool);
  // One state per derivative below the order: a list the caller sizes.
  if (order > kMaxLoweredOrder) {
    throw LimitExceeded("lower_to_first_order: order " + std::to_string(order) + " exceeds the limit of " +
                        std::to_string(kMaxLoweredOrder));
  }
  const std::string base = *symbol_name(pool, var);
  std::vector<ExprId> states;
  states.reserve(order);
  states.push_back(var);
  for (uint64_t i = 1; i < order; ++i) states.push_back(pool.symbol(base + "_" + std::to_string(i), Domain::Real));
  // Each state's derivative is the next state, so the list is the states shifted by one: order 3
  // in y has states y, y_1, y_2 and right-hand sides y_1, y_2, rhs. At order 1 the copied range is
  // empty and only rhs remains.
  std::vector<ExprId> rhs_list(states.begin() + 1, states.end());
  rhs_list.push_back(rhs);
  // make checks the whole list again, which catches a time variable that is one of the generated
  // symbols.
  return make(std::move(states), std::move(rhs_list), time_var, pool);
}

ODE ODE::with_ic(ExprId var, ExprId value) && {
  initial_conditions.emplace_back(var, value);
  // The record is moved out, so calls chain on a temporary and a named record is spent afterwards.
  return std::move(*this);
}

bool ODE::is_autonomous(const ExprPool& pool) const {
  for (ExprId f : rhs) {
    if (!free_of(pool, f, time_var)) return false;
  }
  return true;
}

ODE ODE::simplify_rhs(ExprPool& pool, Budget* budget) const {
  ODE out = *this;
  // Only right-hand sides change; initial values are copied unsimplified.
  for (ExprId& f : out.rhs) f = simplify(f, pool, budget).value;
  return out;
}

std::string ODE::fmt(const ExprPool& pool) const {
  std::string out;
  // The fields are public and may differ in length; unpaired entries are not printed.
  const size_t n = std::min(derivatives.size(), rhs.size());
  auto line = [&](ExprId a, const char* mid, ExprId b) {
    if (!out.empty()) out += '\n';
    out += "  ";
    write_plain(pool, a, out);
    out += mid;
    write_plain(pool, b, out);
  };
  for (size_t i = 0; i < n; ++i) line(derivatives[i], " = ", rhs[i]);
  for (const auto& [var, value] : initial_conditions) line(var, "(0) = ", value);
  return out;
}

}  // namespace quorvane
