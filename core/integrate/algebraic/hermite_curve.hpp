// Hermite reduction on the curve y^n = P(x): f = G′ + R in the function field
// K = Q(x)[y]/(y^n − P), every coefficient of R with a squarefree denominator
// (only simple poles in x), G the algebraic part of ∫ f dx.
//
// Contract: hermite_reduce_on_curve works in the integral basis y^i/δ_i of
// core/curves/integral_basis.hpp, where the derivation is
// diagonal, (y^i/δ_i)′ = e_i·y^i/δ_i, so each coordinate is reduced on its
// own as a rational function twisted by e_i. G and R are returned in the
// power basis 1, y, …, y^(n−1), n entries each, zero where f is. The result
// is present only when G′ + R = f holds exactly in K and every R_i has a
// squarefree denominator; absent for n < 2, a zero P (no basis), a repeated
// factor of a denominator that shares a root with the twist's denominator
// (no inverse modulo it), a coordinate left with a repeated factor, or an f
// with coefficients beyond y^(n−1).
//
// hermite_reduce_on_curve_general does the same for any curve q(x, y) = 0
// (coefficients in y, squarefree in y, degree n ≥ 2) in its van Hoeij basis
// (core/curves/van_hoeij.hpp), where the derivation is not
// diagonal: a repeated factor V of the coordinates' common denominator that
// is prime to the discriminant of the power basis is removed by one modular
// inverse, one that shares a root with it by a linear system over Q for all n
// numerators at once. G and R are elements of K = Q(x)[y]/(q); present only
// when G′ + R = f exactly and every repeated factor left in R's coordinate
// denominators divides the discriminant; absent for n < 2, no basis, a
// singular basis matrix, or a first-kind step without its inverse.
//
// Pure: no pool, no steps, no state; a budget, when given, is charged once
// per reduction step and by the eliminations.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/ratfn.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

struct CurveHermiteReduction {
  std::vector<RatFn> algebraic_part;  // G, coefficients of y^0 … y^(n−1)
  std::vector<RatFn> remainder;       // R, the same
};

std::optional<CurveHermiteReduction> hermite_reduce_on_curve(uint64_t n, const QPoly& p, const std::vector<RatFn>& f,
                                                             Budget* budget = nullptr);

std::optional<CurveHermiteReduction> hermite_reduce_on_curve_general(const std::vector<QPoly>& q,
                                                                     const std::vector<RatFn>& f,
                                                                     Budget* budget = nullptr);

}  // namespace quorvane
