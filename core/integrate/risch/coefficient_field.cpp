/*
 * Turns a choice of integer radicals into an exact number field and turns field elements back into
 * expressions. Elements are coordinate vectors in powers of one generator y, lowest power first,
 * so the builder and the read-back must agree on what y stands for. Both decide that from the same
 * AlgFieldGenerators value: y is √m, √a, √a + √b or the integer root. The antiderivative routine
 * runs the full path: find the radicals, build the field, convert the integrand, solve, and read
 * the solution back with the same generators.
 */
#include "core/integrate/risch/coefficient_field.hpp"

#include <utility>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/factor_q.hpp"
#include "core/risch/rational_rde.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

BigRat rat(int64_t n) { return BigRat::from_i64(n); }

// √(a·b) when a·b is a perfect square.
std::optional<BigInt> product_root(int64_t a, int64_t b) { return BigInt::exact_sqrt(BigInt(a) * BigInt(b)); }


QPoly generator_element() { return QPoly{rat(0), rat(1)}; }

// Horner's rule from the top coefficient down; an empty polynomial gives 0.
BigRat eval_at(const QPoly& p, const BigRat& y) {
  BigRat acc;
  for (size_t i = p.size(); i-- > 0;) acc = acc * y + p[i];
  return acc;
}

// The irreducible factor of y^n − c that vanishes at c^(1/n) > 0. On
// [1, c], c ≥ 2, y^n − c has that root only (its others are negative or not
// real), and it is simple: the factor holding it is the one factor that
// changes sign there.
std::optional<QPoly> real_root_factor(uint32_t n, int64_t c, Budget* budget) {
  QPoly modulus(n + 1, BigRat());
  modulus[0] = rat(-c);
  modulus[n] = rat(1);
  const std::vector<MonicFactor> factors = monic_factors_over_q(modulus, budget);
  if (factors.size() == 1) return factors[0].coefficients;
  for (const MonicFactor& f : factors) {
    // For n = 4, c = 4 the factors are y² − 2 and y² + 2. At 1 and 4 the first gives −1 and 14,
    // the second 3 and 18, so y² − 2 is kept.
    if (eval_at(f.coefficients, rat(1)).sign() != eval_at(f.coefficients, rat(c)).sign()) return f.coefficients;
  }
  return std::nullopt;
}

bool is_integer_one(const ExprPool& pool, ExprId id) { return is_integer_value(pool, id, 1); }

// c·m, with a coefficient 1 left out.
ExprId times(ExprPool& pool, ExprId coefficient, ExprId monomial) {
  return is_integer_one(pool, coefficient) ? monomial : pool.mul({coefficient, monomial});
}

ExprId sum_of(ExprPool& pool, std::vector<ExprId> terms) {
  if (terms.empty()) return pool.integer_i64(0);
  // Handing back a lone term unwrapped lets times() see a coefficient 1 that was read back from a
  // field element.
  if (terms.size() == 1) return terms[0];
  return pool.add(std::move(terms));
}

// q·node for a nonzero q, appended.
void push_multiple(ExprPool& pool, std::vector<ExprId>& terms, const BigRat& q, ExprId node) {
  if (q.sign() != 0) terms.push_back(times(pool, rational_to_expr(pool, q), node));
}

template <class ElemExpr>
ExprId poly_to_expr_with(ExprPool& pool, const NfPoly& p, ExprId x, ElemExpr elem_expr) {
  std::vector<ExprId> terms;
  for (size_t i = 0; i < p.size(); ++i) {
    if (nf_is_zero(p[i])) continue;
    const ExprId e = elem_expr(p[i]);
    if (i == 0) {
      terms.push_back(e);
    } else {
      terms.push_back(times(pool, e, i == 1 ? x : pool.pow(x, pool.integer_i64(static_cast<int64_t>(i)))));
    }
  }
  return sum_of(pool, std::move(terms));
}

// Empty, or of degree 0 with the value 1.
bool is_constant_one(const NfPoly& d) {
  // Zero leading elements are skipped first, so an untrimmed polynomial is judged by its true
  // degree.
  size_t top = d.size();
  while (top > 0 && nf_is_zero(d[top - 1])) --top;
  if (top == 0) return true;
  return top == 1 && qpoly_trim(d[0]) == QPoly{rat(1)};
}

template <class PolyExpr>
ExprId fraction_to_expr(ExprPool& pool, const NfFraction& f, PolyExpr poly_expr) {
  const ExprId n = poly_expr(f.numerator);
  if (is_constant_one(f.denominator)) return n;
  return pool.mul({n, pool.pow(poly_expr(f.denominator), pool.integer_i64(-1))});
}

}  // namespace

std::optional<CoefficientField> alg_field_from_generators(const AlgFieldGenerators& gens, Budget* budget) {
  if (const auto* s = std::get_if<AlgFieldSqrt>(&gens)) {
    // With m a square, y² − m would split over Q and the quotient would not be a field.
    if (s->m < 2 || is_perfect_square(s->m)) return std::nullopt;
    return CoefficientField{NumberField(QPoly{rat(-s->m), rat(0), rat(1)}), {{s->node, generator_element()}}};
  }
  if (const auto* s = std::get_if<AlgFieldCompositum>(&gens)) {
    const int64_t a = s->a;
    const int64_t b = s->b;
    if (a < 2 || b < 2 || a == b || is_perfect_square(a) || is_perfect_square(b)) return std::nullopt;
    if (const std::optional<BigInt> root = product_root(a, b)) {
      // √b = √(ab)/√a = (√(ab)/a)·√a: one square root.
      return CoefficientField{NumberField(QPoly{rat(-a), rat(0), rat(1)}),
                              {{s->node_a, generator_element()},
                               {s->node_b, QPoly{rat(0), BigRat(*root) / rat(a)}}}};
    }
    // Here a·b is no square, hence a ≠ b and the divisor 2(a − b) is nonzero. BigInt keeps the
    // sums and products from overflowing 64 bits.
    const BigInt diff = BigInt(a) - BigInt(b);
    const BigRat two_diff(diff * BigInt(int64_t{2}));
    QPoly modulus{BigRat(diff * diff), rat(0), BigRat(BigInt(int64_t{-2}) * (BigInt(a) + BigInt(b))), rat(0), rat(1)};
    // y³ = (a+3b)·√a + (3a+b)·√b for y = √a + √b.
    const BigRat a3b = BigRat(BigInt(a) + BigInt(3) * BigInt(b));
    const BigRat b3a = BigRat(BigInt(3) * BigInt(a) + BigInt(b));
    // Eliminating √b between y and y³ gives y³ − (3a+b)·y = −2(a−b)·√a; eliminating √a gives y³ −
    // (a+3b)·y = 2(a−b)·√b. For a = 2, b = 3 the modulus is y⁴ − 10y² + 1 and √2 = (y³ − 9y)/2.
    QPoly sqrt_a{rat(0), b3a / two_diff, rat(0), rat(-1) / two_diff};
    QPoly sqrt_b{rat(0), (rat(0) - a3b) / two_diff, rat(0), rat(1) / two_diff};
    return CoefficientField{NumberField(std::move(modulus)),
                            {{s->node_a, std::move(sqrt_a)}, {s->node_b, std::move(sqrt_b)}}};
  }
  const auto& r = std::get<AlgFieldRadical>(gens);
  // The cap is tested before real_root_factor allocates n + 1 coefficients and factors a
  // polynomial of degree n.
  if (r.n < 2 || r.n > kMaxRadicalIndex || r.c < 2) return std::nullopt;
  std::optional<QPoly> modulus = real_root_factor(r.n, r.c, budget);
  // A perfect n-th power yields a linear factor, as 8^(1/3) gives y − 2; the root is then rational
  // and needs no extension.
  if (!modulus || qpoly_degree(*modulus) < 2) return std::nullopt;
  return CoefficientField{NumberField(std::move(*modulus)), {{r.node, generator_element()}}};
}

ExprId ratfn_to_expr(ExprPool& pool, const QPoly& numerator, const QPoly& denominator, ExprId x) {
  const ExprId n = qpoly_to_expr(pool, numerator, x);
  const QPoly d = qpoly_trim(denominator);
  if (d.empty() || d == QPoly{rat(1)}) return n;
  return pool.mul({n, pool.pow(qpoly_to_expr(pool, d, x), pool.integer_i64(-1))});
}

// Reads two coordinates only, so the element must already be reduced modulo a quadratic.
ExprId quad_elem_to_expr(ExprPool& pool, const QPoly& element, ExprId generator) {
  std::vector<ExprId> terms;
  if (!element.empty() && element[0].sign() != 0) terms.push_back(rational_to_expr(pool, element[0]));
  if (element.size() > 1) push_multiple(pool, terms, element[1], generator);
  return sum_of(pool, std::move(terms));
}

ExprId nf_poly_to_expr(ExprPool& pool, const NfPoly& p, ExprId x, ExprId generator) {
  return poly_to_expr_with(pool, p, x, [&](const QPoly& e) { return quad_elem_to_expr(pool, e, generator); });
}

ExprId nf_ratfn_to_expr(ExprPool& pool, const NfFraction& f, ExprId x, ExprId generator) {
  return fraction_to_expr(pool, f, [&](const NfPoly& p) { return nf_poly_to_expr(pool, p, x, generator); });
}

ExprId alg_elem_to_expr(ExprPool& pool, const QPoly& element, const AlgFieldGenerators& gens) {
  const BigRat zero;
  // An element may hold fewer coordinates than the field's degree; absent ones read as 0. The
  // lambda returns a reference, so zero has to outlive its calls.
  auto coeff = [&](size_t i) -> const BigRat& { return i < element.size() ? element[i] : zero; };
  if (const auto* s = std::get_if<AlgFieldSqrt>(&gens)) return quad_elem_to_expr(pool, element, s->node);
  if (const auto* s = std::get_if<AlgFieldCompositum>(&gens)) {
    // Must mirror the test in alg_field_from_generators: for √2 and √8 the generator is √2 alone,
    // with √8 stored as 2·y, and the formulas for y = √a + √b would misread it.
    if (product_root(s->a, s->b)) return quad_elem_to_expr(pool, element, s->node_a);
    // e0 + e1·y + e2·y² + e3·y³ = r + s·√a + t·√b + w·√a·√b.
    const BigRat a = rat(s->a);
    const BigRat b = rat(s->b);
    std::vector<ExprId> terms;
    // Uses y² = a + b + 2·√a·√b and the y³ identity above. With a = 2, b = 3, the element (y³ −
    // 9y)/2 has e1 = −9/2 and e3 = 1/2, so s = −9/2 + 11/2 = 1 and t = −9/2 + 9/2 = 0, which is √2
    // again.
    const BigRat r = coeff(0) + coeff(2) * (a + b);
    if (r.sign() != 0) terms.push_back(rational_to_expr(pool, r));
    push_multiple(pool, terms, coeff(1) + coeff(3) * (a + rat(3) * b), s->node_a);
    push_multiple(pool, terms, coeff(1) + coeff(3) * (rat(3) * a + b), s->node_b);
    push_multiple(pool, terms, rat(2) * coeff(2), pool.mul({s->node_a, s->node_b}));
    return sum_of(pool, std::move(terms));
  }
  const auto& r = std::get<AlgFieldRadical>(gens);
  std::vector<ExprId> terms;
  // Powers are written on the original node even when the modulus is a proper factor of y^n − c,
  // since y still stands for that same root.
  for (size_t j = 0; j < element.size(); ++j) {
    if (element[j].sign() == 0) continue;
    if (j == 0) {
      terms.push_back(rational_to_expr(pool, element[0]));
    } else {
      push_multiple(pool, terms, element[j],
                    j == 1 ? r.node : pool.pow(r.node, pool.integer_i64(static_cast<int64_t>(j))));
    }
  }
  return sum_of(pool, std::move(terms));
}

ExprId alg_poly_to_expr(ExprPool& pool, const NfPoly& p, ExprId x, const AlgFieldGenerators& gens) {
  return poly_to_expr_with(pool, p, x, [&](const QPoly& e) { return alg_elem_to_expr(pool, e, gens); });
}

ExprId alg_ratfn_to_expr(ExprPool& pool, const NfFraction& f, ExprId x, const AlgFieldGenerators& gens) {
  return fraction_to_expr(pool, f, [&](const NfPoly& p) { return alg_poly_to_expr(pool, p, x, gens); });
}

std::optional<ExprId> rational_antiderivative_over_number_field(ExprPool& pool, ExprId a, ExprId x,
                                                                Budget* budget) {
  const std::optional<AlgFieldGenerators> gens = find_alg_field_generators(pool, a);
  if (!gens) return std::nullopt;
  const std::optional<CoefficientField> cf = alg_field_from_generators(*gens, budget);
  if (!cf) return std::nullopt;
  const std::optional<NfFraction> f = expr_to_nf_fraction_atoms(pool, a, x, cf->atoms, cf->field, budget);
  if (!f) return std::nullopt;
  // The empty polynomial is the coefficient of y, which leaves plain y′ = a.
  RdeResult<NfFraction> y = solve_rational_rde_k(cf->field, NfPoly{}, f->numerator, f->denominator, budget);
  // An undecided equation and one proven unsolvable both end here, so an absent result is no proof
  // that the integral is not elementary.
  if (!y.is_solved()) return std::nullopt;
  return alg_ratfn_to_expr(pool, y.value(), x, *gens);
}

// From g³ − (3P+Q)·g = 2(Q−P)·√P. For P = x, Q = x + 1 the divisor is 2 and √x = (g³ −
// (4x+1)·g)/2. Only √P is returned; √Q follows as g − √P.
AlgField::Element compositum_sqrt_images(const QPoly& p, const QPoly& q) {
  const QPoly d = qpoly_scale(qpoly_sub(q, p), rat(2));
  return {RatFn(), RatFn(qpoly_scale(qpoly_add(qpoly_scale(p, rat(3)), q), rat(-1)), d), RatFn(),
          RatFn(qpoly_one(), d)};
}

}  // namespace quorvane
