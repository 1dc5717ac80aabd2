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

}  // namespace quorvane
