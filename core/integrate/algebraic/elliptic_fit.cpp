/*
 * Turns a list of candidate antiderivative terms into an exact linear combination whose derivative
 * matches an integrand numerically. Terms are differentiated symbolically once, then evaluated at
 * each usable sample to form one matrix row per abscissa. The least-squares solution must pass a
 * residual test before its doubles are rounded to rationals, and these are then multiplied back
 * onto the terms and simplified. The residual is measured before rounding, so a returned result is
 * still a numeric match and not a proof; the higher-kind caller verifies the assembled answer
 * separately.
 */
#include "core/integrate/algebraic/elliptic_fit.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

#include "core/errors/area_error.hpp"
#include "core/integrate/algebraic/elliptic_legendre.hpp"
#include "core/integrate/algebraic/elliptic_sampling.hpp"
#include "core/kernel/queries.hpp"
#include "core/numeric/least_squares.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

BigRat round_fit_coefficient(double o) {
  const double q = std::fabs(o) + 1.0;
  if (std::fabs(o) < 1e-9) {
    // The rounded value 0 is taken only when it is close enough.
    return std::fabs(o) < 1e-10 * q ? BigRat() : exact_rational_from_f64(o);
  }
  for (int64_t u = 1; u <= 60; ++u) {
    const double k = std::round(o * double(u));
    const double w = k / double(u);
    if (std::fabs(w - o) < 1e-9 * q) {
      // A near miss ends the search instead of trying larger denominators, so the value falls
      // through to its exact binary form.
      if (!(std::fabs(w - o) < 1e-10 * q)) break;
      // The fraction itself, not the double nearest it: the point of
      // rounding is an exact coefficient.
      return BigRat(BigInt(int64_t(k)), BigInt(u));
    }
  }
  return exact_rational_from_f64(o);
}

std::optional<std::vector<BigRat>> fit_elliptic_coefficients(ExprPool& pool, const std::vector<ExprId>& basis,
                                                             const std::vector<double>& samples,
                                                             const std::vector<double>& p,
                                                             const std::vector<double>& N,
                                                             const std::vector<double>& D, ExprId x,
                                                             Budget* budget, std::optional<KnownFitTerm> known) {
  const size_t n = basis.size();
  // Rows never outnumber the samples: a basis as long as them cannot fit,
  // and differentiating its (user-sized) terms first would be wasted.
  if (samples.size() <= n) return std::nullopt;
  // Column i of every row comes from derivatives[i], so this order must stay that of the basis for
  // the solution to map back.
  std::vector<ExprId> derivatives;
  for (ExprId b : basis) {
    const std::optional<ExprId> d = simplified_derivative(pool, b, x, budget);
    if (!d) return std::nullopt;
    derivatives.push_back(*d);
  }
  std::optional<ExprId> known_derivative;
  if (known) {
    known_derivative = simplified_derivative(pool, known->term, x, budget);
    if (!known_derivative) return std::nullopt;
  }
  if (samples.empty() || p.empty()) return std::nullopt;
  std::vector<std::vector<double>> rows;
  std::vector<double> targets;
  // The residual is measured against the integrand, known part included.
  std::vector<double> sizes;
  for (double t : samples) {
    const double P = horner_f64(p, t);
    // The negated comparison also rejects a NaN value of P, before the square root is taken.
    if (!(P > 1e-6)) continue;
    const double d = horner_f64(D, t);
    if (std::fabs(d) < 1e-12) continue;
    double L = horner_f64(N, t) / d * std::sqrt(P);
    const double size = std::fabs(L);
    if (known_derivative) {
      const std::optional<double> k = numeric_eval_at(pool, *known_derivative, x, t);
      if (!k) continue;
      // Only the remainder is left to fit: with L = 10, coefficient 2 and derivative 3, the target
      // becomes 4.
      L -= known->coefficient * *k;
    }
    if (!std::isfinite(L)) continue;
    std::vector<double> row;
    for (ExprId g : derivatives) {
      const std::optional<double> v = numeric_eval_at(pool, g, x, t);
      // Stopping early leaves the row short, and the length test below then discards the whole
      // sample.
      if (!v || !std::isfinite(*v)) break;
      row.push_back(*v);
    }
    if (row.size() != n) continue;
    rows.push_back(std::move(row));
    targets.push_back(L);
    sizes.push_back(size);
  }
  // Checked again because samples may have been skipped; with no surplus row the residual would
  // generally vanish and test nothing.
  if (rows.size() <= n) return std::nullopt;
  const std::optional<std::vector<double>> c = least_squares_householder(rows, targets);
  if (!c) return std::nullopt;
  double residual = 0.0;
  for (size_t s = 0; s < rows.size(); ++s) {
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum += rows[s][i] * (*c)[i];
    // Adding 1 makes the error absolute for small integrands and relative for large ones: a miss
    // of 1e-5 passes at size 999 (1e-8) but fails at size 0.
    const double rel = std::fabs(sum - targets[s]) / (sizes[s] + 1.0);
    if (rel > residual) residual = rel;
  }
  if (!(std::isfinite(residual) && residual <= 1e-7)) return std::nullopt;
  std::vector<BigRat> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    BigRat value = round_fit_coefficient((*c)[i]);
    // A dropped term still gets a zero entry, keeping the output aligned with the basis by index.
    out.push_back(std::fabs(value.to_double()) < 1e-12 ? BigRat() : std::move(value));
  }
  return out;
}

std::optional<ExprId> fitted_answer(ExprPool& pool, const std::vector<ExprId>& basis,
                                    const std::vector<BigRat>& coefficients, Budget* budget) {
  std::vector<ExprId> terms;
  for (size_t i = 0; i < basis.size() && i < coefficients.size(); ++i) {
    if (coefficients[i].is_zero()) continue;
    terms.push_back(pool.mul({rational_to_expr(pool, coefficients[i]), basis[i]}));
  }
  // An all-zero combination counts as no answer, not as the expression 0.
  if (terms.empty()) return std::nullopt;
  try {
    // Only AreaError becomes an absent result; other exceptions pass through to the caller.
    return simplify(pool.add(terms), pool, budget).value;
  } catch (const AreaError&) {
    return std::nullopt;
  }
}

std::optional<ExprId> fit_elliptic_answer(ExprPool& pool, const std::vector<ExprId>& basis,
                                          const std::vector<double>& samples, const std::vector<double>& p,
                                          const std::vector<double>& N, const std::vector<double>& D, ExprId x,
                                          Budget* budget) {
  const std::optional<std::vector<BigRat>> c = fit_elliptic_coefficients(pool, basis, samples, p, N, D, x, budget);
  if (!c) return std::nullopt;
  return fitted_answer(pool, basis, *c, budget);
}

}  // namespace quorvane
