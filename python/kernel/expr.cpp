// quorvane.Expr: one expression of a pool, its operators, equality, hash and views.
#include <cmath>
#include <cstring>

#include "core/kernel/queries.hpp"
#include "core/render/display.hpp"
#include "core/render/latex.hpp"
#include "core/render/unicode.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/py_class.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

namespace {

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

PyRef expr_str(ModuleState&, ExprObject& e) { return py_str(to_plain(core_pool_of(e), e.value.id)); }

// Hashing is the hot path of dict keys: a raw slot, no frame (it cannot fail).
Py_hash_t expr_hash(PyObject* self) {
  int64_t h = static_cast<int64_t>(siphash13_u32(PyExpr::value(self).id));
  return h == -1 ? -2 : static_cast<Py_hash_t>(h);
}

PyObject* expr_richcompare(ModuleState& st, PyObject* a, PyObject* b, int op) {
  if (op == Py_EQ) {
    if (!is_expr(st, a) || !is_expr(st, b)) Py_RETURN_NOTIMPLEMENTED;
    // Ids mean the same thing only within one pool object.
    const ExprRef& x = PyExpr::value(a);
    const ExprRef& y = PyExpr::value(b);
    return PyBool_FromLong(x.pool.get() == y.pool.get() && x.id == y.id);
  }
  if (op == Py_NE) {
    int equal = PyObject_RichCompareBool(a, b, Py_EQ);
    if (equal < 0) throw PythonErrorSet{};
    return PyBool_FromLong(!equal);
  }
  Py_RETURN_NOTIMPLEMENTED;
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

// An Expr with an Expr of its pool, a number, or an object that converts to
// one; anything else is NotImplemented, so the other operand may answer.
template <BinOp Op>
PyObject* expr_binary(ModuleState& st, PyObject* left, PyObject* right) {
  if (is_expr(st, left)) {
    PyObject* pool_object = pool_of(PyExpr::object(left));
    if (auto r = expr_operand_to_id(st, pool_object, right)) {
      return make_expr(st, pool_object, build_binary(core_pool(pool_object), PyExpr::value(left).id, *r, Op))
          .release();
    }
  }
  if (is_expr(st, right)) {
    PyObject* pool_object = pool_of(PyExpr::object(right));
    if (auto l = expr_operand_to_id(st, pool_object, left)) {
      return make_expr(st, pool_object, build_binary(core_pool(pool_object), *l, PyExpr::value(right).id, Op))
          .release();
    }
  }
  Py_RETURN_NOTIMPLEMENTED;
}

PyRef expr_neg(ModuleState& st, ExprObject& e) {
  ExprPool& pool = core_pool_of(e);
  ExprId m = pool.integer_i64(-1);
  return make_expr(st, pool_of(e), pool.mul_pair(m, e.value.id));
}

// The repr of a Python object when it is short enough to quote in a message.
std::optional<std::string> short_repr(PyObject* value) {
  PyRef text = PyRef::steal(PyObject_Repr(value));
  Py_ssize_t len = 0;
  const char* utf8 = text ? PyUnicode_AsUTF8AndSize(text.get(), &len) : nullptr;
  if (utf8 == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (len > 40) return std::nullopt;
  return std::string(utf8, static_cast<size_t>(len));
}

// 2 ** x reaches the exponent's slot after int declined. A power's base must
// be an Expr, so that its pool is the exponent's by construction; the refusal
// names the way, with the number written as the pool call that makes it.
[[noreturn]] void refuse_number_base(PyObject* base, ExprObject& exponent) {
  std::string number;
  if (PyLong_Check(base) && !PyBool_Check(base)) {
    number = "pool.integer(" + short_repr(base).value_or("n") + ")";
  } else if (PyFloat_Check(base)) {
    // nan and inf are no literals: their float is made from their text.
    const double v = PyFloat_AS_DOUBLE(base);
    const std::string text = short_repr(base).value_or("v");
    number = "pool.float(" + (std::isfinite(v) ? text : "float(\"" + text + "\")") + ")";
  } else {
    PyRef num = PyRef::steal(PyObject_GetAttrString(base, "numerator"));
    PyRef den = num ? PyRef::steal(PyObject_GetAttrString(base, "denominator")) : PyRef();
    if (!den) PyErr_Clear();
    const auto p = den ? short_repr(num.get()) : std::nullopt;
    const auto q = den ? short_repr(den.get()) : std::nullopt;
    number = p && q ? "pool.rational(" + *p + ", " + *q + ")" : "pool.rational(p, q)";
  }
  std::string power = to_plain_capped(core_pool_of(exponent), exponent.value.id, 40);
  if (power.ends_with("\xE2\x80\xA6")) power = "expr";
  // Fraction ** x arrives here as a float where Fraction's own pow converts
  // it (some Python versions do, others hand over the Fraction).
  const std::string exact = PyFloat_Check(base) ? ", or pool.rational(p, q) ** " + power + " for an exact fraction" : "";
  throw_type_error("unsupported operand type(s) for ** or pow(): '" + type_name(base) +
                   "' and 'quorvane.Expr': a power's base must be an Expr; make the number one of the exponent's "
                   "pool first: " + number + " ** " + power + exact);
}

constexpr const char* kModulusRefused = "pow() with a modulus is not supported for Expr";

// a ** e: the exponent is an int of any size (an exact Integer) or an Expr of
// the same pool. pow(a, e, m) is refused: a power reduced modulo m is not
// the power, and dropping m would answer another question.
PyObject* expr_pow(ModuleState& st, PyObject* base, PyObject* exponent, PyObject* modulus) {
  if (!is_expr(st, base)) {
    // A number base (int, float, Fraction) is refused with its remedy;
    // anything else is left to the interpreter's own TypeError.
    if (is_expr(st, exponent) && !PyBool_Check(base)) {
      ExprObject& e = PyExpr::object(exponent);
      if (expr_operand_to_id(st, pool_of(e), base)) {
        // pow(2, x, 5) would be refused for its modulus with an Expr base too.
        if (modulus != Py_None) throw_type_error(kModulusRefused);
        refuse_number_base(base, e);
      }
    }
    Py_RETURN_NOTIMPLEMENTED;
  }
  ExprObject& b = PyExpr::object(base);
  ExprPool& pool = core_pool_of(b);
  // The exponent converts as the other operators' operands do: an int
  // exactly, a Fraction as its exact Rational (left to Fraction.__rpow__ it
  // would come back as a float), a float as a 53-bit Float.
  const std::optional<ExprId> e = expr_operand_to_id(st, pool_of(b), exponent);
  if (!e) Py_RETURN_NOTIMPLEMENTED;
  if (modulus != Py_None) throw_type_error(kModulusRefused);
  return make_expr(st, pool_of(b), pool.pow(b.value.id, *e)).release();
}

constexpr Signature kDisplayLatexSig{"display_latex", "Expr", SigKind::Method, kNone, "The expression as LaTeX text."};
PyRef expr_display_latex(ModuleState&, ExprObject& e, const BoundArgs<0>&) {
  return py_str(to_latex(core_pool_of(e), e.value.id));
}

constexpr Signature kDisplayUnicodeSig{"display_unicode", "Expr", SigKind::Method, kNone,
                                      "The expression as Unicode text."};
PyRef expr_display_unicode(ModuleState&, ExprObject& e, const BoundArgs<0>&) {
  return py_str(to_unicode(core_pool_of(e), e.value.id));
}

constexpr Param kPowExprParams[] = {{"exp"}};
constexpr Signature kPowExprSig{"pow_expr", "Expr", SigKind::Method, kPowExprParams,
                                "The power self**exp with an Expr exponent of the same pool, unsimplified."};
PyRef expr_pow_expr(ModuleState& st, ExprObject& e, const BoundArgs<1>& a) {
  ExprId exponent = expr_arg_in(st, a[0], "exp", pool_of(e));
  return make_expr(st, pool_of(e), core_pool_of(e).pow(e.value.id, exponent));
}

constexpr Signature kNodeTagSig{"node_tag", "Expr", SigKind::Method, kNone,
                                "\"symbol\", \"integer\" or \"other\": the kind of the top node, in brief."};
PyObject* expr_node_tag(ModuleState&, ExprObject& e, const BoundArgs<0>&) {
  switch (core_pool_of(e).kind(e.value.id)) {
    case NodeKind::Symbol: return PyUnicode_FromString("symbol");
    case NodeKind::Integer: return PyUnicode_FromString("integer");
    default: return PyUnicode_FromString("other");
  }
}

const char* predicate_tag(PredicateKind k) {
  static const char* const tags[] = {"lt", "le", "gt", "ge", "eq", "ne", "and", "or", "not", "true", "false"};
  return tags[static_cast<int>(k)];
}

PyRef build_list(std::initializer_list<PyRef> items) {
  PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(items.size())));
  Py_ssize_t i = 0;
  for (const PyRef& item : items) PyList_SET_ITEM(list.get(), i++, PyRef(item).release());
  return list;
}

PyRef tag(const char* text) { return PyRef::checked(PyUnicode_FromString(text)); }

constexpr Signature kNodeSig{
    "node", "Expr", SigKind::Method, kNone,
    "The top node as a list: its kind (\"symbol\", \"integer\", \"rational\", \"float\", \"add\", \"mul\", "
    "\"pow\", \"func\", \"piecewise\", \"predicate\", \"forall\", \"exists\", \"big_o\", \"root_sum\") "
    "followed by its parts: names and numbers as str, operands as Exprs or lists of Exprs."};
PyObject* expr_node(ModuleState& st, ExprObject& e, const BoundArgs<0>&) {
  PyObject* po = pool_of(e);
  const ExprNode& n = core_pool_of(e).node(e.value.id);
  auto ex = [&](ExprId id) { return make_expr(st, po, id); };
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
      return build_list({tag("add"), expr_list_to_py(st, po, n.as<AddNode>().terms)}).release();
    case NodeKind::Mul:
      return build_list({tag("mul"), expr_list_to_py(st, po, n.as<MulNode>().factors)}).release();
    case NodeKind::Pow:
      return build_list({tag("pow"), ex(n.as<PowNode>().base), ex(n.as<PowNode>().exponent)}).release();
    case NodeKind::Func:
      return build_list({tag("func"), py_str(n.as<FuncNode>().name), expr_list_to_py(st, po, n.as<FuncNode>().args)})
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
      return build_list({tag("predicate"), tag(predicate_tag(p.kind)), expr_list_to_py(st, po, p.args)}).release();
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
}

}  // namespace

PyRef make_expr(ModuleState& st, PyObject* pool_object, ExprId id) {
  return PyExpr::emplace_in(PyExpr::type(st), PyRef::borrow(pool_object), id);
}

PyRef expr_list_to_py(ModuleState& st, PyObject* pool_object, const std::vector<ExprId>& ids) {
  return py_list(ids.size(), [&](size_t i) { return make_expr(st, pool_object, ids[i]); });
}

ExprObject& expr_arg(ModuleState& st, PyObject* value, const char* param) { return PyExpr::arg(st, value, param); }

ExprId expr_arg_in(ModuleState& st, PyObject* value, const char* param, PyObject* pool_object) {
  ExprObject& e = expr_arg(st, value, param);
  if (pool_of(e) != pool_object) throw_pool_mismatch();
  return e.value.id;
}

std::vector<ExprId> expr_items_shared_pool(ModuleState& st, PyObject* value, PyObject** pool_object) {
  std::vector<ExprId> ids;
  for_each_item(value, [&](PyObject* item) {
    if (!is_expr(st, item)) throw_conversion_error(item, "Expr");
    const ExprRef& e = PyExpr::value(item);
    ids.push_back(e.id);
    if (*pool_object == nullptr) *pool_object = e.pool.get();
    if (e.pool.get() != *pool_object) throw_pool_mismatch();
  });
  return ids;
}

std::vector<ExprId> expr_list_arg_shared_pool(ModuleState& st, PyObject* value, const char* param,
                                              PyObject** pool_object) {
  return with_argument(param, [&] { return expr_items_shared_pool(st, value, pool_object); });
}

std::vector<ExprId> expr_list_arg(ModuleState& st, PyObject* value, const char* param, PyObject* pool_object) {
  return expr_list_arg_shared_pool(st, value, param, &pool_object);
}

namespace {

// Differentiating or eliminating "with respect to" x*y or 2 has no meaning;
// answering 0 would hide the mistake. The text shows the start of what was
// given (a sum of 10^5 terms quoted whole was a megabyte).
ExprId require_symbol(ExprPool& pool, ExprId id, const char* param) {
  if (pool.kind(id) != NodeKind::Symbol) {
    throw_value_error(std::string("argument '") + param + "' must be a Symbol, got " +
                      to_plain_capped(pool, id, kShownArgumentBytes));
  }
  return id;
}

}  // namespace

ExprId symbol_arg_in(ModuleState& st, PyObject* value, const char* param, PyObject* pool_object) {
  return require_symbol(core_pool(pool_object), expr_arg_in(st, value, param, pool_object), param);
}

std::vector<ExprId> symbol_list_arg(ModuleState& st, PyObject* value, const char* param, PyObject* pool_object) {
  std::vector<ExprId> ids = expr_list_arg(st, value, param, pool_object);
  for (ExprId id : ids) require_symbol(core_pool(pool_object), id, param);
  return ids;
}

std::pair<ExprId, ExprId> expr_pair_item(ModuleState& st, PyObject* item, const char* param, PyObject* pool_object) {
  if (!PyTuple_Check(item)) throw_conversion_error(item, "PyTuple");
  if (PyTuple_GET_SIZE(item) != 2) {
    throw_value_error("expected tuple of length 2, but got tuple of length " + std::to_string(PyTuple_GET_SIZE(item)));
  }
  const ExprId first = expr_arg_in(st, PyTuple_GET_ITEM(item, 0), param, pool_object);
  return {first, expr_arg_in(st, PyTuple_GET_ITEM(item, 1), param, pool_object)};
}

std::optional<ExprId> exact_rational_operand(ExprPool& pool, PyObject* value) {
  PyRef numbers = PyRef::checked(PyImport_ImportModule("numbers"));
  PyRef rational = PyRef::checked(PyObject_GetAttrString(numbers.get(), "Rational"));
  const int is_rational = PyObject_IsInstance(value, rational.get());
  if (is_rational < 0) throw PythonErrorSet{};
  if (is_rational == 0) return std::nullopt;
  PyRef num = PyRef::checked(PyObject_GetAttrString(value, "numerator"));
  PyRef den = PyRef::checked(PyObject_GetAttrString(value, "denominator"));
  if (!PyLong_Check(num.get()) || !PyLong_Check(den.get())) {
    throw_type_error(std::string("a numbers.Rational operand needs int numerator and denominator, got ") +
                     Py_TYPE(value)->tp_name);
  }
  BigInt d = bigint_from_pylong(den.get());
  if (d.is_zero()) throw_zero_division_error("division by zero");
  return rational_to_expr(pool, BigRat(bigint_from_pylong(num.get()), std::move(d)));
}

std::optional<ExprId> expr_operand_to_id(ModuleState& st, PyObject* pool_object, PyObject* value) {
  ExprPool& pool = core_pool(pool_object);
  if (is_expr(st, value)) {
    const ExprRef& e = PyExpr::value(value);
    if (e.pool.get() != pool_object) throw_pool_mismatch();
    return e.id;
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
  if (std::optional<ExprId> q = exact_rational_operand(pool, value)) return q;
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

namespace {

// Objects never read through their text: a float (1.5 is no integer, and
// 2.0 is written as one only by accident) and the module's own objects,
// whose text may be megabytes long (a large Matrix).
bool never_integer_text(PyObject* value) {
  return value == Py_None || PyFloat_Check(value) || find_state(Py_TYPE(value)) != nullptr;
}

}  // namespace

std::optional<ExprId> py_integer_or_text(ExprPool& pool, PyObject* value, std::string& text) {
  if (PyLong_Check(value)) return pool.integer(bigint_from_pylong(value));
  if (PyIndex_Check(value)) {
    PyRef index = PyRef::steal(PyNumber_Index(value));
    if (index) return pool.integer(bigint_from_pylong(index.get()));
    PyErr_Clear();
  }
  if (never_integer_text(value)) return std::nullopt;
  PyRef str = PyRef::checked(PyObject_Str(value));
  Py_ssize_t len = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(str.get(), &len);
  if (utf8 == nullptr) throw PythonErrorSet{};
  text.assign(utf8, static_cast<size_t>(len));
  auto parsed = parse_integer_text(text);
  if (!parsed) return std::nullopt;
  return pool.integer(std::move(*parsed));
}

std::string shortened_text(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t cut = limit > 3 ? limit - 3 : 0;  // on a character boundary of the UTF-8 text
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

ExprId py_int_to_integer(ModuleState& st, ExprPool& pool, PyObject* value) {
  std::string text;
  if (std::optional<ExprId> id = py_integer_or_text(pool, value, text)) return *id;
  if (never_integer_text(value)) {
    throw_also_overflow(st, AlsoOverflow::IntegerType,
                        "expected an int or a decimal integer text, not '" + type_name(value) + "'");
  }
  throw_also_overflow(st, AlsoOverflow::IntegerValue, "invalid decimal integer: '" + shortened_text(text, 40) + "'");
}

ClassDef ExprClass::definition() {
  using C = PyExpr;
  return {
      .methods =
          {
              C::method<kDisplayLatexSig, expr_display_latex>(),
              C::method<kDisplayUnicodeSig, expr_display_unicode>(),
              C::method<kPowExprSig, expr_pow_expr>(),
              C::method<kNodeTagSig, expr_node_tag>(),
              C::method<kNodeSig, expr_node>(),
              C::copy_method(),
              C::deepcopy_method(),
          },
      .slots =
          {
              C::unary<Py_tp_str, expr_str>(),
              C::unary<Py_tp_repr, expr_str>(),
              slot(Py_tp_hash, expr_hash),
              C::compare<expr_richcompare>(),
              C::binary_any<Py_nb_add, expr_binary<BinOp::Add>>(),
              C::binary_any<Py_nb_subtract, expr_binary<BinOp::Sub>>(),
              C::binary_any<Py_nb_multiply, expr_binary<BinOp::Mul>>(),
              C::binary_any<Py_nb_true_divide, expr_binary<BinOp::Div>>(),
              C::power<expr_pow>(),
              C::unary<Py_nb_negative, expr_neg>(),
          },
  };
}

}  // namespace quorvane::py
