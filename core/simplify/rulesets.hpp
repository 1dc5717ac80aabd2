// Optional rule sets: trigonometric identities, logarithm/exponential
// identities, the Pauli product table and Clifford anticommutation. Each
// factory returns a fresh list in its fixed order.
//
// Side conditions: log_of_product records Positive of every factor and
// log_of_pow records Positive of the base (log(b^e) = e*log(b) needs b > 0).
// log_of_exp fires only on an argument, and log_of_pow only on an exponent,
// that the symbols' domains prove real (possible_signs, core/kernel/sign.hpp):
// log(exp(u)) = u needs −π < Im u ≤ π, which no step could record.
#pragma once

#include "core/simplify/arithmetic_rules.hpp"

namespace quorvane {

QUORVANE_DECLARE_RULE(SinNegRule, "sin_neg")
QUORVANE_DECLARE_RULE(CosNegRule, "cos_neg")
QUORVANE_DECLARE_RULE(TanExpandRule, "tan_expand")
QUORVANE_DECLARE_RULE(SinSqPlusCosSqRule, "sin_sq_plus_cos_sq")
QUORVANE_DECLARE_RULE(LogOfExpRule, "log_of_exp")
QUORVANE_DECLARE_RULE(ExpOfLogRule, "exp_of_log")
QUORVANE_DECLARE_RULE(LogOfProductRule, "log_of_product")
QUORVANE_DECLARE_RULE(LogOfPowRule, "log_of_pow")
QUORVANE_DECLARE_RULE(PauliAlgebraRule, "pauli_algebra")
QUORVANE_DECLARE_RULE(CliffordOrthogonalRule, "clifford_orthogonal")

RuleList trig_rules();
RuleList log_exp_rules();
RuleList log_exp_rules_without_product();
RuleList pauli_rules();
RuleList clifford_orthogonal_rules();

// `x` without its first factor -1 (x a Mul holding the Integer -1), else absent.
std::optional<ExprId> split_negation(ExprId x, ExprPool& pool);

// The Symbol "ImagUnit" (commutative, domain Complex).
ExprId imag_unit(ExprPool& pool);

}  // namespace quorvane
