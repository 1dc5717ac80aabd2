/*
 * Evaluates polynomial systems with rational coefficients at points of doubles and solves the
 * linear systems that Newton steps need. There are two routes to the same numbers: the free
 * functions walk a GbPoly afresh on each call, while a CompiledSystem flattens the system and its
 * partial derivatives into two PolyBatch tables once and reads those afterwards. Real variants
 * embed the point in the complex plane, run the complex code and keep the real parts.
 * newton_refine joins the pieces: residual, Jacobian, row scaling, dense solve, then a step length
 * search. Compiled evaluations write to mutable buffers, so one object must not be evaluated from
 * two threads at once.
 */
#include "core/solver/poly_eval.hpp"

#include <unordered_map>
#include <utility>

#include "core/base/contract.hpp"
#include "core/base/nearest_double.hpp"

namespace quorvane {

// Bits of e are consumed from the lowest, with b holding x^(2^k) at bit k. For e = 5 (binary 101),
// r takes x, b becomes x² and then x⁴, and r ends as x·x⁴.
Complex complex_pow(Complex x, uint64_t e) noexcept {
  Complex r{1.0, 0.0};
  Complex b = x;
  for (;;) {
    if (e & 1u) r = r * b;
    // Leaving before the squaring avoids one more power that nothing uses and that could overflow.
    // It also ends e = 0 at once with r = 1.
    if (e < 2) break;
    b = b * b;
    e >>= 1;
  }
  return r;
}

double coefficient_f64(const BigRat& c) { return nearest_double(c); }

double largest_abs(const std::vector<double>& v) noexcept {
  double m = 0.0;
  for (double d : v) {
    const double a = std::fabs(d);
    if (a > m) m = a;  // NaN compares false
  }
  return m;
}

// std::max(d, NaN) keeps d, so the argument order is what makes NaN distances pass over.
double max_distance(const std::vector<Complex>& a, const std::vector<Complex>& b) noexcept {
  double d = 0.0;
  for (size_t k = 0; k < a.size() && k < b.size(); ++k) d = std::max(d, modulus(a[k] - b[k]));
  return d;
}

double largest_modulus(const std::vector<Complex>& v) noexcept {
  double m = 0.0;
  for (const Complex& c : v) {
    const double a = modulus(c);
    if (a > m) m = a;
  }
  return m;
}

// magnitude needs an entry for each entry of v. A residual of 1e-6 among terms of total size 1e4
// counts as 1e-10, but with terms of size 0.01 it stays 1e-6, because the divisor is never below
// 1.
double largest_scaled_modulus(const std::vector<Complex>& v, const std::vector<double>& magnitude) noexcept {
  double m = 0.0;
  for (size_t i = 0; i < v.size(); ++i) {
    const double a = modulus(v[i]) / std::max(1.0, magnitude[i]);
    if (a > m) m = a;
  }
  return m;
}

uint64_t gbpoly_total_degree(const GbPoly& p) noexcept { return p.total_degree(); }

// Factors are multiplied onto the coefficient in variable order and terms are added in stored
// order. PolyBatch::evaluate uses the same sequence, and changing one alone would break their bit
// for bit agreement.
Complex gbpoly_eval_complex(const GbPoly& p, const ComplexPoint& x) {
  if (x.size() < p.n_vars()) contract_fail("index out of bounds: point shorter than the exponent vectors");
  Complex sum{0.0, 0.0};
  for (size_t k = 0; k < p.term_count(); ++k) {
    Complex term{coefficient_f64(p.coefficient(k)), 0.0};
    ExponentView e = p.exponents(k);
    for (size_t v = 0; v < e.size(); ++v) {
      if (e[v] != 0) term = term * complex_pow(x[v], e[v]);
    }
    sum = sum + term;
  }
  return sum;
}

// Works on the exact rationals, so nothing rounds until evaluation. The term 3·x²·y differentiated
// in x has exponents (2, 1), which become (1, 1), and its coefficient becomes 3·2 = 6.
GbPoly gbpoly_partial(const GbPoly& p, size_t k) {
  if (k >= p.n_vars()) return GbPoly(p.n_vars());
  // Lowering exponent k maps distinct terms to distinct terms: one
  // construction from the new terms is their exact sum.
  std::vector<uint32_t> exps;
  std::vector<BigRat> coeffs;
  for (size_t t = 0; t < p.term_count(); ++t) {
    ExponentView old = p.exponents(t);
    // Such a term is constant in variable k and its derivative is zero. Skipping it also keeps the
    // unsigned decrement below from wrapping around.
    if (old[k] == 0) continue;
    const size_t at = exps.size();
    exps.insert(exps.end(), old.begin(), old.end());
    exps[at + k] -= 1;
    BigRat c = p.coefficient(t);
    c *= BigInt(static_cast<int64_t>(old[k]));
    coeffs.push_back(std::move(c));
  }
  return GbPoly::from_terms(p.n_vars(), std::move(exps), std::move(coeffs));
}

// Every call forms each partial derivative again, so repeated evaluation of one system belongs in
// CompiledSystem. A system with fewer than n polynomials makes at() throw.
ComplexMatrix complex_jacobian(const std::vector<GbPoly>& system, size_t n, const ComplexPoint& x) {
  ComplexMatrix j(n, std::vector<Complex>(n));
  for (size_t i = 0; i < n; ++i) {
    for (size_t c = 0; c < n; ++c) j[i][c] = gbpoly_eval_complex(gbpoly_partial(system.at(i), c), x);
  }
  return j;
}

namespace {

ComplexPoint real_point(const std::vector<double>& x) {
  ComplexPoint p(x.size());
  for (size_t i = 0; i < x.size(); ++i) p[i] = Complex{x[i], 0.0};
  return p;
}

}  // namespace

std::vector<double> real_residuals(const std::vector<GbPoly>& system, const std::vector<double>& x) {
  const ComplexPoint p = real_point(x);
  std::vector<double> r(system.size());
  for (size_t i = 0; i < system.size(); ++i) r[i] = gbpoly_eval_complex(system[i], p).re;
  return r;
}

RealMatrix real_jacobian(const std::vector<GbPoly>& system, size_t n, const std::vector<double>& x) {
  ComplexMatrix j = complex_jacobian(system, n, real_point(x));
  RealMatrix r(n, std::vector<double>(n));
  for (size_t i = 0; i < n; ++i) {
    for (size_t c = 0; c < n; ++c) r[i][c] = j[i][c].re;
  }
  return r;
}

// Each column is cleared above and below its pivot, so A turns into the identity and b into the
// solution without back substitution. The strict comparison in the pivot search keeps the first of
// equal rows and passes over NaN.
std::optional<std::vector<Complex>> solve_complex_dense(ComplexMatrix a, std::vector<Complex> b) {
  const size_t n = b.size();
  for (size_t g = 0; g < n; ++g) {
    double best = -1.0;
    size_t pivot = g;
    for (size_t r = g; r < n; ++r) {
      const double m = modulus(a[r][g]);
      if (m > best) {
        best = m;
        pivot = r;
      }
    }
    if (best < 1e-18) return std::nullopt;  // also when every modulus was NaN (best stays −1)
    std::swap(a[g], a[pivot]);
    std::swap(b[g], b[pivot]);
    // Copied because the division loop overwrites a[g][g] first, while divide still needs the
    // original pivot for the rest of the row and for b. Division by p is multiplication by its
    // conjugate, then by 1/|p|².
    const Complex p = a[g][g];
    const double w = p.re * p.re + p.im * p.im;
    if (w < 1e-30) return std::nullopt;
    const Complex conj{p.re, -p.im};
    auto divide = [&](Complex v) {
      Complex q = v * conj;
      return Complex{q.re / w, q.im / w};
    };
    for (size_t m = g; m < n; ++m) a[g][m] = divide(a[g][m]);
    b[g] = divide(b[g]);
    for (size_t r = 0; r < n; ++r) {
      if (r == g) continue;
      // Also a copy, since the first pass of the loop below overwrites a[r][g].
      const Complex f = a[r][g];
      // A factor this small is left in place rather than eliminated. That does no harm to later
      // steps, which read only columns to the right of g.
      if (std::fabs(f.re) < 1e-30 && std::fabs(f.im) < 1e-30) continue;
      for (size_t m = g; m < n; ++m) a[r][m] = a[r][m] - f * a[g][m];
      b[r] = b[r] - f * b[g];
    }
  }
  return b;
}

// Same elimination in real arithmetic. With rows (0, 2) and (4, 0) and b = (6, 8), the rows swap,
// division by 4 gives 2, division by 2 gives 3, and the result is (2, 3).
std::optional<std::vector<double>> solve_real_dense(RealMatrix a, std::vector<double> b) {
  const size_t n = b.size();
  for (size_t c = 0; c < n; ++c) {
    // Starting from the diagonal means a NaN there is never displaced, as comparisons with it are
    // false, and the test after the search then rejects the matrix.
    double best = std::fabs(a[c][c]);
    size_t pivot = c;
    for (size_t r = c + 1; r < n; ++r) {
      if (std::fabs(a[r][c]) > best) {
        best = std::fabs(a[r][c]);
        pivot = r;
      }
    }
    if (!(best >= 1e-18)) return std::nullopt;  // a NaN pivot is singular too
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    const double p = a[c][c];
    for (size_t m = c; m < n; ++m) a[c][m] /= p;
    b[c] /= p;
    for (size_t i = 0; i < n; ++i) {
      if (i == c) continue;
      const double w = a[i][c];
      if (std::fabs(w) < 1e-28) continue;
      for (size_t m = c; m < n; ++m) a[i][m] -= a[c][m] * w;
      b[i] -= w * b[c];
    }
  }
  return b;
}

namespace {

double size_of(double v) noexcept { return std::fabs(v); }
// The larger component is within a factor √2 of the modulus, which is close enough for choosing a
// power of two.
double size_of(const Complex& v) noexcept { return std::max(std::fabs(v.re), std::fabs(v.im)); }
void scale_by_power_of_two(double& v, int e) noexcept { v = std::ldexp(v, e); }
void scale_by_power_of_two(Complex& v, int e) noexcept { v = Complex{std::ldexp(v.re, e), std::ldexp(v.im, e)}; }

template <class Entry>
void equilibrate(std::vector<std::vector<Entry>>& a, std::vector<Entry>& b) noexcept {
  for (size_t i = 0; i < a.size(); ++i) {
    double largest = 0.0;
    for (const Entry& v : a[i]) largest = std::max(largest, size_of(v));
    // Zero gives no scale to normalise by, and frexp yields no usable exponent for an infinity.
    if (!(largest > 0) || !std::isfinite(largest)) continue;
    int e = 0;
    // frexp writes largest as m·2^e with m in [1/2, 1). For a row (12, 3) with b = 8, 12 =
    // 0.75·2^4, so the row becomes (0.75, 0.1875) and b becomes 0.5. Scaling b[i] by the same
    // power keeps the solution unchanged.
    std::frexp(largest, &e);
    for (Entry& v : a[i]) scale_by_power_of_two(v, -e);
    scale_by_power_of_two(b[i], -e);
  }
}

}  // namespace

void equilibrate_rows(ComplexMatrix& a, std::vector<Complex>& b) noexcept { equilibrate(a, b); }
void equilibrate_rows(RealMatrix& a, std::vector<double>& b) noexcept { equilibrate(a, b); }

// --- compiled evaluation ------------------------------------------------------------

PolyBatch::PolyBatch(const std::vector<const GbPoly*>& polys) {
  std::unordered_map<uint64_t, uint32_t> index;
  poly_begin_.push_back(0);
  factor_begin_.push_back(0);
  for (const GbPoly* p : polys) {
    n_vars_ = std::max(n_vars_, p->n_vars());
    for (size_t t = 0; t < p->term_count(); ++t) {
      coefficients_.push_back(coefficient_f64(p->coefficient(t)));
      ExponentView e = p->exponents(t);
      for (size_t v = 0; v < e.size(); ++v) {
        if (e[v] == 0) continue;
        // Variable in the high half and exponent in the low half give each pair its own key, so
        // x0² used by many terms is stored and computed once.
        const uint64_t key = (static_cast<uint64_t>(v) << 32) | e[v];
        auto [it, fresh] = index.try_emplace(key, static_cast<uint32_t>(powers_.size()));
        if (fresh) powers_.push_back(Power{static_cast<uint32_t>(v), e[v]});
        factors_.push_back(it->second);
      }
      factor_begin_.push_back(static_cast<uint32_t>(factors_.size()));
    }
    poly_begin_.push_back(static_cast<uint32_t>(coefficients_.size()));
  }
  power_values_.resize(powers_.size());
}

// Must run before power_values_ is read, since the buffer still holds the powers of the previous
// point. The length check uses the largest variable count among the polynomials.
void PolyBatch::fill_powers(const ComplexPoint& x) const {
  if (x.size() < n_vars_) contract_fail("index out of bounds: point shorter than the exponent vectors");
  for (size_t k = 0; k < powers_.size(); ++k) power_values_[k] = complex_pow(x[powers_[k].variable], powers_[k].exponent);
}

void PolyBatch::monomials(const ComplexPoint& x, std::vector<Complex>& out) const {
  fill_powers(x);
  out.resize(coefficients_.size());
  for (size_t t = 0; t < coefficients_.size(); ++t) {
    Complex m{1.0, 0.0};
    for (uint32_t f = factor_begin_[t]; f < factor_begin_[t + 1]; ++f) m = m * power_values_[factors_[f]];
    out[t] = m;
  }
}

void PolyBatch::evaluate(const ComplexPoint& x, std::vector<Complex>& out, std::vector<double>* magnitude) const {
  fill_powers(x);
  out.assign(size(), Complex{});
  if (magnitude != nullptr) magnitude->assign(size(), 0.0);
  for (size_t i = 0; i + 1 < poly_begin_.size(); ++i) {
    Complex sum{0.0, 0.0};
    double size = 0.0;
    for (uint32_t t = poly_begin_[i]; t < poly_begin_[i + 1]; ++t) {
      Complex term{coefficients_[t], 0.0};
      for (uint32_t f = factor_begin_[t]; f < factor_begin_[t + 1]; ++f) term = term * power_values_[factors_[f]];
      sum = sum + term;
      // Sizes add up without cancellation: terms 1e6 and −1e6 sum to 0 but give a magnitude of
      // 2e6, which shows how much rounding error that 0 may hide.
      size += std::fabs(term.re) + std::fabs(term.im);
    }
    out[i] = sum;
    if (magnitude != nullptr) (*magnitude)[i] = size;
  }
}

CompiledSystem::CompiledSystem(const std::vector<GbPoly>& system, size_t columns)
    : n_(system.size()), m_(columns) {
  std::vector<const GbPoly*> f;
  for (const GbPoly& p : system) f.push_back(&p);
  f_ = PolyBatch(f);
  std::vector<GbPoly> partials;
  partials.reserve(n_ * m_);
  for (size_t i = 0; i < n_; ++i) {
    // A column past a polynomial's variables yields the zero polynomial, which still takes its
    // slot, so entry (i, j) stays at index i·m_ + j.
    for (size_t j = 0; j < m_; ++j) partials.push_back(gbpoly_partial(system[i], j));
  }
  // Pointers are taken only after partials has its final size, so no reallocation can leave them
  // dangling.
  std::vector<const GbPoly*> d;
  for (const GbPoly& p : partials) d.push_back(&p);
  jac_ = PolyBatch(d);
}

void CompiledSystem::jacobian(const ComplexPoint& x, ComplexMatrix& out) const {
  jac_.evaluate(x, scratch_);
  out.resize(n_);
  // Row i is the slice of m_ values from i·m_; with three columns, row 1 is entries 3 to 5.
  for (size_t i = 0; i < n_; ++i) out[i].assign(scratch_.begin() + i * m_, scratch_.begin() + (i + 1) * m_);
}

std::vector<double> CompiledSystem::real_residuals(const std::vector<double>& x) const {
  std::vector<Complex> v;
  values(real_point(x), v);
  std::vector<double> r(v.size());
  for (size_t i = 0; i < v.size(); ++i) r[i] = v[i].re;
  return r;
}

RealMatrix CompiledSystem::real_jacobian(const std::vector<double>& x) const {
  ComplexMatrix j;
  jacobian(real_point(x), j);
  RealMatrix r(n_, std::vector<double>(m_));
  for (size_t i = 0; i < n_; ++i) {
    for (size_t c = 0; c < m_; ++c) r[i][c] = j[i][c].re;
  }
  return r;
}

double CompiledSystem::scaled_residual(const std::vector<double>& x) const {
  std::vector<Complex> v;
  std::vector<double> magnitude;
  values(real_point(x), v, &magnitude);
  // Only the real part counts as residual here, so the imaginary part is cleared before the
  // modulus is taken.
  for (Complex& c : v) c.im = 0.0;
  return largest_scaled_modulus(v, magnitude);
}

// The system must be square and x must have one coordinate per polynomial, because the solver
// takes its dimension from the residual vector. For x² − 2 at x = 1 the scaled residual is 1/3 and
// the full step 0.5 leads to 1.5, where it is 0.25/4.25, about 0.059, so the step is accepted.
std::optional<std::vector<double>> newton_refine(const CompiledSystem& system, std::vector<double> x, double tol,
                                                 uint64_t cap) {
  if (cap == 0) return x;
  uint64_t iterations = 0;
  for (;;) {
    const double h = system.scaled_residual(x);
    if (h < tol) return x;
    std::vector<double> r = system.real_residuals(x);
    // The Newton step d solves J·d = −f, hence the sign change before the rows are scaled.
    for (double& v : r) v = -v;
    RealMatrix jac = system.real_jacobian(x);
    equilibrate_rows(jac, r);
    std::optional<std::vector<double>> d = solve_real_dense(std::move(jac), std::move(r));
    if (!d) return std::nullopt;
    ++iterations;
    std::vector<double> next(x.size());
    for (double lambda = 1.0;; lambda /= 2) {
      if (lambda < 1e-14) return std::nullopt;
      for (size_t i = 0; i < x.size(); ++i) next[i] = x[i] + lambda * (*d)[i];
      // Requiring a strict decrease means accepted points cannot cycle; otherwise the step is
      // halved and tried again from the same x.
      if (h > system.scaled_residual(next)) break;
    }
    x = std::move(next);
    if (iterations >= cap) return x;
  }
}

std::optional<std::vector<double>> newton_refine(const std::vector<GbPoly>& system, std::vector<double> x,
                                                 double tol, uint64_t cap) {
  // Compiles the system on every call, so refining many points of one system is cheaper through
  // the other overload.
  return newton_refine(CompiledSystem(system), std::move(x), tol, cap);
}

}  // namespace quorvane
