#include "core/solver/smale_certify.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace quorvane {

namespace {

// The working precision of the proven bounds: the point is a double, so more
// bits cannot tighten them.
constexpr uint32_t kBoundPrecision = 128;
// The most bits a residual is evaluated with to settle its double.
constexpr uint32_t kResidualPrecision = 4096;
// Alpha below (13 − 3√17)/4 ≈ 0.1577 proves a simple root within 2β, the
// Newton iterates from x converging to it; the test keeps a margin below
// that constant for the rounding of the last double steps.
constexpr double kAlphaCertified = 0.125;
// The double sums and products below may round down by a few ulps: a
// relative margin of 2^-40 covers them.
constexpr double kRoundingMargin = 1 + 0x1.0p-40;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Newton steps in balls from a point alpha did not certify: enough to reach
// an approximate zero that double evaluation could not close in on (two
// simple roots 2.7·10^-5 apart at 26800 beside −737000, where the double
// residual's rounding is larger than their distance).
constexpr int kPolishSteps = 16;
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
  // By degree k (entries 0 and 1 unused): balls, since at degree 2000 the
  // sums pass 10^600, far outside the doubles.
  std::vector<ArbBall> weights;
};

// The Taylor shift of one column Σ c_j·t^j to t = x + h, in place: Horner's
// scheme (d²/2 products) for a dense column, term by term (C(e, j)·x^(e−j)
// by a recurrence, e products per term) for a sparse one, so x^2000 − 2
// costs 2000 products, not two million. Either way the shares of each power
// of h are summed exactly in balls. Charged per pass.
void taylor_shift(std::vector<ArbBall>& column, const ArbBall& shift, Budget* budget) {
  const size_t d = column.size() - 1;
  size_t nonzero = 0;
  for (const ArbBall& c : column) nonzero += c.is_exact() && c.contains_zero() ? 0 : 1;
  if (nonzero * (d + 1) < d * (d + 1) / 2) {
    std::vector<ArbBall> out;
    out.reserve(d + 1);
    for (size_t j = 0; j <= d; ++j) out.push_back(ArbBall::zero(kBoundPrecision));
    for (size_t e = 0; e <= d; ++e) {
      if (column[e].is_exact() && column[e].contains_zero()) continue;
      charge(budget, e + 1);
      ArbBall term = column[e].clone();
      out[e].add_assign(term);
      for (size_t j = e; j-- > 0;) {
        // C(e, j)·x^(e−j) = C(e, j + 1)·x^(e−j−1) · x·(j + 1)/(e − j).
        term.mul_assign(shift);
        term.mul_assign(ArbBall::from_rational(BigRat(BigInt(int64_t(j + 1)), BigInt(int64_t(e - j))), kBoundPrecision));
        out[j].add_assign(term);
      }
    }
    column = std::move(out);
    return;
  }
  for (size_t i = 0; i < d; ++i) {
    charge(budget, d - i);
    for (size_t j = d; j-- > i;) {
      ArbBall share = column[j + 1].clone();
      share.mul_assign(shift);
      column[j].add_assign(share);
    }
  }
}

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
      taylor_shift(column, shift, budget);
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
  out.weights = std::move(sums);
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
  // Each (‖J⁻¹‖·weight)^(1/(k − 1)) in balls: the weight may be far past
  // the doubles while its root is small (C(2000, 1000) ≈ 10^600 at k = 1000).
  double gamma = 0.0;
  if (!std::isfinite(norm)) return out;
  const ArbBall norm_ball = ArbBall::from_f64(norm, kBoundPrecision);
  for (const TaylorAt& f : taylor) {
    for (size_t k = 2; k < f.weights.size(); ++k) {
      charge(budget);
      const ArbBall& weight = f.weights[k];
      if (weight.has_nan()) return out;
      if (weight.is_exact() && weight.contains_zero()) continue;
      const ArbBall u = ArbBall::mul(norm_ball.clone(), weight.clone());
      const std::optional<ArbBall> size = u.abs();
      if (!size) return out;
      // The root of the ball's upper end bounds the root of every value in it.
      const ArbBall upper = ArbBall::from_endpoints(size->hi(), size->hi(), kBoundPrecision);
      const BigRat exponent(BigInt(int64_t{1}), BigInt(static_cast<int64_t>(k - 1)));
      std::optional<ArbBall> root = upper.pow(ArbBall::from_rational(exponent, kBoundPrecision));
      if (!root) return out;
      gamma = std::max(gamma, abs_upper(*root));
    }
  }
  if (std::isfinite(out.beta) && std::isfinite(gamma)) out.alpha = product_upper(out.beta, gamma);
  return out;
}

// The dense solve with rows scaled by powers of two first: at roots near
// 10^-7 a Jacobian of 10^-22 is no singular one, only a small one, and the
// solver's absolute pivot floor would call it singular.
std::optional<std::vector<double>> solve_scaled(RealMatrix a, std::vector<double> b) {
  equilibrate_rows(a, b);
  return solve_real_dense(std::move(a), std::move(b));
}

// F(x), with J(x) when asked, in balls at the exact point x: what a Newton
// step needs where the double evaluation's rounding is larger than the step
// (x^3 terms of 10^15 beside roots 10^-9 apart), and the residual a point
// really has.
struct BallEvaluation {
  std::vector<double> residual;    // midpoints of F(x)
  std::vector<double> magnitudes;  // upper bounds of Σ|term| per equation
  RealMatrix jacobian;             // midpoints of J(x), when asked
  bool settled = true;             // every midpoint is the double nearest the value
  std::vector<bool> open;          // per equation: its midpoint is not yet settled
};

BallEvaluation evaluate_in_balls(const std::vector<GbPoly>& system, const std::vector<double>& x, bool with_jacobian,
                                 Budget* budget, uint32_t prec = kBoundPrecision) {
  const size_t n = x.size();
  BallEvaluation out{std::vector<double>(system.size(), 0.0), std::vector<double>(system.size(), 0.0), {}};
  if (with_jacobian) out.jacobian.assign(system.size(), std::vector<double>(n, 0.0));
  std::vector<ArbBall> point;
  for (double v : x) point.push_back(ArbBall::from_f64(v, prec));
  // Each power of a coordinate formed once for the whole system (the terms
  // share them); x^0 = 1 multiplies nothing.
  std::vector<std::map<uint32_t, ArbBall>> formed(n);
  const auto power = [&](size_t v, uint32_t k) -> const ArbBall& {
    auto it = formed[v].find(k);
    if (it == formed[v].end()) {
      it = formed[v].emplace(k, point[v].pow_int(k).value_or(ArbBall::whole_line(prec))).first;
    }
    return it->second;
  };
  for (size_t i = 0; i < system.size(); ++i) {
    const GbPoly& p = system[i];
    ArbBall value = ArbBall::zero(prec);
    double magnitude = 0.0;
    std::vector<ArbBall> gradient;
    if (with_jacobian) {
      for (size_t v = 0; v < n; ++v) gradient.push_back(ArbBall::zero(prec));
    }
    for (size_t t = 0; t < p.term_count(); ++t) {
      charge(budget, with_jacobian ? n + 1 : 1);
      const ExponentView e = p.exponents(t);
      const ArbBall c = ArbBall::from_rational(p.coefficient(t), prec);
      // x^e and, per variable, e_v·x^(e − unit_v).
      ArbBall term = c.clone();
      for (size_t v = 0; v < n; ++v) {
        const uint32_t k = v < e.size() ? e[v] : 0;
        if (k != 0) term.mul_assign(power(v, k));
      }
      magnitude = magnitude + abs_upper(term);
      value.add_assign(term);
      if (!with_jacobian) continue;
      for (size_t v = 0; v < n; ++v) {
        const uint32_t k = v < e.size() ? e[v] : 0;
        if (k == 0) continue;
        ArbBall share = ArbBall::mul(c.clone(), ArbBall::from_f64(double(k), prec));
        for (size_t w = 0; w < n; ++w) {
          const uint32_t m = w < e.size() ? e[w] : 0;
          const uint32_t exponent = w == v ? m - 1 : m;
          if (exponent != 0) share.mul_assign(power(w, exponent));
        }
        gradient[v].add_assign(share);
      }
    }
    out.residual[i] = value.mid_f64();
    // The radius against the value's last place: beyond 2^-8 of it the
    // midpoint may round to a neighbouring double (a coefficient such as
    // 1/10 is inexact in every binary precision).
    const bool open = value.rad_f64() > 0x1p-61 * std::fabs(out.residual[i]);
    out.open.push_back(open);
    out.settled = out.settled && !open;
    out.magnitudes[i] = magnitude * kRoundingMargin;
    for (size_t v = 0; v < gradient.size(); ++v) out.jacobian[i][v] = gradient[v].mid_f64();
  }
  return out;
}

}  // namespace

CertifiedSolution certify_solution(const std::vector<GbPoly>& system, const std::vector<double>& x, uint32_t prec,
                                   Budget* budget) {
  const size_t n = x.size();
  CertifiedSolution out;
  out.coordinates = x;
  out.max_residual = exact_point_residual(system, x, budget);
  // J and F at the exact point: beside a close root J is far below the
  // rounding of its double evaluation (f' of 10^-15 from terms of 27), and
  // an inverse of that rounding is no approximate inverse of J.
  BallEvaluation at_x = evaluate_in_balls(system, x, true, budget);
  const RealMatrix jac = std::move(at_x.jacobian);
  std::vector<double> r = std::move(at_x.residual);
  for (double& v : r) v = -v;
  std::optional<double> alpha;
  double beta = kInfinity;
  if (solve_scaled(jac, r)) {
    // J⁻¹ column by column: the approximate inverse of the bounds.
    RealMatrix inverse(n, std::vector<double>(n));
    bool singular = false;
    for (size_t j = 0; j < n && !singular; ++j) {
      std::vector<double> unit(n, 0.0);
      unit[j] = 1.0;
      std::optional<std::vector<double>> column = solve_scaled(jac, std::move(unit));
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

ResidualInBalls residual_in_balls(const std::vector<GbPoly>& system, const std::vector<double>& x, Budget* budget) {
  BallEvaluation e = evaluate_in_balls(system, x, false, budget);
  return ResidualInBalls{std::move(e.residual), std::move(e.magnitudes)};
}

namespace {

// Equations of at most this total degree are evaluated exactly where their
// ball holds 0: a few thousand bits at a point of doubles.
constexpr uint64_t kExactZeroDegree = 64;

// Whether p vanishes exactly at the point x (doubles are rationals): at a
// root with coefficients inexact in binary (1/10) the ball about 0 settles
// at no precision.
bool vanishes_exactly(const GbPoly& p, const std::vector<double>& x, Budget* budget) {
  if (gbpoly_total_degree(p) > kExactZeroDegree) return false;
  if (!std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); })) return false;
  std::vector<BigRat> point;
  point.reserve(x.size());
  for (const double v : x) point.push_back(BigRat::from_double(v));
  BigRat sum;
  for (size_t t = 0; t < p.term_count(); ++t) {
    charge(budget, x.size() + 1);
    const ExponentView e = p.exponents(t);
    BigRat term = p.coefficient(t);
    for (size_t k = 0; k < e.size() && k < x.size(); ++k) {
      if (e[k] != 0) term *= BigRat::pow(point[k], e[k]);
    }
    sum += term;
  }
  return sum.is_zero();
}

}  // namespace

double exact_point_residual(const std::vector<GbPoly>& system, const std::vector<double>& x, Budget* budget) {
  // More bits until every value's double is settled: a residual of 10^-16
  // beside terms of 10^12 and a coefficient 9880000037/10 needs about 200.
  // A value that is exactly 0 is settled as 0 at once.
  BallEvaluation e = evaluate_in_balls(system, x, false, budget);
  if (!e.settled) {
    bool rest_settled = true;
    for (size_t i = 0; i < system.size(); ++i) {
      if (!e.open[i]) continue;
      if (vanishes_exactly(system[i], x, budget)) {
        e.residual[i] = 0.0;
      } else {
        rest_settled = false;
      }
    }
    e.settled = rest_settled;
  }
  for (uint32_t prec = 2 * kBoundPrecision; !e.settled && prec <= kResidualPrecision; prec *= 2) {
    e = evaluate_in_balls(system, x, false, budget, prec);
  }
  return largest_abs(e.residual);
}

std::vector<double> polish_in_balls(const std::vector<GbPoly>& system, std::vector<double> x, Budget* budget) {
  // Newton closes in quadratically on a simple root; steps that shrink by
  // less than half are a multiple root's (or no root's), which more steps
  // would not certify: stop there.
  double last_step = std::numeric_limits<double>::infinity();
  int slow = 0;
  for (int step = 0; step < kPolishSteps; ++step) {
    BallEvaluation data = evaluate_in_balls(system, x, true, budget);
    for (double& v : data.residual) v = -v;
    const std::optional<std::vector<double>> delta = solve_scaled(std::move(data.jacobian), std::move(data.residual));
    if (!delta) break;
    bool moved = false;
    double length = 0.0;
    std::vector<double> next = x;
    for (size_t k = 0; k < x.size(); ++k) {
      next[k] = x[k] + (*delta)[k];
      if (!std::isfinite(next[k])) return x;
      moved = moved || next[k] != x[k];
      length = std::max(length, std::fabs((*delta)[k]));
    }
    if (!moved) break;
    x = std::move(next);
    // Two steps in a row that barely shrink: no root this Newton reaches.
    // Halving steps are kept: from afar two simple roots 10^-9 apart of
    // their size look like a double root (26800 and 26800.0000268, met from
    // 3·10^-4 away), and the pace turns quadratic once within their distance.
    slow = length > 0.9 * last_step ? slow + 1 : 0;
    if (slow >= 2) break;
    last_step = length;
  }
  return x;
}

}  // namespace quorvane
