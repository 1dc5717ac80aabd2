// LU with partial pivoting over MPFR floats, for determinants and inverses of
// matrices of numbers with a Float among them.
#include "core/matrix/float_lu.hpp"

#include <algorithm>
#include <utility>

#include "core/base/budget.hpp"
#include "core/flint/mat.hpp"
#include "core/flint/rat_mat.hpp"
#include "core/kernel/queries.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/matrix_error.hpp"

namespace quorvane {

std::optional<std::vector<BigFloat>> float_entries(const Matrix& a, const ExprPool& pool) {
  mpfr_prec_t prec = 0;
  for (ExprId e : a.entries) {
    const NodeKind kind = pool.kind(e);
    if (kind == NodeKind::Float) {
      prec = std::max(prec, pool.node(e).as<FloatNode>().value.precision());
    } else if (kind != NodeKind::Integer && kind != NodeKind::Rational) {
      return std::nullopt;
    }
  }
  if (prec == 0) return std::nullopt;
  std::vector<BigFloat> values;
  values.reserve(a.entries.size());
  for (ExprId e : a.entries) {
    if (const auto* f = pool.node(e).get_if<FloatNode>()) {
      BigFloat v(prec);
      mpfr_set(v.get_mutable(), f->value.get(), MPFR_RNDN);
      values.push_back(std::move(v));
    } else {
      values.push_back(BigFloat::from_rational(*rational_value(pool, e), prec));
    }
  }
  return values;
}

namespace {

// P·A = L·U in place: below the diagonal L's multipliers, on and above it U;
// perm[i] is the input row of row i. Absent when a pivot is exactly zero.
// A Float is the binary number it holds: a pivot of 2^-52 in [[1, 1], [1,
// 1 + 2^-52]] is that matrix's own, and a threshold that took it for zero
// would call a matrix singular whose exact rank is full.
struct FloatLu {
  std::vector<BigFloat> lu;
  std::vector<size_t> perm;
  bool odd = false;  // an odd number of row exchanges
};

std::optional<FloatLu> float_lu(std::vector<BigFloat> a, size_t n, Budget* budget) {
  const mpfr_prec_t prec = a.front().precision();
  FloatLu out{std::move(a), std::vector<size_t>(n), false};
  std::vector<BigFloat>& m = out.lu;
  for (size_t i = 0; i < n; ++i) out.perm[i] = i;
  BigFloat factor(prec), product(prec);
  for (size_t k = 0; k < n; ++k) {
    charge(budget, (n - k) * (n - k));
    poll(budget);
    size_t p = k;
    for (size_t i = k + 1; i < n; ++i) {
      if (mpfr_cmpabs(m[i * n + k].get(), m[p * n + k].get()) > 0) p = i;
    }
    if (mpfr_zero_p(m[p * n + k].get())) return std::nullopt;
    if (p != k) {
      for (size_t j = 0; j < n; ++j) std::swap(m[p * n + j], m[k * n + j]);
      std::swap(out.perm[p], out.perm[k]);
      out.odd = !out.odd;
    }
    for (size_t i = k + 1; i < n; ++i) {
      if (mpfr_zero_p(m[i * n + k].get())) continue;
      mpfr_div(factor.get_mutable(), m[i * n + k].get(), m[k * n + k].get(), MPFR_RNDN);
      for (size_t j = k + 1; j < n; ++j) {
        mpfr_mul(product.get_mutable(), factor.get(), m[k * n + j].get(), MPFR_RNDN);
        mpfr_sub(m[i * n + j].get_mutable(), m[i * n + j].get(), product.get(), MPFR_RNDN);
      }
      mpfr_set(m[i * n + k].get_mutable(), factor.get(), MPFR_RNDN);
    }
  }
  return out;
}

// A row whose entries, cleared to integers, would pass this many bits (a
// Float's exponent far from the others') is left to the LU alone; doubles of
// any two exponents stay within it.
constexpr uint64_t kMaxExactRowBits = uint64_t(1) << 13;

// Whether the binary numbers of `a` (a Float is the number it holds, an
// Integer or Rational its value) make a singular matrix, as rank() sees it:
// the LU's rounding can leave a pivot of 1e-16 where the exact one is 0, and
// would answer a determinant and an inverse of a matrix whose rank is short.
// Each row is cleared to integers (the rank does not change) and the rank
// read modulo a prime, exactly only where that is short. Absent when a row
// would pass kMaxExactRowBits: the LU answers as it stands.
std::optional<bool> exactly_singular(const Matrix& a, const ExprPool& pool) {
  const size_t n = a.rows;
  std::vector<std::vector<BigInt>> rows(n, std::vector<BigInt>(n));
  // Entry j of a row is rows[i][j]·2^shift[j] / den[j]: a Float's mantissa
  // and exponent, a Rational's numerator and denominator.
  std::vector<long> shift(n);
  std::vector<BigInt> den(n);
  for (size_t i = 0; i < n; ++i) {
    BigInt common = BigInt::from_u64(1);
    long low = 0;
    for (size_t j = 0; j < n; ++j) {
      const ExprId e = a.at(i, j);
      shift[j] = 0;
      den[j] = BigInt::from_u64(1);
      if (const auto* f = pool.node(e).get_if<FloatNode>()) {
        if (mpfr_zero_p(f->value.get())) {
          rows[i][j] = BigInt();
          continue;
        }
        shift[j] = static_cast<long>(mpfr_get_z_2exp(rows[i][j].get_mutable(), f->value.get()));
        low = std::min(low, shift[j]);
      } else {
        const std::optional<BigRat> value = rational_value(pool, e);
        if (!value) return std::nullopt;
        rows[i][j] = value->numerator();
        den[j] = value->denominator();
        common = BigInt::lcm(common, den[j]);
      }
    }
    for (size_t j = 0; j < n; ++j) {
      if (rows[i][j].is_zero()) continue;
      const long up = shift[j] - low;
      if (up > static_cast<long>(kMaxExactRowBits)) return std::nullopt;
      rows[i][j].mul_2exp(static_cast<uint64_t>(up));
      if (den[j] != common) rows[i][j] *= BigInt::divexact(common, den[j]);
      if (rows[i][j].bit_length() > kMaxExactRowBits) return std::nullopt;
    }
  }
  return !FlintMat::from_rows(rows, n).rows_independent();
}

// The entries' exact values, row by row: a Float the binary number it holds.
// For a matrix whose binary values are invertible but whose LU rounded a
// pivot to exactly 0 ([[10, 1], [1, 0.1]]: 0.1 - 0.1·1 is 0 in doubles, the
// exact determinant 2^-54): there det and inverse are computed over Q and
// rounded, so they agree with the rank. Only that case pays for it.
std::vector<std::vector<BigRat>> exact_rows(const Matrix& a, const ExprPool& pool) {
  std::vector<std::vector<BigRat>> rows(a.rows, std::vector<BigRat>(a.cols));
  for (size_t i = 0; i < a.rows; ++i) {
    for (size_t j = 0; j < a.cols; ++j) {
      const ExprId e = a.at(i, j);
      if (const auto* f = pool.node(e).get_if<FloatNode>()) {
        rows[i][j] = f->value.to_rational();
      } else {
        rows[i][j] = *rational_value(pool, e);
      }
    }
  }
  return rows;
}

}  // namespace

std::optional<ExprId> float_determinant(const Matrix& a, ExprPool& pool, Budget* budget) {
  std::optional<std::vector<BigFloat>> values = float_entries(a, pool);
  if (!values) return std::nullopt;
  const mpfr_prec_t prec = values->front().precision();
  const std::optional<bool> singular = exactly_singular(a, pool);
  if (singular == true) return pool.float_(BigFloat(0.0, prec));
  std::optional<FloatLu> lu = float_lu(std::move(*values), a.rows, budget);
  if (!lu && singular == false) {
    const std::vector<std::vector<BigRat>> rows = exact_rows(a, pool);
    return pool.float_(BigFloat::from_rational(FlintRatMat::determinant(a.rows, square_row_refs(rows)), prec));
  }
  BigFloat det(lu ? 1.0 : 0.0, prec);
  if (lu) {
    for (size_t k = 0; k < a.rows; ++k) mpfr_mul(det.get_mutable(), det.get(), lu->lu[k * a.rows + k].get(), MPFR_RNDN);
    if (lu->odd) mpfr_neg(det.get_mutable(), det.get(), MPFR_RNDN);
  }
  return pool.float_(std::move(det));
}

std::optional<Matrix> float_inverse(const Matrix& a, ExprPool& pool, Budget* budget) {
  std::optional<std::vector<BigFloat>> values = float_entries(a, pool);
  if (!values) return std::nullopt;
  const size_t n = a.rows;
  const mpfr_prec_t prec = values->front().precision();
  const std::optional<bool> singular = exactly_singular(a, pool);
  if (singular == true) throw make_matrix_error(MatrixErrorKind::SingularMatrix);
  std::optional<FloatLu> lu = float_lu(std::move(*values), n, budget);
  Matrix out;
  out.rows = out.cols = n;
  out.entries.assign(n * n, ExprId{});
  if (!lu) {
    std::optional<std::vector<std::vector<BigRat>>> exact;
    if (singular == false) exact = FlintRatMat::from_square_rows(exact_rows(a, pool)).inverse();
    if (!exact) throw make_matrix_error(MatrixErrorKind::SingularMatrix);
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) out.entries[i * n + j] = pool.float_(BigFloat::from_rational((*exact)[i][j], prec));
    }
    return out;
  }
  const std::vector<BigFloat>& m = lu->lu;
  std::vector<BigFloat> x(n, BigFloat(0.0, prec));
  BigFloat product(prec);
  // Column c of the inverse solves L·U·x = P·e_c.
  for (size_t c = 0; c < n; ++c) {
    charge(budget, n * n);
    poll(budget);
    for (size_t i = 0; i < n; ++i) {
      mpfr_set_si(x[i].get_mutable(), lu->perm[i] == c ? 1 : 0, MPFR_RNDN);
      for (size_t j = 0; j < i; ++j) {
        mpfr_mul(product.get_mutable(), m[i * n + j].get(), x[j].get(), MPFR_RNDN);
        mpfr_sub(x[i].get_mutable(), x[i].get(), product.get(), MPFR_RNDN);
      }
    }
    for (size_t i = n; i-- > 0;) {
      for (size_t j = i + 1; j < n; ++j) {
        mpfr_mul(product.get_mutable(), m[i * n + j].get(), x[j].get(), MPFR_RNDN);
        mpfr_sub(x[i].get_mutable(), x[i].get(), product.get(), MPFR_RNDN);
      }
      mpfr_div(x[i].get_mutable(), x[i].get(), m[i * n + i].get(), MPFR_RNDN);
    }
    for (size_t i = 0; i < n; ++i) out.entries[i * n + c] = pool.float_(x[i]);
  }
  return out;
}

}  // namespace quorvane
