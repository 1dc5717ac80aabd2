// The Risch differential equation y′ + f·y = g over an algebraic function
// field K = Q(x)[θ]/(m(θ)), f in Q(x), g in K, by a bounded ansatz: y has
// coefficients on 1, θ, …, θ^(n−1) that are polynomials in x of degree at
// most kAlgRdeMaxDegree over one of the denominators 1, D, D², D³, where D is
// the lcm of the denominators of (θ^j)′, of f and of g. Each candidate
// denominator and degree bound gives one linear system over Q in the
// polynomial coefficients; the first solution that satisfies the equation
// exactly is returned.
//
// Contract: absent means only "no solution of the ansatz form": a solution
// with a larger denominator or numerator degree is not found, so an absent
// result proves nothing about the equation. g is read modulo m (an
// unreduced g denotes the same element). A zero g gives zero. The inputs
// are only read; the budget is charged by the eliminations.
#pragma once

#include <optional>

#include "core/algebra/alg_field.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

// The largest x-degree of an ansatz numerator.
inline constexpr int64_t kAlgRdeMaxDegree = 6;

std::optional<AlgField::Element> solve_alg_rde(const AlgField& field, const RatFn& f, const AlgField::Element& g,
                                               Budget* budget = nullptr);

}  // namespace quorvane
