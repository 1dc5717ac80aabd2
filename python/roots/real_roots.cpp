// quorvane.RootInterval, real_roots and refine_root.
#include <charconv>
#include <new>

#include "python/ball/ball_object.hpp"
#include "python/binding/args.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/roots/registration.hpp"
#include "core/poly/unipoly.hpp"
#include "core/roots/real_roots.hpp"
#include "core/roots/refine_root.hpp"

namespace quorvane::py {

namespace {

struct RootIntervalObject {
  PyObject_HEAD
  RootInterval value;
};

PyTypeObject* g_root_interval_type = nullptr;

constexpr std::span<const Param> kNone{};

#define QV_FAST(fn) PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

RootIntervalObject* receiver(PyObject* self) {
  if (self == nullptr || !PyObject_TypeCheck(self, root_interval_type())) {
    throw_conversion_error(self != nullptr ? self : Py_None, "RootInterval");
  }
  return reinterpret_cast<RootIntervalObject*>(self);
}

PyRef make_root_interval(RootInterval value) {
  auto* obj = alloc_instance<RootIntervalObject>(root_interval_type());
  new (&obj->value) RootInterval(std::move(value));
  return PyRef::steal(reinterpret_cast<PyObject*>(obj));
}

void root_interval_dealloc(PyObject* self) {
  reinterpret_cast<RootIntervalObject*>(self)->value.~RootInterval();
  free_instance(self);
}

PyObject* root_interval_lo(PyObject* self, void*) {
  return call_frame([&]() -> PyObject* { return PyFloat_FromDouble(receiver(self)->value.lo_f64()); });
}

PyObject* root_interval_hi(PyObject* self, void*) {
  return call_frame([&]() -> PyObject* { return PyFloat_FromDouble(receiver(self)->value.hi_f64()); });
}

PyRef exact_pair(const BigRat& q) {
  auto [num, den] = RootInterval::exact_text(q);
  PyRef tuple = PyRef::checked(PyTuple_New(2));
  PyTuple_SET_ITEM(tuple.get(), 0, py_str(num).release());
  PyTuple_SET_ITEM(tuple.get(), 1, py_str(den).release());
  return tuple;
}

const Signature kLoExactSig{"lo_exact", "RootInterval", SigKind::Method, kNone,
                            "(numerator, denominator) of the lower end as decimal texts, denominator positive."};
QV_FAST(root_interval_lo_exact) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kLoExactSig, args, nargs, kwnames);
    return exact_pair(receiver(self)->value.lo).release();
  });
}

const Signature kHiExactSig{"hi_exact", "RootInterval", SigKind::Method, kNone,
                            "(numerator, denominator) of the upper end as decimal texts, denominator positive."};
QV_FAST(root_interval_hi_exact) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kHiExactSig, args, nargs, kwnames);
    return exact_pair(receiver(self)->value.hi).release();
  });
}

// The shortest decimal that reads back to x, without an exponent.
std::string plain_double(double x) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

PyObject* root_interval_repr(PyObject* self) {
  return call_frame([&]() -> PyObject* {
    const RootInterval& r = receiver(self)->value;
    const double lo = r.lo_f64(), hi = r.hi_f64();
    std::string text = lo == hi ? "RootInterval(" + plain_double(lo) + ")"
                                : "RootInterval(" + plain_double(lo) + ", " + plain_double(hi) + ")";
    return py_str(text).release();
  });
}

// --- functions -------------------------------------------------------------------------------

const Param kRealRootsParams[] = {{"poly"}, {"var"}};
const Signature kRealRootsSig{"real_roots", nullptr, SigKind::Function, kRealRootsParams,
                              "Isolating intervals with exact rational ends of every distinct real root of an "
                              "integer polynomial in `var`, sorted by lower end; raises RealRootError."};
QV_FAST(real_roots_py) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kRealRootsSig, args, nargs, kwnames);
    ExprObject* poly = expr_arg(a[0], "poly");
    ExprId var = expr_arg_in(a[1], "var", poly->pool);
    std::vector<RootInterval> roots = real_roots(poly->id, var, core_pool_of(poly));
    PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(roots.size())));
    for (size_t i = 0; i < roots.size(); ++i) {
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), make_root_interval(std::move(roots[i])).release());
    }
    return list.release();
  });
}

const Param kRefineParams[] = {{"poly"}, {"interval"}, {"var"}};
const Signature kRefineSig{"refine_root", nullptr, SigKind::Function, kRefineParams,
                           "A 53-bit ArbBall enclosing the root of `poly` isolated by `interval`; raises "
                           "RealRootError when `poly` is not an integer polynomial in `var` or the interval "
                           "isolates no root of it."};
QV_FAST(refine_root_py) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<3> a(kRefineSig, args, nargs, kwnames);
    ExprObject* poly = expr_arg(a[0], "poly");
    if (!PyObject_TypeCheck(a[1], root_interval_type())) {
      with_argument("interval", [&] { throw_conversion_error(a[1], "RootInterval"); });
    }
    const RootInterval& interval = reinterpret_cast<RootIntervalObject*>(a[1])->value;
    ExprId var = expr_arg_in(a[2], "var", poly->pool);
    FlintPoly p;
    try {
      p = UniPoly::from_symbolic(poly->id, var, core_pool_of(poly)).poly();
    } catch (const ConversionError& e) {
      throw RealRootConversionError(e);
    }
    return make_ball(refine_root(p, interval, 53)).release();
  });
}

}  // namespace

PyTypeObject* root_interval_type() {
  if (g_root_interval_type != nullptr) return g_root_interval_type;
  static PyMethodDef* methods =
      make_method_table({{&kLoExactSig, root_interval_lo_exact}, {&kHiExactSig, root_interval_hi_exact}});
  static PyGetSetDef getset[] = {
      {"lo", root_interval_lo, nullptr, "The lower end as a float (truncated toward zero).", nullptr},
      {"hi", root_interval_hi, nullptr, "The upper end as a float (truncated toward zero).", nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
      {Py_tp_dealloc, reinterpret_cast<void*>(root_interval_dealloc)},
      {Py_tp_methods, methods},
      {Py_tp_getset, getset},
      {Py_tp_repr, reinterpret_cast<void*>(root_interval_repr)},
      {Py_tp_str, reinterpret_cast<void*>(root_interval_repr)},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.RootInterval", sizeof(RootIntervalObject), 0, Py_TPFLAGS_DEFAULT, slots};
  static const ClassSpec cls{"RootInterval", nullptr,
                             "An isolating interval of one real root: exact rational ends lo <= hi, lo == hi for "
                             "a rational root.",
                             &type_spec};
  return class_type(cls, g_root_interval_type);
}

void add_real_root_functions(ModuleBuilder& m) {
  m.add_function(kRealRootsSig, real_roots_py);
  m.add_function(kRefineSig, refine_root_py);
}

}  // namespace quorvane::py
