// The exact coefficient fields of the exponential Risch equation and the way
// back from their elements to expressions.
//
// - An AlgFieldGenerators value names the algebraic numbers found in a coefficient: one
//   integer square root √m, two √a and √b (a < b), or one integer root
//   c^(1/n). alg_field_from_generators builds the number field they generate and
//   the AtomTable that maps each found node to its element. The field is a
//   field: √a and √b with a·b a square (√2 and √8) are one square root,
//   Q(√a) with √b = (s/a)·√a for s = √(a·b); otherwise y⁴ − 2(a+b)·y² +
//   (a−b)², the minimal polynomial of y = √a + √b, with √a and √b as
//   polynomials in y. For c^(1/n), y^n − c is factored over Q (FLINT) and the
//   factor that vanishes at the real positive root is kept (4^(1/4) gives
//   y² − 2), decided exactly by its sign change around ⌊c^(1/n)⌋.
//   Absent for generators outside their contract (a radicand below 2 or a perfect
//   square or power, a = b) and for an index above kMaxRadicalIndex.
// - The read-back: a pair over Q[x] (ratfn_to_expr), an element or a
//   polynomial or fraction over Q(√m) with one generator node
//   (quad_elem_to_expr, nf_poly_to_expr, nf_ratfn_to_expr), or over the field
//   of AlgFieldGenerators (alg_poly_to_expr, alg_ratfn_to_expr, which read √a + √b as
//   r + s·√a + t·√b + w·√a·√b, and the reduced fields as alg_field_from_generators
//   built them). The expressions are built unsimplified through the pool's
//   constructors: zero coefficients give no term, a coefficient 1 no factor,
//   no term the Integer 0, one term itself, several an Add; a fraction whose
//   denominator is the constant 1 is its numerator, else Mul[N, Pow(D, −1)].
// - compositum_sqrt_images(P, Q): √P in Q(x)(g), g = √P + √Q, whose minimal
//   polynomial is g⁴ − 2(P+Q)·g² + (P−Q)²; P = Q is a broken contract
//   ("RatFn: zero denominator").
// Nothing here writes a derivation step or reports an error.
#pragma once

#include <cstdint>
#include <optional>

#include "core/algebra/alg_field.hpp"
#include "core/algebra/number_field.hpp"
#include "core/base/budget.hpp"
#include "core/integrate/risch/algebraic_constants.hpp"
#include "core/integrate/risch/nf_convert.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

inline constexpr uint32_t kMaxRadicalIndex = 256;

struct CoefficientField {
  NumberField field;
  AtomTable atoms;
};
std::optional<CoefficientField> alg_field_from_generators(const AlgFieldGenerators& gens, Budget* budget = nullptr);

ExprId ratfn_to_expr(ExprPool& pool, const QPoly& numerator, const QPoly& denominator, ExprId x);
// c0 + c1·s from the first two coordinates of an element of Q(√m).
ExprId quad_elem_to_expr(ExprPool& pool, const QPoly& element, ExprId generator);
ExprId nf_poly_to_expr(ExprPool& pool, const NfPoly& p, ExprId x, ExprId generator);
ExprId nf_ratfn_to_expr(ExprPool& pool, const NfFraction& f, ExprId x, ExprId generator);
// An element of the field of AlgFieldGenerators as an expression in its nodes.
ExprId alg_elem_to_expr(ExprPool& pool, const QPoly& element, const AlgFieldGenerators& gens);
ExprId alg_poly_to_expr(ExprPool& pool, const NfPoly& p, ExprId x, const AlgFieldGenerators& gens);
ExprId alg_ratfn_to_expr(ExprPool& pool, const NfFraction& f, ExprId x, const AlgFieldGenerators& gens);

// The antiderivative of a rational function of x whose coefficients lie in
// the field of its algebraic numbers (find_alg_field_generators), when it is
// itself such a rational function: the equation y' = a solved over that
// field by the complete rational solver. Absent when a holds no such numbers
// or is no such function, and when the antiderivative is not rational.
std::optional<ExprId> rational_antiderivative_over_number_field(ExprPool& pool, ExprId a, ExprId x,
                                                                Budget* budget = nullptr);

// √P as an element (0, c1, 0, c3) of Q(x)[g]/(g⁴ − 2(P+Q)·g² + (P−Q)²).
AlgField::Element compositum_sqrt_images(const QPoly& p, const QPoly& q);

}  // namespace quorvane
