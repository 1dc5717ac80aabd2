// Answers in EllipticF, EllipticE and EllipticPi for ∫ B(x)·sqrt(P(x)) dx
// with P of degree 3 or 4 over Q, tried by the one-radical integrator after
// the genus-1 logarithmic part has found nothing.
//
// Contract: both integrators need A = 0 (the integrand is B·sqrt(P)) and
// answer an id only for an answer that passed its sampling check
// (elliptic_sampling.hpp); every other outcome, the simplifier's and diff's
// failures included, is absent. An interrupt or exhausted Budget propagates.
// Nodes built along the way stay in the pool.
// - genus1_elliptic_firstkind_output: B·P simplifies to a nonzero constant c
//   (its double value by numeric_eval_at): c·s·EllipticF(φ(x), m) from
//   legendre_reduce.
// - genus1_elliptic_higherkind_output: B = N/D over Q (common factors
//   cancelled); up to eight ansatz bases of x^k·sqrt(P), sqrt(P)/(x − a)^j,
//   the scaled EllipticF and EllipticE, EllipticPi at the real poles of B
//   and logarithms at partner abscissae, each fitted (elliptic_fit.hpp) and
//   the first fit that passes the check answered. What the integrand does at
//   infinity, read exactly, bounds the fits: no basis holds x^k·sqrt(P) for
//   k > deg N − deg D + 1 (its derivative would outgrow the integrand, and
//   no other term reaches its order), a basis whose powers stop below that
//   is not fitted, and the term that leads at infinity carries its
//   coefficient exactly, known before the fit (KnownFitTerm): for top ≥ 0
//   every x^k·sqrt(P), k ≤ top, whose c_k N/D's expansion at infinity gives
//   from x^(top−1) down to x^(−1) (no other term reaches those orders over
//   sqrt(P)), c_top = lc(N)/lc(D)/(top + deg P/2); for top = −1 the first
//   sqrt(P)/(x − a) of the basis, each other one fitted as its difference
//   from it, so that their coefficients sum to lc(N)/lc(D)/(deg P/2 − 1);
//   where the real domain reaches infinity (not for an even P with negative
//   lead, positive on a bounded interval only). f has a pole at each real zero of D where
//   P > 0 (integrand_real_poles, exact): a fit none of whose terms with a
//   nonzero coefficient has a pole there (E at the amplitude's poles,
//   EllipticPi at its pole and partner, sqrt(P)/(x − a)^j at a, log(x − b)
//   at b) has dropped a logarithm and is refused, however far out or however
//   near a root of P that pole lies. The check adds the abscissae
//   scaled_abscissae (elliptic_sampling.hpp) reads off N, D and P, where a
//   fit made on [−4, 6] can leave out a term that takes over, and the
//   points z ± 2^-14·max(1, |z|) beside the first eight poles z, where a
//   wrong residue shows at f's own size, and sized_check_points, each held to
//   the sum of f's terms' sizes there: close to 0 and beside a root of P a
//   fit that lost f's small terms is off by far more than f, however small
//   f is beside the scale; beside each pole z at 2^-14 and 10^-8 of |z|
//   (of 10^-2 at z = 0). A pole of f is written at D's rational root
//   exactly, else at the double nearest it (integrand_real_poles).
// - The building blocks are exposed for their tests: sqrt_times_power,
//   sqrt_over_linear(_squared), real_poles, pi_pairs, partner_abscissa,
//   log_terms_at, fit_sample_points, integrand_real_poles,
//   sized_check_points.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

struct PiPair {
  double pole;
  // n = 1/sin²(φ(pole)) of EllipticPi(n, φ, m).
  double characteristic;
};

std::optional<ExprId> genus1_elliptic_firstkind_output(ExprPool& pool, ExprId A, ExprId B, ExprId P, ExprId x,
                                                       Budget* budget = nullptr);
std::optional<ExprId> genus1_elliptic_higherkind_output(ExprPool& pool, ExprId A, ExprId B, ExprId P, ExprId x,
                                                        Budget* budget = nullptr);

ExprId sqrt_times_power(ExprPool& pool, ExprId x, ExprId sqrtP, uint32_t k);
ExprId sqrt_over_linear(ExprPool& pool, ExprId x, ExprId sqrtP, double a);
ExprId sqrt_over_linear_squared(ExprPool& pool, ExprId x, ExprId sqrtP, double a);
std::vector<double> real_poles(const std::vector<double>& N, const std::vector<double>& D);
std::vector<PiPair> pi_pairs(const ExprPool& pool, const std::vector<double>& poles,
                             const std::vector<double>& roots, ExprId phi, ExprId x);
std::optional<double> partner_abscissa(const ExprPool& pool, double a, ExprId phi, ExprId x,
                                       Budget* budget = nullptr);
std::vector<ExprId> log_terms_at(ExprPool& pool, double b, ExprId sqrtP, ExprId x);
std::vector<double> fit_sample_points(const std::vector<double>& D);
// The real zeros of den, not P's, where P > 0 (the real poles of the
// integrand N/den·sqrt(P), den coprime to N), each the double nearest to
// it, found by exact isolation and bisection, in increasing order.
std::vector<double> integrand_real_poles(const QPoly& den, const QPoly& p, Budget* budget = nullptr);
// The abscissae where a fit is held to f's own size (the sum of |n_i·x^i|
// over |D|·sqrt(P), which does not cancel), with that size: 0, the points
// more (the caller's: the scaled abscissae and a ladder past the fit's
// samples), and beside each real root z of P, on the side where P > 0, at
// z ± s·|z| (s·1 at z = 0) for s = 10^-2, 10^-4, or, where z is a double
// (placed exactly in the answer), 10^-2, 10^-5; each kept where
// P > 0 and D ≠ 0 there.
std::vector<std::pair<double, double>> sized_check_points(const QPoly& p, const QPoly& num, const QPoly& den,
                                                          const std::vector<double>& more,
                                                          Budget* budget = nullptr);

}  // namespace quorvane
