// The elementary answer G + c·log(F) of ∫ A(x) + B(x)·sqrt(P(x)) dx on a
// genus-1 curve y^2 = P(x) (P squarefree of degree 3 or 4): Hermite reduction
// on the curve gives G and a remainder with simple poles; when the remainder's
// residue divisor is torsion, a multiple of it is the divisor of a function F
// built by point arithmetic on a short Weierstrass model and written back in
// x and y. Rational residues at places over the roots of an irreducible
// polynomial (conjugate places) are summed on the model in Mumford form
// instead, Cantor's steps giving F (genus1_divisor.hpp).
//
// Contract: the pool gains nodes, nothing else changes; no derivation step is
// recorded (the caller names the method). Every answer passed
// verify_genus1_log; every obstacle (wrong genus, no reduction, a divisor not
// torsion or undecided, no model, a multiplicity beyond 64 bits, a multiple
// past the size cap of the point arithmetic, line factors with exponents
// beyond kMaxLogFactorExponent, a size cap of a step, the allowance of the
// reading over conjugate places, a failed check) gives no answer. A budget, when given, is charged by every phase; its stop and
// its own limit end the call with Interrupted or LimitExceeded.
#pragma once

#include <optional>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/base/budget.hpp"
#include "core/curves/elliptic.hpp"
#include "core/integrate/algebraic/genus1_divisor.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// A log argument with a larger power of a line factor cannot pass the check
// in double precision (the power overflows at the sample points), so it is
// not written out.
inline constexpr uint64_t kMaxLogFactorExponent = 1024;

// f holds the coefficients of y^0 and y^1 (the caller passes [A, B]).
// Where the divisor has conjugate places and the search on the model stops
// at a cap, `stop` (when given) is set to it. The reading of the logarithm
// over conjugate places (the sum on the model, the function written out
// from its steps, each product of its factors heard by Ctrl-C) has an
// allowance of `reading_work` units (Genus1LogStop::Work past it), polled
// with the budget's own poll; the work is charged to the budget as well.
// For a divisor with conjugate places the answer is G + Σ c_m·log F_m, one
// logarithm for each multiplicity of the factors of F: F's power is not
// formed.
std::optional<ExprId> genus1_elliptic_log(ExprPool& pool, const QPoly& p, const std::vector<RatFn>& f, ExprId x,
                                          Budget* budget = nullptr, Genus1LogStop* stop = nullptr,
                                          uint64_t reading_work = kMaxConjugateLogWork);

// The polynomial v for which B·y − (v·y)′ has, above infinity, no pole that
// a multiple of y could take away (W = B·P: every degree ≥ deg P − 1 of
// 2·(W's polynomial part) is cleared); 0 for B = 0.
QPoly algebraic_part_at_infinity(const QPoly& p, const RatFn& b, Budget* budget = nullptr);

// Σ_j G_j(x)·y^j as a pool expression (Integer 0 for no term).
ExprId algebraic_part_expr(ExprPool& pool, const std::vector<RatFn>& g, ExprId y, ExprId x);

// The derivative of `answer` against f = Σ_j f_j(x)·sqrt(P(x))^j, both
// enclosed in ball arithmetic (256 bits, then 1024 where the enclosures are
// too wide to tell) at the check's own points for P (its abscissae, and
// spread over every real interval where P > 0, far out included:
// core/integrate/antiderivative_check.hpp); points where P ≤ 0 or f has
// no enclosure (a pole) are passed over, and one where only F′ has none
// stands for its neighbours at ±1e-5·(1 + |t|). True when at least three
// points are compared, every enclosure of F′ − f holds zero and its bound is
// within 2^(−prec/2) of the largest |f| (gaps_within_scale): the verdict does
// not change with the scale of f, and a term the answer leaves out fails.
// An empty f asks for a constant answer.
bool verify_genus1_log(ExprPool& pool, ExprId answer, const std::vector<RatFn>& f, const QPoly& p, ExprId x,
                       Budget* budget = nullptr);

}  // namespace quorvane
