#include "core/matrix/charpoly_eigen.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/fraction_free.hpp"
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

LambdaPolynomial charpoly(const Matrix& m, ExprPool& pool, Budget* budget) {
  if (!m.is_square()) throw make_eigen_error(EigenErrorKind::NotSquare);
  refuse_undefined_entries(m, pool, budget);
  const size_t n = m.rows;
  const ExprId lambda = fresh_eigen_lambda(pool);
  // Rational entries, however written (pool.integer(3), pool.rational(3, 1),
  // 1/3 as a quotient): the polynomial over Q, written as the simplifier
  // writes the expanded determinant.
  RationalGrid grid;
  if (std::optional<std::vector<RationalRef>> refs = rational_refs(m, pool, grid)) {
    return {simplified(qpoly_to_expr(pool, rational_charpoly(n, *refs, budget), lambda), pool, budget), lambda};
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

namespace {

// A size cap of the exact characteristic polynomial met by an eigen routine:
// their refusal, with their code.
EigenError charpoly_size_refusal(const LimitExceeded& e) {
  EigenError refusal = make_eigen_error(EigenErrorKind::CharPoly, e.what());
  refusal.set_remediation(
      "the exact characteristic polynomial of this matrix passes the size cap the message names, and no "
      "eigenvalue is given from an approximation: use a matrix of smaller entries, or a floating-point "
      "eigenvalue routine where approximate values serve");
  return refusal;
}

}  // namespace

LambdaPolynomial Matrix::characteristic_polynomial_lambda_minus_m(const Matrix& a, ExprPool& pool, Budget* budget) {
  try {
    return charpoly(a, pool, budget);
  } catch (const LimitExceeded& e) {
    // A caller's own budget is its stop, not a cap.
    if (exhausted(budget)) throw;
    throw charpoly_size_refusal(e);
  }
}

CharacteristicFactors characteristic_factors(const Matrix& m, ExprPool& pool, Budget* budget) {
  if (!m.is_square()) throw make_eigen_error(EigenErrorKind::NotSquare);
  // Eigenvalues, eigenvectors, the Jordan form and the exponential all start
  // here: an entry without a value refuses them all.
  refuse_undefined_entries(m, pool, budget);
  RationalGrid grid;
  if (std::optional<std::vector<RationalRef>> refs = rational_refs(m, pool, grid)) {
    const ExprId lambda = fresh_eigen_lambda(pool);
    // det(λ·I − M) over Q, its denominators cleared: the primitive multiple
    // of the monic polynomial, whose numerators are taken over where it has
    // integer coefficients (each may be hundreds of megabytes).
    std::vector<BigRat> monic = rational_charpoly(m.rows, *refs, budget);
    std::vector<BigInt> multiple;
    if (std::all_of(monic.begin(), monic.end(), [](const BigRat& c) { return c.is_integer(); })) {
      multiple.resize(monic.size());
      for (size_t i = 0; i < monic.size(); ++i) mpz_swap(multiple[i].get_mutable(), mpq_numref(monic[i].get_mutable()));
    } else {
      multiple = integer_multiple(monic, budget);
    }
    try {
      return {lambda, factor_z(UniPoly(FlintPoly::from_integer_coeffs(multiple), lambda), budget)};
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
    throw charpoly_size_refusal(e);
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
