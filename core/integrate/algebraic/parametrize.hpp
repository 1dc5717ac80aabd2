// The substitution methods of the algebraic dispatcher and their numeric
// check: the rational parametrisation of y^n = r(x) for a linear fractional
// r (genus 0), Euler's substitution for the square root of a quadratic, and
// the sampling check every answer of theirs must pass.
//
// Contract: both methods answer Done (one step, "algebraic_genus0_parametrize"
// or "algebraic_genus0_euler", from the integrand to the simplified answer)
// or NotApplicable, never Failed: every obstacle, the inner differentiation's
// and integration's errors included, is NotApplicable. The parameter symbols
// are fresh (ExprPool::fresh_symbol, prefixes "$param_s" and "$euler_t",
// Real), so a user symbol of any name is never captured, and never left in
// an answer.
// - find_single_radical: the one distinct radical (index, radicand id) of an
//   expression, over sums, products and the bases of powers; a power with a
//   Rational exponent of denominator d ≥ 2, sqrt (2) and cbrt (3) calls of
//   one argument, each with a radicand that depends on x; absent for none or
//   several.
// - is_radicand(b, N, D): b reads as the rational function N/D of x
//   (b·D = N·(b's denominator), b not constant).
// - Parametrisation: s = r^(1/n), x = (a0 − b0·s^n)/(b1·s^n − a1) for
//   r = (a0 + a1·x)/(b0 + b1·x); back s ↦ r^(1/n), or ↦ cbrt(r) where every
//   radical is a cbrt call: s is then the real cube root, real and a
//   bijection of x for both signs of r, so the answer holds on both (the
//   principal r^(1/3) has no real value for r < 0). Radicals of one radicand
//   node with several indices share s, n their least common multiple
//   (1/(x^(1/2) + x^(1/3)) in s = x^(1/6)). The integrand in s goes to the
//   driver as simplified, and once more expanded when that fails.
// - Euler: sqrt(P) = t − r·x when P's leading coefficient is r² (r
//   rational), else sqrt(P) = x·t + s0 when its constant term is s0², else
//   sqrt(P) = (x − x0)·t for a rational root x0 of P (FLINT's linear
//   factors); back t ↦ sqrt(P) + r·x, respectively (sqrt(P) − s0)/(x − x0).
//   A square P (a double root) is NotApplicable: sqrt(P) = r·|x − x0| makes
//   t constant on one side of x0, so no substitution covers both sides.
// - Obstacles: where a method declines after its substitution applied (the
//   integral in the parameter refused; an answer holding a RootSum, whose
//   algebraic residues no check evaluates, so it is not checked at all; an
//   answer that fails the check, with the size of its numbers where they
//   pass what the check's balls resolve), it writes why into the obstacle
//   given: the substitution, the integrand in the parameter in lowest terms
//   (the parameter shown as t or s, or another letter the integrand does
//   not use) and what became of it. Euler's substitution writes one too
//   where it does not apply to a quadratic over Q: a square radicand (its
//   square root is |p(x)|), or no rational point it can read off. The
//   dispatcher names the obstacle where no method answers.
// - verify_genus0_by_sampling: the one antiderivative check
//   (core/integrate/antiderivative_check.hpp) of F against f at the check's
//   own points for the radicand; each gap within 1e-6 of the scale, an
//   abscissa or grid point passed over where the radicand is within 1e-6 of
//   zero (or has no finite value), any point where f has none (a pole, a
//   square root of a negative radicand); at least
//   two points compared, then the continuity test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/integration_run.hpp"

namespace quorvane {

struct SingleRadical {
  int64_t index;
  ExprId radicand;
};

// Why a substitution method declined, in the words of a refusal (text
// empty: no reason beyond the integrand's shape). `decisive`: the obstacle
// is the integrand's own, whatever the other methods said (the substitution
// was made, and takes any weight of the radical; or the radicand is a
// square); else it is said beside their refusal.
struct SubstitutionObstacle {
  bool decisive = false;
  std::string text;
  std::string remediation;
};

std::optional<SingleRadical> find_single_radical(const ExprPool& pool, ExprId e, ExprId x);
IntegrationAttempt algebraic_genus0_parametrize(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr,
                                                IntegrationRun* run = nullptr,
                                                SubstitutionObstacle* obstacle = nullptr);
IntegrationAttempt algebraic_genus0_euler(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr,
                                          IntegrationRun* run = nullptr, SubstitutionObstacle* obstacle = nullptr);
bool verify_genus0_by_sampling(ExprPool& pool, ExprId F, ExprId f, ExprId radicand, ExprId x,
                               Budget* budget = nullptr);

}  // namespace quorvane
