// The Python objects of integer polynomials: UniPoly and its two
// factorisation records, MultiPoly and its factorisation record, MultiPolyFp
// and RationalFunction.
//
// A UniPoly object owns one core UniPoly value and a strong reference to the
// ExprPool object its variable's id belongs to (null for a factor read from
// a record made before: none is), so arithmetic can tell that two variables
// with the same id come from different pools. A UniPolyFactorization keeps
// that pool for its factors. A MultiPoly, MultiPolyFp or RationalFunction object
// owns its core value and, optionally, a strong reference to the ExprPool
// object that names its variables; the pool serves only str(). Records own
// their core results. All are immutable; only RationalFunction has a Python
// constructor.
#pragma once

#include "core/poly/multipoly.hpp"
#include "core/poly/multipoly_fp.hpp"
#include "core/poly/rational_function.hpp"
#include "core/poly/unipoly.hpp"
#include "core/poly/unipoly_factor.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/py_class.hpp"

namespace quorvane::py {

// A polynomial value and the ExprPool object that names its variables (null:
// none, the variables print as x0, x1, ...).
template <class T>
struct Pooled {
  T poly;
  PyRef pool;
};

struct UniPolyClass {
  static constexpr const char* name = "UniPoly";
  using Value = Pooled<UniPoly>;
  static ClassDef definition();
};
using PyUniPoly = PyClass<UniPolyClass>;

struct UniPolyFactorizationClass {
  static constexpr const char* name = "UniPolyFactorization";
  using Value = Pooled<UniPolyFactorization>;
  static ClassDef definition();
};
using PyUniPolyFactorization = PyClass<UniPolyFactorizationClass>;

struct UniPolyFactorModPClass {
  static constexpr const char* name = "UniPolyFactorModP";
  using Value = UniPolyFactorModP;
  static ClassDef definition();
};
using PyUniPolyFactorModP = PyClass<UniPolyFactorModPClass>;

// The pool a binary result keeps: the left operand's if it has one, else the right's.
template <class T>
PyObject* pool_of_either(const Pooled<T>& left, const Pooled<T>& right) noexcept {
  return left.pool ? left.pool.get() : right.pool.get();
}

// The pool of a binary result whose operands must agree: PoolError when
// each names a different pool (equal ids of two pools are unrelated
// variables), else the one they name.
template <class T>
PyObject* shared_pool(const Pooled<T>& left, const Pooled<T>& right) {
  if (left.pool && right.pool && left.pool.get() != right.pool.get()) throw_pool_mismatch();
  return pool_of_either(left, right);
}

struct MultiPolyClass {
  static constexpr const char* name = "MultiPoly";
  using Value = Pooled<MultiPoly>;
  static ClassDef definition();
};
using PyMultiPoly = PyClass<MultiPolyClass>;

struct MultiPolyFactorizationClass {
  static constexpr const char* name = "MultiPolyFactorization";
  using Value = MultiPolyFactorization;
  static ClassDef definition();
};
using PyMultiPolyFactorization = PyClass<MultiPolyFactorizationClass>;

struct MultiPolyFpClass {
  static constexpr const char* name = "MultiPolyFp";
  using Value = Pooled<MultiPolyFp>;
  static ClassDef definition();
};
using PyMultiPolyFp = PyClass<MultiPolyFpClass>;

struct RationalFunctionClass {
  static constexpr const char* name = "RationalFunction";
  using Value = Pooled<RationalFunction>;
  static ClassDef definition();
};
using PyRationalFunction = PyClass<RationalFunctionClass>;

// A new object of the pooled class C owning `value`; `pool` (nullptr: none)
// names the variables.
template <class C, class T>
PyRef wrap_pooled(ModuleState& st, T value, PyObject* pool) {
  return PyClass<C>::wrap(st, Pooled<T>{std::move(value), PyRef::borrow(pool)});
}

// Runs a conversion of an expression into a polynomial; a foreign symbol's
// advice becomes `advice`, the calling function's own way on (the table's
// names poly_normal's `vars`, which other calls have not).
template <class F>
auto converting_for(const char* advice, F&& convert) -> decltype(convert()) {
  try {
    return convert();
  } catch (ConversionError& e) {
    if (e.kind() == ConversionErrorKind::UnexpectedSymbol &&
        e.remediation() == ConversionError::info(e.kind()).remediation) {
      e.set_remediation(advice);
    }
    throw;
  }
}

}  // namespace quorvane::py
