// The Diophantine solver: the integer pairs (x, y) with equation(x, y) = 0,
// for one polynomial equation in exactly two variables.
//
// Contract:
// - Checks, in this order, each failing with the first that applies:
//   Unsupported "exactly two variables are required"; the conversion over
//   [x, y] (Invalid, "diophantine: not a polynomial: ..."); every coefficient
//   an integer (NonIntegerCoefficients); total degree at most 2 (Unsupported
//   "degree > 2 is not supported").
// - Degree ≤ 1, a·x + b·y + c = 0: with g = gcd(a, b), NoSolution unless g
//   divides c; else ParametricLinear with the one family
//   x = x0·k + (b/g)·t, y = y0·k − (a/g)·t, k = −c/g, a·x0 + b·y0 = g from
//   the extended Euclidean algorithm (its least cofactors), the nodes
//   Add(Integer, Mul(Integer, t)) and Add(Integer, Mul(−1, Integer, t))
//   unsimplified. A nonzero constant has NoSolution; the zero polynomial
//   (every pair a solution) is Unsupported "every integer pair is a solution".
// - Degree 2, A·x² + B·xy + C·y² + D·x + E·y + F: B, D or E nonzero is
//   Unsupported "quadratic with linear or xy terms is not implemented"; after
//   g = gcd(A, C, F) is divided out, A = 0 or C = 0 is Unsupported
//   "unrecognized binary quadratic shape"; equal signs need A = C
//   (Unsupported "x² and y² must have equal coefficients for the ellipse
//   case"), then A ∤ F gives NoSolution and otherwise x² + y² = −F/A
//   (sum_of_two_squares.hpp); opposite signs go to solve_pell
//   (pell_equation.hpp) with X the variable of the positive square.
// - ParametricLinear families are (x(t), y(t)) in the caller's order, also
//   when X is y; Pell pairs are (X, Y) (diophantine_solution.hpp).
// - Nothing is interned before the checks pass. A Budget, when given,
//   reaches the conversion and the searches (Ctrl-C stops them).
#pragma once

#include <vector>

#include "core/base/budget.hpp"
#include "core/solver/diophantine/diophantine_solution.hpp"

namespace quorvane {

DiophantineSolution solve_diophantine(ExprPool& pool, ExprId equation, const std::vector<ExprId>& vars,
                                      Budget* budget = nullptr);

}  // namespace quorvane
