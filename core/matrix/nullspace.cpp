#include "core/matrix/nullspace.hpp"

#include <optional>
#include <vector>

#include "core/field/dag_eval.hpp"
#include "core/field/field_pow.hpp"
#include "core/field/rational_field.hpp"
#include "core/kernel/queries.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/equality_normal_form.hpp"
#include "core/matrix/gauss_jordan.hpp"
#include "core/matrix/gaussian_field.hpp"

namespace quorvane {

namespace {

// Largest exponent of a Pow node that the exact readings evaluate.
constexpr int64_t kMaxReadExponent = 0x7FFFFFFF;

// The exponent of a Pow node the exact readings take: an Integer in
// [0, kMaxReadExponent].
std::optional<uint64_t> natural_exponent(const ExprPool& pool, const PowNode& p) {
  std::optional<int64_t> k = as_i64(pool, p.exponent);
  if (!k || *k < 0 || *k > kMaxReadExponent) return std::nullopt;
  return static_cast<uint64_t>(*k);
}

// The exact value of `id` in the field F: Integer and Rational nodes, sums,
// products and natural powers of such values, and the atoms `leaf` knows
// (it answers absent for the others). Absent as soon as any part is.
template <Field F, class Leaf>
std::optional<FieldElement<F>> exact_value(ExprId id, const ExprPool& pool, const F& f, Leaf&& leaf) {
  using Value = std::optional<FieldElement<F>>;
  auto children = [&](ExprId e, std::vector<ExprId>& out) {
    const ExprNode& n = pool.node(e);
    if (const auto* a = n.get_if<AddNode>()) out.insert(out.end(), a->terms.begin(), a->terms.end());
    if (const auto* m = n.get_if<MulNode>()) out.insert(out.end(), m->factors.begin(), m->factors.end());
    if (const auto* p = n.get_if<PowNode>(); p && natural_exponent(pool, *p)) out.push_back(p->base);
  };
  return dag_evaluate<Value>(id, children, [&](ExprId e, const std::vector<const Value*>& kids) -> Value {
    const ExprNode& n = pool.node(e);
    for (const Value* k : kids) {
      if (!k->has_value()) return std::nullopt;
    }
    switch (n.kind()) {
      case NodeKind::Integer:
      case NodeKind::Rational: return f.from_rational(*rational_value(pool, e));
      case NodeKind::Add: {
        FieldElement<F> acc = f.zero();
        for (const Value* k : kids) acc = f.add(acc, **k);
        return acc;
      }
      case NodeKind::Mul: {
        FieldElement<F> acc = f.one();
        for (const Value* k : kids) acc = f.mul(acc, **k);
        return acc;
      }
      case NodeKind::Pow: {
        if (kids.empty()) return std::nullopt;
        return field_pow(f, **kids[0], *natural_exponent(pool, n.as<PowNode>()));
      }
      default: return leaf(e);
    }
  });
}

// Q and Q(i) with the one extra operation the readings need.
struct RationalReading : RationalField {
  BigRat from_rational(const BigRat& q) const { return q; }
};
struct GaussianReading : GaussianField {
  GaussianRational from_rational(const BigRat& q) const { return {q, BigRat()}; }
};

template <class F, class Leaf>
std::optional<std::vector<std::vector<FieldElement<F>>>> read_rows(const Matrix& m, const ExprPool& pool, const F& f,
                                                                   Leaf&& leaf) {
  std::vector<std::vector<FieldElement<F>>> rows(m.rows);
  for (size_t i = 0; i < m.rows; ++i) {
    rows[i].reserve(m.cols);
    for (size_t j = 0; j < m.cols; ++j) {
      std::optional<FieldElement<F>> v = exact_value(m.at(i, j), pool, f, leaf);
      if (!v) return std::nullopt;
      rows[i].push_back(std::move(*v));
    }
  }
  return rows;
}

std::optional<std::vector<std::vector<BigRat>>> rational_rows(const Matrix& m, const ExprPool& pool) {
  return read_rows(m, pool, RationalReading{}, [](ExprId) -> std::optional<BigRat> { return std::nullopt; });
}

std::optional<std::vector<std::vector<GaussianRational>>> gaussian_rows(const Matrix& m, const ExprPool& pool,
                                                                        ExprId unit) {
  const GaussianReading f;
  return read_rows(m, pool, f, [&](ExprId e) -> std::optional<GaussianRational> {
    if (e == unit) return GaussianRational{BigRat(), BigRat::from_i64(1)};
    return std::nullopt;
  });
}

// The basis of the null space of rows in reduced row echelon form: for each
// free column f, 1 at f, −R[k][f] at the pivot column of each pivot row k.
template <class E, class Neg>
std::vector<std::vector<E>> basis_from_reduced(const std::vector<std::vector<E>>& rows, const RowReduction& red,
                                               size_t n, const E& one, const E& zero, Neg&& neg) {
  std::vector<bool> is_pivot(n, false);
  for (size_t c : red.pivot_columns) is_pivot[c] = true;
  std::vector<std::vector<E>> out;
  for (size_t f = 0; f < n; ++f) {
    if (is_pivot[f]) continue;
    std::vector<E> v(n, zero);
    v[f] = one;
    for (size_t k = 0; k < red.pivot_columns.size(); ++k) v[red.pivot_columns[k]] = neg(rows[k][f]);
    out.push_back(std::move(v));
  }
  return out;
}

template <Field F>
std::vector<std::vector<FieldElement<F>>> field_nullspace(const F& f, std::vector<std::vector<FieldElement<F>>> rows,
                                                          size_t n, Budget* budget) {
  const RowReduction red = gauss_jordan(FieldRows<F>{f}, rows, budget);
  return basis_from_reduced(rows, red, n, f.one(), f.zero(), [&](const FieldElement<F>& e) { return f.neg(e); });
}

std::vector<std::vector<ExprId>> symbolic_nullspace(const Matrix& m, ExprPool& pool, Budget* budget) {
  std::vector<std::vector<ExprId>> rows = m.to_rows();
  const RowReduction red = gauss_jordan(ExprRows{pool, budget}, rows, budget);
  const ExprId minus_one = pool.integer_i64(-1);
  return basis_from_reduced(rows, red, m.cols, pool.integer_i64(1), pool.integer_i64(0), [&](ExprId e) {
    return simplified(pool.mul({minus_one, e}), pool, budget);
  });
}

// Whether the simplified entry is zero for the closed form's choice of row:
// structurally, or numerically where the value can be enclosed.
bool entry_is_zero(ExprId s, const ExprPool& pool) { return is_zero_value(s, pool); }

// The closed form of a singular 2×2 matrix that is not zero: [−q, p] for its
// first nonzero row (p, q). Absent when the matrix is zero or not known to be
// singular: its determinant must be zero as the simplifier writes it, in the
// expanded normal form, or numerically.
std::optional<std::vector<Matrix>> nullspace_2x2(const Matrix& m, ExprPool& pool, Budget* budget) {
  const ExprId a = simplified(m.at(0, 0), pool, budget);
  const ExprId b = simplified(m.at(0, 1), pool, budget);
  const ExprId c = simplified(m.at(1, 0), pool, budget);
  const ExprId d = simplified(m.at(1, 1), pool, budget);
  const bool first_row_zero = entry_is_zero(a, pool) && entry_is_zero(b, pool);
  if (first_row_zero && entry_is_zero(c, pool) && entry_is_zero(d, pool)) return std::nullopt;
  const ExprId minus_one = pool.integer_i64(-1);
  const ExprId det =
      simplified(sum2(pool.mul({a, d}), pool.mul({minus_one, pool.mul({b, c})}), pool), pool, budget);
  if (!judged_zero(det, pool, budget)) return std::nullopt;
  const ExprId p = first_row_zero ? c : a;
  const ExprId q = first_row_zero ? d : b;
  return expr_vectors_as_columns({{simplified(pool.mul({minus_one, q}), pool, budget), p}});
}

}  // namespace

std::vector<std::vector<BigRat>> rational_nullspace(RationalGrid rows, size_t cols, Budget* budget) {
  return field_nullspace(RationalField{}, std::move(rows), cols, budget);
}

ExprId imaginary_unit(ExprPool& pool) { return pool.func(FunctionHead::Sqrt, {pool.integer_i64(-1)}); }

std::vector<Matrix> Matrix::nullspace(const Matrix& a, ExprPool& pool, Budget* budget) {
  if (a.rows == 2 && a.cols == 2) {
    if (std::optional<std::vector<Matrix>> closed = nullspace_2x2(a, pool, budget)) return std::move(*closed);
  }
  if (auto rows = rational_rows(a, pool)) {
    return rational_vectors_as_columns(rational_nullspace(std::move(*rows), a.cols, budget), pool);
  }
  const ExprId unit = imaginary_unit(pool);
  if (auto rows = gaussian_rows(a, pool, unit)) {
    return gaussian_vectors_as_columns(field_nullspace(GaussianField{}, std::move(*rows), a.cols, budget), unit, pool,
                                       budget);
  }
  return expr_vectors_as_columns(symbolic_nullspace(a, pool, budget));
}

size_t staged_rank(const Matrix& m, ExprPool& pool, Budget* budget) {
  if (auto rows = rational_rows(m, pool)) {
    const RationalField f;
    return gauss_jordan(FieldRows<RationalField>{f}, *rows, budget).pivot_columns.size();
  }
  if (auto rows = gaussian_rows(m, pool, imaginary_unit(pool))) {
    const GaussianField f;
    return gauss_jordan(FieldRows<GaussianField>{f}, *rows, budget).pivot_columns.size();
  }
  std::vector<std::vector<ExprId>> rows = m.to_rows();
  return gauss_jordan(ExprRows{pool, budget}, rows, budget).pivot_columns.size();
}

}  // namespace quorvane
