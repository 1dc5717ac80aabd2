// Products of rational terms in closed form through the Gamma function.
//
// Contract:
// - term_to_ratfn_k reads a term, after the default simplifier (value only),
//   as a rational function of k over Q (a RatFnK, core/sum/read_in_k.hpp):
//   k itself, Integer and Rational constants, sums that are rational
//   functions of k (read_sum_in_k), products, and powers with an Integer
//   exponent in the signed 32-bit range (raised by squaring; a result past
//   kMaxDegreeInK is ProductError::TooLarge, E-PROD-005), read by an algebra
//   of the one conversion walk (PolyWalk).
//   Every other shape is ProductError::UnsupportedShape with the texts
//   "free symbol `{name}` — term must be unary rational in k", "expression is
//   not a rational function of k with integer poly factors", "non-constant
//   exponent", "exponent out of range", "exp", "invert zero" or "polynomial
//   expected in k: {conversion error}"; the first in operand order is
//   reported.
// - product_definite(t, k, lo, hi): numerator and denominator cleared of
//   fractions and factored over Z (FLINT); each irreducible factor must be
//   linear (ProductError::NonLinearFactor otherwise), a·k + b contributing
//   a^n·(Γ(hi + 1 + b/a)/Γ(lo + b/a)) to its multiplicity, the constant γ
//   contributing γ^n, n = hi − lo + 1. Integer bounds with hi < lo give 1
//   ("product_definite_empty"), the empty product whatever the term; a zero
//   term gives 0 over any other range (step "product_definite_zero"). A bound holding ∞ is
//   ProductError::BoundSubstitution (no limit is taken). With Integer bounds a
//   factor that vanishes at an integer of the range makes the product 0
//   ("product_definite_zero") and a denominator factor that does is
//   ProductError::BoundSubstitution (the term has a pole there), as is a
//   point of the range where the term as written is undefined though its
//   reduced form is not (a cancelled factor; read_hypergeometric_term); a factor
//   negative over the whole range is written (−1)^n·Γ(1 − lo − b/a)/Γ(−hi −
//   b/a), so no Gamma is formed at a pole. Integer bounds spanning at most
//   kMaxExactProductTerms factors give the product multiplied out as a
//   rational number (the budget charged per factor). Γ at a positive integer up to
//   kMaxExactGammaArgument is written as its factorial. The answer is
//   simplified, unit factors dropped, with the one step "product_definite".
// - product_indefinite(t, k): F with F(k+1)/F(k) = t(k): a·k + b
//   contributes a^(k·e)·Γ(k + b/a)^e, the constant γ^k; a zero term is
//   ProductError::UnsupportedShape("indefinite product of zero unsupported").
//   One step "product_indefinite".
// - Each step's before id is the term as passed in. The budget, when given,
//   is charged by the simplifications, the factorisations and the powers.
#pragma once

#include "core/base/budget.hpp"
#include "core/kernel/derivation.hpp"
#include "core/kernel/pool.hpp"
#include "core/sum/read_in_k.hpp"

namespace quorvane {

// Integer bounds spanning at most this many factors give the product as an
// exact rational number, multiplied out.
inline constexpr int64_t kMaxExactProductTerms = 10000;

RatFnK term_to_ratfn_k(ExprPool& pool, ExprId term, ExprId k, Budget* budget = nullptr);
DerivedResult product_definite(ExprPool& pool, ExprId term, ExprId k, ExprId lo, ExprId hi,
                               Budget* budget = nullptr);
DerivedResult product_indefinite(ExprPool& pool, ExprId term, ExprId k, Budget* budget = nullptr);

}  // namespace quorvane
