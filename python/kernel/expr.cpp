// quorvane.Expr: one expression of a pool, its operators, equality, hash and views.
#include <cstring>

#include "python/binding/args.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "core/render/display.hpp"
#include "core/render/latex.hpp"
#include "core/render/unicode.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

namespace {

PyTypeObject* g_expr_type = nullptr;

constexpr std::span<const Param> kNone{};

// SipHash-1-3 with both keys zero over the id's four little-endian bytes: the
// hash is the same in every process and run.
uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
void sip_round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
  v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}
uint64_t siphash13_u32(uint32_t value) {
  uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL;
  uint64_t v2 = 0x6c7967656e657261ULL, v3 = 0x7465646279746573ULL;
  const uint64_t block = (uint64_t(4) << 56) | uint64_t(value);
  v3 ^= block;
  sip_round(v0, v1, v2, v3);
  v0 ^= block;
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

void expr_dealloc(PyObject* self) {
  Py_XDECREF(as_expr(self)->pool);
  free_instance(self);
}

PyObject* expr_str(PyObject* self) {
  return call_frame([&]() -> PyObject* {
    ExprObject* e = as_expr(self);
    return py_str(to_plain(core_pool_of(e), e->id)).release();
  });
}

Py_hash_t expr_hash(PyObject* self) {
  int64_t h = static_cast<int64_t>(siphash13_u32(as_expr(self)->id));
  return h == -1 ? -2 : static_cast<Py_hash_t>(h);
}

PyObject* expr_richcompare(PyObject* a, PyObject* b, int op) {
  return call_frame([&]() -> PyObject* {
    if (op == Py_EQ) {
      if (!is_expr(a) || !is_expr(b)) Py_RETURN_NOTIMPLEMENTED;
      // Ids mean the same thing only within one pool object.
      bool equal = as_expr(a)->pool == as_expr(b)->pool && as_expr(a)->id == as_expr(b)->id;
      return PyBool_FromLong(equal);
    }
    if (op == Py_NE) {
      int equal = PyObject_RichCompareBool(a, b, Py_EQ);
      if (equal < 0) throw PythonErrorSet{};
      return PyBool_FromLong(!equal);
    }
    Py_RETURN_NOTIMPLEMENTED;
  });
}

enum class BinOp { Add, Sub, Mul, Div };

// Pair constructors: a result the pool already holds costs no allocation.
ExprId build_binary(ExprPool& pool, ExprId l, ExprId r, BinOp op) {
  switch (op) {
    case BinOp::Add:
      return pool.add_pair(l, r);
    case BinOp::Sub: {
      ExprId m = pool.integer_i64(-1);
      ExprId t = pool.mul_pair(m, r);
      return pool.add_pair(l, t);
    }
    case BinOp::Mul:
      return pool.mul_pair(l, r);
    case BinOp::Div: {
      ExprId m = pool.integer_i64(-1);
      ExprId t = pool.pow(r, m);
      return pool.mul_pair(l, t);
    }
  }
  return l;
}

PyObject* binary(PyObject* left, PyObject* right, BinOp op) {
  return call_frame([&]() -> PyObject* {
    if (is_expr(left)) {
      PyObject* pool_object = as_expr(left)->pool;
      if (auto r = expr_operand_to_id(pool_object, right)) {
        return make_expr(pool_object, build_binary(core_pool(pool_object), as_expr(left)->id, *r, op)).release();
      }
    }
    if (is_expr(right)) {
      PyObject* pool_object = as_expr(right)->pool;
      if (auto l = expr_operand_to_id(pool_object, left)) {
        return make_expr(pool_object, build_binary(core_pool(pool_object), *l, as_expr(right)->id, op)).release();
      }
    }
    Py_RETURN_NOTIMPLEMENTED;
  });
}

PyObject* expr_add(PyObject* a, PyObject* b) { return binary(a, b, BinOp::Add); }
PyObject* expr_sub(PyObject* a, PyObject* b) { return binary(a, b, BinOp::Sub); }
PyObject* expr_mul(PyObject* a, PyObject* b) { return binary(a, b, BinOp::Mul); }
PyObject* expr_div(PyObject* a, PyObject* b) { return binary(a, b, BinOp::Div); }

PyObject* expr_neg(PyObject* self) {
  return call_frame([&]() -> PyObject* {
    ExprObject* e = as_expr(self);
    ExprPool& pool = core_pool_of(e);
    ExprId m = pool.integer_i64(-1);
    return make_expr(e->pool, pool.mul_pair(m, e->id)).release();
  });
}

// a ** e and pow(a, e, m): the exponent is a 64-bit int or an Expr of the same
// pool; the modulus is accepted and ignored.
PyObject* expr_pow(PyObject* base, PyObject* exponent, PyObject* /*modulus*/) {
  return call_frame([&]() -> PyObject* {
    if (!is_expr(base)) Py_RETURN_NOTIMPLEMENTED;
    ExprObject* b = as_expr(base);
    ExprPool& pool = core_pool_of(b);
    ExprId e;
    if (is_expr(exponent)) {
      if (as_expr(exponent)->pool != b->pool) throw_pool_mismatch();
      e = as_expr(exponent)->id;
    } else if (PyLong_Check(exponent) || (!PyFloat_Check(exponent) && PyIndex_Check(exponent))) {
      long long v = PyLong_AsLongLong(exponent);
      if (v == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        Py_RETURN_NOTIMPLEMENTED;
      }
      e = pool.integer_i64(v);
    } else {
      Py_RETURN_NOTIMPLEMENTED;
    }
    return make_expr(b->pool, pool.pow(b->id, e)).release();
  });
}

#define QV_FAST(fn) PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

ExprObject* expr_self(PyObject* self) {
  if (self == nullptr || !is_expr(self)) throw_conversion_error(self != nullptr ? self : Py_None, "Expr");
  return as_expr(self);
}

const Signature kDisplayLatexSig{"display_latex", "Expr", SigKind::Method, kNone};
QV_FAST(expr_display_latex) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kDisplayLatexSig, args, nargs, kwnames);
    ExprObject* e = expr_self(self);
    return py_str(to_latex(core_pool_of(e), e->id)).release();
  });
}

const Signature kDisplayUnicodeSig{"display_unicode", "Expr", SigKind::Method, kNone};
QV_FAST(expr_display_unicode) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kDisplayUnicodeSig, args, nargs, kwnames);
    ExprObject* e = expr_self(self);
    return py_str(to_unicode(core_pool_of(e), e->id)).release();
  });
}

const Param kPowExprParams[] = {{"exp"}};
const Signature kPowExprSig{"pow_expr", "Expr", SigKind::Method, kPowExprParams};
QV_FAST(expr_pow_expr) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kPowExprSig, args, nargs, kwnames);
    ExprObject* e = expr_self(self);
    ExprId exponent = expr_arg_in(a[0], "exp", e->pool);
    return make_expr(e->pool, core_pool_of(e).pow(e->id, exponent)).release();
  });
}

const Signature kNodeTagSig{"node_tag", "Expr", SigKind::Method, kNone};
QV_FAST(expr_node_tag) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kNodeTagSig, args, nargs, kwnames);
    ExprObject* e = expr_self(self);
    switch (core_pool_of(e).kind(e->id)) {
      case NodeKind::Symbol: return PyUnicode_FromString("symbol");
      case NodeKind::Integer: return PyUnicode_FromString("integer");
      default: return PyUnicode_FromString("other");
    }
  });
}

const char* predicate_tag(PredicateKind k) {
  static const char* const tags[] = {"lt", "le", "gt", "ge", "eq", "ne", "and", "or", "not", "true", "false"};
  return tags[static_cast<int>(k)];
}

PyRef expr_list(PyObject* pool_object, const std::vector<ExprId>& ids) {
  PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(ids.size())));
  for (size_t i = 0; i < ids.size(); ++i) {
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), make_expr(pool_object, ids[i]).release());
  }
  return list;
}

PyRef build_list(std::initializer_list<PyRef> items) {
  PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(items.size())));
  Py_ssize_t i = 0;
  for (const PyRef& item : items) PyList_SET_ITEM(list.get(), i++, PyRef(item).release());
  return list;
}

PyRef tag(const char* text) { return PyRef::checked(PyUnicode_FromString(text)); }

const Signature kNodeSig{"node", "Expr", SigKind::Method, kNone};
QV_FAST(expr_node) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kNodeSig, args, nargs, kwnames);
    ExprObject* e = expr_self(self);
    PyObject* po = e->pool;
    const ExprNode& n = core_pool_of(e).node(e->id);
    auto ex = [&](ExprId id) { return make_expr(po, id); };
    switch (n.kind()) {
      case NodeKind::Symbol:
        return build_list({tag("symbol"), py_str(n.as<SymbolNode>().name)}).release();
      case NodeKind::Integer:
        return build_list({tag("integer"), py_str(n.as<IntegerNode>().value.to_string())}).release();
      case NodeKind::Rational: {
        const BigRat& q = n.as<RationalNode>().value;
        return build_list({tag("rational"), py_str(q.numerator().to_string()), py_str(q.denominator().to_string())})
            .release();
      }
      case NodeKind::Float:
        return build_list({tag("float"), py_str(n.as<FloatNode>().value.to_decimal_string())}).release();
      case NodeKind::Add:
        return build_list({tag("add"), expr_list(po, n.as<AddNode>().terms)}).release();
      case NodeKind::Mul:
        return build_list({tag("mul"), expr_list(po, n.as<MulNode>().factors)}).release();
      case NodeKind::Pow:
        return build_list({tag("pow"), ex(n.as<PowNode>().base), ex(n.as<PowNode>().exponent)}).release();
      case NodeKind::Func:
        return build_list({tag("func"), py_str(n.as<FuncNode>().name), expr_list(po, n.as<FuncNode>().args)})
            .release();
      case NodeKind::Piecewise: {
        const auto& pw = n.as<PiecewiseNode>();
        PyRef branches = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(pw.branches.size())));
        for (size_t i = 0; i < pw.branches.size(); ++i) {
          PyRef c = ex(pw.branches[i].first), v = ex(pw.branches[i].second);
          PyRef pair = PyRef::checked(PyTuple_Pack(2, c.get(), v.get()));
          PyList_SET_ITEM(branches.get(), static_cast<Py_ssize_t>(i), pair.release());
        }
        return build_list({tag("piecewise"), branches, ex(pw.default_value)}).release();
      }
      case NodeKind::Predicate: {
        const auto& p = n.as<PredicateNode>();
        return build_list({tag("predicate"), tag(predicate_tag(p.kind)), expr_list(po, p.args)}).release();
      }
      case NodeKind::Forall:
        return build_list({tag("forall"), ex(n.as<ForallNode>().var), ex(n.as<ForallNode>().body)}).release();
      case NodeKind::Exists:
        return build_list({tag("exists"), ex(n.as<ExistsNode>().var), ex(n.as<ExistsNode>().body)}).release();
      case NodeKind::BigO:
        return build_list({tag("big_o"), ex(n.as<BigONode>().arg)}).release();
      case NodeKind::RootSum: {
        const auto& r = n.as<RootSumNode>();
        return build_list({tag("root_sum"), ex(r.poly), ex(r.var), ex(r.body)}).release();
      }
    }
    Py_RETURN_NONE;
  });
}

}  // namespace

PyRef make_expr(PyObject* pool_object, ExprId id) {
  PyTypeObject* type = expr_type();
  auto* obj = alloc_plain_instance<ExprObject>(type);
  Py_INCREF(pool_object);
  obj->pool = pool_object;
  obj->id = id;
  return PyRef::steal(reinterpret_cast<PyObject*>(obj));
}

ExprObject* expr_arg(PyObject* value, const char* param) {
  return with_argument(param, [&] {
    if (!is_expr(value)) throw_conversion_error(value, "Expr");
    return as_expr(value);
  });
}

ExprId expr_arg_in(PyObject* value, const char* param, PyObject* pool_object) {
  ExprObject* e = expr_arg(value, param);
  if (e->pool != pool_object) throw_pool_mismatch();
  return e->id;
}

std::vector<ExprId> expr_list_arg_shared_pool(PyObject* value, const char* param, PyObject** pool_object) {
  std::vector<ExprId> ids;
  for_each_sequence_item(value, param, [&](PyObject* item) {
    if (!is_expr(item)) throw_conversion_error(item, "Expr");
    ids.push_back(as_expr(item)->id);
    if (*pool_object == nullptr) *pool_object = as_expr(item)->pool;
    if (as_expr(item)->pool != *pool_object) throw_pool_mismatch();
  });
  return ids;
}

std::vector<ExprId> expr_list_arg(PyObject* value, const char* param, PyObject* pool_object) {
  return expr_list_arg_shared_pool(value, param, &pool_object);
}

std::optional<ExprId> expr_operand_to_id(PyObject* pool_object, PyObject* value) {
  ExprPool& pool = core_pool(pool_object);
  if (is_expr(value)) {
    if (as_expr(value)->pool != pool_object) throw_pool_mismatch();
    return as_expr(value)->id;
  }
  if (PyLong_Check(value)) {
    // A machine-size int is looked up by value; only a new one builds a BigInt.
    int overflow = 0;
    const long long small = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow == 0 && !(small == -1 && PyErr_Occurred())) return pool.integer_i64(small);
    return pool.integer(bigint_from_pylong(value));
  }
  if (PyFloat_Check(value)) return pool.float_(PyFloat_AS_DOUBLE(value), 53);
  if (PyIndex_Check(value)) {
    PyRef index = PyRef::steal(PyNumber_Index(value));
    if (index) return pool.integer(bigint_from_pylong(index.get()));
    // A failing __index__ is discarded; __float__ may still serve.
    PyErr_Clear();
  }
  if (Py_TYPE(value)->tp_as_number != nullptr && Py_TYPE(value)->tp_as_number->nb_float != nullptr) {
    double d = PyFloat_AsDouble(value);
    if (d == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      return std::nullopt;
    }
    return pool.float_(d, 53);
  }
  return std::nullopt;
}

ExprId py_int_to_integer(ExprPool& pool, PyObject* value) {
  if (PyLong_Check(value)) return pool.integer(bigint_from_pylong(value));
  if (PyIndex_Check(value)) {
    PyRef index = PyRef::steal(PyNumber_Index(value));
    if (index) return pool.integer(bigint_from_pylong(index.get()));
    PyErr_Clear();
  }
  PyRef text = PyRef::checked(PyObject_Str(value));
  Py_ssize_t len = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &len);
  if (utf8 == nullptr) throw PythonErrorSet{};
  std::string_view sv(utf8, static_cast<size_t>(len));
  auto parsed = parse_integer_text(sv);
  if (!parsed) throw_overflow_error("integer literal out of range or invalid: " + std::string(sv));
  return pool.integer(std::move(*parsed));
}

PyTypeObject* expr_type() {
  if (g_expr_type != nullptr) return g_expr_type;
  static PyMethodDef* methods = make_method_table({
      {&kDisplayLatexSig, expr_display_latex},
      {&kDisplayUnicodeSig, expr_display_unicode},
      {&kPowExprSig, expr_pow_expr},
      {&kNodeTagSig, expr_node_tag},
      {&kNodeSig, expr_node},
  });
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
      {Py_tp_dealloc, reinterpret_cast<void*>(expr_dealloc)},
      {Py_tp_str, reinterpret_cast<void*>(expr_str)},
      {Py_tp_repr, reinterpret_cast<void*>(expr_str)},
      {Py_tp_hash, reinterpret_cast<void*>(expr_hash)},
      {Py_tp_richcompare, reinterpret_cast<void*>(expr_richcompare)},
      {Py_nb_add, reinterpret_cast<void*>(expr_add)},
      {Py_nb_subtract, reinterpret_cast<void*>(expr_sub)},
      {Py_nb_multiply, reinterpret_cast<void*>(expr_mul)},
      {Py_nb_true_divide, reinterpret_cast<void*>(expr_div)},
      {Py_nb_power, reinterpret_cast<void*>(expr_pow)},
      {Py_nb_negative, reinterpret_cast<void*>(expr_neg)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.Expr", sizeof(ExprObject), 0, Py_TPFLAGS_DEFAULT, slots};
  static const ClassSpec cls{"Expr", nullptr, nullptr, &type_spec};
  return class_type(cls, g_expr_type);
}

}  // namespace quorvane::py
