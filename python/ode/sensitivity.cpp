// quorvane.SensitivitySystem, sensitivity_system and adjoint_system. The
// parameters and gradient entries must belong to the ODE's pool (PoolError
// otherwise); Ctrl-C stops the Jacobians and simplifications.
#include <unordered_set>

#include "core/render/display.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/kernel/objects.hpp"
#include "python/ode/objects.hpp"

namespace quorvane::py {

namespace {

using SensitivityObject = PySensitivitySystem::Object;

// wrap_ode takes its ODE by value, so the stored system is copied and stays intact. Each read
// builds a new Python object: two reads give equal systems but not the same object.
PyRef extended_ode(ModuleState& st, SensitivityObject& self) {
  return wrap_ode(st, self.value.core.extended_ode, self.value.pool.get());
}
PyRef original_dim(ModuleState&, SensitivityObject& self) {
  return PyRef::checked(PyLong_FromUnsignedLongLong(self.value.core.original_dim));
}
PyRef n_params(ModuleState&, SensitivityObject& self) {
  return PyRef::checked(PyLong_FromUnsignedLongLong(self.value.core.n_params));
}
// The dimension shown is that of the input system, not of the extended one: dim=2 with n_params=3
// stands for 2 + 2·3 = 8 equations.
PyRef sensitivity_repr(ModuleState&, SensitivityObject& self) {
  return py_str("SensitivitySystem(dim=" + std::to_string(self.value.core.original_dim) +
                ", n_params=" + std::to_string(self.value.core.n_params) + ")");
}

constexpr Param kSensitivityParams[] = {{"ode"}, {"params"}};
// With states x, v and params k, c the extended states are x, v, dS_x_k, dS_v_k, dS_x_c, dS_v_c.
// The literal is split before "f/" because a hex escape takes in every hex digit after it, and f
// is one: joined, the escape would swallow the letter.
constexpr Signature kSensitivitySig{
    "sensitivity_system", nullptr, SigKind::Function, kSensitivityParams,
    "The forward sensitivity system of `ode` for the parameters `params` (distinct symbols): the input states, "
    "then per "
    "parameter p (in order) the sensitivities dS_{state}_{p} of every state with dS/dt = J\xC2\xB7S + "
    "\xE2\x88\x82" "f/\xE2\x88\x82p. A state name holding \"_\" is written in braces (dS_{a_b}_c). OdeError "
    "E-ODE-003 when a right-hand side cannot be differentiated."};
PyRef py_sensitivity_system(ModuleState& st, const BoundArgs<2>& a) {
  // A reference into the argument's object, not a copy; the core calls below only read it.
  const PoolBound<ODE>& ode = PyODE::arg(st, a[0], "ode").value;
  PyObject* pool = ode.pool.get();
  // A sensitivity is a derivative with respect to one parameter: each must be
  // a symbol of its own.
  const std::vector<ExprId> params = symbol_list_arg(st, a[1], "params", pool);
  std::unordered_set<ExprId> seen;
  for (ExprId p : params) {
    // insert reports false for an id already seen, so [k, c, k] fails at its third entry. The
    // check comes before the Jacobians, so a bad list costs no long computation.
    if (!seen.insert(p).second) {
      throw_value_error("argument 'params' lists " + to_plain(core_pool(pool), p) + " more than once");
    }
  }
  SensitivitySystem s = forward_sensitivity(ode.core, params, core_pool(pool), &st.interrupt);
  return wrap_pool_bound<SensitivitySystemClass>(st, std::move(s), pool);
}

constexpr Param kAdjointParams[] = {{"ode"}, {"objective_grad"}};
constexpr Signature kAdjointSig{
    "adjoint_system", nullptr, SigKind::Function, kAdjointParams,
    "The adjoint ODE d\xCE\xBB/dt = \xE2\x88\x92J\xE1\xB5\x80\xC2\xB7\xCE\xBB of `ode`, one adjoint lambda_{state} "
    "per state, with the initial conditions lambda_i(0) = objective_grad[i] for the entries both lists have. "
    "OdeError E-ODE-003 when a right-hand side cannot be differentiated."};
PyRef py_adjoint_system(ModuleState& st, const BoundArgs<2>& a) {
  const PoolBound<ODE>& ode = PyODE::arg(st, a[0], "ode").value;
  PyObject* pool = ode.pool.get();
  // Unlike params, the gradient entries may be any expressions of the pool and may repeat, since
  // two states can have the same partial derivative. The length is not compared with the number of
  // states here.
  const std::vector<ExprId> grad = expr_list_arg(st, a[1], "objective_grad", pool);
  // Only the ode member of the core result is passed on, so Python gets an ordinary ODE and not a
  // SensitivitySystem.
  return wrap_ode(st, adjoint_ode(ode.core, grad, core_pool(pool), &st.interrupt).ode, pool);
}

}  // namespace

void add_sensitivity_functions(ModuleBuilder& m) {
  m.add_function(function<kSensitivitySig, py_sensitivity_system>());
  m.add_function(function<kAdjointSig, py_adjoint_system>());
}

ClassDef SensitivitySystemClass::definition() {
  using C = PySensitivitySystem;
  // No constructor is listed: an object of this class comes from sensitivity_system, which fills
  // the core record and the pool together.
  return {
      .properties =
          {
              C::property<extended_ode>("extended_ode", "The input system followed by every sensitivity equation."),
              C::property<original_dim>("original_dim", "The number of states of the input system."),
              C::property<n_params>("n_params", "The number of parameters."),
          },
      .slots = {C::unary<Py_tp_repr, sensitivity_repr>()},
  };
}

}  // namespace quorvane::py
