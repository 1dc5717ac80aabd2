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
// A certified region no wider than this share of the point's largest
// scaled coordinate (of 1 below 1), in the scaled variables (scaled_width),
// is at the doubles' rounding: no Newton step narrows it much.
constexpr double kAtRounding = 0x1p-48;
// Rounds of Newton from the best point so far while its region is wider.
constexpr int kPolishRounds = 3;

// Alpha at x on the scaled system `scaled`, its region brought back to the
// caller's variables (balls about x): absent where it does not certify, or
// where the image of x is not exact or a radius leaves the doubles.
std::optional<CertifiedSolution> certify_in(const ScaledSystem& scaled, const std::vector<double>& x, uint32_t bits,
                                            Budget* budget) {
  std::vector<double> z(x.size());
  for (size_t k = 0; k < z.size(); ++k) {
    z[k] = std::ldexp(x[k], -static_cast<int>(scaled.scales[k]));
    if (scaled.unscaled(z[k], k) != x[k]) return std::nullopt;  // the image rounded
  }
  CertifiedSolution there = certify_solution(scaled.system, z, bits, budget);
  if (!there.smale_certified) return std::nullopt;
  for (size_t k = 0; k < z.size(); ++k) {
    const double radius = scaled.unscaled(there.enclosures[k].rad_f64(), k);
    if (!std::isfinite(radius)) return std::nullopt;
    there.enclosures[k] = ArbBall(x[k], radius, bits);
  }
  there.coordinates = x;
  return there;
}

// The test again on the scaled systems at the exact image of the point of
// s: the coefficients' scales, and the tracking's where runs moved them.
// Each certificate at a point proves that Newton's iterates from it, the
// same in every scaling, converge to a root inside its region, so that root
// lies in every such region: s's enclosures become the narrower in each
// coordinate (a scaling that weighs one coordinate far above the others
// leaves the others' radii wide), and an s no test certified takes the
// first scaled certificate.
void narrow_by_scaled(const PreparedSystem& prepared, CertifiedSolution& s, uint32_t bits, Budget* budget) {
  const auto narrow = [&](std::optional<CertifiedSolution> other) {
    if (!other) return;
    if (!s.smale_certified) {
      other->max_residual = s.max_residual;  // the caller's equations', not the scaled ones'
      s = std::move(*other);
      return;
    }
    for (size_t k = 0; k < s.enclosures.size(); ++k) {
      if (other->enclosures[k].rad_f64() < s.enclosures[k].rad_f64()) {
        s.enclosures[k] = std::move(other->enclosures[k]);
      }
    }
  };
  narrow(certify_in(prepared.by_coefficients, s.coordinates, bits, budget));
  if (prepared.scaled.scales != prepared.by_coefficients.scales) {
    narrow(certify_in(prepared.scaled, s.coordinates, bits, budget));
  }
}

// The widest radius of a certified region in the variables of the
// coefficients' scales, max_k r_k·2^-s_k: the measure regions are compared
// by, each coordinate weighed as the solutions' sizes are.
double scaled_width(const CertifiedSolution& s, const ScaledSystem& weights) {
  double width = 0.0;
  for (size_t k = 0; k < s.enclosures.size(); ++k) {
    width = std::max(width, std::ldexp(s.enclosures[k].rad_f64(), -static_cast<int>(weights.scales[k])));
  }
  return width;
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

// Whether s is certified in a region at the doubles' rounding.
bool at_rounding(const CertifiedSolution& s, const ScaledSystem& weights) {
  if (!s.smale_certified) return false;
  double size = 1.0;
  for (size_t k = 0; k < s.coordinates.size(); ++k) {
    size = std::max(size, std::fabs(std::ldexp(s.coordinates[k], -static_cast<int>(weights.scales[k]))));
  }
  return scaled_width(s, weights) <= kAtRounding * size;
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
  const ScaledSystem& weights = prepared.by_coefficients;
  CertifiedSolution best = certify_solution(prepared.balanced, x, bits, budget);
  const auto take = [&](CertifiedSolution s) {
    if (s.smale_certified && (!best.smale_certified || scaled_width(s, weights) <= scaled_width(best, weights))) {
      best = std::move(s);
    }
  };
  // Newton in balls where the doubles' rounding hid the root: a root the
  // doubles knew only to a few digits (3.7001953125 for 3.7 beside terms of
  // 10^12) or a few units of the last place comes to its nearest doubles.
  const std::vector<double> y = polish_in_balls(prepared.balanced, x, budget);
  if (y != x) take(certify_solution(prepared.balanced, y, bits, budget));

  if (at_rounding(best, weights)) return best;
  // Not proven, or proven only in a region wider than the rounding: the
  // point is short of the root Newton's iterates from it converge to
  // (9.09418000039 for 9.09418 on a line of slope 9·10^10, a region of 70
  // about y; 12 units of the last place from a root 1.7·10^-9 from another,
  // where sixteen steps only halve the distance). The scaled systems' tests
  // at the point; then Newton again from the best point, in the caller's
  // variables and in the coefficients' scaled ones (where such a line's
  // steep coordinate weighs as much as the other), and the tests there,
  // while a narrower region comes.
  narrow_by_scaled(prepared, best, bits, budget);
  for (int round = 0; round < kPolishRounds && !at_rounding(best, weights); ++round) {
    const std::vector<double> from = best.coordinates;
    std::vector<std::vector<double>> points;
    if (from != x) points.push_back(polish_in_balls(prepared.balanced, from, budget));
    std::vector<double> z(from.size());
    for (size_t k = 0; k < z.size(); ++k) z[k] = std::ldexp(from[k], -static_cast<int>(weights.scales[k]));
    z = polish_in_balls(weights.system, std::move(z), budget);
    for (size_t k = 0; k < z.size(); ++k) z[k] = weights.unscaled(z[k], k);
    points.push_back(std::move(z));
    for (const std::vector<double>& w : points) {
      if (w == from || !std::all_of(w.begin(), w.end(), [](double v) { return std::isfinite(v); })) continue;
      CertifiedSolution there = certify_solution(prepared.balanced, w, bits, budget);
      narrow_by_scaled(prepared, there, bits, budget);
      take(std::move(there));
    }
    if (best.coordinates == from) break;  // no narrower region elsewhere
  }
  return best;
}

}  // namespace quorvane
