// Checks shared by the normal-form tests: the text of a matrix; over Q[x],
// polynomial matrices from small integer coefficient lists, evaluation at a
// rational point, determinants over Q, and "nonzero constant determinant"
// decided by evaluating at more points than the determinant's degree.
#pragma once

#include <gtest/gtest.h>

#include <flint/fmpq.h>
#include <flint/fmpq_mat.h>
#include <flint/fmpq_poly.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/algebra/poly_matrix.hpp"
#include "core/flint/rat_poly.hpp"
#include "tests/cpp/algebra/rat_poly_reference.hpp"

namespace quorvane::test {

using IntCoeffRows = std::vector<std::vector<std::vector<int64_t>>>;

// Each entry a coefficient list, lowest degree first.
inline PolyMatrix pm(const IntCoeffRows& rows) {
  std::vector<std::vector<RatUniPoly>> out;
  for (const auto& row : rows) {
    out.emplace_back();
    for (const auto& c : row) out.back().push_back(rpi(c));
  }
  return PolyMatrix::from_rows(out);
}

inline std::string entry_text(const RatUniPoly& p) { return p.to_string(); }
inline std::string entry_text(const BigInt& n) { return n.to_string(); }

// "[[a, b], [c, d]]".
template <class T>
std::string matrix_text(const DenseMatrix<T>& m) {
  std::string s = "[";
  for (size_t i = 0; i < m.rows; ++i) {
    s += i ? ", [" : "[";
    for (size_t j = 0; j < m.cols; ++j) s += (j ? ", " : "") + entry_text(m.at(i, j));
    s += "]";
  }
  return s + "]";
}
inline std::string pm_text(const PolyMatrix& m) { return matrix_text(m); }

inline BigRat eval_at(const RatUniPoly& p, const BigRat& t) {
  BigRat v;
  for (size_t k = p.coeffs().size(); k-- > 0;) v = v * t + p.coeffs()[k];
  return v;
}

// The determinant of a square rational matrix by Gaussian elimination.
inline BigRat rational_det(std::vector<std::vector<BigRat>> a) {
  const size_t n = a.size();
  BigRat det = BigRat::from_i64(1);
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    while (p < n && a[p][c].is_zero()) ++p;
    if (p == n) return BigRat();
    if (p != c) {
      std::swap(a[p], a[c]);
      det.negate();
    }
    det *= a[c][c];
    for (size_t r = c + 1; r < n; ++r) {
      if (a[r][c].is_zero()) continue;
      BigRat f = a[r][c] / a[c][c];
      for (size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
    }
  }
  return det;
}

inline std::vector<std::vector<BigRat>> eval_matrix(const PolyMatrix& m, const BigRat& t) {
  std::vector<std::vector<BigRat>> out(m.rows, std::vector<BigRat>(m.cols));
  for (size_t i = 0; i < m.rows; ++i) {
    for (size_t j = 0; j < m.cols; ++j) out[i][j] = eval_at(m.at(i, j), t);
  }
  return out;
}

// Whether det(m) is one nonzero constant: the determinant has degree at most
// the sum of the rows' largest degrees, so that many points plus one decide.
inline bool has_constant_nonzero_det(const PolyMatrix& m) {
  if (m.rows != m.cols) return false;
  int64_t bound = 0;
  for (size_t i = 0; i < m.rows; ++i) {
    int64_t top = 0;
    for (size_t j = 0; j < m.cols; ++j) top = std::max(top, m.at(i, j).degree());
    bound += top;
  }
  BigRat first = rational_det(eval_matrix(m, BigRat()));
  if (first.is_zero()) return false;
  for (int64_t k = 1; k <= bound; ++k) {
    if (rational_det(eval_matrix(m, rq(k * 7 - 3, k + 1))) != first) return false;
  }
  return true;
}

// Whether f and g agree up to a nonzero constant factor at these points: f(t)
// is zero exactly where g(t) is, and f(t)/g(t) is one value elsewhere.
template <class F, class G>
bool proportional_at(F&& f, G&& g, const std::vector<BigRat>& points) {
  std::optional<BigRat> ratio;
  for (const BigRat& t : points) {
    BigRat a = f(t), b = g(t);
    if (a.is_zero() != b.is_zero()) return false;
    if (b.is_zero()) continue;
    BigRat r = a / b;
    if (ratio && r != *ratio) return false;
    ratio = r;
  }
  return true;
}

inline std::vector<BigRat> sample_points() { return {rq(-3), rq(-5, 3), rq(-1, 2), rq(0), rq(1, 3), rq(7, 4), rq(5)}; }

inline bool divides(const RatUniPoly& a, const RatUniPoly& b) {
  if (a.is_zero()) return b.is_zero();
  return RatUniPoly::divrem(b, a).remainder.is_zero();
}

// A random m×n matrix of polynomials of degree below `degree`, with zero
// entries now and then and, when `rank_drop`, one row a combination of two
// others (so zero invariant factors appear).
inline PolyMatrix random_poly_matrix(std::mt19937_64& rng, size_t m, size_t n, int degree, bool rank_drop) {
  std::vector<std::vector<RatUniPoly>> rows(m);
  for (auto& row : rows) {
    for (size_t j = 0; j < n; ++j) {
      row.push_back(rng() % 4 == 0 ? RatUniPoly() : random_rat_poly(rng, static_cast<int>(rng() % degree), 5));
    }
  }
  if (rank_drop && m >= 3) {
    RatUniPoly f = random_rat_poly(rng, 1, 3);
    for (size_t j = 0; j < n; ++j) {
      rows[m - 1][j] = RatUniPoly::add(RatUniPoly::mul(f, rows[0][j]), rows[1][j]);
    }
  }
  return PolyMatrix::from_rows(rows);
}

// FLINT's characteristic and minimal polynomials of a square rational matrix,
// the independent reference for the invariant factors of x·I − A.
struct FlintRationalMatrix {
  fmpq_mat_t v;
  explicit FlintRationalMatrix(const std::vector<std::vector<int64_t>>& a) {
    fmpq_mat_init(v, static_cast<slong>(a.size()), static_cast<slong>(a.size()));
    for (size_t i = 0; i < a.size(); ++i) {
      for (size_t j = 0; j < a.size(); ++j) fmpq_set_si(fmpq_mat_entry(v, i, j), a[i][j], 1);
    }
  }
  ~FlintRationalMatrix() { fmpq_mat_clear(v); }
  FlintRationalMatrix(const FlintRationalMatrix&) = delete;
  FlintRationalMatrix& operator=(const FlintRationalMatrix&) = delete;
  RatUniPoly charpoly() const {
    FlintRatPoly p;
    fmpq_mat_charpoly(p.get_mutable(), v);
    return RatUniPoly::normalize(p.to_rationals());
  }
  RatUniPoly minpoly() const {
    FlintRatPoly p;
    fmpq_mat_minpoly(p.get_mutable(), v);
    return RatUniPoly::normalize(p.to_rationals());
  }
};

}  // namespace quorvane::test
