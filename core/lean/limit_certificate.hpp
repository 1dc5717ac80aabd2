// Filter.Tendsto certificates for limits at +∞ (lim f(x) = L as x → ∞), in
// the same term language as certificate.hpp. No operation of the system
// produces them yet; they are kept beside the step certificates.
//
// Contract: text production only; the variable's name through
// lean_identifier ("x" when the variable is not a Symbol); L the Symbol "∞"
// gives Filter.atTop, any other L the filter (nhds L). The proof is a
// Mathlib lemma for the shapes below, else "by sorry".
#pragma once

#include <cstdint>
#include <string>

#include "core/kernel/pool.hpp"

namespace quorvane {

std::string lean_limit_certificate(ExprId body, ExprId var, ExprId limit, const ExprPool& pool);
std::string lean_limit_header();

// exp(x·(-1)) or exp((-1)·x): an exp of one argument, a product of exactly
// two factors, x among them, the first (else the second) the Integer -1.
bool is_exp_neg_var(const ExprPool& pool, ExprId e, ExprId var);
// A product with a factor x^k (any k) and a factor that is_exp_neg_var.
bool is_var_power_times_exp(const ExprPool& pool, ExprId e, ExprId var);
// A product with more than one factor that is a call of exp.
bool has_several_exp_factors(const ExprPool& pool, ExprId e);
// 0 zero, 1 positive, 2 negative for an Integer node; 3 for any other node.
uint8_t lean_integer_sign(const ExprPool& pool, ExprId e);

}  // namespace quorvane
