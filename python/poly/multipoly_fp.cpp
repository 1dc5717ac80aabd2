// quorvane.MultiPolyFp: a read-only polynomial over F_p, made by the modular
// and sparse-interpolation functions.
#include "python/binding/args.hpp"
#include "python/binding/errors.hpp"
#include "python/poly/objects.hpp"
#include "python/poly/pooled_value.hpp"

namespace quorvane::py {

namespace {

using FpObject = PooledValueObject<MultiPolyFp>;

PyTypeObject* g_fp_type = nullptr;
constexpr std::span<const Param> kNone{};

#define QV_FAST(fn) PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

FpObject* receiver(PyObject* self) { return pooled_self<MultiPolyFp>(self, multipoly_fp_type(), "MultiPolyFp"); }

PyObject* fp_modulus(PyObject* self, void*) {
  return call_frame([&]() -> PyObject* { return PyLong_FromUnsignedLongLong(receiver(self)->value.modulus); });
}

PyObject* fp_terms(PyObject* self, void*) {
  return call_frame([&]() -> PyObject* {
    PyRef dict = PyRef::checked(PyDict_New());
    for (const auto& [key, c] : receiver(self)->value.terms) {
      PyRef tuple = PyRef::checked(PyTuple_New(static_cast<Py_ssize_t>(key.size())));
      for (size_t i = 0; i < key.size(); ++i) {
        PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), PyRef::checked(PyLong_FromUnsignedLong(key[i])).release());
      }
      PyRef value = PyRef::checked(PyLong_FromUnsignedLongLong(c));
      if (PyDict_SetItem(dict.get(), tuple.get(), value.get()) < 0) throw PythonErrorSet{};
    }
    return dict.release();
  });
}

const Signature kTotalDegreeSig{"total_degree", "MultiPolyFp", SigKind::Method, kNone,
                                "The largest exponent sum over the terms; 0 for zero."};
QV_FAST(fp_total_degree) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kTotalDegreeSig, args, nargs, kwnames);
    return PyLong_FromUnsignedLongLong(receiver(self)->value.total_degree());
  });
}

const Signature kIsZeroSig{"is_zero", "MultiPolyFp", SigKind::Method, kNone, "True when there are no terms."};
QV_FAST(fp_is_zero) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kIsZeroSig, args, nargs, kwnames);
    return PyBool_FromLong(receiver(self)->value.is_zero());
  });
}

PyObject* fp_str(PyObject* self) {
  return call_frame([&]() -> PyObject* { return py_str(as_pooled<MultiPolyFp>(self)->value.to_string()).release(); });
}

PyObject* fp_repr(PyObject* self) {
  return call_frame([&]() -> PyObject* {
    return py_str("MultiPolyFp(" + as_pooled<MultiPolyFp>(self)->value.to_string() + ")").release();
  });
}

}  // namespace

PyRef make_multipoly_fp(MultiPolyFp value, PyObject* pool) {
  return make_pooled_value(multipoly_fp_type(), std::move(value), pool);
}

PyTypeObject* multipoly_fp_type() {
  if (g_fp_type != nullptr) return g_fp_type;
  static PyMethodDef* methods = make_method_table({{&kTotalDegreeSig, fp_total_degree}, {&kIsZeroSig, fp_is_zero}});
  static PyGetSetDef getset[] = {
      {"modulus", fp_modulus, nullptr, "The prime modulus p.", nullptr},
      {"terms", fp_terms, nullptr, "A dict from exponent tuple (trailing zeros removed) to coefficient in [1, p).",
       nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
      {Py_tp_dealloc, reinterpret_cast<void*>(pooled_value_dealloc<MultiPolyFp>)},
      {Py_tp_str, reinterpret_cast<void*>(fp_str)},
      {Py_tp_repr, reinterpret_cast<void*>(fp_repr)},
      {Py_tp_methods, methods},
      {Py_tp_getset, getset},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.MultiPolyFp", sizeof(FpObject), 0, Py_TPFLAGS_DEFAULT, slots};
  static const ClassSpec cls{"MultiPolyFp", nullptr, nullptr, &type_spec};
  return class_type(cls, g_fp_type);
}

}  // namespace quorvane::py
