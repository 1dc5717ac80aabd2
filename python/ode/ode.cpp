// quorvane.ODE and lower_to_first_order. Every Expr argument must belong to
// the pool the call takes (time_var's for a new system, the system's for its
// methods, var's for lowering): PoolError otherwise.
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/kernel/objects.hpp"
#include "python/ode/objects.hpp"

namespace quorvane::py {

// Takes no Python type, unlike ode_from_lists, so a transform called on an instance of a subclass
// does not pass that subclass on.
PyRef wrap_ode(ModuleState& st, ODE ode, PyObject* pool) { return wrap_pool_bound<ODEClass>(st, std::move(ode), pool); }

namespace {

using OdeObject = PyODE::Object;

// The system d(state_vars)/dt = rhs in the pool of time_var.
PyRef ode_from_lists(ModuleState& st, PyTypeObject* type, const BoundArgs<3>& a) {
  // time_var is read first, although it is the last argument, because its pool is the one the two
  // lists are checked against. If several arguments are bad, the error for a time_var that is no
  // Expr comes first.
  PyObject* pool = pool_of(expr_arg(st, a[2], "time_var"));
  std::vector<ExprId> states = expr_list_arg(st, a[0], "state_vars", pool);
  std::vector<ExprId> rhs = expr_list_arg(st, a[1], "rhs", pool);
  // Until here time_var was known only to be an Expr; now it must also be a symbol.
  const ExprId time_var = symbol_arg_in(st, a[2], "time_var", pool);
  ODE ode = ODE::make(std::move(states), std::move(rhs), time_var, core_pool(pool));
  // The object is made in `type`, not through wrap_ode, because the class can be subclassed and
  // the constructor must return the type that was called. The borrowed pool pointer becomes a
  // reference of the object's own, which keeps the ids in the ODE meaningful.
  return PyODE::emplace_in(type, PoolBound<ODE>{std::move(ode), PyRef::borrow(pool)});
}

constexpr Param kNewParams[] = {{"state_vars"}, {"rhs"}, {"time_var"}};
constexpr Signature kNewSig{"ODE", "ODE", SigKind::Constructor, kNewParams};
PyRef ode_new(ModuleState& st, PyTypeObject* type, const BoundArgs<3>& a) { return ode_from_lists(st, type, a); }

constexpr Signature kNewStaticSig{"new", "ODE", SigKind::StaticMethod, kNewParams,
                                  "The system d(state_vars)/dt = rhs, as ODE(state_vars, rhs, time_var)."};
// Passes the module's own ODE type, so ODE.new gives a plain ODE even when it is called through a
// subclass.
PyRef ode_new_static(ModuleState& st, const BoundArgs<3>& a) { return ode_from_lists(st, PyODE::type(st), a); }

// One body serves the three list getters: the member pointer is a template argument, so each
// instantiation reads a different field. The ids are wrapped with the system's own pool, the only
// one in which they are valid.
template <std::vector<ExprId> ODE::*List>
PyRef ode_list(ModuleState& st, OdeObject& self, const BoundArgs<0>&) {
  return expr_list_to_py(st, self.value.pool.get(), self.value.core.*List);
}
constexpr Signature kStateVarsSig{"state_vars", "ODE", SigKind::Method, kNone, "The state variables, in order."};
constexpr Signature kDerivativesSig{"derivatives", "ODE", SigKind::Method, kNone,
                                    "The derivative symbols d{state}/dt, one per state."};
constexpr Signature kRhsSig{"rhs", "ODE", SigKind::Method, kNone, "The right-hand sides, one per state."};

constexpr Signature kOrderSig{"order", "ODE", SigKind::Method, kNone, "The number of state variables."};
// Counts states, not the order of an equation, but the two agree after lowering: an equation of
// order 3 becomes the states var, var_1 and var_2, so this returns 3.
PyRef ode_order(ModuleState&, OdeObject& self, const BoundArgs<0>&) {
  return PyRef::checked(PyLong_FromSize_t(self.value.core.state_vars.size()));
}

constexpr Signature kAutonomousSig{"is_autonomous", "ODE", SigKind::Method, kNone,
                                   "False when some right-hand side holds the time variable, anywhere in it."};
PyObject* ode_is_autonomous(ModuleState&, OdeObject& self, const BoundArgs<0>&) {
  // The core record holds only ids, so it needs the pool to look inside the right-hand sides.
  return PyBool_FromLong(self.value.core.is_autonomous(core_pool(self.value.pool.get())));
}

constexpr Signature kSimplifySig{"simplify_rhs", "ODE", SigKind::Method, kNone,
                                 "A new ODE whose right-hand sides are simplified by the default rules."};
PyRef ode_simplify_rhs(ModuleState& st, OdeObject& self, const BoundArgs<0>&) {
  PyObject* pool = self.value.pool.get();
  // The simplified system keeps the same pool, so its expressions can be mixed with those of the
  // original.
  return wrap_ode(st, self.value.core.simplify_rhs(core_pool(pool), &st.interrupt), pool);
}

constexpr Param kIcParams[] = {{"var"}, {"value"}};
constexpr Signature kWithIcSig{"with_ic", "ODE", SigKind::Method, kIcParams,
                               "A new ODE with the initial condition var(0) = value appended."};
PyRef ode_with_ic(ModuleState& st, OdeObject& self, const BoundArgs<2>& a) {
  PyObject* pool = self.value.pool.get();
  const ExprId var = expr_arg_in(st, a[0], "var", pool);
  const ExprId value = expr_arg_in(st, a[1], "value", pool);
  // with_ic runs on a copy, because ODE objects are immutable: self keeps the initial conditions
  // it had, and chained calls add one condition each.
  return wrap_ode(st, ODE(self.value.core).with_ic(var, value), pool);
}

PyRef ode_repr(ModuleState&, OdeObject& self) {
  return py_str("ODE(\n" + self.value.core.fmt(core_pool(self.value.pool.get())) + "\n)");
}

constexpr Param kLowerParams[] = {{"var"}, {"rhs"}, {"order"}, {"time_var"}};
// For example, var y with order 3 gives the states y, y_1 and y_2 with derivatives y_1, y_2 and
// rhs. The equation y''' = -y' is therefore passed with rhs = -y_1.
constexpr Signature kLowerSig{
    "lower_to_first_order", nullptr, SigKind::Function, kLowerParams,
    "The scalar equation var^(order) = rhs as a first-order ODE: the states var, {var}_1, ..., "
    "{var}_{order-1}, each the derivative of the one before, the last with derivative rhs (written in those "
    "states). The state names are fixed, not fresh: a symbol {var}_k in rhs (a commutative real symbol of that "
    "name) is the k-th derivative of var, so write rhs with them and use no other symbol of such a name. var must "
    "be a symbol; order 0 is OdeError E-ODE-002."};
PyRef py_lower_to_first_order(ModuleState& st, const BoundArgs<4>& a) {
  // var sets the pool here, as time_var does for a new system; rhs and time_var must then belong
  // to it.
  PyObject* pool = pool_of(expr_arg(st, a[0], "var"));
  const ExprId var = PyExpr::value(a[0]).id;
  const ExprId rhs = expr_arg_in(st, a[1], "rhs", pool);
  // There is no test for 0 at this point: the OdeError named in the signature's text is left to
  // the core call below.
  const uint64_t order = u64_arg(a[2], "order");
  const ExprId time_var = symbol_arg_in(st, a[3], "time_var", pool);
  return wrap_ode(st, ODE::lower_to_first_order(var, rhs, order, time_var, core_pool(pool)), pool);
}

}  // namespace

void add_lower_to_first_order(ModuleBuilder& m) { m.add_function(function<kLowerSig, py_lower_to_first_order>()); }

ClassDef ODEClass::definition() {
  using C = PyODE;
  // The constructor and the static method new share ode_from_lists, so a change to the argument
  // checks there reaches both.
  return {
      .constructor = C::constructor<kNewSig, ode_new>(),
      .doc = "Symbolic system of first-order ordinary differential equations.\n\n"
             "d(state_vars)/dt = rhs, driven by time_var: one right-hand side per state variable, each state a "
             "distinct symbol with the derivative symbol d{state}/dt.",
      .methods =
          {
              static_method<kNewStaticSig, ode_new_static>(),
              C::method<kStateVarsSig, ode_list<&ODE::state_vars>>(),
              C::method<kDerivativesSig, ode_list<&ODE::derivatives>>(),
              C::method<kRhsSig, ode_list<&ODE::rhs>>(),
              C::method<kOrderSig, ode_order>(),
              C::method<kAutonomousSig, ode_is_autonomous>(),
              C::method<kSimplifySig, ode_simplify_rhs>(),
              C::method<kWithIcSig, ode_with_ic>(),
          },
      .slots = {C::unary<Py_tp_repr, ode_repr>()},
      .subclassable = true,
  };
}

}  // namespace quorvane::py
