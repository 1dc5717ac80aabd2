// An expression read as a polynomial in one variable with integer or
// rational coefficients, as sparse maps of exponent to coefficient.
//
// Contract:
// - Leaves are `var`, Integers (and in rational_terms_in Rationals); sums,
//   products and powers to constant exponents 0 .. 2^32 − 1 of those, and
//   in rational_terms_in negative Integer powers of nonzero numbers however
//   written (x/2 holds 2^-1, 1/3^2 is (3^2)^-1). Any other symbol, a
//   function, any other negative or a symbolic exponent, a Float, or (in
//   integer_terms_in) a Rational is refused with ConversionError; a call or
//   a power to an exponent that is no Integer as a RefusedNode
//   (poly_walk.hpp), which UniPoly names where it is a constant.
// - The walk is the conversion walk (poly_walk.hpp): each distinct node once,
//   no recursion, a Budget charged per node. Each value carries a pending
//   power of `var`, so a Horner chain ((… x + c) x + c) … costs one insertion
//   per level; dense products and powers go to FLINT, sparse ones stay sparse.
// - Sizes are checked before they are reached (check_dense_degree,
//   check_product_size, check_power_size: LimitExceeded).
// - The maps hold no zero coefficient.
#pragma once

#include <cstdint>
#include <map>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// Which products the reading forms: any, or (MonomialOnly) only those with a
// single-term factor and powers of a single term with coefficient 1, refusing
// the rest with ConversionError: a reading that costs linear work, for a
// caller with a reading of its own that applies tighter caps.
enum class SparseProducts : uint8_t { Any, MonomialOnly };

std::map<uint32_t, BigInt> integer_terms_in(const ExprPool& pool, ExprId expr, ExprId var, Budget* budget = nullptr);
std::map<uint32_t, BigRat> rational_terms_in(const ExprPool& pool, ExprId expr, ExprId var, Budget* budget = nullptr,
                                             SparseProducts products = SparseProducts::Any);

}  // namespace quorvane
