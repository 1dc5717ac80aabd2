// Forward sensitivity and adjoint systems of an ODE dx/dt = f(x, p, t).
//
// Contract:
// - forward_sensitivity appends, for every parameter p_k in order, the n
//   sensitivities S_k = dx/dp_k (state order) with dS_k/dt = J_x·S_k +
//   ∂f/∂p_k, each entry passed through the default simplifier; the input
//   states come first and keep their equations and initial conditions.
//   adjoint_ode builds dλ/dt = −J_xᵀ·λ with the conditions (λ_j, gradient_j)
//   for j below the shorter of the two lists. Both read the ODE unchanged.
// - The Jacobians are sparse (diff/jacobian.hpp): a right-hand side is
//   derived only by the variables it contains, so the work grows with the
//   number of occurrences, not n²; J_x is derived before J_p. Their entries
//   are simplified as part of the right-hand sides they enter, all of one
//   system in one joint call of the default simplifier (simplify_system).
// - Names (Symbols, Real, commutative): sensitivity "dS_{state}_{param}",
//   adjoint "lambda_{state}", each with its "d{}/dt" derivative symbol. A
//   state name that holds "_" or starts with "{" is written "{name}" (inner
//   braces doubled), so a sensitivity name always tells its state from its
//   parameter (dS_{a_b}_c is state a_b, parameter c; dS_a_b_c is state a,
//   parameter b_c). A state that is not a Symbol is named "y{j}"; a parameter
//   that is not a Symbol, or is named like an earlier parameter, "p{k}", or
//   "p{k}_{m}" with the least m ≥ 1 that keeps it apart from every symbol
//   name of the model and every other name chosen.
// - Failures: a right-hand side diff cannot derive is
//   OdeError::Differentiation "differentiation error: {diff's text}"; more
//   than kMaxSensitivityStates sensitivities is LimitExceeded before any
//   symbol is made. An adjoint name (or its derivative symbol) that is
//   already a symbol of the system (states, derivatives, right-hand sides,
//   time, initial conditions, gradient) is OdeError::InvalidState: the names
//   are the documented ones, never renamed. A Budget, when given, reaches
//   every derivative and simplification.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ode/ode.hpp"

namespace quorvane {

// The largest n·m forward_sensitivity builds.
inline constexpr uint64_t kMaxSensitivityStates = uint64_t{1} << 24;

struct SensitivitySystem {
  ODE extended_ode;
  std::vector<ExprId> params;
  std::vector<std::vector<ExprId>> sensitivity_vars;  // per parameter, its n symbols in state order
  uint64_t original_dim = 0;
  uint64_t n_params = 0;
};

struct AdjointSystem {
  ODE ode;
  std::vector<ExprId> adjoint_vars;                             // the ODE's state_vars
  std::vector<std::pair<ExprId, ExprId>> gradient_conditions;  // the ODE's initial_conditions
};

// "dS_{state}_{param}" with the state written as the contract says.
std::string sensitivity_symbol_name(std::string_view state, std::string_view param);

SensitivitySystem forward_sensitivity(const ODE& ode, const std::vector<ExprId>& params, ExprPool& pool,
                                      Budget* budget = nullptr);
AdjointSystem adjoint_ode(const ODE& ode, const std::vector<ExprId>& objective_grad, ExprPool& pool,
                          Budget* budget = nullptr);

}  // namespace quorvane
