// quorvane.GbPoly: an opaque sparse polynomial with rational coefficients,
// the value Groebner bases reduce to and test for membership.
#include "python/binding/convert.hpp"
#include "python/groebner/objects.hpp"

namespace quorvane::py {

namespace {

using GbPolyObject = PyGbPoly::Object;

// Shows the number of terms, since the polynomial has no variable names to print: x^2 + 1 gives
// "GbPoly(n_terms=2)" and the zero polynomial gives a count of 0.
PyRef gb_poly_repr(ModuleState&, GbPolyObject& self) {
  return py_str("GbPoly(n_terms=" + std::to_string(self.value.term_count()) + ")");
}

constexpr Signature kNVarsSig{"n_vars", "GbPoly", SigKind::Method, kNone, "The number of variables."};
// This is a method, so Python code writes p.n_vars(), while RegularChain offers n_vars as a
// property.
PyObject* gb_poly_n_vars(ModuleState&, GbPolyObject& self, const BoundArgs<0>&) {
  return PyLong_FromSize_t(self.value.n_vars());
}

constexpr Signature kIsZeroSig{"is_zero", "GbPoly", SigKind::Method, kNone, "True for the polynomial with no term."};
// PyBool_FromLong already returns a new reference, so the pointer can be returned as it is.
PyObject* gb_poly_is_zero(ModuleState&, GbPolyObject& self, const BoundArgs<0>&) {
  return PyBool_FromLong(self.value.is_zero());
}

}  // namespace

ClassDef GbPolyClass::definition() {
  using C = PyGbPoly;
  return {
      .doc = "A sparse polynomial with rational coefficients in a fixed number of variables, as Groebner bases "
             "compute with it.",
      .methods = {C::method<kNVarsSig, gb_poly_n_vars>(), C::method<kIsZeroSig, gb_poly_is_zero>()},
      .slots = {C::unary<Py_tp_repr, gb_poly_repr>()},
  };
}

}  // namespace quorvane::py
