#include "core/solver/homotopy_certify.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "core/flint/rat_mat.hpp"
#include "core/solver/smale_certify.hpp"

namespace quorvane {

namespace {

constexpr uint32_t kRegionPrecision = 53;
// The shares of a point's size tried as the radius of its polydisc.
constexpr double kRegionShares[] = {1e-10, 1e-7};
constexpr double kUnit = 0x1p-53;

// F and J at z in doubles, with bounds of their rounding, and R's bound on
// the polydisc of radius `reach` (the terms' second derivatives are largest
// at |z| + reach).
struct Linearisation {
  std::vector<Complex> value;
  std::vector<double> value_error, remainder;
  ComplexMatrix jacobian;
  std::vector<std::vector<double>> jacobian_error;
};

// One equation's share of the linearisation; false where a size is not finite.
bool linearise_row(const GbPoly& p, const ComplexPoint& z, const std::vector<double>& size,
                   const std::vector<double>& grown, double reach, size_t i, Linearisation& out) {
  const size_t n = z.size();
  double value_size = 0.0;
  std::vector<double> gradient_size(n, 0.0);
  uint64_t work = p.term_count() + 2;
  for (size_t t = 0; t < p.term_count(); ++t) {
    const ExponentView e = p.exponents(t);
    const double c = p.coefficient(t).to_double();
    const double c_size = std::fabs(c) * (1 + 2 * kUnit);
    if (!std::isfinite(c_size)) return false;
    uint64_t degree = 0;
    Complex term{c, 0.0};
    double term_size = c_size, at_grown = c_size, first = 0.0, second = 0.0;
    for (size_t k = 0; k < n && k < e.size(); ++k) {
      if (e[k] == 0) continue;
      degree += e[k];
      term = term * complex_pow(z[k], e[k]);
      term_size *= std::pow(size[k], static_cast<double>(e[k]));
      at_grown *= std::pow(grown[k], static_cast<double>(e[k]));
      first += e[k] / grown[k];
      second += e[k] / (grown[k] * grown[k]);
    }
    work += 2 * degree + n;
    out.value[i] = out.value[i] + term;
    value_size += term_size;
    // Σ_kl ∂_k∂_l of the monomial at |z| + reach, times reach²/2.
    if (degree >= 2) out.remainder[i] += 0.5 * reach * reach * at_grown * (first * first - second);
    for (size_t k = 0; k < n && k < e.size(); ++k) {
      if (e[k] == 0) continue;
      Complex d{c * e[k], 0.0};
      double d_size = c_size * e[k];
      for (size_t m = 0; m < n && m < e.size(); ++m) {
        const uint32_t power = m == k ? e[m] - 1 : e[m];
        if (power == 0) continue;
        d = d * complex_pow(z[m], power);
        d_size *= std::pow(size[m], static_cast<double>(power));
      }
      out.jacobian[i][k] = out.jacobian[i][k] + d;
      gradient_size[k] += d_size;
    }
  }
  // A term's product and the sum each cost a few units of the last place of
  // the sizes involved; a generous multiple of the operations counts.
  const double rounding = 8.0 * static_cast<double>(work) * kUnit;
  out.value_error[i] = rounding * value_size;
  out.remainder[i] *= 1 + rounding;
  for (size_t k = 0; k < n; ++k) out.jacobian_error[i][k] = rounding * gradient_size[k];
  return std::isfinite(value_size) && std::isfinite(out.remainder[i]);
}

std::optional<Linearisation> linearise(const std::vector<GbPoly>& system, const ComplexPoint& z, double reach) {
  const size_t n = z.size();
  Linearisation out{std::vector<Complex>(n, Complex{0.0, 0.0}), std::vector<double>(n, 0.0),
                    std::vector<double>(n, 0.0), ComplexMatrix(n, std::vector<Complex>(n, Complex{0.0, 0.0})),
                    std::vector<std::vector<double>>(n, std::vector<double>(n, 0.0))};
  std::vector<double> size(n), grown(n);
  for (size_t k = 0; k < n; ++k) {
    size[k] = modulus(z[k]) * (1 + 4 * kUnit);
    grown[k] = (size[k] + reach) * (1 + 4 * kUnit);
  }
  for (size_t i = 0; i < n; ++i) {
    if (!linearise_row(system[i], z, size, grown, reach, i, out)) return std::nullopt;
  }
  return out;
}

// J's inverse in doubles (absent where it is singular or not finite).
std::optional<ComplexMatrix> inverse_in_doubles(const ComplexMatrix& jacobian) {
  const size_t n = jacobian.size();
  ComplexMatrix inverse(n, std::vector<Complex>(n));
  for (size_t j = 0; j < n; ++j) {
    std::vector<Complex> unit(n, Complex{0.0, 0.0});
    unit[j] = Complex{1.0, 0.0};
    std::optional<std::vector<Complex>> column = solve_complex_dense(jacobian, std::move(unit));
    if (!column) return std::nullopt;
    for (size_t i = 0; i < n; ++i) {
      if (!std::isfinite((*column)[i].re) || !std::isfinite((*column)[i].im)) return std::nullopt;
      inverse[i][j] = (*column)[i];
    }
  }
  return inverse;
}

// Whether row k of the map sends the polydisc of radius `reach` into itself.
bool row_contracts(const Linearisation& l, const ComplexMatrix& y, size_t k, double reach) {
  const size_t n = l.value.size();
  Complex step{0.0, 0.0};
  double step_error = 0.0, step_size = 0.0, spread = 0.0;
  for (size_t j = 0; j < n; ++j) {
    const double y_size = modulus(y[k][j]);
    step = step + y[k][j] * l.value[j];
    step_error += y_size * l.value_error[j];
    step_size += y_size * modulus(l.value[j]);
    spread += y_size * l.remainder[j];
  }
  // Σ_j |(I − Y·J)_kj| with the rounding of J and of the products.
  double contraction = 0.0;
  for (size_t j = 0; j < n; ++j) {
    Complex entry{k == j ? 1.0 : 0.0, 0.0};
    double entry_error = 0.0, entry_size = 1.0;
    for (size_t m = 0; m < n; ++m) {
      const double y_size = modulus(y[k][m]);
      entry = entry - y[k][m] * l.jacobian[m][j];
      entry_error += y_size * l.jacobian_error[m][j];
      entry_size += y_size * modulus(l.jacobian[m][j]);
    }
    contraction += modulus(entry) + entry_error + 8.0 * static_cast<double>(n + 2) * kUnit * entry_size;
  }
  const double bound = modulus(step) + step_error + 8.0 * static_cast<double>(n + 2) * kUnit * step_size +
                       contraction * reach + spread;
  return std::isfinite(bound) && contraction < 1.0 && bound * (1 + 1e-9) < reach;
}

bool root_within(const std::vector<GbPoly>& system, const ComplexPoint& z, double reach) {
  const std::optional<Linearisation> l = linearise(system, z, reach);
  if (!l) return false;
  const std::optional<ComplexMatrix> y = inverse_in_doubles(l->jacobian);
  if (!y) return false;
  for (size_t k = 0; k < z.size(); ++k) {
    if (!row_contracts(*l, *y, k, reach)) return false;
  }
  return true;
}

// The widest enclosure of a certified solution.
double enclosure_width(const CertifiedSolution& s) {
  double width = 0.0;
  for (const ArbBall& b : s.enclosures) width = std::max(width, b.hi_f64() - b.lo_f64());
  return width;
}

// The test again on the scaled system at the exact image of the point: a
// certificate there, its region brought back, or the first attempt.
CertifiedSolution certify_scaled(const PreparedSystem& prepared, CertifiedSolution first, uint32_t bits,
                                 Budget* budget) {
  const std::vector<int64_t>& scales = prepared.scaled.scales;
  std::vector<double> z(first.coordinates.size());
  for (size_t k = 0; k < z.size(); ++k) z[k] = std::ldexp(first.coordinates[k], -static_cast<int>(scales[k]));
  CertifiedSolution there = certify_solution(prepared.scaled.system, z, bits, budget);
  if (!there.smale_certified) return first;
  for (size_t k = 0; k < z.size(); ++k) {
    const double radius = std::ldexp(there.enclosures[k].rad_f64(), static_cast<int>(scales[k]));
    if (!std::isfinite(radius)) return first;
    there.enclosures[k] = ArbBall(first.coordinates[k], radius, bits);
  }
  there.coordinates = std::move(first.coordinates);
  return there;
}

// The system in u with x_k = c_k + u_k, exactly: each power of each shifted
// variable formed once.
std::vector<GbPoly> translated(const std::vector<GbPoly>& system, const std::vector<BigRat>& centre, Budget* budget) {
  const size_t n = centre.size();
  std::vector<std::vector<GbPoly>> powers(n);
  const auto power = [&](size_t k, uint32_t e) -> const GbPoly& {
    std::vector<GbPoly>& list = powers[k];
    if (list.empty()) list.push_back(GbPoly::constant(BigRat::from_i64(1), n));
    while (list.size() <= e) {
      charge(budget, list.back().term_count() + 1);
      list.push_back(GbPoly::mul(list.back(), GbPoly::add(GbPoly::variable(n, k), GbPoly::constant(centre[k], n))));
    }
    return list[e];
  };
  std::vector<GbPoly> out;
  for (const GbPoly& p : system) {
    GbPoly sum(n);
    for (size_t t = 0; t < p.term_count(); ++t) {
      GbPoly term = GbPoly::constant(p.coefficient(t), n);
      const ExponentView e = p.exponents(t);
      for (size_t k = 0; k < n && k < e.size(); ++k) {
        if (e[k] != 0) term = GbPoly::mul(term, power(k, e[k]));
      }
      charge(budget, term.term_count() + 1);
      sum = GbPoly::add(sum, term);
    }
    out.push_back(std::move(sum));
  }
  return out;
}

// Significant bits kept of the preconditioner's entries: far more than the
// doubles carry, so that A·J is the identity to far below their rounding.
constexpr uint32_t kPreconditionBits = 256;

// The system times an exact approximate inverse A of its Jacobian at 0: the
// doubles' inverse in alpha cannot invert a Jacobian whose condition passes
// their precision (a root where near-parallel curves meet), A·J can. The
// roots stay the same when A is invertible, which alpha's θ = ‖I − Y·A·J‖ < 1
// proves of A·J. Absent where J is singular at 0.
std::optional<std::vector<GbPoly>> preconditioned(const std::vector<GbPoly>& system) {
  const size_t n = system.size();
  std::vector<std::vector<BigRat>> jacobian(n, std::vector<BigRat>(n));
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < n; ++k) {
      std::vector<uint32_t> unit(n, 0);
      unit[k] = 1;
      if (const BigRat* c = system[i].coefficient_of(unit)) jacobian[i][k] = *c;
    }
  }
  const std::optional<std::vector<std::vector<BigRat>>> inverse = FlintRatMat::from_square_rows(jacobian).inverse();
  if (!inverse) return std::nullopt;
  std::vector<GbPoly> out;
  for (size_t i = 0; i < n; ++i) {
    GbPoly row(n);
    for (size_t j = 0; j < n; ++j) {
      const BigRat a = BigFloat::from_rational((*inverse)[i][j], kPreconditionBits).to_rational();
      if (!a.is_zero()) row = GbPoly::add(row, GbPoly::scale(system[j], a));
    }
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

CertifiedSolution certify_exact_point(const std::vector<GbPoly>& system, const std::vector<BigRat>& c, uint32_t bits,
                                      Budget* budget) {
  std::vector<GbPoly> at_c = translated(system, c, budget);
  if (std::optional<std::vector<GbPoly>> better = preconditioned(at_c)) at_c = std::move(*better);
  CertifiedSolution s = certify_solution(balanced_equations(at_c), std::vector<double>(c.size(), 0.0), bits, budget);
  std::vector<double> x;
  for (const BigRat& v : c) x.push_back(coefficient_f64(v));
  if (s.smale_certified) {
    for (size_t k = 0; k < c.size(); ++k) {
      ArbBall region = ArbBall::from_rational(c[k], bits);
      region.add_to_radius(BigRat::from_double(s.enclosures[k].rad_f64()));
      s.enclosures[k] = widened_to(region, x[k], bits);
    }
  } else {
    for (size_t k = 0; k < c.size(); ++k) s.enclosures[k] = ArbBall(x[k], std::numeric_limits<double>::infinity(), bits);
  }
  s.coordinates = std::move(x);
  return s;
}

ArbBall widened_to(const ArbBall& b, double x, uint32_t bits) {
  const BigFloat point(x, 53);
  BigFloat lo = b.lo(), hi = b.hi();
  if (point < lo) lo = point;
  if (hi < point) hi = point;
  return ArbBall::from_endpoints(lo, hi, bits);
}

uint32_t region_bits(const HomotopyOpts& opts) { return std::max(opts.certify_prec_bits, kRegionPrecision); }

CertifiedSolution certify_real_root(const PreparedSystem& prepared, std::vector<double> x, uint32_t bits,
                                    Budget* budget) {
  CertifiedSolution solution = certify_solution(prepared.balanced, x, bits, budget);
  // Newton in balls where the doubles' rounding hid the root: a root the
  // doubles knew only to a few digits (3.7001953125 for 3.7 beside terms of
  // 10^12) or a few units of the last place comes to its nearest doubles.
  const std::vector<double> y = polish_in_balls(prepared.balanced, x, budget);
  if (y != x) {
    CertifiedSolution there = certify_solution(prepared.balanced, y, bits, budget);
    if (there.smale_certified &&
        (!solution.smale_certified || enclosure_width(there) <= enclosure_width(solution))) {
      return there;
    }
  }
  if (solution.smale_certified) return solution;
  return certify_scaled(prepared, std::move(solution), bits, budget);
}

std::optional<double> root_region(const std::vector<GbPoly>& system, const ComplexPoint& z, Budget* budget) {
  if (z.empty() || !std::all_of(z.begin(), z.end(), [](const Complex& c) {
        return std::isfinite(c.re) && std::isfinite(c.im);
      })) {
    return std::nullopt;
  }
  const double size = std::max(1.0, largest_modulus(z));
  for (const double share : kRegionShares) {
    charge(budget, 4 * (system.size() + 1) * z.size());
    if (root_within(system, z, share * size)) return share * size;
  }
  return std::nullopt;
}

}  // namespace quorvane
