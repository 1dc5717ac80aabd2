// quorvane.RegularChain and quorvane.PrimaryComponent: the records of
// triangular and primary decompositions.
#include "python/binding/convert.hpp"
#include "python/groebner/objects.hpp"

namespace quorvane::py {

namespace {

using ChainObject = PyRegularChain::Object;
using ComponentObject = PyPrimaryComponent::Object;

constexpr Signature kPolysSig{"polys", "RegularChain", SigKind::Method, kNone,
                              "The chain polynomials as new GbPoly objects, ascending by main variable."};
// Builds the list by index from the stored vector, so the Python list keeps the chain's order. A
// caller who changes the list does not change the chain.
PyRef chain_polys(ModuleState& st, ChainObject& self, const BoundArgs<0>&) {
  const std::vector<GbPoly>& polys = self.value.polys;
  return py_list(polys.size(), [&](size_t i) { return PyGbPoly::wrap(st, polys[i]); });
}

// Returns the new reference as it comes from the C API; null would mean that a Python exception is
// already set.
PyObject* chain_n_vars(ModuleState&, ChainObject& self) { return PyLong_FromSize_t(self.value.n_vars); }

// Counts the polynomials, not the variables. Since Python falls back on the length for truth
// tests, a chain without polynomials counts as false.
Py_ssize_t chain_len(ModuleState&, ChainObject& self) { return static_cast<Py_ssize_t>(self.value.polys.size()); }

// Two polynomials in three variables print as "RegularChain(n_vars=3, n_polys=2)".
PyRef chain_repr(ModuleState&, ChainObject& self) {
  return py_str("RegularChain(n_vars=" + std::to_string(self.value.n_vars) +
                ", n_polys=" + std::to_string(self.value.polys.size()) + ")");
}

constexpr Signature kPrimarySig{"primary", "PrimaryComponent", SigKind::Method, kNone,
                                "The primary component as a new GroebnerBasis over the call's variables."};
PyRef component_primary(ModuleState& st, ComponentObject& self, const BoundArgs<0>&) {
  return wrap_basis(st, self.value.component.primary, self.value.vars, self.value.pool.get());
}

constexpr Signature kPrimeSig{"associated_prime", "PrimaryComponent", SigKind::Method, kNone,
                              "The associated prime (the component's radical) as a new GroebnerBasis over the "
                              "call's variables."};
// Uses the same variable list and pool as component_primary, so an Expr can be tested against both
// bases under the same variable order.
PyRef component_prime(ModuleState& st, ComponentObject& self, const BoundArgs<0>&) {
  return wrap_basis(st, self.value.component.associated_prime, self.value.vars, self.value.pool.get());
}

// Gives generator counts, not the polynomials. For the primary ideal of x^2, whose associated
// prime is that of x, both counts are 1.
PyRef component_repr(ModuleState&, ComponentObject& self) {
  const PrimaryComponent& c = self.value.component;
  return py_str("PrimaryComponent(primary_generators=" + std::to_string(c.primary.generators.size()) +
                ", associated_generators=" + std::to_string(c.associated_prime.generators.size()) + ")");
}

}  // namespace

// The chain offers its polynomials through polys() and their number through len(); there is no
// item slot, so indexing goes through the list.
ClassDef RegularChainClass::definition() {
  using C = PyRegularChain;
  return {
      .doc = "One regular chain of a triangular decomposition: monic polynomials with distinct main variables "
             "(the lex-leading variable of each), ascending; made by quorvane.triangularize.",
      .methods = {C::method<kPolysSig, chain_polys>()},
      .properties = {C::property<chain_n_vars>("n_vars", "The number of variables.")},
      .slots = {C::unary<Py_tp_repr, chain_repr>(), C::unary<Py_sq_length, chain_len>()},
  };
}

// Both bases are wrapped when asked for, so repeated calls give separate GroebnerBasis objects.
ClassDef PrimaryComponentClass::definition() {
  using C = PyPrimaryComponent;
  return {
      .doc = "One component of a primary decomposition with its associated prime, both certified; made by "
             "quorvane.primary_decomposition.",
      .methods = {C::method<kPrimarySig, component_primary>(), C::method<kPrimeSig, component_prime>()},
      .slots = {C::unary<Py_tp_repr, component_repr>()},
  };
}

}  // namespace quorvane::py
