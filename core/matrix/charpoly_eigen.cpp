#include "core/matrix/charpoly_eigen.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/polled_arithmetic.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/errors/area_error.hpp"
#include "core/flint/rat_mat.hpp"
#include "core/kernel/queries.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/matrix/rational_grid.hpp"
#include "core/poly/unipoly.hpp"
#include "core/render/display.hpp"
#include "core/zero_test/equality_normal_form.hpp"

namespace quorvane {

namespace {

// The two roots of a·x² + b·x + c (integers, a ≠ 0, irreducible), in closed form.
std::pair<ExprId, ExprId> quadratic_roots(const BigInt& a, const BigInt& b, const BigInt& c, ExprPool& pool,
                                          Budget* budget) {
  const ExprId minus_one = pool.integer_i64(-1);
  auto sqrt_of = [&](ExprId w) { return simplified(pool.func(FunctionHead::Sqrt, {w}), pool, budget); };
  if (b.is_zero()) {
    // ±sqrt(−c/a).
    BigInt minus_c = c;
    const BigRat q(minus_c.negate(), a);
    const ExprId s = sqrt_of(rational_to_expr(pool, q));
    return {s, simplified(pool.mul({minus_one, s}), pool, budget)};
  }
  // (−b ± sqrt(b² − 4ac)) / (2a).
  const BigInt disc = b * b - BigInt(int64_t{4}) * a * c;
  const ExprId sd = sqrt_of(pool.integer(disc));
  BigInt minus_b = b;
  const ExprId nb = pool.integer(minus_b.negate());
  const ExprId h = pool.rational(BigInt(int64_t{1}), BigInt(int64_t{2}) * a);
  const ExprId plus = simplified(sum2(nb, sd, pool), pool, budget);
  const ExprId minus = simplified(sum2(nb, simplified(pool.mul({minus_one, sd}), pool, budget), pool), pool, budget);
  return {simplified(pool.mul({h, plus}), pool, budget), simplified(pool.mul({h, minus}), pool, budget)};
}

}  // namespace

ExprId fresh_eigen_lambda(ExprPool& pool) { return pool.fresh_symbol("__eigen_lambda_", Domain::Complex); }

std::pair<ExprId, ExprId> order_by_text(ExprId a, ExprId b, const ExprPool& pool) {
  // std::string compares its chars as unsigned bytes, a proper prefix first.
  if (to_plain(pool, b) < to_plain(pool, a)) return {b, a};
  return {a, b};
}

// FLINT's characteristic polynomial is one call: on entries of millions of
// bits it runs for seconds deaf to Ctrl-C. Such a matrix M goes by
// Berkowitz's division-free recurrence over Z on A = D·M (D the least common
// multiple of the denominators), polling before every product of large
// operands: det(λ·I − A) = Σ a_i·λ^(n−i) gives D^n·det(λ·I − M) =
// Σ a_i·D^(n−i)·λ^(n−i), an integer multiple of the polynomial, lowest
// degree first. Absent for a matrix without a large entry.
std::optional<std::vector<BigInt>> polled_charpoly_multiple(const RationalGrid& g, Budget* budget) {
  if (!has_large_entry(g)) return std::nullopt;
  const size_t n = g.size();
  auto mul = [&](const BigInt& x, const BigInt& y) {
    poll_if_large(budget, x.bit_length() + y.bit_length());
    return x * y;
  };
  BigInt d(int64_t{1});
  for (const std::vector<BigRat>& row : g) {
    for (const BigRat& q : row) {
      poll_if_large(budget, d.bit_length() + q.denominator_bits());
      d = BigInt::lcm(d, q.denominator());
    }
  }
  std::vector<std::vector<BigInt>> a(n, std::vector<BigInt>(n));
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      poll_if_large(budget, d.bit_length() + g[i][j].numerator_bits());
      if (g[i][j].is_integer()) {
        a[i][j] = mul(g[i][j].numerator(), d);
      } else {
        BigInt cofactor;
        mpz_divexact(cofactor.get_mutable(), d.get(), g[i][j].denominator().get());
        a[i][j] = mul(cofactor, g[i][j].numerator());
      }
    }
  }
  // p: det(λ·I − A_k) of the leading k×k block, highest degree first.
  std::vector<BigInt> p{BigInt(int64_t{1})};
  for (size_t k = 0; k < n; ++k) {
    // The first column of the Toeplitz step: 1, −a_kk, −R·C, −R·A_k·C, …
    // with R, C the new row and column beside the block A_k.
    std::vector<BigInt> s{BigInt(int64_t{1}), -a[k][k]};
    std::vector<BigInt> w(k);
    for (size_t t = 0; t < k; ++t) w[t] = a[t][k];
    for (size_t j = 0; j < k; ++j) {
      BigInt acc;
      for (size_t t = 0; t < k; ++t) acc += mul(a[k][t], w[t]);
      s.push_back(-acc);
      if (j + 1 == k) break;
      std::vector<BigInt> next(k);
      for (size_t r = 0; r < k; ++r) {
        for (size_t t = 0; t < k; ++t) next[r] += mul(a[r][t], w[t]);
      }
      w = std::move(next);
    }
    std::vector<BigInt> q(k + 2);
    for (size_t i = 0; i < k + 2; ++i) {
      for (size_t j = 0; j <= std::min(i, k); ++j) q[i] += mul(s[i - j], p[j]);
    }
    p = std::move(q);
  }
  std::vector<BigInt> out(n + 1);
  BigInt power(int64_t{1});
  for (size_t degree = 0; degree <= n; ++degree) {
    out[degree] = mul(p[n - degree], power);
    if (degree < n) power = mul(power, d);
  }
  return out;
}

namespace {

// det(λ·I − M) over Q for a matrix of rational numbers, lowest degree first
// and monic: FLINT's characteristic polynomial, or Berkowitz's polled
// recurrence on entries of millions of bits (polled_charpoly_multiple).
std::vector<BigRat> rational_charpoly(const RationalGrid& grid, Budget* budget) {
  if (grid.empty()) return {BigRat::from_i64(1)};
  if (std::optional<std::vector<BigInt>> multiple = polled_charpoly_multiple(grid, budget)) {
    const BigInt& lead = multiple->back();
    std::vector<BigRat> c;
    c.reserve(multiple->size());
    const PolledIntegerRing z(budget);
    for (const BigInt& a : *multiple) c.push_back(z.fraction(a, lead));
    return c;
  }
  return FlintRatMat::from_square_rows(grid).charpoly().to_rationals();
}

}  // namespace

LambdaPolynomial charpoly(const Matrix& m, ExprPool& pool, Budget* budget) {
  if (!m.is_square()) throw make_eigen_error(EigenErrorKind::NotSquare);
  refuse_undefined_entries(m, pool, budget);
  const size_t n = m.rows;
  const ExprId lambda = fresh_eigen_lambda(pool);
  // Rational entries, however written (pool.integer(3), pool.rational(3, 1),
  // 1/3 as a quotient): the polynomial over Q, written as the simplifier
  // writes the expanded determinant.
  if (std::optional<RationalGrid> grid = rational_grid(m, pool)) {
    return {simplified(qpoly_to_expr(pool, rational_charpoly(*grid, budget), lambda), pool, budget), lambda};
  }
  const ExprId minus_one = pool.integer_i64(-1);
  Matrix shifted = m;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      const ExprId neg = pool.mul({minus_one, m.at(i, j)});
      shifted.entries[i * n + j] = i == j ? pool.add_pair(lambda, neg) : neg;
    }
  }
  ExprId d;
  try {
    d = Matrix::det(shifted, pool, budget);
  } catch (const MatrixError&) {
    throw make_eigen_error(EigenErrorKind::NotSquare);
  }
  return {simplified(d, pool, budget), lambda};
}

LambdaPolynomial Matrix::characteristic_polynomial_lambda_minus_m(const Matrix& a, ExprPool& pool, Budget* budget) {
  return charpoly(a, pool, budget);
}

CharacteristicFactors characteristic_factors(const Matrix& m, ExprPool& pool, Budget* budget) {
  if (!m.is_square()) throw make_eigen_error(EigenErrorKind::NotSquare);
  // Eigenvalues, eigenvectors, the Jordan form and the exponential all start
  // here: an entry without a value refuses them all.
  refuse_undefined_entries(m, pool, budget);
  if (std::optional<RationalGrid> grid = rational_grid(m, pool)) {
    const ExprId lambda = fresh_eigen_lambda(pool);
    // det(λ·I − M) over Q, its denominators cleared.
    std::optional<std::vector<BigInt>> multiple = polled_charpoly_multiple(*grid, budget);
    if (!multiple) multiple = integer_multiple(rational_charpoly(*grid, budget));
    try {
      return {lambda, factor_z(UniPoly(FlintPoly::from_integer_coeffs(*multiple), lambda), budget)};
    } catch (const FactorError& e) {
      throw make_eigen_error(EigenErrorKind::Factorization, e.message());
    }
  }
  LambdaPolynomial p = charpoly(m, pool, budget);
  std::optional<UniPoly> q;
  try {
    q = UniPoly::from_symbolic_rational(p.polynomial, p.lambda, pool, budget);
  } catch (const ConversionError& e) {
    // Irrational entries can cancel only once the products are expanded:
    // (λ − √2)·(λ + √2) − 1 is λ² − 3.
    try {
      q = UniPoly::from_symbolic_rational(equality_normal_form(p.polynomial, pool, budget), p.lambda, pool, budget);
    } catch (const ConversionError&) {
      // Rationals are read exactly, so the coefficient refused is a Float's:
      // an approximation has no exact characteristic polynomial.
      if (e.kind() == ConversionErrorKind::NonIntegerCoefficient) {
        EigenError refusal = make_eigen_error(
            EigenErrorKind::CharPoly, "an entry is a Float, and eigenvalues are found exactly, as the roots of the "
                                      "exact characteristic polynomial");
        refusal.set_remediation(
            "write each Float entry as the exact number it stands for (pool.rational(1, 2) for 0.5) to get exact "
            "eigenvalues, or use a floating-point eigenvalue routine where approximate values serve");
        throw refusal;
      }
      throw make_eigen_error(EigenErrorKind::CharPoly, e.message());
    }
  }
  try {
    return {p.lambda, factor_z(*q, budget)};
  } catch (const FactorError& e) {
    throw make_eigen_error(EigenErrorKind::Factorization, e.message());
  }
}

std::vector<Eigenvalue> Matrix::eigenvals(const Matrix& a, ExprPool& pool, Budget* budget) {
  UniPolyFactorization factors;
  try {
    factors = characteristic_factors(a, pool, budget).factors;
  } catch (const LimitExceeded& e) {
    // A size cap of the exact characteristic polynomial is the eigen
    // routines' refusal, with their code; a caller's own budget is its stop.
    if (exhausted(budget)) throw;
    EigenError refusal = make_eigen_error(EigenErrorKind::CharPoly, e.what());
    refusal.set_remediation(
        "the exact characteristic polynomial of this matrix passes the size cap the message names, and no "
        "eigenvalue is given from an approximation: use a matrix of smaller entries, or a floating-point "
        "eigenvalue routine where approximate values serve");
    throw refusal;
  }
  std::vector<Eigenvalue> out;
  for (const auto& [f, k] : factors.factors) {
    const std::vector<BigInt> c = f.integer_coefficients();
    switch (f.degree()) {
      case 0: break;
      case 1: out.push_back({rational_to_expr(pool, -BigRat(c[0], c[1])), k}); break;  // 0 is 0, not 0/1
      case 2: {
        const auto [r1, r2] = quadratic_roots(c[2], c[1], c[0], pool, budget);
        const auto [first, second] = order_by_text(r1, r2, pool);
        out.push_back({first, k});
        out.push_back({second, k});
        break;
      }
      default:
        throw make_eigen_error(EigenErrorKind::IrreducibleFactor, std::to_string(f.degree()));
    }
  }
  std::vector<std::pair<std::string, Eigenvalue>> keyed;
  keyed.reserve(out.size());
  for (const Eigenvalue& e : out) keyed.emplace_back(to_plain(pool, e.value), e);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].second;
  return out;
}

}  // namespace quorvane
