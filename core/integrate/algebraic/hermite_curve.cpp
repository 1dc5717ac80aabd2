#include "core/integrate/algebraic/hermite_curve.hpp"

#include <algorithm>
#include <utility>

#include "core/algebra/alg_field.hpp"
#include "core/algebra/linear_solve.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/curves/integral_basis.hpp"
#include "core/curves/van_hoeij.hpp"

namespace quorvane {
namespace {

// The reduction of one coordinate a with twist e: the algebraic part g and
// the remainder, a = (g′ + e·g) + remainder. Each step removes the highest
// power V^m of the denominator: B with B·(e·V − (m−1)·V′) ≡ A·U⁻¹ mod V
// makes H = B/V^(m−1) take that order off. Absent when an inverse modulo V
// does not exist.
// deg gcd(den r, den r′): the degree of the denominator's repeated part.
int64_t repeated_degree(const RatFn& r) {
  const QPoly& s = r.denominator();
  return qpoly_degree(qpoly_gcd(s, qpoly_derivative(s)));
}

struct CoordinateReduction {
  RatFn algebraic;
  RatFn remainder;
};

std::optional<CoordinateReduction> reduce_coordinate(RatFn a, const RatFn& e, Budget* budget) {
  RatFn g;
  const int64_t limit = 4 * std::max<int64_t>(qpoly_degree(a.denominator()), 0) + 7;
  for (int64_t step = 0;; ++step) {
    charge(budget);
    const std::vector<QPoly> parts = squarefree_parts(a.denominator(), budget);
    if (parts.size() < 2) break;  // constant or squarefree denominator
    // squarefree_parts ends with the part of highest multiplicity, of positive degree.
    const uint32_t m = static_cast<uint32_t>(parts.size());
    const QPoly& v = parts.back();
    const QPoly u = qpoly_quo(a.denominator(), qpoly_pow(v, m, budget));
    const auto u_inverse = qpoly_inv_mod(u, v, budget);
    if (!u_inverse) return std::nullopt;
    const QPoly s = qpoly_rem(qpoly_mul(a.numerator(), *u_inverse), v);
    const RatFn twist = RatFn::sub(RatFn::mul(e, RatFn::from_poly(v)),
                                   RatFn::from_poly(qpoly_scale(qpoly_derivative(v), BigRat::from_i64(m - 1))));
    const auto twist_den_inverse = qpoly_inv_mod(twist.denominator(), v, budget);
    if (!twist_den_inverse) return std::nullopt;
    const QPoly t = qpoly_rem(qpoly_mul(twist.numerator(), *twist_den_inverse), v);
    const auto t_inverse = qpoly_inv_mod(t, v, budget);
    if (!t_inverse) return std::nullopt;
    const QPoly b = qpoly_rem(qpoly_mul(s, *t_inverse), v);
    if (qpoly_is_zero(b)) break;
    const RatFn h(b, qpoly_pow(v, m - 1, budget));
    g = RatFn::add(g, h);
    RatFn next = RatFn::sub(a, RatFn::add(RatFn::derivative(h), RatFn::mul(e, h)));
    // Progress is a smaller repeated part of the denominator. The whole
    // denominator is no measure: e·H brings in the simple poles of e (the
    // roots of P), so y/(x − 2)^3 on y^2 = x^3 + 1 would stop with (x − 2)^2.
    const bool progress = next.is_zero() || repeated_degree(next) < repeated_degree(a);
    a = std::move(next);
    if (!progress || step == limit) break;
  }
  return CoordinateReduction{std::move(g), std::move(a)};
}

bool has_squarefree_denominator(const RatFn& r) { return repeated_degree(r) < 1; }

using Basis = std::vector<FunctionFieldElement>;

// The coordinates of e in the basis; absent when the basis matrix is singular.
std::optional<std::vector<RatFn>> basis_coordinates(const Basis& basis, const FunctionFieldElement& e, size_t n,
                                                    Budget* budget) {
  std::vector<std::vector<RatFn>> rows(n, std::vector<RatFn>(n));
  std::vector<RatFn> rhs(n);
  for (size_t r = 0; r < n; ++r) {
    for (size_t j = 0; j < n; ++j)
      if (r < basis[j].size()) rows[r][j] = basis[j][r];
    if (r < e.size()) rhs[r] = e[r];
  }
  return solve_unique_linear_system(RatFnField{}, std::move(rows), std::move(rhs), budget);
}

FunctionFieldElement times(const FunctionFieldElement& e, const RatFn& r) {
  FunctionFieldElement out = e;
  for (RatFn& c : out) c = RatFn::mul(c, r);
  return out;
}

// Σ c_j·w_j.
FunctionFieldElement basis_combination(const Basis& basis, const std::vector<RatFn>& c, const AlgField& field,
                                       size_t n) {
  FunctionFieldElement sum = field.zero();
  for (size_t j = 0; j < n; ++j) sum = field.add(sum, times(basis[j], c[j]));
  return sum;
}

// Σ deg den c_j over the coordinates; 0 when they do not exist.
int64_t coordinate_denominator_degree(const Basis& basis, size_t n, const FunctionFieldElement& e, Budget* budget) {
  const auto c = basis_coordinates(basis, e, n, budget);
  if (!c) return 0;
  int64_t sum = 0;
  for (const RatFn& r : *c) sum += qpoly_degree(r.denominator());
  return sum;
}

// The least common multiple of the coordinates' denominators.
QPoly common_denominator(const std::vector<RatFn>& c) {
  QPoly common = qpoly_one();
  for (const RatFn& cj : c) common = qpoly_lcm(common, cj.denominator());
  return qpoly_monic(common);
}

// deg gcd(D, D′) for the common denominator D of the coordinates: the
// repeated part the reduction removes; 0 when the coordinates do not exist.
int64_t coordinate_repeated_degree(const Basis& basis, size_t n, const FunctionFieldElement& e, Budget* budget) {
  const auto c = basis_coordinates(basis, e, n, budget);
  if (!c) return 0;
  return repeated_degree(RatFn(qpoly_one(), common_denominator(*c)));
}

// The numerators B_j of H = Σ B_j·w_j / V^(m−1) for a factor V that shares a
// root with the discriminant: (H′ + F) must lose the order m along V, a linear
// system over Q in the n·deg V coefficients. Absent when a column cannot be
// built or the system has no solution.
std::optional<std::vector<RatFn>> second_kind_numerators(const Basis& basis, const AlgField& field, size_t n,
                                                         const QPoly& v, uint32_t m, const QPoly& u,
                                                         const std::vector<QPoly>& a, Budget* budget) {
  const size_t d = static_cast<size_t>(qpoly_degree(v));
  const size_t unknowns = n * d;
  std::vector<std::vector<BigRat>> matrix(unknowns, std::vector<BigRat>(unknowns));
  const RatFn scaled_v_prime = RatFn::from_poly(qpoly_scale(qpoly_derivative(v), BigRat::from_i64(m - 1)));
  for (size_t j = 0; j < n; ++j) {
    for (size_t k = 0; k < d; ++k) {
      std::vector<RatFn> unit(n);
      QPoly x_power(k + 1);
      x_power[k] = BigRat::from_i64(1);
      unit[j] = RatFn::from_poly(x_power);
      const FunctionFieldElement t = basis_combination(basis, unit, field, n);
      const FunctionFieldElement z = times(
          field.sub(times(t, scaled_v_prime), times(field.derivative(t), RatFn::from_poly(v))), RatFn::from_poly(u));
      const auto coordinates = basis_coordinates(basis, z, n, budget);
      if (!coordinates) return std::nullopt;
      for (size_t r = 0; r < n; ++r) {
        const auto inverse = qpoly_inv_mod((*coordinates)[r].denominator(), v, budget);
        if (!inverse) return std::nullopt;
        const QPoly rho = qpoly_rem(qpoly_mul((*coordinates)[r].numerator(), *inverse), v);
        for (size_t k2 = 0; k2 < d; ++k2) matrix[r * d + k2][j * d + k] = qpoly_coeff(rho, static_cast<int64_t>(k2));
      }
    }
  }
  std::vector<BigRat> rhs(unknowns);
  for (size_t r = 0; r < n; ++r) {
    const QPoly minus_a = qpoly_rem(qpoly_neg(a[r]), v);
    for (size_t k2 = 0; k2 < d; ++k2) rhs[r * d + k2] = qpoly_coeff(minus_a, static_cast<int64_t>(k2));
  }
  const auto b = solve_linear_system(RationalField{}, std::move(matrix), std::move(rhs), unknowns, budget);
  if (!b) return std::nullopt;
  std::vector<RatFn> numerators(n);
  for (size_t j = 0; j < n; ++j)
    numerators[j] = RatFn::from_poly(qpoly_trim(QPoly(b->begin() + j * d, b->begin() + (j + 1) * d)));
  return numerators;
}

}  // namespace

std::optional<CurveHermiteReduction> hermite_reduce_on_curve_general(const std::vector<QPoly>& q,
                                                                     const std::vector<RatFn>& f, Budget* budget) {
  const AlgField field(q);
  const int64_t degree = field.extension().degree();
  if (degree < 2) return std::nullopt;
  const size_t n = static_cast<size_t>(degree);
  const auto basis = vanhoeij_integral_basis(q, budget);
  if (!basis || basis->size() < n) return std::nullopt;
  const QPoly disc = row_echelon_qx(q, budget);
  FunctionFieldElement remainder = f;
  if (remainder.size() < n) remainder.resize(n);
  FunctionFieldElement algebraic = field.zero();
  const int64_t limit = 4 * coordinate_denominator_degree(*basis, n, remainder, budget) + 8;
  for (int64_t steps = 0;;) {
    charge(budget);
    const auto c = basis_coordinates(*basis, remainder, n, budget);
    if (!c) return std::nullopt;
    const QPoly common = common_denominator(*c);
    std::vector<QPoly> numerators(n);
    for (size_t j = 0; j < n; ++j)
      numerators[j] = qpoly_mul((*c)[j].numerator(), qpoly_quo(common, (*c)[j].denominator()));
    const std::vector<QPoly> parts = squarefree_parts(common, budget);
    // A repeated factor prime to the discriminant first, from the highest
    // multiplicity down; then one that meets it.
    std::optional<uint32_t> first_kind, second_kind;
    for (size_t m = parts.size(); m >= 2; --m) {
      if (qpoly_degree(parts[m - 1]) < 1) continue;
      if (!second_kind) second_kind = static_cast<uint32_t>(m);
      if (qpoly_degree(qpoly_gcd(parts[m - 1], disc)) <= 0) {
        first_kind = static_cast<uint32_t>(m);
        break;
      }
    }
    if (!first_kind && !second_kind) break;
    const uint32_t m = first_kind ? *first_kind : *second_kind;
    const QPoly& v = parts[m - 1];
    const QPoly u = qpoly_quo(common, qpoly_pow(v, m, budget));
    std::vector<RatFn> b(n);
    if (first_kind) {
      const QPoly w = qpoly_scale(qpoly_mul(u, qpoly_derivative(v)), BigRat::from_i64(m - 1));
      const auto w_inverse = qpoly_inv_mod(w, v, budget);
      if (!w_inverse) return std::nullopt;
      for (size_t j = 0; j < n; ++j)
        b[j] = RatFn::from_poly(qpoly_neg(qpoly_rem(qpoly_mul(numerators[j], *w_inverse), v)));
    } else {
      auto solved = second_kind_numerators(*basis, field, n, v, m, u, numerators, budget);
      if (!solved) break;
      b = std::move(*solved);
    }
    const FunctionFieldElement h =
        times(basis_combination(*basis, b, field, n), RatFn(qpoly_one(), qpoly_pow(v, m - 1, budget)));
    if (field.is_zero(h)) break;
    FunctionFieldElement next = field.sub(remainder, field.derivative(h));
    algebraic = field.add(algebraic, h);
    // As in the radical reduction, the derivatives of the basis elements bring
    // in simple poles, so the repeated part, not the whole denominator,
    // measures progress.
    const bool progress = coordinate_repeated_degree(*basis, n, next, budget) <
                          coordinate_repeated_degree(*basis, n, remainder, budget);
    remainder = std::move(next);
    if (!progress || ++steps == limit) break;
  }
  const auto c = basis_coordinates(*basis, remainder, n, budget);
  if (!c) return std::nullopt;
  for (const RatFn& cr : *c) {
    const QPoly& s = cr.denominator();
    const QPoly repeated = qpoly_gcd(s, qpoly_derivative(s));
    if (qpoly_degree(qpoly_gcd(repeated, disc)) < qpoly_degree(repeated)) return std::nullopt;
  }
  if (!field.eq(field.add(field.derivative(algebraic), remainder), f)) return std::nullopt;
  remainder.resize(n);
  algebraic.resize(n);
  return CurveHermiteReduction{std::move(algebraic), std::move(remainder)};
}

std::optional<CurveHermiteReduction> hermite_reduce_on_curve(uint64_t n, const QPoly& p, const std::vector<RatFn>& f,
                                                             Budget* budget) {
  if (n < 2) return std::nullopt;
  const auto basis = integral_basis_radical(n, p, budget);
  if (!basis) return std::nullopt;
  // n is within the dense-degree cap once the basis exists.
  const AlgField field(radical_modulus(n, p));
  const RatFn log_derivative_p(qpoly_derivative(p), p);
  CurveHermiteReduction out{std::vector<RatFn>(n), std::vector<RatFn>(n)};
  for (uint64_t i = 0; i < n && i < f.size(); ++i) {
    if (f[i].is_zero()) continue;
    const QPoly& delta = (*basis)[i][i].denominator();
    // The coordinate of f_i·y^i on y^i/δ_i, and (y^i/δ_i)′/(y^i/δ_i).
    const RatFn a = RatFn::mul(f[i], RatFn::from_poly(delta));
    const RatFn e = RatFn::sub(RatFn::mul(RatFn(QPoly{BigRat::from_i64(static_cast<int64_t>(i))}, QPoly{BigRat::from_i64(static_cast<int64_t>(n))}), log_derivative_p),
                               RatFn(qpoly_derivative(delta), delta));
    auto reduced = reduce_coordinate(a, e, budget);
    if (!reduced) return std::nullopt;
    const RatFn to_power_basis(qpoly_one(), delta);
    out.algebraic_part[i] = RatFn::mul(reduced->algebraic, to_power_basis);
    out.remainder[i] = RatFn::mul(reduced->remainder, to_power_basis);
  }
  if (!std::all_of(out.remainder.begin(), out.remainder.end(), has_squarefree_denominator)) return std::nullopt;
  const AlgField::Element back = field.add(field.derivative(out.algebraic_part), out.remainder);
  if (!field.eq(back, f)) return std::nullopt;
  return out;
}

}  // namespace quorvane
