// The exact coefficient fields of the exponential Risch equation and the way
// back from their elements to expressions.
//
// - An AlgFieldSpec names the algebraic numbers found in a coefficient: one
//   integer square root √m, two √a and √b (a < b), or one integer root
//   c^(1/n). alg_field_from_spec builds the number field they generate and
//   the AtomTable that maps each found node to its element. The field is a
//   field: √a and √b with a·b a square (√2 and √8) are one square root,
//   Q(√a) with √b = (s/a)·√a for s = √(a·b); otherwise y⁴ − 2(a+b)·y² +
//   (a−b)², the minimal polynomial of y = √a + √b, with √a and √b as
//   polynomials in y. For c^(1/n), y^n − c is factored over Q (FLINT) and the
//   factor that vanishes at the real positive root is kept (4^(1/4) gives
//   y² − 2), decided exactly by its sign change around ⌊c^(1/n)⌋.
//   Absent for an AlgFieldSpec outside its contract (a radicand below 2 or a perfect
//   square or power, a = b) and for an index above kMaxRadicalIndex.
// - The read-back: a pair over Q[x] (ratfn_to_expr), an element or a
//   polynomial or fraction over Q(√m) with one generator node
//   (quad_elem_to_expr, nf_poly_to_expr, nf_ratfn_to_expr), or over the field
//   of an AlgFieldSpec (alg_poly_to_expr, alg_ratfn_to_expr, which read √a + √b as
//   r + s·√a + t·√b + w·√a·√b, and the reduced fields as alg_field_from_spec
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
#include <variant>
#include <vector>

#include "core/algebra/alg_field.hpp"
#include "core/algebra/number_field.hpp"
#include "core/base/budget.hpp"
#include "core/integrate/risch/nf_convert.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// The algebraic numbers of a coefficient, found in a pre-order walk of sums,
// products, powers (base, then exponent) and the arguments of calls other
// than sqrt and cbrt: sqrt(m) of an Integer m ≥ 2 that is no square, cbrt(c)
// and the power c^(1/n) (numerator exactly 1, 2 ≤ n < 2^32) of an Integer
// c ≥ 2 that is no n-th power; m and c within 64 bits. A sqrt or cbrt of
// anything else is not entered. The perfect-power tests are exact.
bool is_perfect_square(int64_t n);
bool is_perfect_power(int64_t a, uint32_t n);
struct IntegerSqrt {
  int64_t m;
  ExprId node;
};
struct IntegerRoot {
  int64_t c;
  uint32_t n;
  ExprId node;
};
// Only the square roots, with sqrt's argument never entered and the
// arguments of every other call entered.
void collect_integer_sqrts(const ExprPool& pool, ExprId e, std::vector<IntegerSqrt>& sqrts);
void collect_algebraic_constants(const ExprPool& pool, ExprId e, std::vector<IntegerSqrt>& sqrts,
                                 std::vector<IntegerRoot>& roots);

// √m, m ≥ 2 not a square; node is the call sqrt(m).
struct AlgFieldSqrt {
  ExprId node;
  int64_t m;
};
// √a and √b, 2 ≤ a < b, neither a square; nodes are the calls sqrt(a), sqrt(b).
struct AlgFieldCompositum {
  ExprId node_a;
  ExprId node_b;
  int64_t a;
  int64_t b;
};
// c^(1/n), c ≥ 2 not an n-th power, n ≥ 2; node is cbrt(c) or the power c^(1/n).
struct AlgFieldRadical {
  uint32_t n;
  ExprId node;
  int64_t c;
};
using AlgFieldSpec = std::variant<AlgFieldSqrt, AlgFieldCompositum, AlgFieldRadical>;

// The field of the algebraic numbers of e, each distinct value once (its
// first node kept): one square root, two (the smaller radicand first), or
// one integer root; absent for none and for any other mixture.
std::optional<AlgFieldSpec> find_alg_field_spec(const ExprPool& pool, ExprId e);

inline constexpr uint32_t kMaxRadicalIndex = 256;

struct CoefficientField {
  NumberField field;
  AtomTable atoms;
};
std::optional<CoefficientField> alg_field_from_spec(const AlgFieldSpec& spec, Budget* budget = nullptr);

ExprId ratfn_to_expr(ExprPool& pool, const QPoly& numerator, const QPoly& denominator, ExprId x);
// c0 + c1·s from the first two coordinates of an element of Q(√m).
ExprId quad_elem_to_expr(ExprPool& pool, const QPoly& element, ExprId generator);
ExprId nf_poly_to_expr(ExprPool& pool, const NfPoly& p, ExprId x, ExprId generator);
ExprId nf_ratfn_to_expr(ExprPool& pool, const NfFraction& f, ExprId x, ExprId generator);
// An element of the field of an AlgFieldSpec as an expression in its nodes.
ExprId alg_elem_to_expr(ExprPool& pool, const QPoly& element, const AlgFieldSpec& spec);
ExprId alg_poly_to_expr(ExprPool& pool, const NfPoly& p, ExprId x, const AlgFieldSpec& spec);
ExprId alg_ratfn_to_expr(ExprPool& pool, const NfFraction& f, ExprId x, const AlgFieldSpec& spec);

// The antiderivative of a rational function of x whose coefficients lie in
// the field of its algebraic numbers (find_alg_field_spec), when it is
// itself such a rational function: the equation y' = a solved over that
// field by the complete rational solver. Absent when a holds no such numbers
// or is no such function, and when the antiderivative is not rational.
std::optional<ExprId> rational_antiderivative_over_number_field(ExprPool& pool, ExprId a, ExprId x,
                                                                Budget* budget = nullptr);

// √P as an element (0, c1, 0, c3) of Q(x)[g]/(g⁴ − 2(P+Q)·g² + (P−Q)²).
AlgField::Element compositum_sqrt_images(const QPoly& p, const QPoly& q);

}  // namespace quorvane
