// quorvane.Port, AcausalSystem and resistor.
#include "python/acausal/objects.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/dae/objects.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

namespace {

using PortObject = PyPort::Object;
using SystemObject = PyAcausalSystem::Object;

PyRef port_name(ModuleState&, PortObject& self) { return py_str(self.value.core.name); }
// An ExprId means something only inside its own pool, so potential and flow are each wrapped with
// the pool object this Port holds.
PyRef port_potential(ModuleState& st, PortObject& self) {
  return make_expr(st, self.value.pool.get(), self.value.core.potential);
}
PyRef port_flow(ModuleState& st, PortObject& self) { return make_expr(st, self.value.pool.get(), self.value.core.flow); }

constexpr Param kPoolParam[] = {{"pool"}};
constexpr Signature kNewSig{"AcausalSystem", "AcausalSystem", SigKind::Constructor, kPoolParam};
// Builds the object in the type Python passes in, not in a fixed one, so that calling a Python
// subclass yields an instance of that subclass.
PyRef system_new(ModuleState& st, PyTypeObject* type, const BoundArgs<1>& a) {
  PyObject* pool = PyExprPool::arg(st, a[0], "pool").py();
  // The argument is only lent for the call; borrow takes a reference of its own, which keeps the
  // pool alive as long as the system.
  return PyAcausalSystem::emplace_in(type, PoolBound<AcausalSystem>{AcausalSystem{}, PyRef::borrow(pool)});
}

constexpr Param kTimeParam[] = {{"time_var"}};
constexpr Signature kFlattenSig{
    "flatten", "AcausalSystem", SigKind::Method, kTimeParam,
    "The network as one DAE: the components' equations, then per node of connected ports the equalities of "
    "their potentials and the balance of their flows; every port's potential and flow, then the components' "
    "states, as variables. time_var must belong to the system's pool."};
PyRef system_flatten(ModuleState& st, SystemObject& self, const BoundArgs<1>& a) {
  PyObject* pool = self.value.pool.get();
  // Checked against the system's pool before flattening: an id from another pool would name an
  // unrelated node here.
  const ExprId time_var = symbol_arg_in(st, a[0], "time_var", pool);
  return wrap_dae(st, self.value.core.flatten(time_var, core_pool(pool)), pool);
}

// The order fixes the indices py_resistor reads: a[0] is the name, a[1] the resistance. Neither
// has a default, so neither is tested for null there.
constexpr Param kResistorParams[] = {{"name"}, {"resistance"}};
constexpr Signature kResistorSig{
    "resistor", nullptr, SigKind::Function, kResistorParams,
    "Builds the two-pin resistor `name` (ports {name}.p and {name}.n, Ohm's law and p.i + n.i = 0) in the pool "
    "of `resistance` and returns its size: {\"name\": name, \"n_equations\": 2, \"n_ports\": 2}."};
PyRef py_resistor(ModuleState& st, const BoundArgs<2>& a) {
  std::string name = str_arg(a[0], "name");
  const ExprObject& r = expr_arg(st, a[1], "resistance");
  // The component is local and ends with the call; the caller gets only its name and two counts,
  // read from its vectors.
  const Component c = Component::resistor(name, r.value.id, core_pool_of(r));
  PyRef out = PyRef::checked(PyDict_New());
  // PyDict_SetItemString takes its own reference, so the PyRef passed by value can release its one
  // on return. A failed insert leaves the Python error set, and the throw unwinds through `out`,
  // which drops the partly filled dict.
  auto set = [&](const char* key, PyRef value) {
    if (PyDict_SetItemString(out.get(), key, value.get()) < 0) throw PythonErrorSet{};
  };
  set("name", py_str(name));
  set("n_equations", PyRef::checked(PyLong_FromSize_t(c.equations.size())));
  set("n_ports", PyRef::checked(PyLong_FromSize_t(c.ports.size())));
  return out;
}

}  // namespace

// kResistorSig names no owner class, so the function is registered on the module itself.
void add_resistor(ModuleBuilder& m) { m.add_function(function<kResistorSig, py_resistor>()); }

ClassDef PortClass::definition() {
  using C = PyPort;
  return {
      .properties =
          {
              C::property<port_name>("name", "The port's name."),
              C::property<port_potential>("potential", "The potential variable {name}.v."),
              C::property<port_flow>("flow", "The flow variable {name}.i."),
          },
  };
}

ClassDef AcausalSystemClass::definition() {
  using C = PyAcausalSystem;
  // Subclassing relies on system_new honouring the type it is given.
  return {
      .constructor = C::constructor<kNewSig, system_new>(),
      .doc = "Acausal component-based modelling system.\n\nComponents with ports (a potential and a flow "
             "each) and connections between ports, flattened to a DAE under Kirchhoff's laws.",
      .methods = {C::method<kFlattenSig, system_flatten>()},
      .subclassable = true,
  };
}

}  // namespace quorvane::py
