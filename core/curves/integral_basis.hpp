// Integral bases of algebraic function fields Q(x)[y]/(F) over Q[x], and the
// exact tools they are made of: the trace, the integrality test by the
// characteristic polynomial, the discriminant of the power basis and the
// rational points where that discriminant has a repeated factor.
//
// Contract:
// - A curve modulus is the list F_0, F_1, …, F_N of the coefficients of
//   F(y) = Σ F_j(x)·y^j (index = power of y; an empty polynomial is zero),
//   squarefree in y and of y-degree at least 1: AlgField stops with its own
//   message otherwise. An element is a list of RatFn coefficients indexed by
//   the power of y; a shorter list has zero coefficients beyond its end.
// - integral_basis_radical(n, P) is the basis y^i/D_i, i = 0 … n−1, of the
//   integral closure of Q[x] in Q(x)[y]/(y^n − P), D_i = Π a_k^⌊k·i/n⌋ over the
//   squarefree parts P = a_1·a_2^2·…·a_m^m; element i is a list of i + 1
//   entries, all zero but the last, 1/D_i. Absent for n ≤ 1, for P zero, and
//   when an element fails the integrality test (never with valid input: each
//   (y^i/D_i)^n is a polynomial). An n past the dense-degree cap is refused
//   (core/algebra/size_caps.hpp).
// - squarefree_parts(P) = [a_1, …, a_m], P = a_1·a_2^2·…·a_m^m, each a_k
//   squarefree, pairwise coprime; a_1 carries the leading coefficient, the
//   others are monic; trivial parts stay in place as the constant 1 so that
//   the index is the multiplicity; empty for constants and zero.
// - is_integral_element: whether every coefficient of the characteristic
//   polynomial of α over Q(x) is a polynomial (true for zero).
// - row_echelon_qx: the discriminant of the power basis, the numerator of
//   det(Tr(y^(r+c))), r, c < N (4·P for y^2 − P); zero when the trace form is
//   degenerate.
// - integral_basis_local_data(d): the rational roots of gcd(d, d′) in the
//   order of core/algebra/rational_roots.hpp (0 first); empty when d has
//   degree below 2 or is squarefree.
// Nothing here keeps state; a budget, when given, is charged once per field
// product and polled by the gcds and the root finder.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/alg_field.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

using CurveModulus = std::vector<QPoly>;
using FunctionFieldElement = AlgField::Element;

// The modulus y^n − P: F_0 = −P, F_n = 1, the others zero.
CurveModulus radical_modulus(uint64_t n, const QPoly& p);

std::vector<QPoly> squarefree_parts(const QPoly& p, Budget* budget = nullptr);

RatFn alg_trace(const AlgField& field, const FunctionFieldElement& a, Budget* budget = nullptr);

bool is_integral_element(const AlgField& field, const FunctionFieldElement& a, Budget* budget = nullptr);
bool is_integral_element(const CurveModulus& modulus, const FunctionFieldElement& a, Budget* budget = nullptr);

QPoly row_echelon_qx(const CurveModulus& modulus, Budget* budget = nullptr);

std::vector<BigRat> integral_basis_local_data(const QPoly& d, Budget* budget = nullptr);

std::optional<std::vector<FunctionFieldElement>> integral_basis_radical(uint64_t n, const QPoly& p,
                                                                        Budget* budget = nullptr);

}  // namespace quorvane
