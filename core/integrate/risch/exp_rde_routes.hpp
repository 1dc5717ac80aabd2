// The exponential Risch equation v' + k·η'·v = a over coefficient fields
// beyond Q(x): a number field (one integer square root as Q(√m) with its
// sqrt node as generator, else the field of the algebraic numbers the
// coefficient holds, coefficient_field.hpp), each read first as a polynomial
// and then as a fraction in x and solved by the complete solvers of
// core/risch; then a polynomial in one logarithm, one square
// root of a polynomial, one radical of index n ≥ 3 of a squarefree
// polynomial, and two square roots of polynomials. Each of these splits v along
// a basis whose elements σ_j satisfy σ_j' = ℓ_j·σ_j with ℓ_j in Q(x) (the
// powers of log(u) descend instead, t' = u'/u), so the equation becomes
// rational Risch equations w_j' + (k·η' + ℓ_j)·w_j = b_j over Q(x), each
// decided completely by the rational solvers of core/risch.
//
// Contract: a route answers not-applicable when the coefficient r (the factor
// of a that depends on x) is not of its shape or its reading fails; once it
// has read r it decides: an answer V (v = V, to be assembled as c·(V·θ^k) by
// the caller, under the route's step name), or an IntegrationError. A
// NonElementary verdict is given only where the basis is a basis: √P with P
// no square in Q(x), P^(1/n) with P squarefree, √p and √q with none of p, q,
// p·q a square; a square P whose equations have no solution leaves the route
// not applicable. Two square roots whose product is a square in Q(x) (√x and
// √(4x), √x and √(x³)) are one: √q = (s/p)·√p, s² = p·q, s = √p·√q for
// large x (principal roots: s's leading coefficient has the sign of p's). The square root in an answer is always sqrt(P) (the
// node of the coefficient when it holds one, else a new call), never a power
// P^(m/2) read as √P. Expressions are built unsimplified; only the
// coefficients of the logarithm route are simplified (for their value).
// Results beyond the size caps are refused with LimitExceeded, and a Budget,
// when given, is passed to every conversion and solver.
#pragma once

#include <cstdint>
#include <variant>

#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// One term a·θ^k of the exponential case, θ = exp(η).
struct ExpRdeTerm {
  ExprId a;             // the coefficient as given, for messages
  ExprId r;             // the factor of a that depends on x
  int64_t k;            // nonzero
  QPoly eta_prime;      // η′, a polynomial in x
  ExprId eta_prime_id;  // η′ and η as expressions, for messages
  ExprId eta;
  ExprId x;
};

struct ExpRdeNotApplicable {};
struct ExpRdeAnswer {
  ExprId v;          // the solution of v' + k·η'·v = r
  const char* step;  // the derivation step's rule name
};
using ExpRdeOutcome = std::variant<ExpRdeNotApplicable, ExpRdeAnswer, IntegrationError>;

// The verdict of an equation without solution over Q(x) or a number field:
// NonElementary, "the Risch DE v'(x) + k·(η'(x))·v(x) = a(x) has no rational
// solution;" / "the integrand ∫ a · exp(η)^k dx is not an elementary
// function" / "(η = …)", one line each.
IntegrationError exp_rde_no_solution_error(const ExprPool& pool, const ExpRdeTerm& term);

// r over Q(√m) ("risch_exp_rde_algebraic", "..._algebraic_rational"), else
// over the field of find_alg_field_generators ("risch_exp_rde_algebraic_ext",
// "risch_exp_rde_algebraic_rational_ext").
ExpRdeOutcome exp_rde_number_field(ExprPool& pool, const ExpRdeTerm& term, Budget* budget = nullptr);
// r = Σ c_i·log(u)^i with c_i in Q(x) ("risch_exp_poly_in_log").
ExpRdeOutcome exp_rde_poly_in_log(ExprPool& pool, const ExpRdeTerm& term, Budget* budget = nullptr);
// r = A + B·√P ("risch_exp_sqrt_poly").
ExpRdeOutcome exp_rde_sqrt(ExprPool& pool, const ExpRdeTerm& term, Budget* budget = nullptr);
// r = Σ c_j·P^(j/n), n ≥ 3 ("risch_exp_radical_poly").
ExpRdeOutcome exp_rde_radical(ExprPool& pool, const ExpRdeTerm& term, Budget* budget = nullptr);
// r in Q(x)(√p, √q) ("risch_exp_compositum_poly").
ExpRdeOutcome exp_rde_compositum(ExprPool& pool, const ExpRdeTerm& term, Budget* budget = nullptr);

// Every route beyond Q(x), in the order above: the first that applies
// decides.
ExpRdeOutcome exp_rde_coefficient_routes(ExprPool& pool, const ExpRdeTerm& term, Budget* budget = nullptr);

}  // namespace quorvane
