// Integral bases of plane curves F(x, y) = 0 over Q[x] by van Hoeij's
// method: from 1, each next element is the previous one times y, improved
// while a Q-combination of the earlier elements plus it, divided by x − a,
// stays integral, at the rational points a where the discriminant of the
// power basis has a repeated factor. The improvement is read off truncated
// Puiseux expansions at the branches above a; every accepted quotient is also
// confirmed by the exact integrality test.
//
// Contract: F is given by its coefficients in y (index = power of y, each a
// dense Q[x] polynomial), squarefree in y (AlgField stops otherwise); an
// empty list is a ContractViolation. The result is n = deg_y F elements of
// K = Q(x)[y]/(F), element 0 the constant 1, element k of y-degree k, or
// absent when n = 0 or an element fails the final integrality test (a
// non-monic F with y not integral and no improvement). A monic pure radical
// y^n + q_0 goes to integral_basis_radical and its present answer is
// returned unchanged. Only branches with rational coefficients are examined;
// improvements they miss leave the basis integral but not maximal at that
// point. Improvements per element are capped (|S|·(deg D + 2) + 4 with S
// the points and D the discriminant); a budget, when given, is charged by
// the expansions, the integrality tests and the eliminations.
#pragma once

#include <optional>
#include <vector>

#include "core/curves/integral_basis.hpp"

namespace quorvane {

std::optional<std::vector<FunctionFieldElement>> vanhoeij_integral_basis(const CurveModulus& f,
                                                                         Budget* budget = nullptr);

}  // namespace quorvane
