#include "core/risch/rational_rde.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/algebra/dense_poly.hpp"
#include "core/algebra/linear_solve.hpp"
#include "core/risch/rde_caps.hpp"

namespace quorvane {

namespace {

// The polynomial algebra a solver needs, with the failures of a structure
// that may not be a field (a number field over a reducible modulus) as absent
// results. Over Q none of them fails.
template <Field F>
struct PolyOps {
  const F& field;
  Budget* budget = nullptr;

  using Poly = DensePoly<F>;
  Poly trim(const Poly& p) const { return poly_trim(field, p); }
  int64_t deg(const Poly& p) const { return poly_degree(field, p); }
  Poly mul(const Poly& a, const Poly& b) const { return poly_mul(field, a, b); }
  Poly derivative(const Poly& p) const { return poly_derivative(field, p); }
  std::optional<Poly> gcd(const Poly& a, const Poly& b) const { return poly_try_gcd(field, a, b, budget); }
  // a / b when b divides a.
  std::optional<Poly> exquo(const Poly& a, const Poly& b) const {
    std::optional<PolyDivRem<F>> d = poly_try_divrem(field, a, b);
    if (!d || poly_degree(field, d->remainder) >= 0) return std::nullopt;
    return std::move(d->quotient);
  }
  std::optional<Poly> monic(const Poly& p) const { return poly_try_monic(field, p); }
  // (a / g, b / g) for g = gcd(a, b), then scaled so that b is monic; b ≠ 0.
  std::optional<std::pair<Poly, Poly>> lowest_terms(const Poly& a, const Poly& b) const {
    std::optional<Poly> g = gcd(a, b);
    if (!g) return std::nullopt;
    std::optional<Poly> num = exquo(a, *g), den = exquo(b, *g);
    if (!num || !den) return std::nullopt;
    std::optional<FieldElement<F>> s = field.inv(den->back());
    if (!s) return std::nullopt;
    return std::pair<Poly, Poly>{poly_scale(field, *num, *s), poly_scale(field, *den, *s)};
  }
  PolyFraction<Poly> zero_solution() const { return {Poly{}, Poly{field.one()}}; }
};

int64_t positive_part(int64_t v) { return std::max<int64_t>(v, 0); }

// The equation C1·P′ + (C3 − C2)·P = R for P = Σ p_j·x^j, j < n, as one row
// per coefficient of x^0 … x^E. Column j is the image of x^j.
template <Field F>
std::optional<DensePoly<F>> solve_numerator(const PolyOps<F>& ops, const DensePoly<F>& c1, const DensePoly<F>& c2,
                                            const DensePoly<F>& c3, const DensePoly<F>& r, int64_t n) {
  check_rde_unknowns(n);
  int64_t e = std::max({ops.deg(c1), ops.deg(c2), ops.deg(c3)}) + n - 1;
  e = std::max(e, ops.deg(r));
  const int64_t m = positive_part(e) + 1;
  const F& field = ops.field;
  std::vector<std::vector<FieldElement<F>>> rows(static_cast<size_t>(m), std::vector<FieldElement<F>>(static_cast<size_t>(n), field.zero()));
  std::vector<FieldElement<F>> rhs(static_cast<size_t>(m), field.zero());
  for (int64_t k = 0; k < m; ++k) {
    for (int64_t j = 0; j < n; ++j) {
      FieldElement<F> entry = field.sub(poly_coeff(field, c3, k - j), poly_coeff(field, c2, k - j));
      const FieldElement<F> top = poly_coeff(field, c1, k - j + 1);
      if (j > 0 && !field.is_zero(top)) entry = field.add(entry, field.mul(field.from_i64(j), top));
      rows[static_cast<size_t>(k)][static_cast<size_t>(j)] = std::move(entry);
    }
    rhs[static_cast<size_t>(k)] = poly_coeff(field, r, k);
  }
  std::optional<std::vector<FieldElement<F>>> p =
      solve_linear_system(field, std::move(rows), std::move(rhs), size_t(n), ops.budget);
  if (!p) return std::nullopt;
  return ops.trim(*p);
}

// P/D in lowest terms with a monic denominator.
template <Field F>
std::optional<PolyFraction<DensePoly<F>>> reduce_solution(const PolyOps<F>& ops, const DensePoly<F>& p,
                                                          const DensePoly<F>& d) {
  if (ops.deg(p) < 0) return ops.zero_solution();
  std::optional<DensePoly<F>> g = ops.gcd(p, d);
  if (!g) return std::nullopt;
  std::optional<DensePoly<F>> num = ops.exquo(p, *g), den = ops.exquo(d, *g);
  if (!num || !den) return std::nullopt;
  std::optional<DensePoly<F>> monic_den = ops.monic(*den);
  if (!monic_den) return std::nullopt;
  return PolyFraction<DensePoly<F>>{std::move(*num), std::move(*monic_den)};
}

// y = P/D with D = gcd(B, B′): the equation times B·D is
// B·P′ + (B·f − H·D′)·P = A·D, H = B/D.
template <Field F>
std::optional<PolyFraction<DensePoly<F>>> solve_polynomial_f(const F& field, const DensePoly<F>& f_in,
                                                             const DensePoly<F>& a_in, const DensePoly<F>& b_in,
                                                             Budget* budget) {
  const PolyOps<F> ops{field, budget};
  const DensePoly<F> a0 = ops.trim(a_in), b0 = ops.trim(b_in);
  if (ops.deg(a0) < 0) return ops.zero_solution();
  if (ops.deg(b0) < 0) return std::nullopt;
  const DensePoly<F> f = ops.trim(f_in);
  check_rde_degree(std::max({ops.deg(f), ops.deg(a0), ops.deg(b0)}));
  auto reduced = ops.lowest_terms(a0, b0);
  if (!reduced) return std::nullopt;
  const auto& [a, b] = *reduced;
  std::optional<DensePoly<F>> d = ops.gcd(b, ops.derivative(b));
  if (!d) return std::nullopt;
  std::optional<DensePoly<F>> h = ops.exquo(b, *d);
  if (!h) return std::nullopt;
  const DensePoly<F> d_prime = ops.derivative(*d);
  const DensePoly<F> hd = ops.mul(*h, *d);
  const DensePoly<F> c2 = ops.mul(*h, d_prime);
  const DensePoly<F> c3 = ops.mul(hd, f);
  const DensePoly<F> r = ops.mul(a, *d);
  const int64_t e_f = ops.deg(f) > 0 ? ops.deg(f) : 0;
  const int64_t n = positive_part(ops.deg(*d)) + 2 + std::max({ops.deg(a) - ops.deg(b), e_f, int64_t(0)}) + 1;
  std::optional<DensePoly<F>> p = solve_numerator(ops, hd, c2, c3, r, n);
  if (!p) return std::nullopt;
  return reduce_solution(ops, *p, *d);
}

}  // namespace

std::optional<PolyFraction<QPoly>> solve_rational_rde(const QPoly& f, const QPoly& a, const QPoly& b, Budget* budget) {
  return solve_polynomial_f(RationalField{}, f, a, b, budget);
}

std::optional<PolyFraction<NfPoly>> solve_rational_rde_k(const NumberField& field, const NfPoly& f, const NfPoly& a,
                                                         const NfPoly& b, Budget* budget) {
  return solve_polynomial_f(field, f, a, b, budget);
}

// y = P/D with D = gcd(GD, GD′): the equation times FD·GD·D is
// FD·H·D·P′ + (FN·GD − FD·H·D′)·P = FD·GN·D, H = GD/D.
std::optional<PolyFraction<QPoly>> solve_rational_rde_general(const QPoly& fn_in, const QPoly& fd_in,
                                                              const QPoly& gn_in, const QPoly& gd_in, Budget* budget) {
  const RationalField field;
  const PolyOps<RationalField> ops{field, budget};
  const QPoly fd0 = ops.trim(fd_in), fn0 = ops.trim(fn_in);
  if (ops.deg(fd0) < 0) return std::nullopt;
  if (ops.deg(fd0) == 0) {
    BigRat s = fd0[0];
    s.invert();
    return solve_rational_rde(qpoly_scale(fn0, s), gn_in, gd_in, budget);
  }
  const QPoly gn0 = ops.trim(gn_in), gd0 = ops.trim(gd_in);
  if (ops.deg(gn0) < 0) return ops.zero_solution();
  if (ops.deg(gd0) < 0) return std::nullopt;
  check_rde_degree(std::max({ops.deg(fn0), ops.deg(fd0), ops.deg(gn0), ops.deg(gd0)}));
  const auto [fn, fd] = *ops.lowest_terms(fn0, fd0);
  const auto [gn, gd] = *ops.lowest_terms(gn0, gd0);
  const QPoly d = *ops.gcd(gd, ops.derivative(gd));
  const QPoly h = *ops.exquo(gd, d);
  const QPoly d_prime = ops.derivative(d);
  const QPoly fdh = ops.mul(fd, h);
  const QPoly c1 = ops.mul(fdh, d);
  const QPoly c2 = ops.mul(fdh, d_prime);
  const QPoly c3 = ops.mul(fn, ops.mul(h, d));
  const QPoly r = ops.mul(ops.mul(fd, gn), d);
  int64_t u = positive_part(ops.deg(fd)) + 2 + positive_part(ops.deg(d)) + positive_part(ops.deg(gn));
  u = std::max(u, positive_part(ops.deg(r)) + 1);
  std::optional<QPoly> p = solve_numerator(ops, c1, c2, c3, r, u + 1);
  if (!p) return std::nullopt;
  return reduce_solution(ops, *p, d);
}

}  // namespace quorvane
