// A polynomial solution p of a(0)·p(m) + a(1)·p(m − 1) [+ a(2)·p(m − 2)] = g(m)
// for recurrences of order 1 and 2, by undetermined coefficients.
//
// Contract: a holds two or three rationals with a[0] = 1, g is nonzero. The
// answer is p as an unsimplified sum of c·n^j terms (ExprPool::add), or the
// failure text "particular solution (order 1) failed" / "(order 2) failed".
// Where 1 is a root of the characteristic polynomial, of multiplicity m, p is
// sought as n^m times a polynomial of the degree of g (the operator lowers
// degrees by m there), so a root 1 is solved at both orders.
// Degrees are capped (40 for order 1, 42 for order 2), so the square systems
// stay below 44 unknowns. A budget, when given, is charged by the
// eliminations.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// The largest degree of a right-hand side any route solves (order 2's).
inline constexpr int64_t kMaxParticularSolutionDegree = 42;

std::variant<ExprId, std::string> particular_solution(ExprPool& pool, std::span<const BigRat> a, const QPoly& g,
                                                      ExprId n, Budget* budget = nullptr);

// (x − r)^m.
QPoly shifted_power(uint32_t m, int64_t r);

}  // namespace quorvane
