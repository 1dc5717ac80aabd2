#include "core/ode/sensitivity.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "core/diff/jacobian.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/queries.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

SparseJacobian ode_jacobian(const std::vector<ExprId>& rhs, const std::vector<ExprId>& vars, ExprPool& pool,
                            Budget* budget) {
  try {
    // Each right-hand side built from the entries is simplified once, whole.
    return sparse_jacobian(rhs, vars, pool, budget, JacobianEntries::Unsimplified);
  } catch (const DiffError& e) {
    throw OdeError(OdeErrorKind::Differentiation, "differentiation error: " + e.message());
  }
}

// The sum of the terms as the pool builds it: 0 for none, the term itself for one.
ExprId sum_of(std::vector<ExprId>& terms, ExprPool& pool) {
  if (terms.empty()) return pool.integer_i64(0);
  if (terms.size() == 1) return terms[0];
  return pool.add(terms);
}

// The name of every symbol the model holds, and those of `extra` (the
// parameters, an objective gradient).
std::unordered_set<std::string> model_symbol_names(const ODE& ode, const std::vector<ExprId>& extra,
                                                   const ExprPool& pool) {
  std::set<ExprId> symbols;
  auto take = [&](ExprId id) { collect_symbols(pool, id, symbols); };
  for (ExprId id : ode.state_vars) take(id);
  for (ExprId id : ode.derivatives) take(id);
  for (ExprId id : ode.rhs) take(id);
  for (const auto& [var, value] : ode.initial_conditions) {
    take(var);
    take(value);
  }
  for (ExprId id : extra) take(id);
  take(ode.time_var);
  std::unordered_set<std::string> names;
  for (ExprId s : symbols) names.insert(*symbol_name(pool, s));
  return names;
}

// The parameters' names: a Symbol's own, else "p{k}" kept apart from the
// model. A parameter named like an earlier one (listed twice, or a Symbol of
// the same name in another domain) takes "p{k}" too, so no two parameters
// share their sensitivity symbols.
std::vector<std::string> parameter_names(const ODE& ode, const std::vector<ExprId>& params, const ExprPool& pool) {
  std::vector<std::string> names(params.size());
  std::unordered_set<std::string> given;
  std::unordered_set<std::string> taken;
  bool model_read = false;
  for (size_t k = 0; k < params.size(); ++k) {
    std::optional<std::string> own = symbol_name(pool, params[k]);
    if (own && given.insert(*own).second) {
      names[k] = std::move(*own);
      continue;
    }
    if (!model_read) {
      taken = model_symbol_names(ode, params, pool);
      model_read = true;
    }
    std::string name = "p" + std::to_string(k);
    for (uint64_t m = 1; taken.count(name) > 0; ++m) name = "p" + std::to_string(k) + "_" + std::to_string(m);
    taken.insert(name);
    names[k] = std::move(name);
  }
  return names;
}

std::vector<std::string> state_names(const ODE& ode, const ExprPool& pool) {
  std::vector<std::string> names;
  names.reserve(ode.state_vars.size());
  for (size_t j = 0; j < ode.state_vars.size(); ++j) names.push_back(symbol_name_or_y_n(pool, ode.state_vars[j], j));
  return names;
}

ExprId real_symbol(ExprPool& pool, const std::string& name) { return pool.symbol(name, Domain::Real); }

// The generated names are fixed ("dS_{x}_{p}", "lambda_{x}", and their
// "d.../dt"); one that the input already uses would be the same node as the
// user's symbol, and the generated right-hand sides would then mix the two
// meanings. Refused, not renamed, so the names stay the documented ones.
void refuse_taken_name(const std::unordered_set<std::string>& taken, const std::string& name, const char* kind) {
  for (const std::string& generated : {name, "d" + name + "/dt"}) {
    if (taken.count(generated) != 0) {
      throw OdeError(OdeErrorKind::InvalidState, std::string("the ") + kind + " variable name '" + generated +
                                                     "' is already a symbol of the system; rename that symbol");
    }
  }
}

}  // namespace

std::string sensitivity_symbol_name(std::string_view state, std::string_view param) {
  std::string out = "dS_";
  if (state.find('_') == std::string_view::npos && (state.empty() || state.front() != '{')) {
    out += state;
  } else {
    out += '{';
    for (char c : state) {
      out += c;
      if (c == '{' || c == '}') out += c;
    }
    out += '}';
  }
  out += '_';
  out += param;
  return out;
}

SensitivitySystem forward_sensitivity(const ODE& ode, const std::vector<ExprId>& params, ExprPool& pool,
                                      Budget* budget) {
  const size_t n = ode.state_vars.size();
  const size_t m = params.size();
  if (n != 0 && m > kMaxSensitivityStates / n) {
    throw LimitExceeded("forward_sensitivity: " + std::to_string(n) + " states by " + std::to_string(m) +
                        " parameters exceed the limit of " + std::to_string(kMaxSensitivityStates) +
                        " sensitivities");
  }
  const SparseJacobian jx = ode_jacobian(ode.rhs, ode.state_vars, pool, budget);
  const SparseJacobian jp = ode_jacobian(ode.rhs, params, pool, budget);

  const std::vector<std::string> snames = state_names(ode, pool);
  const std::vector<std::string> pnames = parameter_names(ode, params, pool);
  const std::unordered_set<std::string> taken = model_symbol_names(ode, params, pool);
  std::vector<std::vector<ExprId>> sens(m);
  std::vector<std::vector<ExprId>> sens_derivatives(m);
  for (size_t k = 0; k < m; ++k) {
    // Up to kMaxSensitivityStates symbols of each kind: Ctrl-C is heard here too.
    charge(budget, n);
    sens[k].reserve(n);
    for (size_t j = 0; j < n; ++j) {
      const std::string name = sensitivity_symbol_name(snames[j], pnames[k]);
      refuse_taken_name(taken, name, "sensitivity");
      sens[k].push_back(real_symbol(pool, name));
    }
    sens_derivatives[k].reserve(n);
    for (ExprId s : sens[k]) sens_derivatives[k].push_back(derivative_symbol(pool, s));
  }

  SensitivitySystem out;
  ODE& ext = out.extended_ode;
  ext = ode;
  ext.state_vars.reserve(n + n * m);
  ext.derivatives.reserve(n + n * m);
  ext.rhs.reserve(n + n * m);
  // ∂f/∂p_k by column: row j's entry, zero where absent.
  std::vector<std::vector<std::pair<size_t, ExprId>>> jp_columns(m);
  for (size_t j = 0; j < n; ++j) {
    for (const auto& [k, value] : jp.row_entries[j]) jp_columns[k].emplace_back(j, value);
  }
  const ExprId zero = pool.integer_i64(0);
  std::vector<ExprId> dfdp(n, zero);
  std::vector<ExprId> terms;
  std::vector<ExprId> unsimplified;
  unsimplified.reserve(n * m);
  for (size_t k = 0; k < m; ++k) {
    charge(budget, n);
    std::fill(dfdp.begin(), dfdp.end(), zero);
    for (const auto& [j, value] : jp_columns[k]) dfdp[j] = value;
    for (size_t j = 0; j < n; ++j) {
      terms.clear();
      for (const auto& [i, value] : jx.row_entries[j]) terms.push_back(pool.mul({value, sens[k][i]}));
      unsimplified.push_back(pool.add({sum_of(terms, pool), dfdp[j]}));
      ext.state_vars.push_back(sens[k][j]);
      ext.derivatives.push_back(sens_derivatives[k][j]);
    }
  }
  // One joint simplification: the Jacobian's entries recur in every
  // parameter's block and are simplified once per pass.
  for (DerivedResult& r : simplify_system(unsimplified, pool, budget)) ext.rhs.push_back(r.value);
  out.params = params;
  out.sensitivity_vars = std::move(sens);
  out.original_dim = n;
  out.n_params = m;
  return out;
}

AdjointSystem adjoint_ode(const ODE& ode, const std::vector<ExprId>& objective_grad, ExprPool& pool,
                          Budget* budget) {
  const size_t n = ode.state_vars.size();
  const SparseJacobian j = ode_jacobian(ode.rhs, ode.state_vars, pool, budget);
  const std::vector<std::string> snames = state_names(ode, pool);
  std::vector<ExprId> lambdas;
  lambdas.reserve(n);
  const std::unordered_set<std::string> taken = model_symbol_names(ode, objective_grad, pool);
  for (const std::string& name : snames) refuse_taken_name(taken, "lambda_" + name, "adjoint");
  for (const std::string& name : snames) lambdas.push_back(real_symbol(pool, "lambda_" + name));
  std::vector<ExprId> lambda_derivatives;
  lambda_derivatives.reserve(n);
  for (ExprId l : lambdas) lambda_derivatives.push_back(derivative_symbol(pool, l));

  // (Jᵀ·λ)_c = Σ_i J(i, c)·λ_i, gathered row by row.
  std::vector<std::vector<ExprId>> column_terms(n);
  for (size_t i = 0; i < n; ++i) {
    for (const auto& [c, value] : j.row_entries[i]) column_terms[c].push_back(pool.mul({value, lambdas[i]}));
  }
  const ExprId minus_one = pool.integer_i32(-1);
  std::vector<ExprId> unsimplified;
  unsimplified.reserve(n);
  for (size_t c = 0; c < n; ++c) unsimplified.push_back(pool.mul({minus_one, sum_of(column_terms[c], pool)}));
  AdjointSystem out;
  out.ode.rhs.reserve(n);
  for (DerivedResult& r : simplify_system(unsimplified, pool, budget)) out.ode.rhs.push_back(r.value);
  for (size_t i = 0; i < std::min(n, objective_grad.size()); ++i) {
    out.ode.initial_conditions.emplace_back(lambdas[i], objective_grad[i]);
  }
  out.ode.state_vars = lambdas;
  out.ode.derivatives = std::move(lambda_derivatives);
  out.ode.time_var = ode.time_var;
  out.adjoint_vars = std::move(lambdas);
  out.gradient_conditions = out.ode.initial_conditions;
  return out;
}

}  // namespace quorvane
