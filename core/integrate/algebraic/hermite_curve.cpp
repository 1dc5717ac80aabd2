#include "core/integrate/algebraic/hermite_curve.hpp"

#include <algorithm>
#include <utility>

#include "core/algebra/alg_field.hpp"
#include "core/integrate/algebraic/integral_basis.hpp"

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

}  // namespace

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
