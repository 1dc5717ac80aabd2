// The Python objects of the expression kernel: ExprPool, Expr and Domain, and
// the conversions every binding that takes expressions uses.
//
// An ExprPool object owns one core pool for its whole life. An Expr holds a
// strong reference to its pool object and an id; it never outlives its pool.
// Every binding that receives Exprs of two different pool objects raises
// PoolError before building anything.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "python/binding/py_class.hpp"
#include "python/binding/ref.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane::py {

struct ExprPoolClass {
  static constexpr const char* name = "ExprPool";
  using Value = ExprPool;
  static ClassDef definition();
};
using PyExprPool = PyClass<ExprPoolClass>;

// What an Expr holds: its pool object (a strong reference) and its id.
struct ExprRef {
  PyRef pool;
  ExprId id;
};

struct ExprClass {
  static constexpr const char* name = "Expr";
  using Value = ExprRef;
  static ClassDef definition();
};
using PyExpr = PyClass<ExprClass>;
using ExprObject = PyExpr::Object;

struct DomainClass {
  static constexpr const char* name = "Domain";
  using Value = Domain;
  static ClassDef definition();
  // The six domains as class attributes, made once with the class.
  static void fill_class(ModuleState& st, PyTypeObject* type);
};
using PyDomain = PyClass<DomainClass>;

inline bool is_expr(ModuleState& st, PyObject* o) { return PyExpr::check(st, o); }
inline ExprPool& core_pool(PyObject* pool_object) { return PyExprPool::value(pool_object); }
inline PyObject* pool_of(const ExprObject& e) noexcept { return e.value.pool.get(); }
inline ExprPool& core_pool_of(const ExprObject& e) { return core_pool(pool_of(e)); }

// A new Expr bound to `pool_object` and `id`.
PyRef make_expr(ModuleState& st, PyObject* pool_object, ExprId id);
// A new list of Exprs of `pool_object`, one per id in order.
PyRef expr_list_to_py(ModuleState& st, PyObject* pool_object, const std::vector<ExprId>& ids);

// The Expr argument `param`; anything else is the conversion TypeError for Expr.
ExprObject& expr_arg(ModuleState& st, PyObject* value, const char* param);
// As expr_arg, and the Expr must belong to `pool_object` (else PoolError).
ExprId expr_arg_in(ModuleState& st, PyObject* value, const char* param, PyObject* pool_object);
// A variable argument: an Expr of `pool_object` that is a Symbol node. A
// non-Expr is the conversion TypeError; any other Expr the ValueError
// "argument '{param}' must be a Symbol, got {text}", its text cut after
// kShownArgumentBytes bytes.
inline constexpr size_t kShownArgumentBytes = 200;
ExprId symbol_arg_in(ModuleState& st, PyObject* value, const char* param, PyObject* pool_object);
// A sequence of such variables, in order.
std::vector<ExprId> symbol_list_arg(ModuleState& st, PyObject* value, const char* param, PyObject* pool_object);
// A sequence (not a str) of Exprs of `pool_object`, in order.
std::vector<ExprId> expr_list_arg(ModuleState& st, PyObject* value, const char* param, PyObject* pool_object);
// The same where the pool is not known yet: *pool_object (nullptr on entry)
// becomes the pool of the first item, and every item must share it.
std::vector<ExprId> expr_list_arg_shared_pool(ModuleState& st, PyObject* value, const char* param,
                                              PyObject** pool_object);
// The same without the argument form, for an inner level of a nested sequence
// argument (the outer walk adds the form once).
std::vector<ExprId> expr_items_shared_pool(ModuleState& st, PyObject* value, PyObject** pool_object);

// One item of a sequence of pairs: a tuple of exactly two Exprs of
// `pool_object` (another type: the conversion TypeError for "PyTuple";
// another length: ValueError "expected tuple of length 2, but got tuple of
// length {n}"; an Expr of another pool: PoolError).
std::pair<ExprId, ExprId> expr_pair_item(ModuleState& st, PyObject* item, const char* param, PyObject* pool_object);

// Operand conversion of the Expr operators (and of the exponent of **): an
// Expr of the same pool, any int (exactly), a float (53-bit Float), an object
// with __index__ (exact), a numbers.Rational such as Fraction (the exact
// Rational) or one with __float__ (Float); absent means "not supported".
std::optional<ExprId> expr_operand_to_id(ModuleState& st, PyObject* pool_object, PyObject* value);

// A numbers.Rational (Fraction among them) as the exact Rational of its int
// numerator and denominator, never its float; absent for anything else. One
// that claims to be Rational without int parts is a TypeError, a zero
// denominator ZeroDivisionError.
std::optional<ExprId> exact_rational_operand(ExprPool& pool, PyObject* value);

// Any Python int (or object with __index__) exactly; other objects through
// their str() text and the integer grammar, except a float and the module's
// own objects, whose text is never taken. Failure: TypeError "expected an
// int or a decimal integer text, not '{type}'" for those, else ValueError
// "invalid decimal integer: '{text}'" (the text cut after 40 bytes), each
// of a class also under OverflowError (throw_also_overflow, errors.hpp).
ExprId py_int_to_integer(ModuleState& st, ExprPool& pool, PyObject* value);
// The same reading, absent (nothing set) where it has none; `text`
// receives the text read.
std::optional<ExprId> py_integer_or_text(ExprPool& pool, PyObject* value, std::string& text);
// `text` cut after about `limit` bytes on a character boundary, "..." added.
std::string shortened_text(std::string text, size_t limit);

// A Domain object or one of the exact texts; anything else is the TypeError
// "domain must be a str (e.g. 'real') or quorvane.Domain".
Domain parse_domain_arg(ModuleState& st, PyObject* value);

}  // namespace quorvane::py
