// QR by Gram–Schmidt: A = Q·R, Q's columns orthonormal or zero (for the
// Hermitian product where the conjugates are known, else for Σ u_t·v_t), R
// upper triangular, norms exact square roots. Rational matrices are orthogonalised
// over Q, symbolic ones by modified Gram–Schmidt over simplified expressions
// (complex ones by the Hermitian product where the conjugates are known).
#include <algorithm>
#include <optional>
#include <string>

#include "core/algebra/polled_arithmetic.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/sign.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/float_lu.hpp"
#include "core/matrix/matrix.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/matrix/rational_grid.hpp"
#include "core/poly/generator_poly.hpp"

namespace quorvane {

namespace {


// Rational columns are orthogonalised over Q without normalising (u_j and
// its squared norm s_j exact), so a dependent column is recognised exactly;
// only then do the square roots enter: q_j = u_j·√s_j / s_j, R(i, j) =
// ⟨u_i, a_j⟩·√s_i / s_i, R(j, j) = √s_j.
QrResult rational_qr(const RationalGrid& g, size_t m, size_t n, ExprPool& pool, Budget* budget) {
  RationalGrid u;  // orthogonal columns
  std::vector<BigRat> norms;
  Matrix r = Matrix::zeros(n, n, pool);
  std::vector<std::vector<ExprId>> q_columns;
  const ExprId zero = pool.integer_i64(0);
  // Each product, sum and quotient of fractions of millions of bits is a gcd
  // of seconds: they hear Ctrl-C during them.
  const PolledRationalField q(budget);
  for (size_t j = 0; j < n; ++j) {
    std::vector<BigRat> v(m);
    for (size_t t = 0; t < m; ++t) v[t] = g[t][j];
    for (size_t i = 0; i < j; ++i) {
      if (norms[i].is_zero()) continue;
      BigRat dot;
      for (size_t t = 0; t < m; ++t) dot = q.add(dot, q.mul(u[i][t], v[t]));
      dot = q.div(dot, norms[i]);
      r.entries[i * n + j] = simplified(pool.mul({rational_node(dot, pool), rational_sqrt_expr(norms[i], pool, budget)}), pool, budget);
      for (size_t t = 0; t < m; ++t) v[t] = q.sub(v[t], q.mul(dot, u[i][t]));
    }
    BigRat s;
    for (size_t t = 0; t < m; ++t) s = q.add(s, q.mul(v[t], v[t]));
    std::vector<ExprId> qj(m, zero);
    if (!s.is_zero()) {
      const ExprId root = rational_sqrt_expr(s, pool, budget);
      r.entries[j * n + j] = root;
      for (size_t t = 0; t < m; ++t) qj[t] = simplified(pool.mul({rational_node(q.div(v[t], s), pool), root}), pool, budget);
    }
    u.push_back(std::move(v));
    norms.push_back(std::move(s));
    q_columns.push_back(std::move(qj));
  }
  return {Matrix::from_columns(q_columns, m), std::move(r)};
}

// A quotient of the generators' polynomials as a simplified expression.
ExprId fraction_expr(const GeneratorFraction& f, ExprPool& pool, Budget* budget) {
  return simplified(f.to_expr(pool), pool, budget);
}

// How complex conjugation acts on the generators, where the domains tell:
// a generator proven real is its own conjugate, a square root of a negative
// rational (sqrt(-1), sqrt(-2)) goes to its negative. Absent when some
// generator's conjugate is not known (a Complex symbol, sqrt(x)).
// The conjugation: which generators it negates, and for those g = sqrt(b)
// (b a negative integer) the value b of g², by which a product g·conj(g)
// becomes the number it is.
struct Conjugation {
  std::vector<bool> negated;
  std::vector<BigInt> squares;
};

std::optional<Conjugation> conjugation_of(const std::vector<ExprId>& vars, const ExprPool& pool) {
  Conjugation c{std::vector<bool>(vars.size(), false), std::vector<BigInt>(vars.size())};
  for (size_t k = 0; k < vars.size(); ++k) {
    if (proven_real(pool, vars[k])) continue;
    const std::optional<GeneratorRoot> root = generator_root(pool, vars[k]);
    const std::optional<BigRat> base = root ? rational_value(pool, root->base) : std::nullopt;
    if (base && base->sign() > 0) continue;  // a root of a positive rational is real
    if (!base || base->sign() >= 0 || !base->is_integer() || root->q != 2 || root->p != 1) return std::nullopt;
    c.negated[k] = true;
    c.squares[k] = base->numerator();
  }
  return c;
}

MultiPoly conjugate(const MultiPoly& f, const Conjugation& c) {
  std::vector<std::pair<ExponentKey, BigInt>> terms = f.terms();
  for (auto& [key, coeff] : terms) {
    uint64_t odd = 0;
    for (size_t k = 0; k < key.size() && k < c.negated.size(); ++k) odd += c.negated[k] ? key[k] : 0;
    if (odd % 2 == 1) coeff = -coeff;
  }
  return MultiPoly::from_terms(f.vars(), terms);
}

// g^e = b^(e div 2)·g^(e mod 2) for the negated generators g = sqrt(b).
MultiPoly reduce_squares(const MultiPoly& f, const Conjugation& c) {
  std::vector<std::pair<ExponentKey, BigInt>> terms = f.terms();
  bool changed = false;
  for (auto& [key, coeff] : terms) {
    for (size_t k = 0; k < key.size() && k < c.negated.size(); ++k) {
      if (!c.negated[k] || key[k] < 2) continue;
      for (uint64_t e = key[k] / 2; e > 0; --e) coeff *= c.squares[k];
      key[k] %= 2;
      changed = true;
    }
    while (!key.empty() && key.back() == 0) key.pop_back();
  }
  return changed ? MultiPoly::from_terms(f.vars(), terms) : f;  // like keys are added
}

// Σ conj(a_t)·b_t, the Hermitian product, where `negated` gives the
// conjugation; Σ a_t·b_t without it (every generator real: the same).
GeneratorFraction dot(const std::vector<GeneratorFraction>& a, const std::vector<GeneratorFraction>& b,
                      const std::vector<ExprId>& vars, const Conjugation* conj) {
  GeneratorFraction acc{MultiPoly(vars), MultiPoly::constant(vars, 1)};
  for (size_t t = 0; t < a.size(); ++t) {
    if (conj == nullptr) {
      acc = acc + a[t] * b[t];
    } else {
      acc = acc + GeneratorFraction{conjugate(a[t].num, *conj), conjugate(a[t].den, *conj)} * b[t];
    }
  }
  if (conj == nullptr) return acc;
  return GeneratorFraction::reduced(reduce_squares(acc.num, *conj), reduce_squares(acc.den, *conj));
}

// A column whose squared norm is zero is a zero column of Q only when the
// column itself is zero: over complex values Σ v_t² vanishes for (1, i).
// Such a column cannot be normalised by this product.
void require_zero_column(const std::vector<ExprId>& v, size_t j, ExprPool& pool, Budget* budget) {
  for (ExprId e : v) {
    if (entry_is_zero(e, pool, budget)) continue;
    LinearAlgebraError error = make_linear_algebra_error(
        LinearAlgebraErrorKind::Factorization,
        "QR: column " + std::to_string(j) +
            " is not zero, but the sum of the squares of its entries is zero (complex entries whose conjugates are "
            "not known)");
    error.set_remediation(
        "QR conjugates an entry only when its conjugate is known: use Real symbols for the real and imaginary "
        "parts (pool.symbol(name) is Real) and write the imaginary unit as sqrt(-1), an imaginary square root as "
        "an integer one (sqrt(-1)/2, not sqrt(-1/4)); the Hermitian product then applies");
    throw error;
  }
}

// The rational path's scheme over Q(generators): orthogonal columns and
// their squared norms exact, square roots only in the output.
QrResult generator_qr(const Matrix& a, const GeneratorPolys& polys, ExprPool& pool, Budget* budget) {
  const size_t m = a.rows;
  const size_t n = a.cols;
  const std::vector<ExprId>& vars = polys.generators;
  // Complex entries are orthogonalised by the Hermitian product where the
  // conjugates are known; otherwise by Σ a_t·b_t, which is the same for real
  // values, and which no nonzero column may make vanish.
  const std::optional<Conjugation> conjugation = conjugation_of(vars, pool);
  const Conjugation* conj =
      conjugation && std::find(conjugation->negated.begin(), conjugation->negated.end(), true) !=
                         conjugation->negated.end()
          ? &*conjugation
          : nullptr;
  const bool bilinear = !conjugation;
  std::vector<std::vector<GeneratorFraction>> u;
  std::vector<GeneratorFraction> norms;
  std::vector<ExprId> roots;
  Matrix r = Matrix::zeros(n, n, pool);
  std::vector<std::vector<ExprId>> q_columns;
  const ExprId zero = pool.integer_i64(0);
  for (size_t j = 0; j < n; ++j) {
    std::vector<GeneratorFraction> v;
    v.reserve(m);
    for (size_t t = 0; t < m; ++t) v.push_back(GeneratorFraction::polynomial(polys.values[t * n + j]));
    for (size_t i = 0; i < j; ++i) {
      if (roots[i] == zero) continue;
      const GeneratorFraction mu = dot(u[i], v, vars, conj) / norms[i];
      r.entries[i * n + j] = simplified(pool.mul({fraction_expr(mu, pool, budget), roots[i]}), pool, budget);
      for (size_t t = 0; t < m; ++t) v[t] = v[t] - mu * u[i][t];
    }
    GeneratorFraction s = dot(v, v, vars, conj);
    std::vector<ExprId> qj(m, zero);
    ExprId root = zero;
    // A column that depends on the earlier ones through relations of the
    // generators (sqrt(2)·[sqrt(2), 1] against [2, sqrt(2)]) leaves a nonzero
    // fraction of zero value: it is a zero column, not a divisor. A norm the
    // zero test cannot decide stops the decomposition (entry_is_zero).
    const ExprId s_value = s.num.is_zero() ? zero : fraction_expr(s, pool, budget);
    if (entry_is_zero(s_value, pool, budget)) {
      if (bilinear) {
        std::vector<ExprId> column;
        column.reserve(m);
        for (const GeneratorFraction& f : v) column.push_back(f.num.is_zero() ? zero : fraction_expr(f, pool, budget));
        require_zero_column(column, j, pool, budget);
      }
    } else {
      root = simplified(pool.func(FunctionHead::Sqrt, {s_value}), pool, budget);
      r.entries[j * n + j] = root;
      for (size_t t = 0; t < m; ++t) qj[t] = simplified(pool.mul({fraction_expr(v[t] / s, pool, budget), root}), pool, budget);
    }
    u.push_back(std::move(v));
    norms.push_back(std::move(s));
    roots.push_back(root);
    q_columns.push_back(std::move(qj));
  }
  return {Matrix::from_columns(q_columns, m), std::move(r)};
}

// A matrix of numbers with a Float among them is factored in floating point,
// at the widest Float's precision, by modified Gram–Schmidt over Float
// values with a second pass of projections: a Float is an approximation,
// and exact work on its binary value (or the zero test on sums of rounded
// products) only costs. A column whose residue is within rounding of its
// norm is dependent: a zero column of Q and a zero on R's diagonal. Absent
// unless every entry is an Integer, a Rational or a Float, and one is a
// Float.
std::optional<QrResult> float_qr(const Matrix& a, ExprPool& pool, Budget* budget) {
  std::optional<std::vector<BigFloat>> values = float_entries(a, pool);
  if (!values) return std::nullopt;
  const mpfr_prec_t prec = values->front().precision();
  const size_t m = a.rows;
  const size_t n = a.cols;
  std::vector<std::vector<BigFloat>> q(n);  // the columns of Q
  std::vector<BigFloat> r(n * n, BigFloat(0.0, prec));
  BigFloat product(prec);
  for (size_t j = 0; j < n; ++j) {
    charge(budget, m * (j + 1));
    poll(budget);
    std::vector<BigFloat> v;
    v.reserve(m);
    for (size_t t = 0; t < m; ++t) v.push_back(std::move((*values)[t * n + j]));
    BigFloat column_norm(0.0, prec);
    for (size_t t = 0; t < m; ++t) mpfr_fma(column_norm.get_mutable(), v[t].get(), v[t].get(), column_norm.get(), MPFR_RNDN);
    mpfr_sqrt(column_norm.get_mutable(), column_norm.get(), MPFR_RNDN);
    // Two passes of projections ("twice is enough"): one leaves v off
    // orthogonal by the condition number times the rounding (Hilbert
    // matrices lost it all at order 12); the second restores it to rounding.
    BigFloat c(prec);
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < j; ++i) {
        mpfr_set_zero(c.get_mutable(), 1);
        for (size_t t = 0; t < m; ++t) mpfr_fma(c.get_mutable(), q[i][t].get(), v[t].get(), c.get(), MPFR_RNDN);
        BigFloat& rij = r[i * n + j];
        mpfr_add(rij.get_mutable(), rij.get(), c.get(), MPFR_RNDN);
        for (size_t t = 0; t < m; ++t) {
          mpfr_mul(product.get_mutable(), c.get(), q[i][t].get(), MPFR_RNDN);
          mpfr_sub(v[t].get_mutable(), v[t].get(), product.get(), MPFR_RNDN);
        }
      }
    }
    BigFloat& norm = r[j * n + j];
    for (size_t t = 0; t < m; ++t) mpfr_fma(norm.get_mutable(), v[t].get(), v[t].get(), norm.get(), MPFR_RNDN);
    mpfr_sqrt(norm.get_mutable(), norm.get(), MPFR_RNDN);
    // A residue within the rounding of the column's own projections is a
    // dependent column: normalised, its noise would be a unit column of Q
    // along the earlier ones. Its bound: (m + n)·2^(4 − precision) times
    // the column's norm, well above the error Gram–Schmidt makes.
    BigFloat noise(prec);
    mpfr_mul_ui(noise.get_mutable(), column_norm.get(), static_cast<unsigned long>(m + n), MPFR_RNDN);
    mpfr_mul_2si(noise.get_mutable(), noise.get(), 4 - static_cast<long>(prec), MPFR_RNDN);
    if (mpfr_cmp(norm.get(), noise.get()) <= 0) mpfr_set_zero(norm.get_mutable(), 1);
    if (!norm.is_zero()) {
      for (size_t t = 0; t < m; ++t) mpfr_div(v[t].get_mutable(), v[t].get(), norm.get(), MPFR_RNDN);
    }
    q[j] = std::move(v);
  }
  // A zero column of Q and its zero norm are the Integer 0, as on every route.
  const ExprId zero = pool.integer_i64(0);
  std::vector<std::vector<ExprId>> q_columns(n);
  Matrix rm = Matrix::zeros(n, n, pool);
  for (size_t j = 0; j < n; ++j) {
    const bool zero_column = r[j * n + j].is_zero();
    q_columns[j].reserve(m);
    for (size_t t = 0; t < m; ++t) q_columns[j].push_back(zero_column ? zero : pool.float_(q[j][t]));
    for (size_t i = 0; i <= j; ++i) rm.entries[i * n + j] = i == j && zero_column ? zero : pool.float_(r[i * n + j]);
  }
  return QrResult{Matrix::from_columns(q_columns, m), std::move(rm)};
}

}  // namespace

QrResult Matrix::qr(const Matrix& a, ExprPool& pool, Budget* budget) {
  const size_t m = a.rows;
  const size_t n = a.cols;
  if (n == 0) return {Matrix{{}, m, 0}, Matrix{}};
  refuse_undefined_entries(a, pool, budget);
  if (std::optional<RationalGrid> grid = rational_grid(a, pool)) return rational_qr(*grid, m, n, pool, budget);
  if (std::optional<QrResult> factors = float_qr(a, pool, budget)) return std::move(*factors);
  if (std::optional<GeneratorPolys> polys = entries_as_generator_polys(a.entries, pool, budget)) {
    return generator_qr(a, *polys, pool, budget);
  }
  // Entries that do not commute: modified Gram–Schmidt on the expressions.
  Matrix r = zeros(n, n, pool);
  std::vector<std::vector<ExprId>> q_columns;
  q_columns.reserve(n);
  const ExprId zero = pool.integer_i64(0);
  for (size_t j = 0; j < n; ++j) {
    std::vector<ExprId> v = a.column(j);
    for (size_t i = 0; i < j; ++i) {
      const std::vector<ExprId>& qi = q_columns[i];
      std::vector<ExprId> terms;
      terms.reserve(m);
      for (size_t t = 0; t < m; ++t) terms.push_back(simplified(product2(qi[t], v[t], pool), pool, budget));
      const ExprId rij = simplified(pool.add(std::move(terms)), pool, budget);
      r.entries[i * n + j] = rij;
      const ExprId minus_one = pool.integer_i64(-1);
      for (size_t t = 0; t < m; ++t) {
        v[t] = pool.add_pair(v[t], pool.mul({minus_one, pool.mul({rij, qi[t]})}));
      }
    }
    std::vector<ExprId> squares;
    squares.reserve(m);
    for (size_t t = 0; t < m; ++t) squares.push_back(simplified(pool.mul({v[t], v[t]}), pool, budget));
    const ExprId s = simplified(pool.add(std::move(squares)), pool, budget);
    std::vector<ExprId> qj(m, zero);
    // A zero missed here would put sqrt(0)^-1 into Q.
    if (entry_is_zero(s, pool, budget)) {
      require_zero_column(v, j, pool, budget);
      r.entries[j * n + j] = zero;
    } else {
      const ExprId nrm = simplified(pool.func(FunctionHead::Sqrt, {s}), pool, budget);
      r.entries[j * n + j] = nrm;
      const ExprId inv = simplified_inverse(nrm, pool, budget);
      for (size_t t = 0; t < m; ++t) qj[t] = pool.mul({inv, v[t]});
    }
    q_columns.push_back(std::move(qj));
  }
  return {from_columns(q_columns, m), std::move(r)};
}

}  // namespace quorvane
