/*
 * Adjoins a square root w of α to Q[z]/(m) and rewrites the resulting tower as polynomials in a
 * single generator θ, using exact rational linear algebra. The quartic and octic routines accept
 * only m = z² − d with α of nonzero norm: they find θ first, then express √d, √α and the root of
 * the conjugate ᾱ in θ. Both test those expressions modulo θ's polynomial before returning them,
 * and a failed step gives an absent result.
 */
#include "core/integrate/algebraic/alg_tower.hpp"

#include "core/algebra/expr_exact.hpp"
#include "core/algebra/linear_solve.hpp"
#include "core/algebra/rational_field.hpp"

namespace quorvane {

namespace {

using TowerElement = std::pair<QPoly, QPoly>;  // A + B·w

// Trimming makes zero the empty polynomial, which the emptiness tests in is_root and
// octic_tower_closure rely on.
QPoly rem(const QPoly& p, const QPoly& m) { return qpoly_trim(qpoly_rem(p, m)); }

// The first e entries hold A and the next e hold B. Trimmed polynomials may be shorter than e, and
// their missing coefficients stay zero.
std::vector<BigRat> tower_coordinates(const TowerElement& x, size_t e) {
  std::vector<BigRat> out(2 * e);
  for (size_t i = 0; i < e && i < x.first.size(); ++i) out[i] = x.first[i];
  for (size_t i = 0; i < e && i < x.second.size(); ++i) out[e + i] = x.second[i];
  return out;
}

// Σ_j c_j·columns[j] = target for the first n entries; absent when singular.
std::optional<std::vector<BigRat>> solve_columns(const std::vector<std::vector<BigRat>>& columns,
                                                 const std::vector<BigRat>& target, size_t n) {
  std::vector<std::vector<BigRat>> rows(n, std::vector<BigRat>(n));
  std::vector<BigRat> rhs(n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) rows[i][j] = columns[j][i];
    rhs[i] = target[i];
  }
  const RationalField q;
  return solve_unique_linear_system(q, std::move(rows), std::move(rhs));
}

// c0 + s·c1·z.
QPoly conjugate_combination(const BigRat& c0, const QPoly& z, const BigRat& c1, int sign) {
  return qpoly_add(QPoly{c0}, qpoly_scale(z, c1 * BigRat(BigInt(int64_t(sign)))));
}

bool is_root(const QPoly& mu, const QPoly& c) { return qpoly_trim(poly_compose_mod(mu, c, mu)).empty(); }

struct QuadraticBase {
  BigRat d, a0, a1, norm;  // norm = a0^2 − a1^2·d
};

// m = z^2 − d and N ≠ 0, else absent.
std::optional<QuadraticBase> quadratic_base(const QPoly& m, const QPoly& alpha) {
  const QPoly mt = qpoly_trim(m);
  if (mt.size() != 3 || !mt[1].is_zero()) return std::nullopt;
  QuadraticBase b;
  // d is read without dividing by the leading coefficient, so m has to be monic.
  b.d = -mt[0];
  b.a0 = qpoly_coeff(alpha, 0);
  b.a1 = qpoly_coeff(alpha, 1);
  // The norm is α·ᾱ, where ᾱ = a0 − a1·√d. The callers divide by it or take its square root.
  b.norm = b.a0 * b.a0 - b.a1 * b.a1 * b.d;
  if (b.norm.is_zero()) return std::nullopt;
  return b;
}

}  // namespace

// Horner's rule from the top coefficient, reduced at every step so that degrees stay below about
// twice that of m.
QPoly poly_compose_mod(const QPoly& p, const QPoly& q, const QPoly& m) {
  QPoly acc;
  for (auto it = p.rbegin(); it != p.rend(); ++it) {
    acc = rem(qpoly_mul(acc, q), m);
    if (!it->is_zero()) acc = qpoly_add(acc, QPoly{*it});
  }
  return rem(acc, m);
}

// Returns (p, q) with (p + q√c)² = a + b√c. For b ≠ 0, p² = (a ± r)/2 with r² = a² − b²c, and q =
// b/(2p). For 3 + 2√2, r = 1: the plus sign gives 2, not a square, and the minus sign gives 1,
// hence 1 + √2.
std::optional<std::pair<BigRat, BigRat>> sqrt_in_quadratic_field(const BigRat& a, const BigRat& b, const BigRat& c) {
  if (b.is_zero()) {
    if (std::optional<BigRat> s = exact_rational_sqrt(a)) return std::pair{*s, BigRat()};
    // Here the root is a pure multiple of √c: for a = 8 and c = 2, a/c = 4 gives 2√2.
    if (std::optional<BigRat> t = exact_rational_sqrt(a / c)) return std::pair{BigRat(), *t};
    return std::nullopt;
  }
  const std::optional<BigRat> r = exact_rational_sqrt(a * a - b * b * c);
  if (!r) return std::nullopt;
  for (int sign : {1, -1}) {
    const BigRat h = (a + BigRat(BigInt(int64_t(sign))) * *r) / BigRat(BigInt(int64_t(2)));
    if (std::optional<BigRat> u = exact_rational_sqrt(h); u && !u->is_zero()) {
      return std::pair{*u, b / (BigRat(BigInt(int64_t(2))) * *u)};
    }
  }
  return std::nullopt;
}

// Tries θ = w + k·z for k = 0 to 8 until 1, θ, ..., θ^(n−1) are independent. With m = z² − 2 and α
// = 3, k = 0 gives 1, w, 3, 3w, which are dependent; k = 1 gives √2 + √3 with polynomial x⁴ − 10x²
// + 1.
std::optional<TowerPrimitive> tower_primitive_element(const QPoly& m, const QPoly& alpha) {
  const QPoly mt = qpoly_trim(m);
  if (mt.size() < 3) return std::nullopt;
  const size_t e = mt.size() - 1, n = 2 * e;
  for (int64_t k = 0; k <= 8; ++k) {
    const QPoly t0 = rem(QPoly{BigRat(), BigRat(BigInt(k))}, mt);
    const QPoly t1{BigRat(BigInt(int64_t(1)))};
    std::vector<TowerElement> powers{{t1, QPoly{}}};
    for (size_t j = 1; j <= n; ++j) {
      const auto& [a, b] = powers.back();
      // (A + B·w)(t0 + t1·w) with w² replaced by α.
      powers.push_back({rem(qpoly_add(qpoly_mul(a, t0), qpoly_mul(alpha, qpoly_mul(b, t1))), mt),
                        rem(qpoly_add(qpoly_mul(a, t1), qpoly_mul(b, t0)), mt)});
    }
    std::vector<std::vector<BigRat>> columns;
    for (size_t j = 0; j < n; ++j) columns.push_back(tower_coordinates(powers[j], e));
    // Writes θ^n in the lower powers; the negated coefficients become the monic polynomial. A
    // singular system means this k does not generate the tower.
    const std::optional<std::vector<BigRat>> c = solve_columns(columns, tower_coordinates(powers[n], e), n);
    if (!c) continue;
    QPoly minpoly(n + 1);
    for (size_t j = 0; j < n; ++j) minpoly[j] = -(*c)[j];
    minpoly[n] = BigRat(BigInt(int64_t(1)));
    // The same columns now express z and then w in powers of θ.
    const std::optional<std::vector<BigRat>> z =
        solve_columns(columns, tower_coordinates({QPoly{BigRat(), BigRat(BigInt(int64_t(1)))}, QPoly{}}, e), n);
    const std::optional<std::vector<BigRat>> w =
        solve_columns(columns, tower_coordinates({QPoly{}, QPoly{BigRat(BigInt(int64_t(1)))}}, e), n);
    if (!z || !w) return std::nullopt;
    return TowerPrimitive{qpoly_trim(minpoly), qpoly_trim(*z), qpoly_trim(*w)};
  }
  return std::nullopt;
}

std::optional<GaloisQuartic> galois_quartic_tower(const QPoly& m, const QPoly& alpha) {
  const std::optional<QuadraticBase> base = quadratic_base(m, alpha);
  if (!base) return std::nullopt;
  const std::optional<TowerPrimitive> t = tower_primitive_element(m, alpha);
  if (!t || qpoly_degree(t->minpoly) != 4) return std::nullopt;
  const QPoly& mu = t->minpoly;
  const QPoly& sd = t->z_in_theta;
  const QPoly& sa = t->root_in_theta;
  // u + v√d is ᾱ/α = ᾱ²/norm. If it has a root p + q√d, then √ᾱ = (p + q√d)·√α already lies in
  // Q(θ). For d = 2 and α = 2 + √2 it is 3 − 2√2, with root 1 − √2.
  const BigRat u = (base->a0 * base->a0 + base->a1 * base->a1 * base->d) / base->norm;
  const BigRat v = (BigRat(BigInt(int64_t(-2))) * base->a0 * base->a1) / base->norm;
  QPoly sb;  // √ᾱ in θ
  if (const auto pq = sqrt_in_quadratic_field(u, v, base->d)) {
    sb = rem(qpoly_mul(conjugate_combination(pq->first, sd, pq->second, 1), sa), mu);
  } else if (const auto pq2 = sqrt_in_quadratic_field(base->a0, -base->a1, base->d)) {
    sb = qpoly_trim(conjugate_combination(pq2->first, sd, pq2->second, 1));
  } else {
    return std::nullopt;
  }
  const QPoly theta{BigRat(), BigRat(BigInt(int64_t(1)))};
  const QPoly two_sa = qpoly_scale(sa, BigRat(BigInt(int64_t(2))));
  // With θ = √α + k√d, these are ±√α + k√d and ±√ᾱ − k√d, written so that k itself is not needed.
  std::vector<QPoly> c{qpoly_trim(theta), rem(qpoly_sub(theta, two_sa), mu),
                       rem(qpoly_sub(qpoly_add(sa, sb), theta), mu), rem(qpoly_sub(qpoly_sub(sa, sb), theta), mu)};
  // Four distinct roots show that the quartic splits over θ; a repeated one would leave the list
  // incomplete.
  for (size_t i = 0; i < c.size(); ++i) {
    if (!is_root(mu, c[i])) return std::nullopt;
    for (size_t j = 0; j < i; ++j) {
      if (c[i] == c[j]) return std::nullopt;
    }
  }
  return GaloisQuartic{mu, sd, sa, std::move(c)};
}

std::optional<OcticClosure> octic_tower_closure(const QPoly& m, const QPoly& alpha) {
  const std::optional<QuadraticBase> base = quadratic_base(m, alpha);
  if (!base) return std::nullopt;
  const std::optional<TowerPrimitive> t1 = tower_primitive_element(m, alpha);
  if (!t1 || qpoly_degree(t1->minpoly) != 4) return std::nullopt;
  // The second step adjoins √norm to the quartic's ring, so t2's z is the first θ and its root is
  // √norm.
  const std::optional<TowerPrimitive> t2 = tower_primitive_element(t1->minpoly, QPoly{base->norm});
  if (!t2 || qpoly_degree(t2->minpoly) != 8) return std::nullopt;
  const QPoly& mu = t2->minpoly;
  const QPoly sd = poly_compose_mod(t1->z_in_theta, t2->z_in_theta, mu);
  const QPoly sa = poly_compose_mod(t1->root_in_theta, t2->z_in_theta, mu);
  const std::optional<QPoly> inv = qpoly_inv_mod(t1->root_in_theta, t1->minpoly);
  if (!inv) return std::nullopt;
  // Since α·ᾱ = norm, √ᾱ is √norm divided by √α. The inverse is taken modulo the quartic and then
  // carried into the new generator.
  const QPoly sb = rem(qpoly_mul(t2->root_in_theta, poly_compose_mod(*inv, t2->z_in_theta, mu)), mu);
  const auto vanishes = [&](const QPoly& square_of, const QPoly& value) {
    return rem(qpoly_sub(qpoly_mul(square_of, square_of), value), mu).empty();
  };
  // Confirms the squares are d, α and ᾱ, which also fixes the sign of √d shared by the two roots.
  if (!vanishes(sd, QPoly{base->d}) || !vanishes(sa, conjugate_combination(base->a0, sd, base->a1, 1)) ||
      !vanishes(sb, conjugate_combination(base->a0, sd, base->a1, -1))) {
    return std::nullopt;
  }
  return OcticClosure{mu, sd, sa, sb};
}

}  // namespace quorvane
