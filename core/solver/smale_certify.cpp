#include "core/solver/smale_certify.hpp"

#include <cmath>
#include <limits>

namespace quorvane {

namespace {

// The working precision of the proven bounds: the point is a double, so more
// bits cannot tighten them.
constexpr uint32_t kBoundPrecision = 128;

ArbBall eval_ball(const GbPoly& p, const std::vector<ArbBall>& x) {
  ArbBall sum = ArbBall::zero(kBoundPrecision);
  for (size_t t = 0; t < p.term_count(); ++t) {
    ArbBall term = ArbBall::from_rational(p.coefficient(t), kBoundPrecision);
    ExponentView e = p.exponents(t);
    for (size_t v = 0; v < e.size(); ++v) {
      if (e[v] == 0) continue;
      std::optional<ArbBall> power = x[v].pow_int(static_cast<int64_t>(e[v]));
      if (!power) return ArbBall::whole_line(kBoundPrecision);
      term.mul_assign(*power);
    }
    sum.add_assign(term);
  }
  return sum;
}

// An upper bound of |b|.
double abs_upper(const ArbBall& b) {
  if (b.has_nan()) return std::numeric_limits<double>::infinity();
  return std::max(std::fabs(b.lo_f64()), std::fabs(b.hi_f64()));
}

// A proven upper bound of ‖J(x)⁻¹·F(x)‖∞ from the approximate inverse y
// (rows of Y), or +inf when ‖I − Y·J‖ is not below 1.
double newton_step_bound(const std::vector<GbPoly>& system, const std::vector<double>& x, const RealMatrix& y,
                         Budget* budget) {
  const size_t n = system.size();
  std::vector<ArbBall> point;
  for (double v : x) point.push_back(ArbBall::from_f64(v, kBoundPrecision));
  std::vector<ArbBall> f;
  std::vector<std::vector<ArbBall>> jac(n);
  for (size_t i = 0; i < n; ++i) {
    f.push_back(eval_ball(system[i], point));
    for (size_t j = 0; j < n; ++j) {
      charge(budget, system[i].term_count() + 1);
      jac[i].push_back(eval_ball(gbpoly_partial(system[i], j), point));
    }
  }
  double theta = 0.0, step = 0.0;
  for (size_t i = 0; i < n; ++i) {
    double row = 0.0;
    for (size_t j = 0; j < n; ++j) {
      ArbBall e = ArbBall::from_f64(i == j ? 1.0 : 0.0, kBoundPrecision);
      for (size_t k = 0; k < n; ++k) e.sub_assign(ArbBall::mul(ArbBall::from_f64(y[i][k], kBoundPrecision), jac[k][j].clone()));
      row = row + abs_upper(e);
    }
    theta = std::max(theta, row);
    ArbBall b = ArbBall::zero(kBoundPrecision);
    for (size_t k = 0; k < n; ++k) b.add_assign(ArbBall::mul(ArbBall::from_f64(y[i][k], kBoundPrecision), f[k].clone()));
    step = std::max(step, abs_upper(b));
  }
  // The double sums above may round down by a few ulps: a relative margin of
  // 2^-40 covers them.
  theta *= 1 + 0x1.0p-40;
  step *= 1 + 0x1.0p-40;
  if (!(theta < 1)) return std::numeric_limits<double>::infinity();
  ArbBall bound = ArbBall::div(ArbBall::from_f64(step, kBoundPrecision),
                               ArbBall::sub(ArbBall::from_f64(1.0, kBoundPrecision),
                                            ArbBall::from_f64(theta, kBoundPrecision)))
                      .value_or(ArbBall::whole_line(kBoundPrecision));
  return abs_upper(bound);
}

// The size of a second derivative's value: the larger part, re when im is NaN.
double size_of(Complex v) {
  const double re = std::fabs(v.re), im = std::fabs(v.im);
  return (im < re || std::isnan(im)) ? re : im;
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
  double beta = std::numeric_limits<double>::infinity();
  if (solve_real_dense(jac, r)) {
    // J⁻¹ column by column: N, and the approximate inverse of the bound.
    RealMatrix inverse(n, std::vector<double>(n));
    double norm = 0.0;
    bool singular = false;
    for (size_t j = 0; j < n && !singular; ++j) {
      std::vector<double> unit(n, 0.0);
      unit[j] = 1.0;
      std::optional<std::vector<double>> column = solve_real_dense(jac, std::move(unit));
      if (!column) {
        singular = true;
        break;
      }
      double sum = 0.0;
      for (size_t i = 0; i < n; ++i) {
        sum += std::fabs((*column)[i]);
        inverse[i][j] = (*column)[i];
      }
      if (sum > norm) norm = sum;
    }
    if (!singular) {
      double m = 0.0;
      ComplexPoint point(n);
      for (size_t i = 0; i < n; ++i) point[i] = Complex{x[i], 0.0};
      for (const GbPoly& f : system) {
        for (size_t k = 0; k < n; ++k) {
          charge(budget, f.term_count() + 1);
          const GbPoly dk = gbpoly_partial(f, k);
          if (dk.is_zero()) continue;  // its second derivatives vanish: size 0
          for (size_t l = 0; l < n; ++l) {
            charge(budget, dk.term_count() + 1);
            const double size = size_of(gbpoly_eval_complex(gbpoly_partial(dk, l), point));
            if (size > m) m = size;
          }
        }
      }
      const double s = std::max(std::sqrt(static_cast<double>(n)), 1.0);
      beta = newton_step_bound(system, x, inverse, budget);
      alpha = beta * (s * (norm * m));
    }
  }
  out.smale_alpha = alpha;
  out.smale_certified = alpha && *alpha < 0.125;
  const double radius = out.smale_certified ? std::nextafter(2 * beta, std::numeric_limits<double>::infinity())
                                            : std::numeric_limits<double>::infinity();
  for (double v : x) out.enclosures.emplace_back(v, radius, prec);
  return out;
}

}  // namespace quorvane
