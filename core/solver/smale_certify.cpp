#include "core/solver/smale_certify.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "core/flint/arb.hpp"

namespace quorvane {

namespace {

// The working precision of the proven bounds: the point is a double, so more
// bits cannot tighten them.
constexpr slong kBoundPrecision = 128;
// The most bits a residual is evaluated with to settle its double.
constexpr slong kResidualPrecision = 4096;
// Alpha below (13 − 3√17)/4 ≈ 0.1577 proves a simple root within 2β, the
// Newton iterates from x converging to it; the test keeps a margin below
// that constant for the rounding of the last double steps.
constexpr double kAlphaCertified = 0.125;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Newton steps in balls from a point alpha did not certify: enough to reach
// an approximate zero that double evaluation could not close in on (two
// simple roots 2.7·10^-5 apart at 26800 beside −737000, where the double
// residual's rounding is larger than their distance).
constexpr int kPolishSteps = 16;

void set_rational(arb_ptr out, const BigRat& q, slong prec) {
  ArfValue num, den;
  arf_set_mpz(num.get_mutable(), mpq_numref(q.get()));
  arf_set_mpz(den.get_mutable(), mpq_denref(q.get()));
  arb_set_arf(out, num.get());
  arb_div_arf(out, out, den.get(), prec);
}
void set_rational(acb_ptr out, const BigRat& q, slong prec) {
  set_rational(acb_realref(out), q, prec);
  arb_zero(acb_imagref(out));
}

double mid_f64(arb_srcptr x) { return arf_get_d(arb_midref(x), ARF_RND_NEAR); }
Complex mid_complex(acb_srcptr z) { return Complex{mid_f64(acb_realref(z)), mid_f64(acb_imagref(z))}; }

bool finite_point(const ComplexPoint& z) {
  return std::all_of(z.begin(), z.end(), [](const Complex& c) { return std::isfinite(c.re) && std::isfinite(c.im); });
}

ComplexPoint as_complex(const std::vector<double>& x) {
  ComplexPoint z;
  z.reserve(x.size());
  for (const double v : x) z.push_back(Complex{v, 0.0});
  return z;
}

// F(z), with J(z) when asked, in balls at the exact point z: what a Newton
// step needs where the double evaluation's rounding is larger than the step
// (x^3 terms of 10^15 beside roots 10^-9 apart), the residual a point
// really has, and the parts of alpha.
struct BallValues {
  BallValues(size_t equations, size_t n, bool with_jacobian)
      : value(equations), jacobian(with_jacobian ? equations * n : 0), columns(n) {}
  std::vector<AcbValue> value;
  std::vector<AcbValue> jacobian;  // row-major, when asked
  size_t columns;

  acb_srcptr entry(size_t i, size_t j) const { return jacobian[i * columns + j].get(); }
  double residual(size_t i) const { return mid_f64(acb_realref(value[i].get())); }
  // The real part's radius against its last place: beyond 2^-8 of it the
  // midpoint may round to a neighbouring double (a coefficient such as 1/10
  // is inexact in every binary precision).
  bool open(size_t i) const {
    return mag_get_d(arb_radref(acb_realref(value[i].get()))) > std::ldexp(std::fabs(residual(i)), -61);
  }
};

// One polynomial's value and gradient at z by grouping its terms variable
// by variable (Σ_k z_0^k·G_k(z_1, ...), each G_k the same way): a dense
// term costs about three ball products, not the 2 + n·(n + 1) of forming
// each term and each of its partial derivatives apart.
class GroupedEvaluation {
 public:
  GroupedEvaluation(const ComplexPoint& z, bool with_gradient, slong prec, Budget* budget)
      : n_(z.size()), with_gradient_(with_gradient), prec_(prec), budget_(budget), point_(n_), powers_(n_),
        levels_(n_ + 1) {
    for (size_t v = 0; v < n_; ++v) acb_set_d_d(point_[v].get_mutable(), z[v].re, z[v].im);
    for (auto& level : levels_) level = std::make_unique<std::vector<AcbValue>>(n_ + 1);
  }

  // value and gradient (n entries) become p's at z.
  void evaluate(const GbPoly& p, acb_ptr value, std::vector<AcbValue>* gradient_out) {
    std::vector<size_t> terms(p.term_count());
    for (size_t t = 0; t < terms.size(); ++t) terms[t] = t;
    range(p, terms, 0, terms.size(), 0);
    acb_set(value, (*levels_[0])[0].get());
    if (gradient_out != nullptr) {
      for (size_t v = 0; v < n_; ++v) {
        acb_set((*gradient_out)[v].get_mutable(), (*levels_[0])[v + 1].get());
      }
    }
  }

 private:
  uint32_t exponent(const GbPoly& p, size_t t, size_t v) const {
    const ExponentView e = p.exponents(t);
    return v < e.size() ? e[v] : 0;
  }
  acb_srcptr power(size_t v, uint32_t k) {
    auto [it, fresh] = powers_[v].try_emplace(k);
    if (fresh) acb_pow_ui(it->second.get_mutable(), point_[v].get(), k, prec_);
    return it->second.get();
  }
  // levels_[level] becomes the sum over terms[from, to) (which share their
  // exponents below `level`) of c·Π_{v ≥ level} z_v^(e_v), entry 0, and its
  // partial derivatives in z_v, v ≥ level, entries v + 1.
  void range(const GbPoly& p, std::vector<size_t>& terms, size_t from, size_t to, size_t level) {
    std::vector<AcbValue>& out = *levels_[level];
    for (size_t i = 0; i <= n_; ++i) acb_zero(out[i].get_mutable());
    if (level == n_) {
      for (size_t i = from; i < to; ++i) {
        charge(budget_, with_gradient_ ? n_ + 1 : 1);
        set_rational(scratch_.get_mutable(), p.coefficient(terms[i]), prec_);
        acb_add(out[0].get_mutable(), out[0].get(), scratch_.get(), prec_);
      }
      return;
    }
    std::stable_sort(terms.begin() + static_cast<std::ptrdiff_t>(from), terms.begin() + static_cast<std::ptrdiff_t>(to),
                     [&](size_t a, size_t b) { return exponent(p, a, level) < exponent(p, b, level); });
    const std::vector<AcbValue>& inner = *levels_[level + 1];
    for (size_t i = from; i < to;) {
      const uint32_t k = exponent(p, terms[i], level);
      size_t j = i + 1;
      while (j < to && exponent(p, terms[j], level) == k) ++j;
      range(p, terms, i, j, level + 1);
      if (k == 0) {
        acb_add(out[0].get_mutable(), out[0].get(), inner[0].get(), prec_);
        if (with_gradient_) {
          for (size_t v = level + 1; v < n_; ++v) {
            acb_add(out[v + 1].get_mutable(), out[v + 1].get(), inner[v + 1].get(), prec_);
          }
        }
      } else {
        acb_srcptr pw = power(level, k);
        acb_mul(scratch_.get_mutable(), pw, inner[0].get(), prec_);
        acb_add(out[0].get_mutable(), out[0].get(), scratch_.get(), prec_);
        if (with_gradient_) {
          for (size_t v = level + 1; v < n_; ++v) {
            acb_mul(scratch_.get_mutable(), pw, inner[v + 1].get(), prec_);
            acb_add(out[v + 1].get_mutable(), out[v + 1].get(), scratch_.get(), prec_);
          }
          // d/dz (z^k·G) = k·z^(k − 1)·G.
          acb_mul_ui(scratch_.get_mutable(), inner[0].get(), k, prec_);
          if (k > 1) acb_mul(scratch_.get_mutable(), scratch_.get(), power(level, k - 1), prec_);
          acb_add(out[level + 1].get_mutable(), out[level + 1].get(), scratch_.get(), prec_);
        }
      }
      i = j;
    }
  }

  size_t n_;
  bool with_gradient_;
  slong prec_;
  Budget* budget_;
  std::vector<AcbValue> point_;
  std::vector<std::map<uint32_t, AcbValue>> powers_;
  // Per level: the sum and its gradient (the levels nest, one each).
  std::vector<std::unique_ptr<std::vector<AcbValue>>> levels_;
  AcbValue scratch_;
};

void evaluate_balls(const std::vector<GbPoly>& system, const ComplexPoint& z, slong prec, Budget* budget,
                    BallValues& out) {
  const size_t n = z.size();
  const bool with_jacobian = !out.jacobian.empty();
  GroupedEvaluation evaluation(z, with_jacobian, prec, budget);
  std::vector<AcbValue> gradient(with_jacobian ? n : 0);
  for (size_t i = 0; i < system.size(); ++i) {
    evaluation.evaluate(system[i], out.value[i].get_mutable(), with_jacobian ? &gradient : nullptr);
    for (size_t v = 0; v < gradient.size(); ++v) acb_swap(out.jacobian[i * n + v].get_mutable(), gradient[v].get_mutable());
  }
}

// The dense solve with rows scaled by powers of two first: at roots near
// 10^-7 a Jacobian of 10^-22 is no singular one, only a small one, and the
// solver's absolute pivot floor would call it singular.
std::optional<std::vector<double>> solve_scaled(RealMatrix a, std::vector<double> b) {
  equilibrate_rows(a, b);
  return solve_real_dense(std::move(a), std::move(b));
}
std::optional<std::vector<Complex>> solve_scaled(ComplexMatrix a, std::vector<Complex> b) {
  equilibrate_rows(a, b);
  return solve_complex_dense(std::move(a), std::move(b));
}

// p ← p·(s + t)^g, p a polynomial in t of upper bounds, by the binomial
// coefficients C(g, j)·s^(g − j) (one pass, however sparse p is).
void times_power(MagVector& p, size_t& length, mag_srcptr s, uint64_t g) {
  if (g == 0 || length == 0) return;
  MagVector binomial(g + 1);
  mag_one(binomial.at(g));
  MagValue divisor;
  for (uint64_t j = g; j-- > 0;) {
    // C(g, j)·s^(g−j) = C(g, j + 1)·s^(g−j−1) · s·(j + 1)/(g − j).
    mag_mul(binomial.at(j), binomial.at(j + 1), s);
    mag_mul_ui(binomial.at(j), binomial.at(j), j + 1);
    mag_set_ui_lower(divisor.get_mutable(), g - j);
    mag_div(binomial.at(j), binomial.at(j), divisor.get());
  }
  MagVector out(length + g);
  MagValue product;
  for (size_t i = 0; i < length; ++i) {
    if (mag_is_zero(p.at(i))) continue;
    for (uint64_t j = 0; j <= g; ++j) {
      mag_mul(product.get_mutable(), p.at(i), binomial.at(j));
      mag_add(out.at(i + j), out.at(i + j), product.get());
    }
  }
  p = std::move(out);
  length += g;
}

// Upper bounds w_k of Σ_{|b| = k} |c_b|, where f(z + h) = Σ_b c_b·h^b, for
// every k: with s ≥ every |z_v|, each term a·z^e contributes at most the
// coefficients of |a|·(s + t)^|e| in t, so the sums of the terms' sizes by
// total degree, G_e, give w = Σ_e G_e·(s + t)^e (Horner over the degrees
// present). Each w_k bounds ‖D^k f(z)‖/k! as a k-linear form in the max norm
// (the k!/b! ordered index tuples of b share the derivative b!·c_b).
MagVector majorant_weights(const GbPoly& p, mag_srcptr s, Budget* budget) {
  std::map<uint64_t, MagValue, std::greater<>> by_degree;
  ArbValue c;
  MagValue size;
  for (size_t t = 0; t < p.term_count(); ++t) {
    uint64_t degree = 0;
    for (const uint32_t e : p.exponents(t)) degree += e;
    set_rational(c.get_mutable(), p.coefficient(t), kBoundPrecision);
    arb_get_mag(size.get_mutable(), c.get());
    mag_ptr sum = by_degree.try_emplace(degree).first->second.get_mutable();
    mag_add(sum, sum, size.get());
  }
  MagVector w;
  size_t length = 0;
  uint64_t last = by_degree.empty() ? 0 : by_degree.begin()->first;
  for (const auto& [degree, sum] : by_degree) {
    charge(budget, length + last - degree + 1);
    times_power(w, length, s, last - degree);
    if (length == 0) {
      w = MagVector(1);
      length = 1;
    }
    mag_add(w.at(0), w.at(0), sum.get());
    last = degree;
  }
  times_power(w, length, s, last);
  return w;
}

// The same bounds from the Taylor expansion of f at z in balls, where the
// shares of each exponent are summed before any absolute value: the
// cancellation between terms is what keeps the bound near the truth by
// roots over many decades. One Taylor shift per variable, x_v + h_v for x_v,
// of the polynomial in that variable with coefficients in the others: a
// dense term of degree d in each of two variables costs about d·d² products,
// not the d⁴ of expanding every term.
MagVector taylor_weights(const GbPoly& p, const ComplexPoint& z, Budget* budget) {
  const size_t n = z.size();
  // Exponents of h so far (of x where no shift has reached) and coefficients.
  std::map<std::vector<uint32_t>, AcbValue> coefficients;
  for (size_t t = 0; t < p.term_count(); ++t) {
    const ExponentView e = p.exponents(t);
    std::vector<uint32_t> index(n, 0);
    for (size_t v = 0; v < n && v < e.size(); ++v) index[v] = e[v];
    set_rational(coefficients.try_emplace(std::move(index)).first->second.get_mutable(), p.coefficient(t),
                 kBoundPrecision);
  }
  AcbValue shift;
  for (size_t v = 0; v < n; ++v) {
    if (z[v].re == 0 && z[v].im == 0) continue;  // a shift by 0 changes nothing
    std::map<std::vector<uint32_t>, AcbPolyValue> by_rest;
    for (auto& [index, c] : coefficients) {
      std::vector<uint32_t> rest = index;
      rest[v] = 0;
      acb_poly_set_coeff_acb(by_rest.try_emplace(std::move(rest)).first->second.get_mutable(), index[v], c.get());
    }
    coefficients.clear();
    acb_set_d_d(shift.get_mutable(), z[v].re, z[v].im);
    for (auto& [rest, column] : by_rest) {
      const slong length = acb_poly_length(column.get());
      charge(budget, static_cast<uint64_t>(length * (length + 1) / 2 + 1));
      acb_poly_taylor_shift(column.get_mutable(), column.get(), shift.get(), kBoundPrecision);
      std::vector<uint32_t> index = rest;
      for (slong j = 0; j < acb_poly_length(column.get()); ++j) {
        index[v] = static_cast<uint32_t>(j);
        acb_swap(coefficients.try_emplace(index).first->second.get_mutable(),
                 acb_poly_get_coeff_ptr(column.get_mutable(), j));
      }
    }
  }
  MagVector w;
  MagValue size;
  for (const auto& [index, c] : coefficients) {
    uint64_t k = 0;
    for (const uint32_t e : index) k += e;
    w.grow(k + 1);
    acb_get_mag(size.get_mutable(), c.get());
    mag_add(w.at(k), w.at(k), size.get());
  }
  return w;
}

// γ ≤ the largest (‖J⁻¹‖·w_k)^(1/(k − 1)) over the equations' weights, k ≥ 2
// (roots in upper bounds: the weight may be far past the doubles while its
// root is small, C(2000, 1000) ≈ 10^600 at k = 1000).
void gamma_bound(mag_ptr gamma, mag_srcptr inverse_norm, const std::vector<MagVector>& weights, Budget* budget) {
  mag_zero(gamma);
  MagValue u;
  for (const MagVector& w : weights) {
    for (size_t k = 2; k < w.size(); ++k) {
      if (mag_is_zero(w.at(k))) continue;
      charge(budget);
      mag_mul(u.get_mutable(), inverse_norm, w.at(k));
      if (k > 2) mag_root(u.get_mutable(), u.get(), k - 1);
      mag_max(gamma, gamma, u.get());
    }
  }
}

}  // namespace

AlphaTest alpha_test(const std::vector<GbPoly>& system, const ComplexPoint& z, Budget* budget) {
  const size_t n = z.size();
  AlphaTest out;
  if (!finite_point(z)) return out;
  BallValues at(system.size(), n, true);
  evaluate_balls(system, z, kBoundPrecision, budget, at);
  // Y, the inverse of J's midpoints, column by column: the approximate
  // inverse of the bounds. Beside a close root J is far below the rounding
  // of its double evaluation (f' of 10^-15 from terms of 27), and an inverse
  // of that rounding is no approximate inverse of J: the balls are at the
  // exact point.
  ComplexMatrix jacobian(n, std::vector<Complex>(n));
  std::vector<Complex> step(n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) jacobian[i][j] = mid_complex(at.entry(i, j));
    step[i] = -mid_complex(at.value[i].get());
  }
  if (!solve_scaled(jacobian, step)) return out;
  ComplexMatrix inverse(n, std::vector<Complex>(n));
  for (size_t j = 0; j < n; ++j) {
    std::vector<Complex> unit(n, Complex{0.0, 0.0});
    unit[j] = Complex{1.0, 0.0};
    const std::optional<std::vector<Complex>> column = solve_scaled(jacobian, std::move(unit));
    if (!column) return out;
    for (size_t i = 0; i < n; ++i) inverse[i][j] = (*column)[i];
  }
  // θ = ‖I − Y·J‖, ‖Y·F‖ and ‖Y‖ (largest row sums), from above.
  MagValue theta, newton, norm, row, y_row, size;
  AcbValue e, y, product;
  for (size_t i = 0; i < n; ++i) {
    mag_zero(row.get_mutable());
    mag_zero(y_row.get_mutable());
    for (size_t j = 0; j < n; ++j) {
      acb_set_si(e.get_mutable(), i == j ? 1 : 0);
      for (size_t k = 0; k < n; ++k) {
        acb_set_d_d(y.get_mutable(), inverse[i][k].re, inverse[i][k].im);
        acb_mul(product.get_mutable(), y.get(), at.entry(k, j), kBoundPrecision);
        acb_sub(e.get_mutable(), e.get(), product.get(), kBoundPrecision);
      }
      acb_get_mag(size.get_mutable(), e.get());
      mag_add(row.get_mutable(), row.get(), size.get());
      acb_set_d_d(y.get_mutable(), inverse[i][j].re, inverse[i][j].im);
      acb_get_mag(size.get_mutable(), y.get());
      mag_add(y_row.get_mutable(), y_row.get(), size.get());
    }
    mag_max(theta.get_mutable(), theta.get(), row.get());
    mag_max(norm.get_mutable(), norm.get(), y_row.get());
    acb_zero(e.get_mutable());
    for (size_t k = 0; k < n; ++k) {
      acb_set_d_d(y.get_mutable(), inverse[i][k].re, inverse[i][k].im);
      acb_mul(product.get_mutable(), y.get(), at.value[k].get(), kBoundPrecision);
      acb_add(e.get_mutable(), e.get(), product.get(), kBoundPrecision);
    }
    acb_get_mag(size.get_mutable(), e.get());
    mag_max(newton.get_mutable(), newton.get(), size.get());
  }
  out.alpha = kInfinity;
  // With θ < 1, J⁻¹ = (Y·J)⁻¹·Y and ‖(Y·J)⁻¹‖ ≤ 1/(1 − θ); without it no
  // bound exists.
  MagValue one, slack, beta, inverse_norm;
  mag_one(one.get_mutable());
  mag_sub_lower(slack.get_mutable(), one.get(), theta.get());
  if (mag_is_zero(slack.get())) return out;
  mag_div(beta.get_mutable(), newton.get(), slack.get());
  mag_div(inverse_norm.get_mutable(), norm.get(), slack.get());
  if (mag_is_inf(beta.get()) || mag_is_inf(inverse_norm.get())) return out;

  MagValue largest, gamma, alpha;
  for (const Complex& c : z) {
    acb_set_d_d(y.get_mutable(), c.re, c.im);
    acb_get_mag(size.get_mutable(), y.get());
    mag_max(largest.get_mutable(), largest.get(), size.get());
  }
  std::vector<MagVector> weights;
  for (const GbPoly& f : system) weights.push_back(majorant_weights(f, largest.get(), budget));
  gamma_bound(gamma.get_mutable(), inverse_norm.get(), weights, budget);
  mag_mul(alpha.get_mutable(), beta.get(), gamma.get());
  if (!(mag_get_d(alpha.get()) < kAlphaCertified)) {
    weights.clear();
    for (const GbPoly& f : system) weights.push_back(taylor_weights(f, z, budget));
    gamma_bound(gamma.get_mutable(), inverse_norm.get(), weights, budget);
    MagValue sharper;
    mag_mul(sharper.get_mutable(), beta.get(), gamma.get());
    mag_min(alpha.get_mutable(), alpha.get(), sharper.get());
  }
  out.alpha = mag_get_d(alpha.get());
  if (out.certified()) {
    mag_mul_2exp_si(beta.get_mutable(), beta.get(), 1);
    out.radius = mag_get_d(beta.get());
  }
  return out;
}

CertifiedSolution certify_solution(const std::vector<GbPoly>& system, const std::vector<double>& x, uint32_t prec,
                                   Budget* budget) {
  CertifiedSolution out;
  out.coordinates = x;
  out.max_residual = exact_point_residual(system, x, budget);
  const AlphaTest test = alpha_test(system, as_complex(x), budget);
  out.smale_alpha = test.alpha;
  out.smale_certified = test.certified();
  const double radius = out.smale_certified ? test.radius : kInfinity;
  for (double v : x) out.enclosures.emplace_back(v, radius, prec);
  return out;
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
  const ComplexPoint z = as_complex(x);
  std::vector<double> residual(system.size(), 0.0);
  std::vector<bool> settled(system.size(), false);
  bool all_settled = false;
  for (slong prec = kBoundPrecision; !all_settled && prec <= kResidualPrecision; prec *= 2) {
    BallValues e(system.size(), x.size(), false);
    evaluate_balls(system, z, prec, budget, e);
    all_settled = true;
    for (size_t i = 0; i < system.size(); ++i) {
      if (settled[i]) continue;
      residual[i] = e.residual(i);
      if (!e.open(i)) {
        settled[i] = true;
      } else if (prec == kBoundPrecision && vanishes_exactly(system[i], x, budget)) {
        residual[i] = 0.0;
        settled[i] = true;
      } else {
        all_settled = false;
      }
    }
  }
  return largest_abs(residual);
}

namespace {

// What the Newton steps in balls read of a value at a real point (the real
// part: the imaginary one is exactly 0) or at a complex one.
double ball_midpoint(acb_srcptr z, double) { return mid_f64(acb_realref(z)); }
Complex ball_midpoint(acb_srcptr z, const Complex&) { return mid_complex(z); }
bool finite_value(double v) { return std::isfinite(v); }
bool finite_value(const Complex& c) { return std::isfinite(c.re) && std::isfinite(c.im); }
double size_of(double v) { return std::fabs(v); }
double size_of(const Complex& c) { return modulus(c); }
bool same(double a, double b) { return a == b; }
bool same(const Complex& a, const Complex& b) { return a.re == b.re && a.im == b.im; }
ComplexPoint as_complex(const ComplexPoint& z) { return z; }

template <class Scalar>
std::vector<Scalar> newton_in_balls(const std::vector<GbPoly>& system, std::vector<Scalar> x, Budget* budget) {
  // Newton closes in quadratically on a simple root; steps that shrink by
  // less than half are a multiple root's (or no root's), which more steps
  // would not certify: stop there.
  const size_t n = x.size();
  double last_step = std::numeric_limits<double>::infinity();
  int slow = 0;
  for (int step = 0; step < kPolishSteps; ++step) {
    BallValues data(system.size(), n, true);
    evaluate_balls(system, as_complex(x), kBoundPrecision, budget, data);
    std::vector<std::vector<Scalar>> jacobian(system.size(), std::vector<Scalar>(n, Scalar{}));
    std::vector<Scalar> residual(system.size());
    for (size_t i = 0; i < system.size(); ++i) {
      residual[i] = -ball_midpoint(data.value[i].get(), Scalar{});
      for (size_t v = 0; v < n; ++v) jacobian[i][v] = ball_midpoint(data.entry(i, v), Scalar{});
    }
    const std::optional<std::vector<Scalar>> delta = solve_scaled(std::move(jacobian), std::move(residual));
    if (!delta) break;
    bool moved = false;
    double length = 0.0;
    std::vector<Scalar> next = x;
    for (size_t k = 0; k < n; ++k) {
      next[k] = x[k] + (*delta)[k];
      if (!finite_value(next[k])) return x;
      moved = moved || !same(next[k], x[k]);
      length = std::max(length, size_of((*delta)[k]));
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

}  // namespace

std::vector<double> polish_in_balls(const std::vector<GbPoly>& system, std::vector<double> x, Budget* budget) {
  return newton_in_balls(system, std::move(x), budget);
}

ComplexPoint polish_in_balls(const std::vector<GbPoly>& system, ComplexPoint z, Budget* budget) {
  return newton_in_balls(system, std::move(z), budget);
}

}  // namespace quorvane
