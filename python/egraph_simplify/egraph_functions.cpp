// quorvane.EgraphConfig and simplify_egraph_with: equality saturation in the
// module's own e-graph engine under a caller's settings.
#include "core/egraph_simplify/egraph_simplify.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/egraph_simplify/registration.hpp"
#include "python/kernel/objects.hpp"
#include "python/simplify/derived_result.hpp"

namespace quorvane::py {

namespace {

using ConfigObject = PyEgraphConfig::Object;

// The position of an entry is its index in config_new, so the two must keep one order. config_new
// does not read the default texts: an omitted argument keeps the value EgraphConfig starts with,
// so a changed default must be changed in both places.
constexpr Param kConfigParams[] = {
    {"shrink_iters", "5"},          {"explore_iters", "3"},         {"const_fold_iters", "3"},
    {"node_limit", "None"},         {"iter_limit", "None"},         {"include_trig_rules", "True"},
    {"include_log_exp_rules", "True"}, {"disjoint_schedule", "True"},
};
constexpr Signature kConfigSig{"EgraphConfig", "EgraphConfig", SigKind::Constructor, kConfigParams};

// Lets None stand for "no limit set", which u64_arg alone has no way to return. A number such as
// 5000 comes back as a filled optional.
std::optional<uint64_t> optional_u64_arg(PyObject* value, const char* param) {
  if (value == Py_None) return std::nullopt;
  return u64_arg(value, param);
}

// Starts from a default EgraphConfig and overwrites the fields whose arguments were given. A null
// slot means that the argument was omitted.
PyRef config_new(ModuleState&, PyTypeObject* type, const BoundArgs<8>& a) {
  EgraphConfig c;
  // An explicit None is not a null pointer, so for the counts it reaches u64_arg and does not
  // select the default.
  if (a[0] != nullptr) c.shrink_iters = u64_arg(a[0], "shrink_iters");
  if (a[1] != nullptr) c.explore_iters = u64_arg(a[1], "explore_iters");
  if (a[2] != nullptr) c.const_fold_iters = u64_arg(a[2], "const_fold_iters");
  // For the two limits omission and None are separate cases: omission keeps the field as
  // initialised, while None stores an empty optional.
  if (a[3] != nullptr) c.node_limit = optional_u64_arg(a[3], "node_limit");
  if (a[4] != nullptr) c.iter_limit = optional_u64_arg(a[4], "iter_limit");
  if (a[5] != nullptr) c.include_trig_rules = bool_arg(a[5], "include_trig_rules");
  if (a[6] != nullptr) c.include_log_exp_rules = bool_arg(a[6], "include_log_exp_rules");
  if (a[7] != nullptr) c.disjoint_schedule = bool_arg(a[7], "disjoint_schedule");
  // The type being constructed is handed on from the constructor call, so the object is made in
  // that type.
  return PyEgraphConfig::emplace_in(type, c);
}

// Creates a new int object, so a null from the C API has to be caught by checked.
PyRef py_u64(uint64_t v) { return PyRef::checked(PyLong_FromUnsignedLongLong(v)); }
// Keeps a limit of 0 apart from no limit: the optional is tested, not the number, so 0 gives the
// int 0 and an empty optional gives None.
PyRef py_optional_u64(const std::optional<uint64_t>& v) { return v ? py_u64(*v) : PyRef::borrow(Py_None); }
PyRef py_bool(bool v) { return PyRef::borrow(v ? Py_True : Py_False); }

// The getters are separate functions because C::property takes its getter as a template argument.
// They convert the stored field and change nothing.
PyRef get_shrink_iters(ModuleState&, ConfigObject& self) { return py_u64(self.value.shrink_iters); }
PyRef get_explore_iters(ModuleState&, ConfigObject& self) { return py_u64(self.value.explore_iters); }
PyRef get_const_fold_iters(ModuleState&, ConfigObject& self) { return py_u64(self.value.const_fold_iters); }
PyRef get_node_limit(ModuleState&, ConfigObject& self) { return py_optional_u64(self.value.node_limit); }
PyRef get_iter_limit(ModuleState&, ConfigObject& self) { return py_optional_u64(self.value.iter_limit); }
PyRef get_trig(ModuleState&, ConfigObject& self) { return py_bool(self.value.include_trig_rules); }
PyRef get_log_exp(ModuleState&, ConfigObject& self) { return py_bool(self.value.include_log_exp_rules); }
PyRef get_disjoint(ModuleState&, ConfigObject& self) { return py_bool(self.value.disjoint_schedule); }

constexpr Param kWithParams[] = {{"expr"}, {"config"}};
constexpr Signature kWithSig{"simplify_egraph_with", nullptr, SigKind::Function, kWithParams,
                             "Simplify by equality saturation with the given EgraphConfig; returns a "
                             "DerivedResult with at most one step.", CallCost::Long};
// The result depends on the expression's pool throughout: the simplifier works in it and the
// DerivedResult is built on it.
PyRef py_simplify_egraph_with(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  // The settings are copied into a local, so the long run below does not read them through the
  // Python object.
  const EgraphConfig config = PyEgraphConfig::arg(st, a[1], "config").value;
  // The cost function is fixed here and is not among the caller's settings. The interrupt goes
  // along so that saturation can be stopped.
  DerivedResult r = simplify_egraph_with(e.value.id, core_pool_of(e), config, ast_size_cost, &st.interrupt);
  // The pool must be that of `e`, since the expressions in `r` were made there.
  return make_derived_result(st, pool_of(e), std::move(r));
}

}  // namespace

// Registers the function alone; the EgraphConfig class is described by the definition below.
void add_simplify_egraph_with(ModuleBuilder& m) { m.add_function(function<kWithSig, py_simplify_egraph_with>()); }

// A new setting touches several places: the field in EgraphConfig, an entry in kConfigParams, the
// BoundArgs size and a line in config_new, a getter, and a property here.
ClassDef EgraphConfigClass::definition() {
  using C = PyEgraphConfig;
  return {
      .constructor = C::constructor<kConfigSig, config_new>(),
      .doc = "Settings of the e-graph simplifier, fixed at construction.",
      .properties =
          {
              C::property<get_shrink_iters>("shrink_iters", "Run count of each shrink rule set."),
              C::property<get_explore_iters>("explore_iters", "Run count of each explore rule set."),
              C::property<get_const_fold_iters>("const_fold_iters", "Run count of the constant-folding rule set."),
              C::property<get_node_limit>("node_limit",
                                          "Largest distinct node count of an expression given to the engine, or "
                                          "None."),
              C::property<get_iter_limit>("iter_limit", "The engine's iteration limit, or None."),
              C::property<get_trig>("include_trig_rules", "Whether the Pythagorean identities take part."),
              C::property<get_log_exp>("include_log_exp_rules",
                                       "Whether exp(log x) = x and log(exp x) = x take part."),
              C::property<get_disjoint>("disjoint_schedule", "Whether the rule groups run one by one."),
          },
  };
}

}  // namespace quorvane::py
