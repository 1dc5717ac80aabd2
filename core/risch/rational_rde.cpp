#include "core/risch/rational_rde.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/algebra/dense_poly.hpp"
#include "core/algebra/linear_solve.hpp"
#include "core/risch/rde_bounds.hpp"
#include "core/risch/rde_caps.hpp"

namespace quorvane {

namespace {

template <Field F>
using Answer = RdeResult<PolyFraction<DensePoly<F>>>;

// The dense algorithms over a field, where no inverse can fail.
template <Field F>
struct PolyOps {
  const F& field;
  Budget* budget = nullptr;

  using Poly = DensePoly<F>;
  Poly trim(const Poly& p) const { return poly_trim(field, p); }
  int64_t deg(const Poly& p) const { return poly_degree(field, p); }
  Poly mul(const Poly& a, const Poly& b) const { return poly_mul(field, a, b); }
  Poly derivative(const Poly& p) const { return poly_derivative(field, p); }
  Poly gcd(const Poly& a, const Poly& b) const {
    std::optional<Poly> g = poly_try_gcd(field, a, b, budget);
    if (!g) contract_fail("leading coefficient of a field element is invertible");
    return std::move(*g);
  }
  // a / b for b dividing a.
  Poly quo(const Poly& a, const Poly& b) const { return std::move(poly_divrem(field, a, b).quotient); }
  // p / lc(p); p nonzero.
  Poly monic(const Poly& p) const { return *poly_try_monic(field, p); }
  // (a / g, b / g) for g = gcd(a, b), scaled so that b is monic; b ≠ 0.
  std::pair<Poly, Poly> lowest_terms(const Poly& a, const Poly& b) const {
    const Poly g = gcd(a, b);
    const Poly den = quo(b, g);
    const FieldElement<F> s = *field.inv(den.back());
    return {poly_scale(field, quo(a, g), s), poly_scale(field, den, s)};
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
  std::vector<std::vector<FieldElement<F>>> rows(static_cast<size_t>(m),
                                                 std::vector<FieldElement<F>>(static_cast<size_t>(n), field.zero()));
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
PolyFraction<DensePoly<F>> reduce_solution(const PolyOps<F>& ops, const DensePoly<F>& p, const DensePoly<F>& d) {
  if (ops.deg(p) < 0) return ops.zero_solution();
  const DensePoly<F> g = ops.gcd(p, d);
  return PolyFraction<DensePoly<F>>{ops.quo(p, g), ops.monic(ops.quo(d, g))};
}

// y′ + (fn/fd)·y = gn/gd with both fractions in lowest terms, fd and gd
// monic, gn ≠ 0, and `residues` the integer-residue part of the denominator
// bound (rde_bounds.hpp). λ = lim x·f(x) is read only when deg f = −1.
template <Field F>
Answer<F> solve_reduced(const PolyOps<F>& ops, const DensePoly<F>& fn, const DensePoly<F>& fd,
                        const DensePoly<F>& gn, const DensePoly<F>& gd, const DensePoly<F>& residues,
                        const BigRat& x_times_f_limit) {
  using Poly = DensePoly<F>;
  const Poly d = ops.trim(poly_try_lcm(ops.field, ops.gcd(gd, ops.derivative(gd)), residues, ops.budget).value());
  check_rde_degree(ops.deg(d));
  const std::optional<int64_t> f_degree =
      ops.deg(fn) < 0 ? std::nullopt : std::optional<int64_t>(ops.deg(fn) - ops.deg(fd));
  const int64_t delta = rde_degree_bound(f_degree, ops.deg(gn) - ops.deg(gd), x_times_f_limit);
  // deg P = deg D + deg y for every solution: none when that is negative.
  const int64_t unknowns = ops.deg(d) + delta + 1;
  if (unknowns <= 0) return Answer<F>::no_solution();
  // y = P/D: the equation times fd·gd·D² is
  // fd·gd·D·P′ + (fn·gd·D − fd·gd·D′)·P = fd·gn·D², divided by the common
  // factor of its four coefficients.
  const Poly fd_gd = ops.mul(fd, gd);
  Poly c1 = ops.mul(fd_gd, d);
  Poly c2 = ops.mul(fd_gd, ops.derivative(d));
  Poly c3 = ops.mul(ops.mul(fn, gd), d);
  Poly r = ops.mul(ops.mul(fd, gn), ops.mul(d, d));
  const Poly common = ops.gcd(ops.gcd(c1, c2), ops.gcd(c3, r));
  for (Poly* p : {&c1, &c2, &c3, &r}) *p = ops.quo(*p, common);
  std::optional<Poly> p = solve_numerator(ops, c1, c2, c3, r, unknowns);
  if (!p) return Answer<F>::no_solution();
  return Answer<F>::solved(reduce_solution(ops, *p, d));
}

// g = a/b and f a polynomial: no residues, and deg f ≥ 0 or f = 0.
template <Field F>
Answer<F> solve_polynomial_f(const F& field, const DensePoly<F>& f_in, const DensePoly<F>& a_in,
                             const DensePoly<F>& b_in, Budget* budget) {
  const PolyOps<F> ops{field, budget};
  const DensePoly<F> a0 = ops.trim(a_in), b0 = ops.trim(b_in);
  if (ops.deg(a0) < 0) return Answer<F>::solved(ops.zero_solution());
  if (ops.deg(b0) < 0) return Answer<F>::no_solution();
  const DensePoly<F> f = ops.trim(f_in);
  check_rde_degree(std::max({ops.deg(f), ops.deg(a0), ops.deg(b0)}));
  const auto [a, b] = ops.lowest_terms(a0, b0);
  const DensePoly<F> one{field.one()};
  return solve_reduced(ops, f, one, a, b, one, BigRat());
}

}  // namespace

RdeResult<PolyFraction<QPoly>> solve_rational_rde(const QPoly& f, const QPoly& a, const QPoly& b, Budget* budget) {
  return solve_polynomial_f(RationalField{}, f, a, b, budget);
}

RdeResult<PolyFraction<NfPoly>> solve_rational_rde_k(const NumberField& field, const NfPoly& f, const NfPoly& a,
                                                     const NfPoly& b, Budget* budget) {
  return solve_polynomial_f(field, f, a, b, budget);
}

RdeResult<PolyFraction<QPoly>> solve_rational_rde_general(const QPoly& fn_in, const QPoly& fd_in,
                                                          const QPoly& gn_in, const QPoly& gd_in, Budget* budget) {
  const RationalField field;
  const PolyOps<RationalField> ops{field, budget};
  const QPoly fd0 = ops.trim(fd_in), fn0 = ops.trim(fn_in);
  if (ops.deg(fd0) < 0) return Answer<RationalField>::no_solution();
  const QPoly gn0 = ops.trim(gn_in), gd0 = ops.trim(gd_in);
  if (ops.deg(gn0) < 0) return Answer<RationalField>::solved(ops.zero_solution());
  if (ops.deg(gd0) < 0) return Answer<RationalField>::no_solution();
  check_rde_degree(std::max({ops.deg(fn0), ops.deg(fd0), ops.deg(gn0), ops.deg(gd0)}));
  const auto [fn, fd] = ops.lowest_terms(fn0, fd0);
  const auto [gn, gd] = ops.lowest_terms(gn0, gd0);
  BigRat x_times_f_limit;
  if (ops.deg(fn) >= 0 && ops.deg(fn) - ops.deg(fd) == -1) x_times_f_limit = fn.back();  // fd is monic
  return solve_reduced(ops, fn, fd, gn, gd, integer_residue_denominator(fn, fd, budget), x_times_f_limit);
}

}  // namespace quorvane
