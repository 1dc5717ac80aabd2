// The Python objects of the expression kernel: ExprPool, Expr and Domain, and
// the conversions every binding that takes expressions uses.
//
// An ExprPool object owns one core pool for its whole life. An Expr holds a
// strong reference to its pool object and an id; it never outlives its pool.
// Every binding that receives Exprs of two different pool objects raises
// PoolError before building anything.
#pragma once

#include <vector>

#include "python/binding/ref.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane::py {

struct PoolObject {
  PyObject_HEAD
  ExprPool pool;
};

struct ExprObject {
  PyObject_HEAD
  PyObject* pool;  // strong reference to a PoolObject
  ExprId id;
};

struct DomainObject {
  PyObject_HEAD
  Domain value;
};

PyTypeObject* pool_type();
PyTypeObject* expr_type();
PyTypeObject* domain_type();

inline bool is_expr(PyObject* o) { return Py_TYPE(o) == expr_type() || PyObject_TypeCheck(o, expr_type()); }
inline bool is_pool(PyObject* o) { return PyObject_TypeCheck(o, pool_type()); }
inline ExprObject* as_expr(PyObject* o) { return reinterpret_cast<ExprObject*>(o); }
inline ExprPool& core_pool(PyObject* pool_object) { return reinterpret_cast<PoolObject*>(pool_object)->pool; }
inline ExprPool& core_pool_of(ExprObject* e) { return core_pool(e->pool); }

// A new Expr bound to `pool_object` and `id`.
PyRef make_expr(PyObject* pool_object, ExprId id);

// A new pool object holding an empty pool.
PyRef make_pool();

// The Expr argument `param`; anything else is the conversion TypeError for Expr.
ExprObject* expr_arg(PyObject* value, const char* param);
// As expr_arg, and the Expr must belong to `pool_object` (else PoolError).
ExprId expr_arg_in(PyObject* value, const char* param, PyObject* pool_object);
// A sequence (not a str) of Exprs of `pool_object`, in order.
std::vector<ExprId> expr_list_arg(PyObject* value, const char* param, PyObject* pool_object);
// The same where the pool is not known yet: *pool_object (nullptr on entry)
// becomes the pool of the first item, and every item must share it.
std::vector<ExprId> expr_list_arg_shared_pool(PyObject* value, const char* param, PyObject** pool_object);
// The receiver of an ExprPool method; a foreign receiver is a TypeError.
PyObject* pool_self(PyObject* self);

// Operand conversion of the Expr operators: an Expr of the same pool, any int
// (exactly), a float (53-bit Float), an object with __index__ (exact) or
// __float__ (Float); absent means "not supported".
std::optional<ExprId> expr_operand_to_id(PyObject* pool_object, PyObject* value);

// Any Python int exactly; other objects through their str() text and the
// integer grammar. Failure: OverflowError "integer literal out of range or
// invalid: {text}".
ExprId py_int_to_integer(ExprPool& pool, PyObject* value);

// A Domain object or one of the exact texts; anything else is the TypeError
// "domain must be a str (e.g. 'real') or quorvane.Domain".
Domain parse_domain_arg(PyObject* value);
PyRef domain_object(Domain d);

}  // namespace quorvane::py
