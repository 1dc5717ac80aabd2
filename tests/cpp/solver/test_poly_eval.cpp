// The double kernels of homotopy continuation: evaluation against exact
// rational arithmetic, derivatives against exact ones and central
// differences, the dense solvers' pivoting and singular cases, the
// coefficient conversion, and Newton refinement's contract.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "core/solver/poly_eval.hpp"
#include "tests/cpp/solver/homotopy_fixtures.hpp"
#include "tests/cpp/support/groebner_systems.hpp"

namespace quorvane {
namespace {

using test::gb;
using test::rat;

// Exact value at a rational point.
BigRat exact_value(const GbPoly& p, const std::vector<BigRat>& x) {
  BigRat sum;
  for (size_t t = 0; t < p.term_count(); ++t) {
    BigRat term = p.coefficient(t);
    ExponentView e = p.exponents(t);
    for (size_t v = 0; v < e.size(); ++v) term *= BigRat::pow(x[v], e[v]);
    sum += term;
  }
  return sum;
}

TEST(PolyEval, ZeroAndConstantsHaveDegreeZero) {
  const GbPoly zero(2), five = GbPoly::constant(rat(5), 2);
  EXPECT_EQ(gbpoly_total_degree(zero), 0u);
  EXPECT_EQ(gbpoly_total_degree(five), 0u);
  const Complex z = gbpoly_eval_complex(zero, {{1, 2}, {3, 4}});
  EXPECT_EQ(z.re, 0.0);
  EXPECT_EQ(z.im, 0.0);
  EXPECT_EQ(gbpoly_eval_complex(five, {{1, 2}, {3, 4}}).re, 5.0);
  // Exponent sums past 32 bits do not wrap.
  const GbPoly big = gb(2, {{rat(1), {0x80000000u, 0x80000000u}}});
  EXPECT_EQ(gbpoly_total_degree(big), uint64_t{1} << 32);
}

TEST(PolyEval, RealValuesMatchExactRationalArithmetic) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 20; ++round) {
    const GbPoly p = test::dense_total_degree_system({5, 5}, rng())[0];
    std::vector<BigRat> x = {test::small_rational(rng, 20, 8), test::small_rational(rng, 20, 8)};
    const double exact = coefficient_f64(exact_value(p, x));
    const Complex v = gbpoly_eval_complex(p, {{coefficient_f64(x[0]), 0}, {coefficient_f64(x[1]), 0}});
    double scale = 0;
    for (size_t t = 0; t < p.term_count(); ++t) scale += std::fabs(coefficient_f64(p.coefficient(t))) * 1e5;
    EXPECT_NEAR(v.re, exact, 1e-13 * scale) << "round " << round;
    EXPECT_EQ(v.im, 0.0);
  }
}

TEST(PolyEval, ComplexValuesMatchLongDoubleArithmetic) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  for (int round = 0; round < 20; ++round) {
    const GbPoly p = test::dense_total_degree_system({4, 4, 4}, rng())[0];
    const ComplexPoint x = {{u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}};
    std::complex<long double> ref = 0;
    for (size_t t = 0; t < p.term_count(); ++t) {
      std::complex<long double> term = coefficient_f64(p.coefficient(t));
      for (size_t v = 0; v < 3; ++v) term *= std::pow(std::complex<long double>(x[v].re, x[v].im), p.exponents(t)[v]);
      ref += term;
    }
    const Complex v = gbpoly_eval_complex(p, x);
    EXPECT_NEAR(v.re, double(ref.real()), 1e-11);
    EXPECT_NEAR(v.im, double(ref.imag()), 1e-11);
  }
}

TEST(PolyEval, CompiledSystemIsBitForBitTheFreeFunctions) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-2, 2);
  const std::vector<GbPoly> f = test::dense_total_degree_system({3, 4, 2}, 99);
  const CompiledSystem compiled(f);
  for (int round = 0; round < 10; ++round) {
    const ComplexPoint x = {{u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}};
    std::vector<Complex> values;
    compiled.values(x, values);
    ComplexMatrix jac;
    compiled.jacobian(x, jac);
    const ComplexMatrix reference = complex_jacobian(f, 3, x);
    for (size_t i = 0; i < 3; ++i) {
      const Complex v = gbpoly_eval_complex(f[i], x);
      EXPECT_EQ(values[i].re, v.re);
      EXPECT_EQ(values[i].im, v.im);
      for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(jac[i][j].re, reference[i][j].re);
        EXPECT_EQ(jac[i][j].im, reference[i][j].im);
      }
    }
  }
}

TEST(PolyEval, PartialDerivativesAreExact) {
  // 5/2·x^3·y^2 − 4·x·y + 7·y: ∂x = 15/2·x^2·y^2 − 4·y, ∂y = 5·x^3·y − 4·x + 7.
  const GbPoly p = gb(2, {{rat(5, 2), {3, 2}}, {rat(-4), {1, 1}}, {rat(7), {0, 1}}});
  EXPECT_EQ(gbpoly_partial(p, 0), gb(2, {{rat(15, 2), {2, 2}}, {rat(-4), {0, 1}}}));
  EXPECT_EQ(gbpoly_partial(p, 1), gb(2, {{rat(5), {3, 1}}, {rat(-4), {1, 0}}, {rat(7), {0, 0}}}));
  EXPECT_TRUE(gbpoly_partial(p, 2).is_zero());
  EXPECT_EQ(gbpoly_partial(p, 2).n_vars(), 2u);
}

TEST(PolyEval, JacobianMatchesCentralDifferences) {
  const std::vector<GbPoly> f = test::dense_total_degree_system({3, 3}, 3);
  const ComplexPoint x = {{0.3, -0.7}, {1.1, 0.4}};
  const ComplexMatrix jac = complex_jacobian(f, 2, x);
  const double h = 1e-6;
  for (size_t j = 0; j < 2; ++j) {
    ComplexPoint up = x, down = x;
    up[j].re += h;
    down[j].re -= h;
    for (size_t i = 0; i < 2; ++i) {
      const Complex d = gbpoly_eval_complex(f[i], up) - gbpoly_eval_complex(f[i], down);
      EXPECT_NEAR(jac[i][j].re, d.re / (2 * h), 1e-6);
      EXPECT_NEAR(jac[i][j].im, d.im / (2 * h), 1e-6);
    }
  }
  // The real versions are the real parts at x + 0i.
  const std::vector<double> r = real_residuals(f, {0.25, -0.5});
  const RealMatrix rj = real_jacobian(f, 2, {0.25, -0.5});
  const ComplexMatrix cj = complex_jacobian(f, 2, {{0.25, 0}, {-0.5, 0}});
  EXPECT_EQ(r[1], gbpoly_eval_complex(f[1], {{0.25, 0}, {-0.5, 0}}).re);
  EXPECT_EQ(rj[0][1], cj[0][1].re);
}

TEST(PolyEval, CoefficientsAreTheNearestDoubleOfTheQuotient) {
  // Numerator and denominator beyond the double range: converting them apart
  // gives inf/inf = NaN; the quotient is 10/3 (plus 10^-400).
  const BigInt ten_400 = BigInt::pow(BigInt(int64_t{10}), 400);
  const BigRat huge(ten_400 + BigInt(int64_t{1}), BigInt(int64_t{3}) * BigInt::pow(BigInt(int64_t{10}), 399));
  EXPECT_EQ(coefficient_f64(huge), 10.0 / 3.0);
  // Rounded to nearest, not truncated as GMP's mpq_get_d does.
  EXPECT_EQ(coefficient_f64(rat(10, 3)), 3.3333333333333335);
  EXPECT_EQ(coefficient_f64(rat(-10, 3)), -3.3333333333333335);
  const GbPoly p = GbPoly::constant(huge, 1);
  EXPECT_EQ(gbpoly_eval_complex(p, {{1.0, 0.0}}).re, 10.0 / 3.0);
}

TEST(PolyEval, ComplexSolverPivotsAndReportsSingular) {
  // A column of moduli below 1e-18 is singular; so is a pivot of modulus
  // 1e-16 (squared modulus below 1e-30).
  EXPECT_FALSE(solve_complex_dense({{{1e-19, 0}, {1, 0}}, {{0, 1e-19}, {2, 0}}}, {{1, 0}, {1, 0}}));
  EXPECT_FALSE(solve_complex_dense({{{1e-16, 0}}}, {{1, 0}}));
  EXPECT_FALSE(solve_complex_dense({{{std::nan(""), 0}}}, {{1, 0}}));
  // (1 + i)·y = 2 → y = 1 − i; a zero pivot position is swapped.
  auto y = solve_complex_dense({{{0, 0}, {1, 1}}, {{1, 1}, {0, 0}}}, {{2, 0}, {0, 2}});
  ASSERT_TRUE(y);
  EXPECT_NEAR((*y)[0].re, 1.0, 1e-15);
  EXPECT_NEAR((*y)[0].im, 1.0, 1e-15);
  EXPECT_NEAR((*y)[1].re, 1.0, 1e-15);
  EXPECT_NEAR((*y)[1].im, -1.0, 1e-15);
}

TEST(PolyEval, RealSolverSwapsAZeroDiagonal) {
  auto y = solve_real_dense({{0, 2}, {3, 1}}, {4, 5});
  ASSERT_TRUE(y);
  EXPECT_DOUBLE_EQ((*y)[0], 1.0);
  EXPECT_DOUBLE_EQ((*y)[1], 2.0);
  EXPECT_FALSE(solve_real_dense({{1, 2}, {2, 4}}, {1, 1}));
  EXPECT_FALSE(solve_real_dense({{1e-19}}, {1}));
}

TEST(PolyEval, EquilibratedRowsKeepTheSolutionAndLiftTinyRows) {
  ComplexMatrix a = {{{3e-20, 0}, {1e-20, 1e-20}}, {{5, 0}, {0, -2}}};
  std::vector<Complex> b = {{1e-20, 0}, {1, 1}};
  EXPECT_FALSE(solve_complex_dense(a, b));  // the first row reads as zero
  equilibrate_rows(a, b);
  EXPECT_GE(std::max(std::fabs(a[0][0].re), std::fabs(a[0][1].re)), 0.5);
  EXPECT_LT(std::max(std::fabs(a[0][0].re), std::fabs(a[0][1].re)), 1.0);
  std::optional<std::vector<Complex>> y = solve_complex_dense(a, b);
  ASSERT_TRUE(y);
  // Check against the original rows.
  const Complex r0 = Complex{3, 0} * (*y)[0] + Complex{1, 1} * (*y)[1] - Complex{1, 0};
  const Complex r1 = Complex{5, 0} * (*y)[0] + Complex{0, -2} * (*y)[1] - Complex{1, 1};
  EXPECT_LT(modulus(r0), 1e-14);
  EXPECT_LT(modulus(r1), 1e-14);
  RealMatrix z = {{0, 0}, {1, 2}};
  std::vector<double> c = {0, 3};
  equilibrate_rows(z, c);  // a zero row stays zero
  EXPECT_EQ(z[0][0], 0.0);
  EXPECT_EQ(c[1], 0.75);  // the row {1, 2} scaled by 1/4
}

TEST(PolyEval, NewtonRefinementContract) {
  const std::vector<GbPoly> f = {gb(1, {{rat(1), {2}}, {rat(-2), {0}}})};  // x² − 2
  // Cap 0: the point as it is, however large its residual.
  EXPECT_EQ(*newton_refine(f, {3.0}, 1e-12, 0), std::vector<double>{3.0});
  // Cap 1: one accepted step, converged or not.
  EXPECT_DOUBLE_EQ((*newton_refine(f, {3.0}, 1e-12, 1))[0], 3.0 - 7.0 / 6.0);
  // Until the residual is below the tolerance.
  EXPECT_NEAR((*newton_refine(f, {3.0}, 1e-12, 48))[0], std::sqrt(2.0), 1e-12);
  // x² + 1 has no real root: the residual stops decreasing, or J vanishes.
  EXPECT_FALSE(newton_refine({gb(1, {{rat(1), {2}}, {rat(1), {0}}})}, {0.5}, 1e-12, 48));
  EXPECT_FALSE(newton_refine({gb(1, {{rat(1), {2}}, {rat(1), {0}}})}, {0.0}, 1e-12, 48));
}

TEST(PolyEval, RefinementConvergesWhereTermsDwarfTheTolerance) {
  // x − (10^20 + 1): the residual of any double is at least 1, far above
  // 1e-12, but small against the terms: refinement succeeds at 1e20.
  const BigRat root(BigInt::pow(BigInt(int64_t{10}), 20) + BigInt(int64_t{1}));
  const std::vector<GbPoly> f = {gb(1, {{rat(1), {1}}, {-root, {0}}})};
  std::optional<std::vector<double>> x = newton_refine(f, {9e19}, 1e-12, 48);
  ASSERT_TRUE(x);
  EXPECT_EQ((*x)[0], 1e20);
}

}  // namespace
}  // namespace quorvane
