// The Python objects of univariate integer polynomials: UniPoly and its two
// factorisation records.
//
// A UniPoly object owns one core UniPoly value (no pool reference: its
// variable is a bare id). Records own their core results. All three are
// immutable and have no Python constructor.
#pragma once

#include "python/binding/ref.hpp"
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

}  // namespace quorvane::py
