// The double-precision kernels of homotopy continuation: evaluation of a
// polynomial system with rational coefficients at complex points, exact
// partial derivatives, complex and real Jacobians, dense Gauss-Jordan solves
// that report singular matrices, and the damped real Newton refinement of
// path endpoints.
//
// Contract:
// - A system is a list of GbPolys in one variable list; term order (ascending
//   Lex) is the order of summation, so every value is reproducible bit for
//   bit. Complex numbers are core/base/complex.hpp's pairs of doubles.
// - A coefficient becomes the double nearest to the rational, its quotient
//   rounded once (10^400/(3·10^399) is 3.3333333333333335), never numerator
//   and denominator apart; a rational beyond the double range is ±inf or ±0.
// - x^e is square-and-multiply from the lowest bit of e, starting from 1.
// - The solvers take their matrix by value and consume it; they report a
//   singular matrix (pivot modulus below 1e-18, or a NaN column) as absent.
// - Maxima over doubles pass over NaN entries; the maximum of nothing is 0.
// - A scaled residual divides |f_i(x)| by max(1, Σ_t |term_t(x)|): below 1
//   it is the absolute residual, beyond it the residual relative to the
//   terms, which double evaluation can bring down to about 1e-16 whatever
//   the size of the coefficients and of x.
// - CompiledSystem converts coefficients and forms the partial derivatives
//   once; its values equal those of the free functions on the same system
//   bit for bit (each power x_k^e is formed once per point, by the same
//   square-and-multiply). Nothing keeps state between calls.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/complex.hpp"
#include "core/groebner/gb_poly.hpp"

namespace quorvane {

// x^e by square-and-multiply from the lowest bit; x^0 = 1.
Complex complex_pow(Complex x, uint64_t e) noexcept;

using ComplexPoint = std::vector<Complex>;
using ComplexMatrix = std::vector<std::vector<Complex>>;  // rows
using RealMatrix = std::vector<std::vector<double>>;      // rows

// The double nearest to c.
double coefficient_f64(const BigRat& c);
// The largest |v| over the entries, NaN passed over; 0 for none.
double largest_abs(const std::vector<double>& v) noexcept;
// The largest modulus over the entries, NaN passed over; 0 for none.
double largest_modulus(const std::vector<Complex>& v) noexcept;
// The largest |a_k − b_k| over the coordinates both points have.
double max_distance(const std::vector<Complex>& a, const std::vector<Complex>& b) noexcept;
// The largest |v_i| / max(1, magnitude_i), NaN passed over; 0 for none.
double largest_scaled_modulus(const std::vector<Complex>& v, const std::vector<double>& magnitude) noexcept;

// The largest exponent sum over the terms (64-bit, so it never wraps); 0 for
// the zero polynomial.
uint64_t gbpoly_total_degree(const GbPoly& p) noexcept;
// The value at x (x.size() ≥ p.n_vars(); a shorter point is a
// ContractViolation).
Complex gbpoly_eval_complex(const GbPoly& p, const ComplexPoint& x);
// The exact partial derivative in variable k (zero when k ≥ n_vars).
GbPoly gbpoly_partial(const GbPoly& p, size_t k);

// n × n: entry (i, j) is ∂f_i/∂x_j at x.
ComplexMatrix complex_jacobian(const std::vector<GbPoly>& system, size_t n, const ComplexPoint& x);
// Re f_i(x + 0i), one per polynomial.
std::vector<double> real_residuals(const std::vector<GbPoly>& system, const std::vector<double>& x);
// The real parts of complex_jacobian at x + 0i.
RealMatrix real_jacobian(const std::vector<GbPoly>& system, size_t n, const std::vector<double>& x);

// A·y = b by Gauss-Jordan with partial pivoting (the first row of largest
// modulus); absent when A is found singular.
std::optional<std::vector<Complex>> solve_complex_dense(ComplexMatrix a, std::vector<Complex> b);
std::optional<std::vector<double>> solve_real_dense(RealMatrix a, std::vector<double> b);

// Scales each row of A·y = b, with its entry of b, by the power of two that
// brings the row's largest modulus into [1/2, 1) (exactly: nothing rounds);
// a row of zeros, infinities or NaN stays as it is. The solution does not
// change, and the solvers' fixed singularity thresholds then measure A
// against the size of its rows: a Jacobian whose entries are all tiny
// (high powers of small coordinates) is not taken for a singular one.
void equilibrate_rows(ComplexMatrix& a, std::vector<Complex>& b) noexcept;
void equilibrate_rows(RealMatrix& a, std::vector<double>& b) noexcept;

// A list of polynomials prepared for repeated evaluation: coefficients as
// doubles, each power x_k^e that some term uses listed once.
class PolyBatch {
 public:
  PolyBatch() = default;
  explicit PolyBatch(const std::vector<const GbPoly*>& polys);
  size_t size() const noexcept { return poly_begin_.empty() ? 0 : poly_begin_.size() - 1; }
  // Number of terms over all polynomials (the work of one evaluation).
  size_t term_count() const noexcept { return coefficients_.size(); }
  // out[i] = value of polynomial i at x; with `magnitude`, also the sum of
  // the terms' sizes (|re| + |im| of each term's value), the scale a
  // rounding error of the value is measured against.
  void evaluate(const ComplexPoint& x, std::vector<Complex>& out, std::vector<double>* magnitude = nullptr) const;
  // out[t] = the monomial of term t (terms of all polynomials in order) at x,
  // without its coefficient.
  void monomials(const ComplexPoint& x, std::vector<Complex>& out) const;
  double coefficient(size_t term) const noexcept { return coefficients_[term]; }
  // The terms of polynomial i are [poly_begin(i), poly_begin(i + 1)).
  size_t poly_begin(size_t i) const noexcept { return poly_begin_[i]; }

 private:
  struct Power {
    uint32_t variable;
    uint32_t exponent;
  };
  std::vector<Power> powers_;
  std::vector<double> coefficients_;     // per term
  std::vector<uint32_t> factor_begin_;   // per term, and one past the last
  std::vector<uint32_t> factors_;        // indices into powers_, variables increasing
  std::vector<uint32_t> poly_begin_;     // per polynomial, and one past the last
  size_t n_vars_ = 0;
  mutable std::vector<Complex> power_values_;

  void fill_powers(const ComplexPoint& x) const;
};

// A system and its Jacobian, ready for evaluation: square unless a number
// of columns (variables) is given.
class CompiledSystem {
 public:
  CompiledSystem() = default;
  explicit CompiledSystem(const std::vector<GbPoly>& system) : CompiledSystem(system, system.size()) {}
  CompiledSystem(const std::vector<GbPoly>& system, size_t columns);
  size_t size() const noexcept { return n_; }
  size_t columns() const noexcept { return m_; }
  void values(const ComplexPoint& x, std::vector<Complex>& out, std::vector<double>* magnitude = nullptr) const {
    f_.evaluate(x, out, magnitude);
  }
  // out becomes the n × columns Jacobian at x.
  void jacobian(const ComplexPoint& x, ComplexMatrix& out) const;
  std::vector<double> real_residuals(const std::vector<double>& x) const;
  // The largest |Re f_i(x)| / max(1, magnitude_i): the residual as a
  // fraction of the size of the terms that make it (NaN passed over).
  double scaled_residual(const std::vector<double>& x) const;
  RealMatrix real_jacobian(const std::vector<double>& x) const;
  // Terms of one evaluation of the values and of the Jacobian.
  uint64_t cost() const noexcept { return f_.term_count() + jac_.term_count() + 1; }

 private:
  size_t n_ = 0;
  size_t m_ = 0;
  PolyBatch f_;
  PolyBatch jac_;  // row-major partial derivatives
  mutable std::vector<Complex> scratch_;
};

// Damped real Newton iteration from x until the scaled residual is below
// tol (the Jacobian's rows equilibrated): absent when it is singular or no step length down to 2^-46
// lowers the scaled residual; cap 0 returns x as it is, and after `cap`
// iterations the last accepted point is returned untested.
std::optional<std::vector<double>> newton_refine(const CompiledSystem& system, std::vector<double> x, double tol,
                                                 uint64_t cap);
std::optional<std::vector<double>> newton_refine(const std::vector<GbPoly>& system, std::vector<double> x,
                                                 double tol, uint64_t cap);

}  // namespace quorvane
