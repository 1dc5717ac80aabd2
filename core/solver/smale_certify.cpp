#include "core/solver/smale_certify.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace quorvane {

namespace {

// The working precision of the proven bounds: the point is a double, so more
// bits cannot tighten them.
constexpr uint32_t kBoundPrecision = 128;
// Alpha below (13 − 3√17)/4 ≈ 0.1577 proves a simple root within 2β, the
// Newton iterates from x converging to it; the test keeps a margin below
// that constant for the rounding of the last double steps.
constexpr double kAlphaCertified = 0.125;
// The double sums and products below may round down by a few ulps: a
// relative margin of 2^-40 covers them.
constexpr double kRoundingMargin = 1 + 0x1.0p-40;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// An upper bound of |b|.
double abs_upper(const ArbBall& b) {
  if (b.has_nan()) return kInfinity;
  return std::max(std::fabs(b.lo_f64()), std::fabs(b.hi_f64()));
}

// An upper bound of a·b for a, b ≥ 0 (0 when either is 0, +∞ past the range).
double product_upper(double a, double b) {
  if (a == 0 || b == 0) return 0.0;
  return abs_upper(ArbBall::mul(ArbBall::from_f64(a, kBoundPrecision), ArbBall::from_f64(b, kBoundPrecision)));
}

// The Taylor expansion f(x + h) = Σ_b c_b·h^b of one polynomial at the exact
// point x, as much as alpha needs: f(x), the gradient, and for each degree k
// an upper bound of Σ_{|b| = k} |c_b|, which bounds ‖D^k f(x)‖/k! as a
// k-linear form in the max norm (the k!/b! ordered index tuples of b share
// the derivative b!·c_b).
struct TaylorAt {
  ArbBall value = ArbBall::zero(kBoundPrecision);
  std::vector<ArbBall> gradient;
  std::vector<double> weights;  // by degree k; entries 0 and 1 unused
};

// The expansion is one Taylor shift per variable, x_v + h_v for x_v, of the
// polynomial in that variable with coefficients in the others (Horner's
// scheme, d²/2 products for degree d): a dense term of degree d in each of
// two variables costs d·d² products, not the d⁴ of expanding every term.
TaylorAt taylor_at(const GbPoly& p, const std::vector<double>& x, Budget* budget) {
  const size_t n = x.size();
  // Exponents of h so far (of x where no shift has reached) and coefficients;
  // the shares of each exponent are summed before any absolute value: the
  // cancellation between terms is what keeps the bound near the truth by
  // roots over many decades.
  std::map<std::vector<uint32_t>, ArbBall> coefficients;
  for (size_t t = 0; t < p.term_count(); ++t) {
    const ExponentView e = p.exponents(t);
    std::vector<uint32_t> index(n, 0);
    for (size_t v = 0; v < n && v < e.size(); ++v) index[v] = e[v];
    coefficients.emplace(std::move(index), ArbBall::from_rational(p.coefficient(t), kBoundPrecision));
  }
  std::map<std::vector<uint32_t>, std::vector<ArbBall>> by_rest;
  for (size_t v = 0; v < n; ++v) {
    if (x[v] == 0) continue;  // a shift by 0 changes nothing
    by_rest.clear();
    for (auto& [index, c] : coefficients) {
      std::vector<uint32_t> rest = index;
      rest[v] = 0;
      std::vector<ArbBall>& column = by_rest[std::move(rest)];
      while (column.size() <= index[v]) column.push_back(ArbBall::zero(kBoundPrecision));
      column[index[v]] = std::move(c);
    }
    coefficients.clear();
    const ArbBall shift = ArbBall::from_f64(x[v], kBoundPrecision);
    for (auto& [rest, column] : by_rest) {
      const size_t d = column.size() - 1;
      charge(budget, d * (d + 1) / 2 + 1);
      for (size_t i = 0; i < d; ++i) {
        for (size_t j = d; j-- > i;) {
          ArbBall share = column[j + 1].clone();
          share.mul_assign(shift);
          column[j].add_assign(share);
        }
      }
      std::vector<uint32_t> index = rest;
      for (size_t j = 0; j <= d; ++j) {
        index[v] = static_cast<uint32_t>(j);
        coefficients.emplace(index, std::move(column[j]));
      }
    }
  }
  TaylorAt out;
  for (size_t v = 0; v < n; ++v) out.gradient.push_back(ArbBall::zero(kBoundPrecision));
  std::vector<ArbBall> sums;
  for (auto& [index, coefficient] : coefficients) {
    uint64_t k = 0;
    size_t last = 0;
    for (size_t v = 0; v < n; ++v) {
      k += index[v];
      if (index[v] != 0) last = v;
    }
    if (k == 0) {
      out.value = std::move(coefficient);
    } else if (k == 1) {
      out.gradient[last] = std::move(coefficient);
    } else {
      while (sums.size() <= k) sums.push_back(ArbBall::zero(kBoundPrecision));
      std::optional<ArbBall> size = coefficient.abs();
      if (size) {
        sums[k].add_assign(*size);
      } else {
        sums[k] = ArbBall::whole_line(kBoundPrecision);
      }
    }
  }
  out.weights.assign(sums.size(), 0.0);
  for (size_t k = 2; k < sums.size(); ++k) out.weights[k] = abs_upper(sums[k]);
  return out;
}

// The proven parts of alpha at x from the approximate inverse y (rows of Y)
// of J(x): with θ = ‖I − Y·J‖ < 1, ‖J⁻¹‖ ≤ ‖Y‖/(1 − θ) and the Newton step
// is at most ‖Y·F(x)‖/(1 − θ), so the rounding of the double evaluation
// cannot hide a residual. γ bounds every (‖J⁻¹‖·‖D^k F(x)‖/k!)^(1/(k − 1)),
// k from 2 to the degree: by roots over many decades a higher derivative
// can rule γ where the second is small. When θ is not below 1 no bound
// exists and β is +∞.
struct AlphaBound {
  double beta = kInfinity;
  double alpha = kInfinity;
};

AlphaBound alpha_bound(const std::vector<GbPoly>& system, const std::vector<double>& x, const RealMatrix& y,
                       Budget* budget) {
  const size_t n = system.size();
  std::vector<TaylorAt> taylor;
  for (const GbPoly& f : system) taylor.push_back(taylor_at(f, x, budget));

  double theta = 0.0, step = 0.0, inverse = 0.0;
  for (size_t i = 0; i < n; ++i) {
    double row = 0.0, y_row = 0.0;
    for (size_t j = 0; j < n; ++j) {
      ArbBall e = ArbBall::from_f64(i == j ? 1.0 : 0.0, kBoundPrecision);
      for (size_t k = 0; k < n; ++k) {
        e.sub_assign(ArbBall::mul(ArbBall::from_f64(y[i][k], kBoundPrecision), taylor[k].gradient[j].clone()));
      }
      row = row + abs_upper(e);
      y_row = y_row + std::fabs(y[i][j]);
    }
    theta = std::max(theta, row);
    inverse = std::max(inverse, y_row);
    ArbBall b = ArbBall::zero(kBoundPrecision);
    for (size_t k = 0; k < n; ++k) {
      b.add_assign(ArbBall::mul(ArbBall::from_f64(y[i][k], kBoundPrecision), taylor[k].value.clone()));
    }
    step = std::max(step, abs_upper(b));
  }
  theta *= kRoundingMargin;
  step *= kRoundingMargin;
  inverse *= kRoundingMargin;
  AlphaBound out;
  if (!(theta < 1)) return out;
  const ArbBall slack =
      ArbBall::sub(ArbBall::from_f64(1.0, kBoundPrecision), ArbBall::from_f64(theta, kBoundPrecision));
  const auto over_slack = [&](double v) {
    std::optional<ArbBall> q = ArbBall::div(ArbBall::from_f64(v, kBoundPrecision), slack.clone());
    return q ? abs_upper(*q) : kInfinity;
  };
  out.beta = over_slack(step);
  const double norm = over_slack(inverse);
  double gamma = 0.0;
  size_t degree = 0;
  for (const TaylorAt& f : taylor) degree = std::max(degree, f.weights.size());
  for (size_t k = 2; k < degree; ++k) {
    double weight = 0.0;
    for (const TaylorAt& f : taylor) {
      if (k < f.weights.size()) weight = std::max(weight, f.weights[k]);
    }
    const double u = product_upper(norm, weight);
    if (u == 0) continue;
    if (!std::isfinite(u)) return out;
    const BigRat exponent(BigInt(int64_t{1}), BigInt(static_cast<int64_t>(k - 1)));
    std::optional<ArbBall> root =
        ArbBall::from_f64(u, kBoundPrecision).pow(ArbBall::from_rational(exponent, kBoundPrecision));
    if (!root) return out;
    gamma = std::max(gamma, abs_upper(*root));
  }
  if (std::isfinite(out.beta) && std::isfinite(gamma)) out.alpha = product_upper(out.beta, gamma);
  return out;
}

}  // namespace

CertifiedSolution certify_solution(const std::vector<GbPoly>& system, const std::vector<double>& x, uint32_t prec,
                                   Budget* budget) {
  const size_t n = x.size();
  CertifiedSolution out;
  out.coordinates = x;
  std::vector<double> r = real_residuals(system, x);
  out.max_residual = largest_abs(r);
  const RealMatrix jac = real_jacobian(system, n, x);
  for (double& v : r) v = -v;
  std::optional<double> alpha;
  double beta = kInfinity;
  if (solve_real_dense(jac, r)) {
    // J⁻¹ column by column: the approximate inverse of the bounds.
    RealMatrix inverse(n, std::vector<double>(n));
    bool singular = false;
    for (size_t j = 0; j < n && !singular; ++j) {
      std::vector<double> unit(n, 0.0);
      unit[j] = 1.0;
      std::optional<std::vector<double>> column = solve_real_dense(jac, std::move(unit));
      if (!column) {
        singular = true;
        break;
      }
      for (size_t i = 0; i < n; ++i) inverse[i][j] = (*column)[i];
    }
    if (!singular) {
      const AlphaBound bound = alpha_bound(system, x, inverse, budget);
      beta = bound.beta;
      alpha = bound.alpha;
    }
  }
  out.smale_alpha = alpha;
  out.smale_certified = alpha && *alpha < kAlphaCertified;
  const double radius = out.smale_certified ? std::nextafter(2 * beta, kInfinity) : kInfinity;
  for (double v : x) out.enclosures.emplace_back(v, radius, prec);
  return out;
}

}  // namespace quorvane
