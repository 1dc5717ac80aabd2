// quorvane.UniPoly: an integer polynomial in one variable, with FLINT's
// arithmetic, gcd and factorisation over Z.
#include <new>

#include "python/binding/args.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "core/kernel/pool.hpp"
#include "python/poly/objects.hpp"

namespace quorvane::py {

namespace {

struct UniPolyObject {
  PyObject_HEAD
  UniPoly value;
};

PyTypeObject* g_unipoly_type = nullptr;

constexpr std::span<const Param> kNone{};

#define QV_FAST(fn) PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

bool is_unipoly(PyObject* o) { return PyObject_TypeCheck(o, unipoly_type()); }
const UniPoly& value_of(PyObject* o) { return reinterpret_cast<UniPolyObject*>(o)->value; }

const UniPoly& receiver(PyObject* self) {
  if (self == nullptr || !is_unipoly(self)) throw_conversion_error(self != nullptr ? self : Py_None, "UniPoly");
  return value_of(self);
}

void unipoly_dealloc(PyObject* self) {
  reinterpret_cast<UniPolyObject*>(self)->value.~UniPoly();
  free_instance(self);
}

// --- constructors ---------------------------------------------------------------------

const Param kFromSymbolicParams[] = {{"expr"}, {"var"}};
const Signature kFromSymbolicSig{"from_symbolic", "UniPoly", SigKind::StaticMethod, kFromSymbolicParams,
                                 "The integer polynomial in `var` equal to `expr`; raises ConversionError when "
                                 "`expr` is not one."};
QV_FAST(unipoly_from_symbolic) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kFromSymbolicSig, args, nargs, kwnames);
    ExprObject* expr = expr_arg(a[0], "expr");
    ExprId var = expr_arg_in(a[1], "var", expr->pool);
    return make_unipoly(UniPoly::from_symbolic(expr->id, var, core_pool_of(expr))).release();
  });
}

const Param kFromCoefficientsParams[] = {{"coefficients"}, {"var"}};
const Signature kFromCoefficientsSig{"from_coefficients", "UniPoly", SigKind::StaticMethod,
                                     kFromCoefficientsParams,
                                     "The polynomial with these Integer expressions as coefficients, constant term "
                                     "first, each in the signed 64-bit range."};
QV_FAST(unipoly_from_coefficients) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kFromCoefficientsSig, args, nargs, kwnames);
    // Arguments convert in parameter order; pools are compared once both are known.
    PyObject* coefficients_pool = nullptr;
    std::vector<ExprId> ids = expr_list_arg_shared_pool(a[0], "coefficients", &coefficients_pool);
    ExprObject* var = expr_arg(a[1], "var");
    if (coefficients_pool != nullptr && coefficients_pool != var->pool) throw_pool_mismatch();
    const ExprPool& pool = core_pool_of(var);
    std::vector<int64_t> coeffs;
    coeffs.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      const auto* n = pool.node(ids[i]).get_if<IntegerNode>();
      if (n == nullptr) {
        throw_type_error("UniPoly.from_coefficients: coefficient at index " + std::to_string(i) +
                         " is not an integer expression");
      }
      if (!n->value.fits_i64()) {
        throw_overflow_error("UniPoly.from_coefficients: coefficient at index " + std::to_string(i) +
                             " overflows i64");
      }
      coeffs.push_back(n->value.to_i64());
    }
    return make_unipoly(UniPoly(FlintPoly::from_i64_coeffs(coeffs), var->id)).release();
  });
}

// --- queries ------------------------------------------------------------------------------

const Signature kCoefficientsSig{"coefficients", "UniPoly", SigKind::Method, kNone,
                                 "The coefficients as exact ints, constant term first; [] for zero."};
QV_FAST(unipoly_coefficients) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kCoefficientsSig, args, nargs, kwnames);
    std::vector<BigInt> coeffs = receiver(self).integer_coefficients();
    PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(coeffs.size())));
    for (size_t i = 0; i < coeffs.size(); ++i) {
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pylong_from_bigint(coeffs[i]).release());
    }
    return list.release();
  });
}

const Signature kDegreeSig{"degree", "UniPoly", SigKind::Method, kNone, "The degree; -1 for zero."};
QV_FAST(unipoly_degree) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kDegreeSig, args, nargs, kwnames);
    return PyLong_FromLongLong(receiver(self).degree());
  });
}

const Signature kIsZeroSig{"is_zero", "UniPoly", SigKind::Method, kNone, "True for the zero polynomial."};
QV_FAST(unipoly_is_zero) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kIsZeroSig, args, nargs, kwnames);
    return PyBool_FromLong(receiver(self).is_zero());
  });
}

const Param kOtherParam[] = {{"other"}};
const Signature kGcdSig{"gcd", "UniPoly", SigKind::Method, kOtherParam,
                        "The gcd in Z[x], content included, with positive leading coefficient."};
QV_FAST(unipoly_gcd) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kGcdSig, args, nargs, kwnames);
    const UniPoly& p = receiver(self);
    const UniPoly& q = unipoly_arg(a[0], "other");
    auto g = UniPoly::gcd(p, q);
    if (!g) throw_value_error("gcd: variable mismatch");
    return make_unipoly(std::move(*g)).release();
  });
}

const Signature kFactorZSig{"factor_z", "UniPoly", SigKind::Method, kNone,
                            "Irreducible factors over the integers with the signed content as `unit`."};
QV_FAST(unipoly_factor_z) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kFactorZSig, args, nargs, kwnames);
    return make_unipoly_factorization(factor_z(receiver(self))).release();
  });
}

// --- text ----------------------------------------------------------------------------------

PyObject* unipoly_str(PyObject* self) {
  return call_frame([&]() -> PyObject* { return py_str(value_of(self).to_string()).release(); });
}

PyObject* unipoly_repr(PyObject* self) {
  return call_frame([&]() -> PyObject* { return py_str("UniPoly(" + value_of(self).to_string() + ")").release(); });
}

// --- operators -----------------------------------------------------------------------------

enum class Op { Add, Sub, Mul, Rem, FloorDiv };

PyObject* binary(PyObject* left, PyObject* right, Op op) {
  return call_frame([&]() -> PyObject* {
    if (!is_unipoly(left) || !is_unipoly(right)) Py_RETURN_NOTIMPLEMENTED;
    const UniPoly& a = value_of(left);
    const UniPoly& b = value_of(right);
    // The core treats a mismatch as a broken contract; from Python it is a bad argument.
    const bool divides = op == Op::Rem || op == Op::FloorDiv;
    if (!divides && a.var() != b.var()) throw_value_error(variable_mismatch_message(a, b));
    switch (op) {
      case Op::Add:
        return make_unipoly(UniPoly::add(a, b)).release();
      case Op::Sub:
        return make_unipoly(UniPoly::sub(a, b)).release();
      case Op::Mul:
        return make_unipoly(UniPoly::mul(a, b)).release();
      case Op::Rem:
      case Op::FloorDiv: {
        const char* name = op == Op::Rem ? "%" : "//";
        if (a.var() != b.var()) throw_value_error(std::string(name) + ": variable mismatch");
        // FLINT aborts the process on a zero divisor.
        if (b.is_zero()) throw_zero_division_error(std::string("UniPoly ") + name + " by the zero polynomial");
        auto qr = UniPoly::pseudo_divrem(a, b);
        return make_unipoly(op == Op::Rem ? std::move(qr->remainder) : std::move(qr->quotient)).release();
      }
    }
    Py_RETURN_NOTIMPLEMENTED;
  });
}

PyObject* unipoly_add(PyObject* a, PyObject* b) { return binary(a, b, Op::Add); }
PyObject* unipoly_sub(PyObject* a, PyObject* b) { return binary(a, b, Op::Sub); }
PyObject* unipoly_mul(PyObject* a, PyObject* b) { return binary(a, b, Op::Mul); }
PyObject* unipoly_rem(PyObject* a, PyObject* b) { return binary(a, b, Op::Rem); }
PyObject* unipoly_floordiv(PyObject* a, PyObject* b) { return binary(a, b, Op::FloorDiv); }

// a ** n with n an int in [0, 2^32) (anything with __index__, as every int
// argument); anything else is NotImplemented. A modulus cannot be honoured
// over Z[x], so it is refused rather than ignored.
PyObject* unipoly_pow(PyObject* base, PyObject* exponent, PyObject* modulus) {
  return call_frame([&]() -> PyObject* {
    if (!is_unipoly(base)) Py_RETURN_NOTIMPLEMENTED;
    if (modulus != Py_None) throw_type_error("pow() with a modulus is not supported for UniPoly");
    if (!PyIndex_Check(exponent)) Py_RETURN_NOTIMPLEMENTED;
    PyRef index = PyRef::checked(PyNumber_Index(exponent));
    int overflow = 0;
    long long n = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (n == -1 && PyErr_Occurred()) throw PythonErrorSet{};
    if (overflow != 0 || n < 0 || n > static_cast<long long>(UINT32_MAX)) Py_RETURN_NOTIMPLEMENTED;
    return make_unipoly(UniPoly::pow(value_of(base), static_cast<uint32_t>(n))).release();
  });
}

}  // namespace

const UniPoly& unipoly_arg(PyObject* value, const char* param) {
  return with_argument(param, [&]() -> const UniPoly& {
    if (!is_unipoly(value)) throw_conversion_error(value, "UniPoly");
    return value_of(value);
  });
}

PyRef make_unipoly(UniPoly value) {
  auto* obj = alloc_instance<UniPolyObject>(unipoly_type());
  new (&obj->value) UniPoly(std::move(value));
  return PyRef::steal(reinterpret_cast<PyObject*>(obj));
}

PyTypeObject* unipoly_type() {
  if (g_unipoly_type != nullptr) return g_unipoly_type;
  static PyMethodDef* methods = make_method_table({
      {&kFromSymbolicSig, unipoly_from_symbolic},
      {&kFromCoefficientsSig, unipoly_from_coefficients},
      {&kCoefficientsSig, unipoly_coefficients},
      {&kDegreeSig, unipoly_degree},
      {&kIsZeroSig, unipoly_is_zero},
      {&kGcdSig, unipoly_gcd},
      {&kFactorZSig, unipoly_factor_z},
  });
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
      {Py_tp_dealloc, reinterpret_cast<void*>(unipoly_dealloc)},
      {Py_tp_str, reinterpret_cast<void*>(unipoly_str)},
      {Py_tp_repr, reinterpret_cast<void*>(unipoly_repr)},
      {Py_nb_add, reinterpret_cast<void*>(unipoly_add)},
      {Py_nb_subtract, reinterpret_cast<void*>(unipoly_sub)},
      {Py_nb_multiply, reinterpret_cast<void*>(unipoly_mul)},
      {Py_nb_remainder, reinterpret_cast<void*>(unipoly_rem)},
      {Py_nb_floor_divide, reinterpret_cast<void*>(unipoly_floordiv)},
      {Py_nb_power, reinterpret_cast<void*>(unipoly_pow)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.UniPoly", sizeof(UniPolyObject), 0, Py_TPFLAGS_DEFAULT, slots};
  static const ClassSpec cls{"UniPoly", nullptr, nullptr,
                             &type_spec};
  return class_type(cls, g_unipoly_type);
}

}  // namespace quorvane::py
