// quorvane.RationalFunction: a quotient of two integer polynomials in lowest
// terms, with + - * / and negation.
#include "python/binding/args.hpp"
#include "python/binding/constructor_args.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/poly/objects.hpp"
#include "python/poly/pooled_value.hpp"

namespace quorvane::py {

namespace {

using RationalObject = PooledValueObject<RationalFunction>;

PyTypeObject* g_rational_type = nullptr;
constexpr std::span<const Param> kNone{};

#define QV_FAST(fn) PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

bool is_rational(PyObject* o) { return PyObject_TypeCheck(o, rational_function_type()); }
RationalObject* receiver(PyObject* self) {
  return pooled_self<RationalFunction>(self, rational_function_type(), "RationalFunction");
}

// A UniPoly as a MultiPoly over `vars`, its variable at position `at`.
MultiPoly rational_function_operand(const UniPoly& p, const std::vector<ExprId>& vars, size_t at) {
  std::vector<std::pair<ExponentKey, BigInt>> terms;
  std::vector<BigInt> coeffs = p.integer_coefficients();
  for (size_t k = 0; k < coeffs.size(); ++k) {
    if (coeffs[k].is_zero()) continue;
    ExponentKey key;
    if (k > 0) {
      key.assign(at + 1, 0);
      key[at] = static_cast<uint32_t>(k);
    }
    terms.emplace_back(std::move(key), std::move(coeffs[k]));
  }
  return MultiPoly::from_terms(vars, terms);
}

const Param kNewParams[] = {{"numer"}, {"denom"}};
const Signature kNewSig{"RationalFunction", "RationalFunction", SigKind::Constructor, kNewParams};

// Two polynomials in different variables share the list [numer's, denom's],
// so nothing cancels between unrelated variables and the result combines
// with rational functions over that list.
PyObject* rational_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return call_frame([&]() -> PyObject* {
    ConstructorArgs call(args, kwargs);
    BoundArgs<2> a(kNewSig, call.data(), call.nargs(), call.kwnames());
    const UniPoly& numer = unipoly_arg(a[0], "numer");
    const UniPoly& denom = unipoly_arg(a[1], "denom");
    std::vector<ExprId> vars{numer.var()};
    if (denom.var() != numer.var()) vars.push_back(denom.var());
    MultiPoly n = rational_function_operand(numer, vars, 0);
    MultiPoly d = rational_function_operand(denom, vars, vars.size() - 1);
    return make_rational_function(RationalFunction::make(std::move(n), std::move(d)), nullptr).release();
  });
}

const Param kFromSymbolicParams[] = {{"numer"}, {"denom"}, {"vars"}};
const Signature kFromSymbolicSig{"from_symbolic", "RationalFunction", SigKind::StaticMethod, kFromSymbolicParams,
                                 "numer / denom in lowest terms, both converted over `vars`; raises "
                                 "ConversionError when either is not an integer polynomial or denom is zero."};
QV_FAST(rational_from_symbolic) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<3> a(kFromSymbolicSig, args, nargs, kwnames);
    ExprObject* numer = expr_arg(a[0], "numer");
    ExprId denom = expr_arg_in(a[1], "denom", numer->pool);
    std::vector<ExprId> vars = expr_list_arg(a[2], "vars", numer->pool);
    RationalFunction r = RationalFunction::from_symbolic(numer->id, denom, std::move(vars), core_pool_of(numer));
    return make_rational_function(std::move(r), numer->pool).release();
  });
}

const Signature kNumerSig{"numer", "RationalFunction", SigKind::Method, kNone, "A copy of the numerator."};
QV_FAST(rational_numer) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kNumerSig, args, nargs, kwnames);
    RationalObject* r = receiver(self);
    return make_multipoly(r->value.numerator(), r->pool.get()).release();
  });
}

const Signature kDenomSig{"denom", "RationalFunction", SigKind::Method, kNone,
                          "A copy of the denominator (its greatest term positive)."};
QV_FAST(rational_denom) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kDenomSig, args, nargs, kwnames);
    RationalObject* r = receiver(self);
    return make_multipoly(r->value.denominator(), r->pool.get()).release();
  });
}

const Signature kIsZeroSig{"is_zero", "RationalFunction", SigKind::Method, kNone,
                           "True when the numerator is zero."};
QV_FAST(rational_is_zero) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kIsZeroSig, args, nargs, kwnames);
    return PyBool_FromLong(receiver(self)->value.is_zero());
  });
}

PyObject* rational_str(PyObject* self) {
  return call_frame([&]() -> PyObject* {
    RationalObject* r = as_pooled<RationalFunction>(self);
    if (r->pool) return py_str(r->value.display_with_pool(core_pool(r->pool.get()))).release();
    return py_str(r->value.to_string()).release();
  });
}

PyObject* rational_repr(PyObject* self) {
  return call_frame([&]() -> PyObject* {
    return py_str("RationalFunction(" + as_pooled<RationalFunction>(self)->value.to_string() + ")").release();
  });
}

using Operation = RationalFunction (*)(const RationalFunction&, const RationalFunction&);

PyObject* binary(PyObject* left, PyObject* right, Operation op) {
  return call_frame([&]() -> PyObject* {
    if (!is_rational(left) || !is_rational(right)) Py_RETURN_NOTIMPLEMENTED;
    RationalFunction r = op(as_pooled<RationalFunction>(left)->value, as_pooled<RationalFunction>(right)->value);
    return make_rational_function(std::move(r), pool_of_either<RationalFunction>(left, right)).release();
  });
}

PyObject* rational_add(PyObject* a, PyObject* b) { return binary(a, b, RationalFunction::add); }
PyObject* rational_sub(PyObject* a, PyObject* b) { return binary(a, b, RationalFunction::sub); }
PyObject* rational_mul(PyObject* a, PyObject* b) { return binary(a, b, RationalFunction::mul); }
PyObject* rational_div(PyObject* a, PyObject* b) { return binary(a, b, RationalFunction::div); }

PyObject* rational_neg(PyObject* self) {
  return call_frame([&]() -> PyObject* {
    RationalObject* r = as_pooled<RationalFunction>(self);
    return make_rational_function(RationalFunction::neg(r->value), r->pool.get()).release();
  });
}

}  // namespace

PyRef make_rational_function(RationalFunction value, PyObject* pool) {
  return make_pooled_value(rational_function_type(), std::move(value), pool);
}

PyTypeObject* rational_function_type() {
  if (g_rational_type != nullptr) return g_rational_type;
  static PyMethodDef* methods = make_method_table({
      {&kFromSymbolicSig, rational_from_symbolic},
      {&kNumerSig, rational_numer},
      {&kDenomSig, rational_denom},
      {&kIsZeroSig, rational_is_zero},
  });
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(rational_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(pooled_value_dealloc<RationalFunction>)},
      {Py_tp_str, reinterpret_cast<void*>(rational_str)},
      {Py_tp_repr, reinterpret_cast<void*>(rational_repr)},
      {Py_nb_add, reinterpret_cast<void*>(rational_add)},
      {Py_nb_subtract, reinterpret_cast<void*>(rational_sub)},
      {Py_nb_multiply, reinterpret_cast<void*>(rational_mul)},
      {Py_nb_true_divide, reinterpret_cast<void*>(rational_div)},
      {Py_nb_negative, reinterpret_cast<void*>(rational_neg)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.RationalFunction", sizeof(RationalObject), 0, Py_TPFLAGS_DEFAULT,
                                  slots};
  static const ClassSpec cls{"RationalFunction", "(numer, denom)", nullptr, &type_spec};
  return class_type(cls, g_rational_type);
}

}  // namespace quorvane::py
