// The rule integrator: a fixed table of textbook rules chosen by the shape of
// the node, the workhorse of the elementary path and of the easy parts of
// the other integrators.
//
// Contract: integrate_by_rules(f, x) is an antiderivative of f built
// unsimplified (reciprocals as Pow(c, −1), never Rational nodes), or the
// IntegrationError NotImplemented whose text names the missing case:
//   "int_x_exp"               a product of exp(x), x and factors free of x
//   "power_rule"              x, x^n (n ≠ −1, an Integer fitting 64 bits)
//   "log_rule"                x^(−1)
//   "int_linear_inv"          (a·x + b)^(−1)
//   "constant_rule"           anything free of x: Mul[f, x]
//   "sum_rule"                a sum, term by term
//   "constant_multiple_rule"  constant factors times the integral of the rest
//   a function's own steps    f(x) and f(a·x + b) as the function's row says
//                             (core/primitive/antiderivative_rules.hpp:
//                             "int_sin", "int_cos", "int_exp", "int_log",
//                             "int_exp_linear")
// The rules for f(a·x + b) divide by a: they apply where decide_zero proves
// a nonzero; where it proves a zero, f(a·x + b) is the constant f(b)
// ("constant_rule": Mul[f(b), x]); where it decides neither, the rules refuse
// ("∫ {} — the coefficient {} of the variable is not proven nonzero").
// Each rule applied appends one step (no side condition, before the node it
// integrated, after the node it built) to `steps`, children before the rule
// that used them; a failure leaves the steps of what succeeded before it. The
// walk is over the DAG (core/kernel/walk.hpp): a shared sub-expression is
// integrated once and its steps appear once; nesting costs no stack. A
// budget, when given, is charged a unit per node integrated.
//
// Failure texts: "unsupported expression node" (Piecewise, Predicate,
// quantifiers, BigO, RootSum; a call of other than one argument); "∫ {}
// where base or exp is non-trivial" for a power; the function row's own
// refusal ("∫ sqrt(x) — not in the supported Risch subset"); "∫ {} —
// irreducible product of var-dependent factors"; "∫ {}" for another
// function of x itself; "∫ {} — chain rule not implemented". Each {} is the
// plain text of the node that failed, never a placeholder.
#pragma once

#include <variant>

#include "core/base/budget.hpp"
#include "core/integrate/integration_error.hpp"

namespace quorvane {

using RuleOutcome = std::variant<ExprId, IntegrationError>;

RuleOutcome integrate_by_rules(ExprPool& pool, ExprId f, ExprId x, DerivationLog& steps, Budget* budget = nullptr);

// Whether a failure of integrate_by_rules is one of its shape texts (a
// power, or a product, that no rule covers): those name no cause beyond the
// table, where the undecided coefficient of a linear argument does.
bool is_shape_refusal(const IntegrationError& e);

}  // namespace quorvane
