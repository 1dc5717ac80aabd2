// Expressions read as polynomials and fractions in x over a number field K:
// the coefficients of an exponential Risch equation that hold algebraic
// numbers (√2, 2^(1/3), √2 + √3).
//
// Contract: the readings walk the expression once (core/algebra/poly_walk.hpp)
// and only read the pool. They take x, the algebraic numbers they are given
// (one generator node standing for K's α, or an AtomTable of nodes and their
// elements of K, the first entry of a node winning; a listed node is taken
// whole whatever its kind, so the power 2^(1/3) is an atom), Integer nodes
// within the signed 64-bit range, Rational nodes, sums, products and powers
// to Integer exponents within the signed 64-bit range. A polynomial reading
// takes a negative power only of a nonzero constant (inverted in K); a
// fraction reading exchanges numerator and denominator and refuses a zero
// numerator. Everything else (another symbol, a float, any other call, a
// Rational exponent, an exponent of magnitude 2^32 or more, a zero to a
// negative power) makes the reading absent. Fractions are not reduced: no
// common factor is cancelled and the denominator is not made monic. Results
// beyond the size caps are refused with LimitExceeded, and a Budget, when
// given, is charged per node and may stop the walk.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/number_field.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/risch/rational_rde.hpp"

namespace quorvane {

// (numerator, denominator) over K, not reduced.
using NfFraction = PolyFraction<NfPoly>;
// Which nodes stand for which elements of K; the first entry of a node wins.
using AtomTable = std::vector<std::pair<ExprId, QPoly>>;

std::optional<NfPoly> expr_to_nf_poly(const ExprPool& pool, ExprId e, ExprId x, ExprId generator, const NumberField& k,
                                      Budget* budget = nullptr);
std::optional<NfPoly> expr_to_nf_poly_atoms(const ExprPool& pool, ExprId e, ExprId x, const AtomTable& atoms,
                                            const NumberField& k, Budget* budget = nullptr);
std::optional<NfFraction> expr_to_nf_fraction(const ExprPool& pool, ExprId e, ExprId x, ExprId generator,
                                              const NumberField& k, Budget* budget = nullptr);
std::optional<NfFraction> expr_to_nf_fraction_atoms(const ExprPool& pool, ExprId e, ExprId x, const AtomTable& atoms,
                                                    const NumberField& k, Budget* budget = nullptr);

// (a·d + c·b, b·d) for a/b and c/d; nothing cancelled.
NfFraction nf_fraction_add(const NumberField& k, const NfFraction& p, const NfFraction& q);

}  // namespace quorvane
