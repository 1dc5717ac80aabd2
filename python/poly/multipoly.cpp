// quorvane.MultiPoly and quorvane.MultiPolyFactorization: sparse integer
// polynomials in several variables, with FLINT's arithmetic, gcd, exact
// division and factorisation.
#include "python/binding/args.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/poly/objects.hpp"
#include "python/poly/pooled_value.hpp"

namespace quorvane::py {

namespace {

using MultiPolyObject = PooledValueObject<MultiPoly>;

struct FactorizationObject {
  PyObject_HEAD
  MultiPolyFactorization value;
};

PyTypeObject* g_multipoly_type = nullptr;
PyTypeObject* g_factorization_type = nullptr;

constexpr std::span<const Param> kNone{};
constexpr const char* kVarsMismatch = "MultiPoly arithmetic requires matching variable lists";

#define QV_FAST(fn) PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

bool is_multipoly(PyObject* o) { return PyObject_TypeCheck(o, multipoly_type()); }
MultiPolyObject* receiver(PyObject* self) { return pooled_self<MultiPoly>(self, multipoly_type(), "MultiPoly"); }
MultiPolyObject* multipoly_arg(PyObject* value, const char* param) {
  return pooled_arg<MultiPoly>(value, multipoly_type(), "MultiPoly", param);
}

// --- constructors and queries -------------------------------------------------------------

const Param kFromSymbolicParams[] = {{"expr"}, {"vars"}};
const Signature kFromSymbolicSig{"from_symbolic", "MultiPoly", SigKind::StaticMethod, kFromSymbolicParams,
                                 "The integer polynomial over the variables `vars` (in that order) equal to "
                                 "`expr`; raises ConversionError when `expr` is not one."};
QV_FAST(multipoly_from_symbolic) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kFromSymbolicSig, args, nargs, kwnames);
    ExprObject* expr = expr_arg(a[0], "expr");
    std::vector<ExprId> vars = expr_list_arg(a[1], "vars", expr->pool);
    return make_multipoly(MultiPoly::from_symbolic(expr->id, std::move(vars), core_pool_of(expr)), expr->pool)
        .release();
  });
}

const Param kOtherParam[] = {{"other"}};
const Signature kGcdSig{"gcd", "MultiPoly", SigKind::Method, kOtherParam,
                        "The gcd over the integers, its greatest term positive; ValueError for different "
                        "variable lists or a zero operand."};
QV_FAST(multipoly_gcd) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kGcdSig, args, nargs, kwnames);
    MultiPolyObject* p = receiver(self);
    MultiPolyObject* q = multipoly_arg(a[0], "other");
    auto g = MultiPoly::gcd(p->value, q->value);
    if (!g) throw_value_error("gcd: incompatible variable lists or zero polynomial");
    return make_multipoly(std::move(*g), pool_of_either<MultiPoly>(self, a[0])).release();
  });
}

// The divisor checks every division shares: one variable list, and never
// the zero polynomial (FLINT stops the process on one).
void check_division(const MultiPoly& a, const MultiPoly& b, const char* what) {
  if (!MultiPoly::vars_match(a, b)) throw_value_error(kVarsMismatch);
  if (b.is_zero()) throw_zero_division_error(std::string("MultiPoly ") + what + " by the zero polynomial");
}

const Signature kDividesSig{"divides", "MultiPoly", SigKind::Method, kOtherParam,
                            "The exact quotient self / other, or None when `other` does not divide `self`; "
                            "ZeroDivisionError for a zero `other`."};
QV_FAST(multipoly_divides) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kDividesSig, args, nargs, kwnames);
    MultiPolyObject* p = receiver(self);
    MultiPolyObject* q = multipoly_arg(a[0], "other");
    check_division(p->value, q->value, "division");
    auto r = MultiPoly::divides(p->value, q->value);
    if (!r) Py_RETURN_NONE;
    return make_multipoly(std::move(*r), pool_of_either<MultiPoly>(self, a[0])).release();
  });
}

const Signature kPrimitivePartSig{"primitive_part", "MultiPoly", SigKind::Method, kNone,
                                  "Every coefficient divided by the integer content (signs kept)."};
QV_FAST(multipoly_primitive_part) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kPrimitivePartSig, args, nargs, kwnames);
    MultiPolyObject* p = receiver(self);
    return make_multipoly(p->value.primitive_part(), p->pool.get()).release();
  });
}

const Signature kContentSig{"integer_content", "MultiPoly", SigKind::Method, kNone,
                            "The gcd of the coefficients as decimal text; \"0\" for zero."};
QV_FAST(multipoly_integer_content) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kContentSig, args, nargs, kwnames);
    return py_str(receiver(self)->value.integer_content().to_string(10)).release();
  });
}

const Signature kTotalDegreeSig{"total_degree", "MultiPoly", SigKind::Method, kNone,
                                "The largest exponent sum over the terms; 0 for zero."};
QV_FAST(multipoly_total_degree) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kTotalDegreeSig, args, nargs, kwnames);
    return PyLong_FromUnsignedLongLong(receiver(self)->value.total_degree());
  });
}

const Signature kIsZeroSig{"is_zero", "MultiPoly", SigKind::Method, kNone, "True for the zero polynomial."};
QV_FAST(multipoly_is_zero) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kIsZeroSig, args, nargs, kwnames);
    return PyBool_FromLong(receiver(self)->value.is_zero());
  });
}

const Signature kFactorZSig{"factor_z", "MultiPoly", SigKind::Method, kNone,
                            "Irreducible factors over the integers with FLINT's constant as `unit`."};
QV_FAST(multipoly_factor_z) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kFactorZSig, args, nargs, kwnames);
    return make_multipoly_factorization(receiver(self)->value.factor_z()).release();
  });
}

// --- text ----------------------------------------------------------------------------------

PyObject* multipoly_str(PyObject* self) {
  return call_frame([&]() -> PyObject* {
    MultiPolyObject* p = as_pooled<MultiPoly>(self);
    if (p->pool) return py_str(p->value.display_with_pool(core_pool(p->pool.get()))).release();
    return py_str(p->value.to_string()).release();
  });
}

PyObject* multipoly_repr(PyObject* self) {
  return call_frame([&]() -> PyObject* {
    return py_str("MultiPoly(" + as_pooled<MultiPoly>(self)->value.to_string() + ")").release();
  });
}

// --- operators -----------------------------------------------------------------------------

enum class Op { Add, Sub, Mul, FloorDiv, Rem };

PyObject* binary(PyObject* left, PyObject* right, Op op) {
  return call_frame([&]() -> PyObject* {
    if (!is_multipoly(left) || !is_multipoly(right)) Py_RETURN_NOTIMPLEMENTED;
    const MultiPoly& a = as_pooled<MultiPoly>(left)->value;
    const MultiPoly& b = as_pooled<MultiPoly>(right)->value;
    PyObject* pool = pool_of_either<MultiPoly>(left, right);
    if (op == Op::FloorDiv || op == Op::Rem) {
      check_division(a, b, op == Op::Rem ? "%" : "//");
      MultiPoly::DivRem qr = MultiPoly::divrem(a, b);
      return make_multipoly(op == Op::Rem ? std::move(qr.remainder) : std::move(qr.quotient), pool).release();
    }
    if (!MultiPoly::vars_match(a, b)) throw_value_error(kVarsMismatch);
    switch (op) {
      case Op::Add: return make_multipoly(MultiPoly::add(a, b), pool).release();
      case Op::Sub: return make_multipoly(MultiPoly::sub(a, b), pool).release();
      default: return make_multipoly(MultiPoly::mul(a, b), pool).release();
    }
  });
}

PyObject* multipoly_add(PyObject* a, PyObject* b) { return binary(a, b, Op::Add); }
PyObject* multipoly_sub(PyObject* a, PyObject* b) { return binary(a, b, Op::Sub); }
PyObject* multipoly_mul(PyObject* a, PyObject* b) { return binary(a, b, Op::Mul); }
PyObject* multipoly_floordiv(PyObject* a, PyObject* b) { return binary(a, b, Op::FloorDiv); }
PyObject* multipoly_rem(PyObject* a, PyObject* b) { return binary(a, b, Op::Rem); }

// --- MultiPolyFactorization -------------------------------------------------------------------

void factorization_dealloc(PyObject* self) {
  reinterpret_cast<FactorizationObject*>(self)->value.~MultiPolyFactorization();
  free_instance(self);
}

FactorizationObject* factorization_self(PyObject* self) {
  if (self == nullptr || !PyObject_TypeCheck(self, multipoly_factorization_type())) {
    throw_conversion_error(self != nullptr ? self : Py_None, "MultiPolyFactorization");
  }
  return reinterpret_cast<FactorizationObject*>(self);
}

PyObject* factorization_unit(PyObject* self, void*) {
  return call_frame([&]() -> PyObject* {
    return py_str(factorization_self(self)->value.constant.to_string(10)).release();
  });
}

const Signature kFactorListSig{"factor_list", "MultiPolyFactorization", SigKind::Method, kNone,
                               "The (MultiPoly factor, multiplicity) pairs in FLINT's order; the factors hold "
                               "no pool and print with x0, x1, ..."};
QV_FAST(factorization_factor_list) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kFactorListSig, args, nargs, kwnames);
    const auto& factors = factorization_self(self)->value.factors;
    PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(factors.size())));
    for (size_t i = 0; i < factors.size(); ++i) {
      PyRef tuple = PyRef::checked(PyTuple_New(2));
      PyTuple_SET_ITEM(tuple.get(), 0, make_multipoly(factors[i].first, nullptr).release());
      PyTuple_SET_ITEM(tuple.get(), 1, PyRef::checked(PyLong_FromLong(factors[i].second)).release());
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), tuple.release());
    }
    return list.release();
  });
}

}  // namespace

PyRef make_multipoly(MultiPoly value, PyObject* pool) {
  return make_pooled_value(multipoly_type(), std::move(value), pool);
}

PyRef make_multipoly_factorization(MultiPolyFactorization value) {
  auto* obj = alloc_instance<FactorizationObject>(multipoly_factorization_type());
  new (&obj->value) MultiPolyFactorization(std::move(value));
  return PyRef::steal(reinterpret_cast<PyObject*>(obj));
}

PyTypeObject* multipoly_type() {
  if (g_multipoly_type != nullptr) return g_multipoly_type;
  static PyMethodDef* methods = make_method_table({
      {&kFromSymbolicSig, multipoly_from_symbolic},
      {&kGcdSig, multipoly_gcd},
      {&kDividesSig, multipoly_divides},
      {&kPrimitivePartSig, multipoly_primitive_part},
      {&kContentSig, multipoly_integer_content},
      {&kTotalDegreeSig, multipoly_total_degree},
      {&kIsZeroSig, multipoly_is_zero},
      {&kFactorZSig, multipoly_factor_z},
  });
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
      {Py_tp_dealloc, reinterpret_cast<void*>(pooled_value_dealloc<MultiPoly>)},
      {Py_tp_str, reinterpret_cast<void*>(multipoly_str)},
      {Py_tp_repr, reinterpret_cast<void*>(multipoly_repr)},
      {Py_nb_add, reinterpret_cast<void*>(multipoly_add)},
      {Py_nb_subtract, reinterpret_cast<void*>(multipoly_sub)},
      {Py_nb_multiply, reinterpret_cast<void*>(multipoly_mul)},
      {Py_nb_floor_divide, reinterpret_cast<void*>(multipoly_floordiv)},
      {Py_nb_remainder, reinterpret_cast<void*>(multipoly_rem)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.MultiPoly", sizeof(MultiPolyObject), 0, Py_TPFLAGS_DEFAULT, slots};
  static const ClassSpec cls{"MultiPoly", nullptr, nullptr, &type_spec};
  return class_type(cls, g_multipoly_type);
}

PyTypeObject* multipoly_factorization_type() {
  if (g_factorization_type != nullptr) return g_factorization_type;
  static PyMethodDef* methods = make_method_table({{&kFactorListSig, factorization_factor_list}});
  static PyGetSetDef getset[] = {
      {"unit", factorization_unit, nullptr, "FLINT's signed constant (unit and content) as decimal text.", nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
      {Py_tp_dealloc, reinterpret_cast<void*>(factorization_dealloc)},
      {Py_tp_methods, methods},
      {Py_tp_getset, getset},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.MultiPolyFactorization", sizeof(FactorizationObject), 0,
                                  Py_TPFLAGS_DEFAULT, slots};
  static const ClassSpec cls{"MultiPolyFactorization", nullptr, nullptr, &type_spec};
  return class_type(cls, g_factorization_type);
}

}  // namespace quorvane::py
