// quorvane.DAE and pantelides. A failure of the reduction is raised as
// DaeError (a ValueError) with its code and remediation; every Expr of
// DAE.new must belong to time_var's pool (PoolError otherwise).
#include "core/dae/pantelides.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/dae/objects.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

// Builds DAE objects from Python lists of expressions, reads them, and reduces them, always
// keeping a system together with the pool that issued its ids. dae_new takes that pool from
// time_var, while the methods and py_pantelides get it back from the instance. Both functions that
// make a system end in wrap_dae, which gives the new object its own strong reference to the pool.
// The class table and add_pantelides make these bodies callable from Python.
PyRef wrap_dae(ModuleState& st, DAE dae, PyObject* pool) {
  return wrap_pool_bound<DAEClass>(st, std::move(dae), pool);
}

namespace {

using DaeObject = PyDAE::Object;

constexpr Param kNewParams[] = {{"equations"}, {"variables"}, {"derivatives"}, {"time_var"}};
constexpr Signature kNewSig{
    "new", "DAE", SigKind::StaticMethod, kNewParams,
    "The system F(t, variables, derivatives) = 0: each of `equations` means expression = 0, derivatives[k] "
    "stands for d(variables[k])/dt, `time_var` is t. The lists may differ in length: the reductions give a "
    "variable without a derivative its d{name}/dt symbol."};
PyRef dae_new(ModuleState& st, const BoundArgs<4>& a) {
  // The last argument is converted first, because its pool is the one the three lists are
  // converted against.
  PyObject* pool = pool_of(expr_arg(st, a[3], "time_var"));
  DAE dae;
  dae.equations = expr_list_arg(st, a[0], "equations", pool);
  dae.variables = expr_list_arg(st, a[1], "variables", pool);
  dae.derivatives = expr_list_arg(st, a[2], "derivatives", pool);
  // PyExpr::value casts without checking the type, so this line relies on expr_arg having accepted
  // a[3] above.
  dae.time_var = PyExpr::value(a[3]).id;
  return wrap_dae(st, std::move(dae), pool);
}

constexpr Signature kEquationsSig{"n_equations", "DAE", SigKind::Method, kNone, "The number of equations."};
PyRef dae_n_equations(ModuleState&, DaeObject& self, const BoundArgs<0>&) {
  return PyRef::checked(PyLong_FromSize_t(self.value.core.equations.size()));
}
constexpr Signature kVariablesSig{"n_variables", "DAE", SigKind::Method, kNone, "The number of variables."};
PyRef dae_n_variables(ModuleState&, DaeObject& self, const BoundArgs<0>&) {
  return PyRef::checked(PyLong_FromSize_t(self.value.core.variables.size()));
}

// The record holds only ids, so its text can be produced only with the pool stored beside it.
PyRef dae_repr(ModuleState&, DaeObject& self) {
  return py_str("DAE(\n" + self.value.core.equations_text(core_pool(self.value.pool.get())) + "\n)");
}

constexpr Param kDaeParam[] = {{"dae"}};
constexpr Signature kPantelidesSig{
    "pantelides", nullptr, SigKind::Function, kDaeParam,
    "The DAE reduced by Pantelides' algorithm: its equations followed by every differentiated one, the "
    "promoted derivative symbols appended to its variables. DaeError E-DAE-002 past 10 rounds, E-DAE-007 "
    "when the system is structurally singular (no differentiation determines it), E-DAE-001 for an equation "
    "that cannot be differentiated."};
// The argument's record is read through a const reference and the reduced system goes into a new
// object, so the caller's DAE keeps its equations and variables. The result is wrapped with the
// same pool that the reduction worked in, since its ids are read there.
PyRef py_pantelides(ModuleState& st, const BoundArgs<1>& a) {
  const PoolBound<DAE>& d = PyDAE::arg(st, a[0], "dae").value;
  PyObject* pool = d.pool.get();
  return wrap_dae(st, d.core.pantelides(core_pool(pool), &st.interrupt).dae, pool);
}

}  // namespace

void add_pantelides(ModuleBuilder& m) { m.add_function(function<kPantelidesSig, py_pantelides>()); }

ClassDef DAEClass::definition() {
  using C = PyDAE;
  // No constructor is given, so calling DAE(...) raises TypeError and DAE.new is the way to make
  // one from Python. The designated fields must stay in the order ClassDef declares them.
  return {
      .doc = "Symbolic differential-algebraic equation system.\n\n"
             "F(t, variables, derivatives) = 0, made by DAE.new(equations, variables, derivatives, time_var): "
             "each equation means expression = 0 and derivatives[k] stands for d(variables[k])/dt.",
      .methods =
          {
              static_method<kNewSig, dae_new>(),
              C::method<kEquationsSig, dae_n_equations>(),
              C::method<kVariablesSig, dae_n_variables>(),
          },
      .slots = {C::unary<Py_tp_repr, dae_repr>()},
  };
}

}  // namespace quorvane::py
