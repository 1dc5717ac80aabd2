// Polynomial systems for the homotopy tests: random dense ones, products of
// random lines (whose solutions are exact rational points), and the scaled
// residual of a complex point.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "core/groebner/gb_poly.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane::test {

inline BigRat small_rational(std::mt19937_64& rng, int64_t range, int64_t den) {
  int64_t c = static_cast<int64_t>(rng() % uint64_t(2 * range + 1)) - range;
  if (c == 0) c = 1;
  return BigRat(BigInt(c), BigInt(den));
}

// Two polynomials with every monomial x^i·y^j, i, j ≤ d (the mixed volume is
// 2d², the Bézout number 4d²), coefficients in [−1, 1] with step 1/1000.
inline std::vector<GbPoly> dense_bidegree_system(uint32_t d, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<GbPoly> out;
  for (int k = 0; k < 2; ++k) {
    std::vector<uint32_t> exps;
    std::vector<BigRat> coeffs;
    for (uint32_t i = 0; i <= d; ++i) {
      for (uint32_t j = 0; j <= d; ++j) {
        exps.insert(exps.end(), {i, j});
        coeffs.push_back(small_rational(rng, 1000, 1000));
      }
    }
    out.push_back(GbPoly::from_terms(2, std::move(exps), std::move(coeffs)));
  }
  return out;
}

// n polynomials in n variables with every monomial of total degree at most
// degrees[i] (the Bézout number is the product of the degrees).
inline std::vector<GbPoly> dense_total_degree_system(const std::vector<uint32_t>& degrees, uint64_t seed) {
  std::mt19937_64 rng(seed);
  const size_t n = degrees.size();
  std::vector<GbPoly> out;
  for (uint32_t d : degrees) {
    std::vector<uint32_t> exps;
    std::vector<BigRat> coeffs;
    std::vector<uint32_t> e(n, 0);
    // Every exponent vector with entries summing to at most d.
    for (;;) {
      uint32_t sum = 0;
      for (uint32_t v : e) sum += v;
      if (sum <= d) {
        exps.insert(exps.end(), e.begin(), e.end());
        coeffs.push_back(small_rational(rng, 1000, 1000));
      }
      size_t i = 0;
      while (i < n && ++e[i] > d) e[i++] = 0;
      if (i == n) break;
    }
    out.push_back(GbPoly::from_terms(n, std::move(exps), std::move(coeffs)));
  }
  return out;
}

// An affine form a·x + c over n variables: coefficients then constant.
struct AffineForm {
  std::vector<int64_t> a;
  int64_t c = 0;
};

inline GbPoly affine_poly(const AffineForm& f) {
  const size_t n = f.a.size();
  std::vector<uint32_t> exps;
  std::vector<BigRat> coeffs;
  for (size_t k = 0; k < n; ++k) {
    std::vector<uint32_t> e(n, 0);
    e[k] = 1;
    exps.insert(exps.end(), e.begin(), e.end());
    coeffs.push_back(BigRat::from_i64(f.a[k]));
  }
  exps.insert(exps.end(), n, 0);
  coeffs.push_back(BigRat::from_i64(f.c));
  return GbPoly::from_terms(n, std::move(exps), std::move(coeffs));
}

// The product of the forms (one polynomial of degree forms.size()).
inline GbPoly product_of(const std::vector<AffineForm>& forms) {
  GbPoly p = GbPoly::constant(BigRat::from_i64(1), forms.front().a.size());
  for (const AffineForm& f : forms) p = GbPoly::mul(p, affine_poly(f));
  return p;
}

inline std::vector<AffineForm> random_forms(std::mt19937_64& rng, size_t count, size_t n) {
  std::vector<AffineForm> forms(count);
  for (AffineForm& f : forms) {
    for (size_t k = 0; k < n; ++k) f.a.push_back(static_cast<int64_t>(rng() % 9) - 4);
    f.c = static_cast<int64_t>(rng() % 9) - 4;
  }
  return forms;
}

// p at the rational point z, exactly.
inline BigRat exact_value(const GbPoly& p, const std::vector<BigRat>& z) {
  BigRat sum;
  for (size_t t = 0; t < p.term_count(); ++t) {
    BigRat term = p.coefficient(t);
    const ExponentView e = p.exponents(t);
    for (size_t k = 0; k < e.size() && k < z.size(); ++k) {
      if (e[k] != 0) term *= BigRat::pow(z[k], e[k]);
    }
    sum += term;
  }
  return sum;
}

// The largest |f_i(x)| / max(1, Σ|terms|) at a complex point.
inline double scaled_residual(const CompiledSystem& f, const ComplexPoint& x) {
  std::vector<Complex> v;
  std::vector<double> m;
  f.values(x, v, &m);
  return largest_scaled_modulus(v, m);
}

// The number of points left when each point within tol·max(1, |p|) (max
// norm) of one kept earlier is dropped.
inline size_t distinct_points(const std::vector<ComplexPoint>& points, double tol) {
  std::vector<const ComplexPoint*> kept;
  for (const ComplexPoint& p : points) {
    bool seen = false;
    double size = 1.0;
    for (const Complex& c : p) size = std::max(size, modulus(c));
    for (const ComplexPoint* k : kept) {
      double d = 0.0;
      for (size_t i = 0; i < p.size(); ++i) d = std::max(d, modulus(p[i] - (*k)[i]));
      if (d < tol * size) seen = true;
    }
    if (!seen) kept.push_back(&p);
  }
  return kept.size();
}

}  // namespace quorvane::test
