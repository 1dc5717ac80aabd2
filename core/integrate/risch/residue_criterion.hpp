// The residue criterion for f = Σ c_i·y^i in K(t)(y), y^n = a, over one
// exponential or logarithmic level t over K = Q(x): with L the common
// denominator of the c_i in K[t] and f = A(y)/L,
//   R(z) = Res_t(Res_y(A(y) − z·D L, y^n − a), L);
// an elementary antiderivative needs R | κ(R) in K[z], that is every ratio
// of two coefficients of R constant.
//
// Contract: residue_criterion_fails is true only on proof that some ratio
// r_i/r_j is not constant: its Wronskian r_i′·r_j − r_i·r_j′ evaluated in
// ball arithmetic at a rational point gives a ball that excludes zero. A
// value near zero, a ball that holds zero, a NaN or no value proves nothing.
// Every obstacle (L of degree 0 in t, L not squarefree in t, t | L over an
// exponential level, a failed differentiation or resultant, no coefficient,
// a without a factor in t of multiplicity prime to n, so y^n − a possibly
// reducible) is "no decision", false. Only the first n + 1 coefficients of R in z are
// read. The resultants run on expressions in three auxiliary symbols
// (Complex) from ExprPool::fresh_symbol, named "$p1_t$", "$p1_y$", "$p1_z$"
// followed by a number, so no symbol of the integrand is taken for one.
// - numerator_denominator: e as N/D by cross multiplication, nothing
//   cancelled or simplified; (e, 1) for a non-integer power and any leaf.
// - taylor_coefficients: R^(k)(0)/k! for k = 0 … d (fewer when a
//   differentiation fails), each simplified.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/risch/texpr.hpp"

namespace quorvane {

bool residue_criterion_fails(ExprPool& pool, const std::vector<TExpr>& c, const TExpr& a, ExprId t, int64_t n,
                             ExprId x, Budget* budget = nullptr);
// w (an expression in x alone) is proven nonzero: its ball at one of five
// rational points in (0, 4) excludes zero.
bool proven_nonzero_somewhere(const ExprPool& pool, ExprId w, ExprId x);
std::pair<ExprId, ExprId> numerator_denominator(ExprPool& pool, ExprId e);
std::vector<ExprId> taylor_coefficients(ExprPool& pool, ExprId R, ExprId z, int64_t d, Budget* budget = nullptr);

}  // namespace quorvane
