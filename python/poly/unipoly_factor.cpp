// quorvane.UniPolyFactorization, quorvane.UniPolyFactorModP and
// factor_univariate_mod_p.
#include <new>

#include "python/binding/args.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/module_builder.hpp"
#include "python/poly/objects.hpp"

namespace quorvane::py {

namespace {

struct FactorizationObject {
  PyObject_HEAD
  UniPolyFactorization value;
};

struct FactorModPObject {
  PyObject_HEAD
  UniPolyFactorModP value;
};

PyTypeObject* g_factorization_type = nullptr;
PyTypeObject* g_factor_mod_p_type = nullptr;

constexpr std::span<const Param> kNone{};

#define QV_FAST(fn) PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

template <class Object>
Object* receiver(PyObject* self, PyTypeObject* type, const char* name) {
  if (self == nullptr || !PyObject_TypeCheck(self, type)) throw_conversion_error(self != nullptr ? self : Py_None, name);
  return reinterpret_cast<Object*>(self);
}

// (first, second) as a new tuple, taking both references.
PyRef pair(PyRef first, PyRef second) {
  PyRef tuple = PyRef::checked(PyTuple_New(2));
  PyTuple_SET_ITEM(tuple.get(), 0, first.release());
  PyTuple_SET_ITEM(tuple.get(), 1, second.release());
  return tuple;
}

// --- UniPolyFactorization ------------------------------------------------------------------

void factorization_dealloc(PyObject* self) {
  reinterpret_cast<FactorizationObject*>(self)->value.~UniPolyFactorization();
  free_instance(self);
}

PyObject* factorization_unit(PyObject* self, void*) {
  return call_frame([&]() -> PyObject* {
    auto* f = receiver<FactorizationObject>(self, unipoly_factorization_type(), "UniPolyFactorization");
    return py_str(f->value.content.to_string(10)).release();
  });
}

const Signature kFactorListSig{"factor_list", "UniPolyFactorization", SigKind::Method, kNone,
                               "The (UniPoly factor, multiplicity) pairs in FLINT's order."};
QV_FAST(factorization_factor_list) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kFactorListSig, args, nargs, kwnames);
    auto* f = receiver<FactorizationObject>(self, unipoly_factorization_type(), "UniPolyFactorization");
    const auto& factors = f->value.factors;
    PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(factors.size())));
    for (size_t i = 0; i < factors.size(); ++i) {
      PyRef item = pair(make_unipoly(factors[i].first), PyRef::checked(PyLong_FromUnsignedLong(factors[i].second)));
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    return list.release();
  });
}

// --- UniPolyFactorModP -----------------------------------------------------------------------

void factor_mod_p_dealloc(PyObject* self) {
  reinterpret_cast<FactorModPObject*>(self)->value.~UniPolyFactorModP();
  free_instance(self);
}

PyObject* factor_mod_p_modulus(PyObject* self, void*) {
  return call_frame([&]() -> PyObject* {
    auto* f = receiver<FactorModPObject>(self, unipoly_factor_mod_p_type(), "UniPolyFactorModP");
    return PyLong_FromUnsignedLongLong(f->value.modulus);
  });
}

const Signature kModPFactorListSig{"factor_list", "UniPolyFactorModP", SigKind::Method, kNone,
                                   "The (coefficients of a monic factor, multiplicity) pairs, constant term "
                                   "first, residues in [0, p)."};
QV_FAST(factor_mod_p_factor_list) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kModPFactorListSig, args, nargs, kwnames);
    auto* f = receiver<FactorModPObject>(self, unipoly_factor_mod_p_type(), "UniPolyFactorModP");
    const auto& factors = f->value.factors;
    PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(factors.size())));
    for (size_t i = 0; i < factors.size(); ++i) {
      const auto& coeffs = factors[i].first;
      PyRef c = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(coeffs.size())));
      for (size_t k = 0; k < coeffs.size(); ++k) {
        PyList_SET_ITEM(c.get(), static_cast<Py_ssize_t>(k), PyRef::checked(PyLong_FromUnsignedLongLong(coeffs[k])).release());
      }
      PyRef item = pair(std::move(c), PyRef::checked(PyLong_FromLong(factors[i].second)));
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    return list.release();
  });
}

// --- factor_univariate_mod_p ---------------------------------------------------------------------

const Param kModPParams[] = {{"coeffs"}, {"modulus"}};
const Signature kFactorModPSig{"factor_univariate_mod_p", nullptr, SigKind::Function, kModPParams,
                               "Factor the polynomial with these int coefficients (constant term first) over "
                               "F_p for a prime `modulus`; raises FactorError for a modulus that is not prime "
                               "and for the zero polynomial."};
QV_FAST(factor_univariate_mod_p_py) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kFactorModPSig, args, nargs, kwnames);
    std::vector<int64_t> coeffs = i64_list_arg(a[0], "coeffs");
    uint64_t p = u64_arg(a[1], "modulus");
    return make_unipoly_factor_mod_p(factor_univariate_mod_p(coeffs, p)).release();
  });
}

}  // namespace

PyRef make_unipoly_factorization(UniPolyFactorization value) {
  auto* obj = alloc_instance<FactorizationObject>(unipoly_factorization_type());
  new (&obj->value) UniPolyFactorization(std::move(value));
  return PyRef::steal(reinterpret_cast<PyObject*>(obj));
}

PyRef make_unipoly_factor_mod_p(UniPolyFactorModP value) {
  auto* obj = alloc_instance<FactorModPObject>(unipoly_factor_mod_p_type());
  new (&obj->value) UniPolyFactorModP(std::move(value));
  return PyRef::steal(reinterpret_cast<PyObject*>(obj));
}

PyTypeObject* unipoly_factorization_type() {
  if (g_factorization_type != nullptr) return g_factorization_type;
  static PyMethodDef* methods = make_method_table({{&kFactorListSig, factorization_factor_list}});
  static PyGetSetDef getset[] = {
      {"unit", factorization_unit, nullptr, "The signed content as decimal text.", nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
      {Py_tp_dealloc, reinterpret_cast<void*>(factorization_dealloc)},
      {Py_tp_methods, methods},
      {Py_tp_getset, getset},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.UniPolyFactorization", sizeof(FactorizationObject), 0, Py_TPFLAGS_DEFAULT,
                             slots};
  static const ClassSpec cls{"UniPolyFactorization", nullptr, nullptr, &type_spec};
  return class_type(cls, g_factorization_type);
}

PyTypeObject* unipoly_factor_mod_p_type() {
  if (g_factor_mod_p_type != nullptr) return g_factor_mod_p_type;
  static PyMethodDef* methods = make_method_table({{&kModPFactorListSig, factor_mod_p_factor_list}});
  static PyGetSetDef getset[] = {
      {"modulus", factor_mod_p_modulus, nullptr, "The prime modulus p.", nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
      {Py_tp_dealloc, reinterpret_cast<void*>(factor_mod_p_dealloc)},
      {Py_tp_methods, methods},
      {Py_tp_getset, getset},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.UniPolyFactorModP", sizeof(FactorModPObject), 0, Py_TPFLAGS_DEFAULT, slots};
  static const ClassSpec cls{"UniPolyFactorModP", nullptr, nullptr,
                             &type_spec};
  return class_type(cls, g_factor_mod_p_type);
}

void add_factor_mod_p_functions(ModuleBuilder& m) { m.add_function(kFactorModPSig, factor_univariate_mod_p_py); }

}  // namespace quorvane::py
