#include "core/risch/poly_rde.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/algebra/dense_poly.hpp"
#include "core/base/contract.hpp"
#include "core/risch/rde_caps.hpp"

namespace quorvane {

namespace {

// With f ≠ 0 the term k·f·y has degree deg f + deg y, above that of y′, so
// deg y = deg g − deg f and the coefficients of y follow from the top down,
// one equation each; the lower deg f equations are left to the check.
template <Field F>
RdeResult<DensePoly<F>> solve_poly_rde_over(const F& field, int64_t k, const DensePoly<F>& f_in,
                                            const DensePoly<F>& g_in, const char* k_zero_message, Budget* budget) {
  const DensePoly<F> f = poly_trim(field, f_in);
  const DensePoly<F> g = poly_trim(field, g_in);
  using Answer = RdeResult<DensePoly<F>>;
  if (g.empty()) return Answer::solved(DensePoly<F>{});
  if (f.empty()) return Answer::solved(poly_integrate(field, g));
  if (k == 0) contract_fail(k_zero_message);
  const int64_t d = poly_degree(field, f);
  const int64_t m = poly_degree(field, g) - d;
  if (m < 0) return Answer::no_solution();
  check_rde_degree(poly_degree(field, g));
  const FieldElement<F> kappa = field.from_i64(k);
  std::optional<FieldElement<F>> c_inv = field.inv(field.mul(kappa, f.back()));
  if (!c_inv) contract_fail("leading coefficient of a field element is invertible");
  std::vector<FieldElement<F>> kf;
  kf.reserve(static_cast<size_t>(d));
  for (int64_t j = 0; j < d; ++j) kf.push_back(field.mul(kappa, f[static_cast<size_t>(j)]));
  DensePoly<F> y(static_cast<size_t>(m + 1), field.zero());
  FieldElement<F> scratch = field.zero();
  for (int64_t i = m; i >= 0; --i) {
    charge(budget, static_cast<uint64_t>(d) + 1);
    FieldElement<F> r = poly_coeff(field, g, i + d);
    if (i + d + 1 <= m) {
      field_sub_product(field, r, field.from_i64(i + d + 1), y[static_cast<size_t>(i + d + 1)], scratch);
    }
    // f[j] meets y[i + d − j], known only for i + d − j ≤ m.
    for (int64_t j = std::max<int64_t>(0, i + d - m); j < d; ++j) {
      field_sub_product(field, r, kf[static_cast<size_t>(j)], y[static_cast<size_t>(i + d - j)], scratch);
    }
    y[static_cast<size_t>(i)] = field.mul(r, *c_inv);
  }
  y = poly_trim(field, std::move(y));
  const DensePoly<F> lhs = poly_add(field, poly_derivative(field, y), poly_scale(field, poly_mul(field, f, y), kappa));
  if (!poly_eq(field, lhs, g)) return Answer::no_solution();
  return Answer::solved(std::move(y));
}

}  // namespace

RdeResult<QPoly> solve_poly_rde(int64_t k, const QPoly& f, const QPoly& g, Budget* budget) {
  return solve_poly_rde_over(RationalField{}, k, f, g, "solve_poly_rde called with k=0: caller bug", budget);
}

RdeResult<NfPoly> solve_poly_rde_k(const NumberField& field, int64_t k, const NfPoly& f, const NfPoly& g,
                                   Budget* budget) {
  return solve_poly_rde_over(field, k, f, g, "solve_poly_rde_k called with k=0: caller bug", budget);
}

}  // namespace quorvane
