// quorvane.MultiPolyFp: a read-only polynomial over F_p, made by the modular
// and sparse-interpolation functions.
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/py_class.hpp"
#include "python/poly/objects.hpp"

namespace quorvane::py {

namespace {

using FpObject = PyMultiPolyFp::Object;

PyObject* fp_modulus(ModuleState&, FpObject& self) { return PyLong_FromUnsignedLongLong(self.value.poly.modulus); }

// Builds a new dict on each read, so changes made to it in Python do not reach the polynomial. The
// zero polynomial gives an empty dict.
PyRef fp_terms(ModuleState&, FpObject& self) {
  PyRef dict = PyRef::checked(PyDict_New());
  for (const auto& [key, c] : self.value.poly.terms) {
    // Each tuple is as long as its own key, not as the number of variables: x0^2 has the key (2,),
    // x1 has (0, 1) and a constant term has (). Code that compares or pads keys must allow for
    // this.
    PyRef tuple = PyRef::checked(PyTuple_New(static_cast<Py_ssize_t>(key.size())));
    for (size_t i = 0; i < key.size(); ++i) {
      PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i),
                       PyRef::checked(PyLong_FromUnsignedLong(key[i])).release());
    }
    PyRef value = PyRef::checked(PyLong_FromUnsignedLongLong(c));
    // PyDict_SetItem takes references of its own, unlike PyTuple_SET_ITEM above, so tuple and
    // value are not released and drop theirs at the end of the pass. On failure Python's error is
    // already set, and PythonErrorSet only carries it out.
    if (PyDict_SetItem(dict.get(), tuple.get(), value.get()) < 0) throw PythonErrorSet{};
  }
  return dict;
}

constexpr Signature kTotalDegreeSig{"total_degree", "MultiPolyFp", SigKind::Method, kNone,
                                    "The largest exponent sum over the terms; 0 for zero."};
PyObject* fp_total_degree(ModuleState&, FpObject& self, const BoundArgs<0>&) {
  return PyLong_FromUnsignedLongLong(self.value.poly.total_degree());
}

constexpr Signature kIsZeroSig{"is_zero", "MultiPolyFp", SigKind::Method, kNone, "True when there are no terms."};
PyObject* fp_is_zero(ModuleState&, FpObject& self, const BoundArgs<0>&) {
  return PyBool_FromLong(self.value.poly.is_zero());
}

PyRef fp_str(ModuleState&, FpObject& self) { return py_str(self.value.poly.to_string()); }
PyRef fp_repr(ModuleState&, FpObject& self) { return py_str("MultiPolyFp(" + self.value.poly.to_string() + ")"); }

}  // namespace

ClassDef MultiPolyFpClass::definition() {
  using C = PyMultiPolyFp;
  // No operators and no constructor are listed, which keeps the type read-only from Python.
  return {
      .methods = {C::method<kTotalDegreeSig, fp_total_degree>(), C::method<kIsZeroSig, fp_is_zero>()},
      .properties =
          {
              C::property<fp_modulus>("modulus", "The prime modulus p."),
              C::property<fp_terms>("terms",
                                    "A dict from exponent tuple (trailing zeros removed) to coefficient in [1, p)."),
          },
      .slots = {C::unary<Py_tp_str, fp_str>(), C::unary<Py_tp_repr, fp_repr>()},
  };
}

}  // namespace quorvane::py
