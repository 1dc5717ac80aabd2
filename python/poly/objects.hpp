// The Python objects of integer polynomials: UniPoly and its two
// factorisation records, MultiPoly and its factorisation record, MultiPolyFp
// and RationalFunction.
//
// A UniPoly object owns one core UniPoly value (no pool reference: its
// variable is a bare id). A MultiPoly, MultiPolyFp or RationalFunction object
// owns its core value and, optionally, a strong reference to the ExprPool
// object that names its variables; the pool serves only str(). Records own
// their core results. All are immutable; only RationalFunction has a Python
// constructor.
#pragma once

#include "python/binding/ref.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/multipoly_fp.hpp"
#include "core/poly/rational_function.hpp"
#include "core/poly/unipoly.hpp"
#include "core/poly/unipoly_factor.hpp"

namespace quorvane::py {

PyTypeObject* unipoly_type();
PyTypeObject* unipoly_factorization_type();
PyTypeObject* unipoly_factor_mod_p_type();

// A new UniPoly object owning `value`.
PyRef make_unipoly(UniPoly value);
PyRef make_unipoly_factorization(UniPolyFactorization value);
PyRef make_unipoly_factor_mod_p(UniPolyFactorModP value);

PyTypeObject* multipoly_type();
PyTypeObject* multipoly_factorization_type();
PyTypeObject* multipoly_fp_type();
PyTypeObject* rational_function_type();

// New objects owning `value`; `pool` (nullptr: none) names the variables.
PyRef make_multipoly(MultiPoly value, PyObject* pool);
PyRef make_multipoly_factorization(MultiPolyFactorization value);
PyRef make_multipoly_fp(MultiPolyFp value, PyObject* pool);
PyRef make_rational_function(RationalFunction value, PyObject* pool);

// The UniPoly argument `param`; anything else is the conversion TypeError.
const UniPoly& unipoly_arg(PyObject* value, const char* param);

}  // namespace quorvane::py
