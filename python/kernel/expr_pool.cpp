// quorvane.ExprPool: the Python owner of one expression pool, and its builders.
#include <new>

#include "python/binding/args.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "core/kernel/pool_file.hpp"

namespace quorvane::py {

namespace {

constexpr std::span<const Param> kNone{};

PyObject* pool_new(PyTypeObject* type, PyObject* args, PyObject* kwargs);
void pool_dealloc(PyObject* self);

// Binds, checks the receiver, converts and builds; returns the new Expr.
template <size_t N, class Body>
PyObject* builder(const Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  Body&& body) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<N> a(sig, args, nargs, kwnames);
    PyObject* pool_object = pool_self(self);
    ExprId id = body(a, pool_object, core_pool(pool_object));
    return make_expr(pool_object, id).release();
  });
}

#define QV_FAST(fn) PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

// --- __enter__ / __exit__ -----------------------------------------------------------

const Signature kEnterSig{"__enter__", "ExprPool", SigKind::Method, kNone};
QV_FAST(pool_enter) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kEnterSig, args, nargs, kwnames);
    return PyRef::borrow(pool_self(self)).release();
  });
}

const Param kExitParams[] = {{"_exc_type"}, {"_exc_val"}, {"_exc_tb"}};
const Signature kExitSig{"__exit__", "ExprPool", SigKind::Method, kExitParams};
QV_FAST(pool_exit) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<3> a(kExitSig, args, nargs, kwnames);
    pool_self(self);
    Py_RETURN_FALSE;
  });
}

// --- symbol and numbers ---------------------------------------------------------------

const Param kSymbolParams[] = {{"name"}, {"domain", "None"}, {"commutative", "None"}};
const Signature kSymbolSig{"symbol", "ExprPool", SigKind::Method, kSymbolParams};
QV_FAST(pool_symbol) {
  return builder<3>(kSymbolSig, self, args, nargs, kwnames, [](auto& a, PyObject*, ExprPool& pool) {
    std::string name = str_arg(a[0], "name");
    bool commutative = a.present(2) ? bool_arg(a[2], "commutative") : true;
    Domain domain = a.present(1) ? parse_domain_arg(a[1]) : Domain::Real;
    return pool.symbol(name, domain, commutative);
  });
}

const Param kIntegerParams[] = {{"n"}};
const Signature kIntegerSig{"integer", "ExprPool", SigKind::Method, kIntegerParams};
QV_FAST(pool_integer) {
  return builder<1>(kIntegerSig, self, args, nargs, kwnames,
                    [](auto& a, PyObject*, ExprPool& pool) { return py_int_to_integer(pool, a[0]); });
}

const Param kRationalParams[] = {{"p"}, {"q"}};
const Signature kRationalSig{"rational", "ExprPool", SigKind::Method, kRationalParams};
QV_FAST(pool_rational) {
  return builder<2>(kRationalSig, self, args, nargs, kwnames, [](auto& a, PyObject*, ExprPool& pool) {
    int64_t p = i64_arg(a[0], "p");
    int64_t q = i64_arg(a[1], "q");
    if (q == 0) throw_zero_division_error("division by zero");
    return pool.rational(BigInt(p), BigInt(q));
  });
}

const Param kFuncParams[] = {{"name"}, {"args"}};
const Signature kFuncSig{
    "func", "ExprPool", SigKind::Method, kFuncParams,
    "Apply a named primitive or symbolic function: ``pool.func(\"sin\", [x])``, ``pool.func(\"f\", [n])``."};
QV_FAST(pool_func) {
  return builder<2>(kFuncSig, self, args, nargs, kwnames, [](auto& a, PyObject* po, ExprPool& pool) {
    std::string name = str_arg(a[0], "name");
    return pool.func(std::move(name), expr_list_arg(a[1], "args", po));
  });
}

const Param kArgsParam[] = {{"args"}};
const Signature kAddSig{"add", "ExprPool", SigKind::Method, kArgsParam,
                        "Build an addition node: ``pool.add([x, y, z])`` \xE2\x86\x92 `x + y + z`.\n\n"
                        "Children are sorted canonically so ``pool.add([b, a]) == pool.add([a, b])``."};
QV_FAST(pool_add) {
  return builder<1>(kAddSig, self, args, nargs, kwnames, [](auto& a, PyObject* po, ExprPool& pool) {
    return pool.add(expr_list_arg(a[0], "args", po));
  });
}

const Signature kMulSig{"mul", "ExprPool", SigKind::Method, kArgsParam,
                        "Build a multiplication node: ``pool.mul([x, y, z])`` \xE2\x86\x92 `x * y * z`."};
QV_FAST(pool_mul) {
  return builder<1>(kMulSig, self, args, nargs, kwnames, [](auto& a, PyObject* po, ExprPool& pool) {
    return pool.mul(expr_list_arg(a[0], "args", po));
  });
}

const Param kFloatParams[] = {{"value"}, {"prec", "None"}};
const Signature kFloatSig{"float", "ExprPool", SigKind::Method, kFloatParams};
QV_FAST(pool_float) {
  return builder<2>(kFloatSig, self, args, nargs, kwnames, [](auto& a, PyObject*, ExprPool& pool) {
    double value = f64_arg(a[0], "value");
    uint32_t prec = a.present(1) ? u32_arg(a[1], "prec") : 53;
    if (prec == 0 || prec > kMaxUserPrecision) {
      throw_value_error("float precision must be between 1 and " + std::to_string(kMaxUserPrecision) +
                        " bits, got " + std::to_string(prec));
    }
    return pool.float_(value, prec);
  });
}

// --- one- and two-argument builders ------------------------------------------------------

const Param kArgParam[] = {{"arg"}};
const Signature kBigOSig{"big_o", "ExprPool", SigKind::Method, kArgParam,
                         "`O(arg)` \xE2\x80\x94 Landau remainder bound (the BigO node of the series layer)."};
QV_FAST(pool_big_o) {
  return builder<1>(kBigOSig, self, args, nargs, kwnames, [](auto& a, PyObject* po, ExprPool& pool) {
    return pool.big_o(expr_arg_in(a[0], "arg", po));
  });
}

const Signature kPosInfinitySig{"pos_infinity", "ExprPool", SigKind::Method, kNone,
                                "Canonical `+\xE2\x88\x9E` for ``limit(..., oo)`` (the symbol named by the Unicode "
                                "sign \"\xE2\x88\x9E\", domain Positive)."};
QV_FAST(pool_pos_infinity) {
  return builder<1>(kPosInfinitySig, self, args, nargs, kwnames,
                    [](auto&, PyObject*, ExprPool& pool) { return pool.pos_infinity(); });
}

const Param kABParams[] = {{"a"}, {"b"}};
#define QV_TWO_ARG_BUILDER(fn, pyname, method)                                                              \
  const Signature k_##fn##_sig{pyname, "ExprPool", SigKind::Method, kABParams};                              \
  QV_FAST(fn) {                                                                                              \
    return builder<2>(k_##fn##_sig, self, args, nargs, kwnames, [](auto& a, PyObject* po, ExprPool& pool) { \
      ExprId x = expr_arg_in(a[0], "a", po);                                                                 \
      ExprId y = expr_arg_in(a[1], "b", po);                                                                 \
      return pool.method(x, y);                                                                              \
    });                                                                                                      \
  }
QV_TWO_ARG_BUILDER(pool_lt, "lt", lt)
QV_TWO_ARG_BUILDER(pool_le, "le", le)
QV_TWO_ARG_BUILDER(pool_gt, "gt", gt)
QV_TWO_ARG_BUILDER(pool_ge, "ge", ge)
QV_TWO_ARG_BUILDER(pool_pred_eq, "pred_eq", pred_eq)
QV_TWO_ARG_BUILDER(pool_pred_ne, "pred_ne", pred_ne)

const Signature kPredAndSig{"pred_and", "ExprPool", SigKind::Method, kArgsParam};
QV_FAST(pool_pred_and) {
  return builder<1>(kPredAndSig, self, args, nargs, kwnames, [](auto& a, PyObject* po, ExprPool& pool) {
    return pool.pred_and(expr_list_arg(a[0], "args", po));
  });
}
const Signature kPredOrSig{"pred_or", "ExprPool", SigKind::Method, kArgsParam};
QV_FAST(pool_pred_or) {
  return builder<1>(kPredOrSig, self, args, nargs, kwnames, [](auto& a, PyObject* po, ExprPool& pool) {
    return pool.pred_or(expr_list_arg(a[0], "args", po));
  });
}
const Param kAParam[] = {{"a"}};
const Signature kPredNotSig{"pred_not", "ExprPool", SigKind::Method, kAParam};
QV_FAST(pool_pred_not) {
  return builder<1>(kPredNotSig, self, args, nargs, kwnames, [](auto& a, PyObject* po, ExprPool& pool) {
    return pool.pred_not(expr_arg_in(a[0], "a", po));
  });
}
const Signature kPredTrueSig{"pred_true", "ExprPool", SigKind::Method, kNone};
QV_FAST(pool_pred_true) {
  return builder<1>(kPredTrueSig, self, args, nargs, kwnames,
                    [](auto&, PyObject*, ExprPool& pool) { return pool.pred_true(); });
}
const Signature kPredFalseSig{"pred_false", "ExprPool", SigKind::Method, kNone};
QV_FAST(pool_pred_false) {
  return builder<1>(kPredFalseSig, self, args, nargs, kwnames,
                    [](auto&, PyObject*, ExprPool& pool) { return pool.pred_false(); });
}

const Param kVarBodyParams[] = {{"var"}, {"body"}};
const Signature kForallSig{"forall", "ExprPool", SigKind::Method, kVarBodyParams,
                           "Universal quantifier: ``\xE2\x88\x80 var . body`` (first-order logic)."};
QV_FAST(pool_forall) {
  return builder<2>(kForallSig, self, args, nargs, kwnames, [](auto& a, PyObject* po, ExprPool& pool) {
    ExprId var = expr_arg_in(a[0], "var", po);
    ExprId body = expr_arg_in(a[1], "body", po);
    return pool.forall(var, body);
  });
}
const Signature kExistsSig{"exists", "ExprPool", SigKind::Method, kVarBodyParams,
                           "Existential quantifier: ``\xE2\x88\x83 var . body``."};
QV_FAST(pool_exists) {
  return builder<2>(kExistsSig, self, args, nargs, kwnames, [](auto& a, PyObject* po, ExprPool& pool) {
    ExprId var = expr_arg_in(a[0], "var", po);
    ExprId body = expr_arg_in(a[1], "body", po);
    return pool.exists(var, body);
  });
}

// --- pool files -------------------------------------------------------------------------------

const Param kPathParam[] = {{"path"}};
const Signature kSaveToSig{"save_to", "ExprPool", SigKind::Method, kPathParam,
                           "Write the pool to `path` atomically (temp + rename).  Raises `IoError`\n"
                           "on any filesystem failure."};
QV_FAST(pool_save_to) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kSaveToSig, args, nargs, kwnames);
    PyObject* pool_object = pool_self(self);
    std::string path = str_arg(a[0], "path");
    checkpoint(core_pool(pool_object), path);
    Py_RETURN_NONE;
  });
}

const Signature kLoadFromSig{"load_from", "ExprPool", SigKind::StaticMethod, kPathParam,
                             "Load a persisted pool from `path`.  Returns a new `ExprPool`.\n"
                             "Raises `FileNotFoundError` if `path` does not exist, `IoError` for\n"
                             "other failures."};
QV_FAST(pool_load_from) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kLoadFromSig, args, nargs, kwnames);
    std::string path = str_arg(a[0], "path");
    PyRef pool_object = make_pool();
    if (load_from(path, core_pool(pool_object.get())) == LoadStatus::NotFound) {
      throw BuiltinError{PyExc_FileNotFoundError, "pool file not found: " + path, {}};
    }
    return pool_object.release();
  });
}

// --- the type -------------------------------------------------------------------------------

const Signature kPoolNewSig{"ExprPool", "ExprPool", SigKind::Constructor, kNone};

PyObject* pool_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return call_frame([&]() -> PyObject* {
    // The constructor takes no arguments; reuse the binder for its messages.
    Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    if (nargs > 0) {
      throw_type_error(kPoolNewSig.error_name() + " takes 0 positional arguments but " + std::to_string(nargs) +
                       (nargs == 1 ? " was" : " were") + " given");
    }
    if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) > 0) {
      PyObject *key = nullptr, *value = nullptr;
      Py_ssize_t pos = 0;
      PyDict_Next(kwargs, &pos, &key, &value);
      PyRef text = PyRef::checked(PyObject_Str(key));
      const char* name = PyUnicode_AsUTF8(text.get());
      if (name == nullptr) throw PythonErrorSet{};  // a name that is not valid UTF-8
      throw_type_error(kPoolNewSig.error_name() + " got an unexpected keyword argument '" + name + "'");
    }
    auto* obj = alloc_instance<PoolObject>(type);
    new (&obj->pool) ExprPool();
    return reinterpret_cast<PyObject*>(obj);
  });
}

void pool_dealloc(PyObject* self) {
  reinterpret_cast<PoolObject*>(self)->pool.~ExprPool();
  free_instance(self);
}

PyTypeObject* g_pool_type = nullptr;

}  // namespace

PyObject* pool_self(PyObject* self) {
  if (self == nullptr || !is_pool(self)) throw_conversion_error(self != nullptr ? self : Py_None, "ExprPool");
  return self;
}

PyRef make_pool() {
  PyTypeObject* type = pool_type();
  auto* obj = alloc_instance<PoolObject>(type);
  new (&obj->pool) ExprPool();
  return PyRef::steal(reinterpret_cast<PyObject*>(obj));
}

PyTypeObject* pool_type() {
  if (g_pool_type != nullptr) return g_pool_type;
  static PyMethodDef* methods = make_method_table({
      {&kEnterSig, pool_enter},         {&kExitSig, pool_exit},
      {&kSymbolSig, pool_symbol},       {&kIntegerSig, pool_integer},
      {&kRationalSig, pool_rational},   {&kFuncSig, pool_func},
      {&kAddSig, pool_add},             {&kMulSig, pool_mul},
      {&kFloatSig, pool_float},         {&kBigOSig, pool_big_o},
      {&kPosInfinitySig, pool_pos_infinity},
      {&k_pool_lt_sig, pool_lt},        {&k_pool_le_sig, pool_le},
      {&k_pool_gt_sig, pool_gt},        {&k_pool_ge_sig, pool_ge},
      {&k_pool_pred_eq_sig, pool_pred_eq}, {&k_pool_pred_ne_sig, pool_pred_ne},
      {&kPredAndSig, pool_pred_and},    {&kPredOrSig, pool_pred_or},
      {&kPredNotSig, pool_pred_not},    {&kPredTrueSig, pool_pred_true},
      {&kPredFalseSig, pool_pred_false}, {&kForallSig, pool_forall},
      {&kExistsSig, pool_exists},       {&kSaveToSig, pool_save_to},
      {&kLoadFromSig, pool_load_from},
  });
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(pool_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(pool_dealloc)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.ExprPool", sizeof(PoolObject), 0, Py_TPFLAGS_DEFAULT,
                             slots};
  static const ClassSpec cls{"ExprPool", "()", nullptr, &type_spec};
  return class_type(cls, g_pool_type);
}

}  // namespace quorvane::py
