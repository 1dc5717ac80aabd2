#include "core/matrix/exact_reading.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/algebra/dag_eval.hpp"
#include "core/algebra/field_pow.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/reachable.hpp"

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

// The exact values of `ids` in the field F: Integer and Rational nodes, sums,
// products and natural powers of such values, and the atoms `leaf` knows
// (it answers absent for the others); a value is absent as soon as any part
// is. Shared sub-expressions (the entries of a product of matrices) are
// evaluated once.
template <Field F, class Leaf>
std::vector<std::optional<FieldElement<F>>> exact_values(const std::vector<ExprId>& ids, const ExprPool& pool,
                                                         const F& f, Leaf&& leaf) {
  using Value = std::optional<FieldElement<F>>;
  auto children = [&](ExprId e, std::vector<ExprId>& out) {
    const ExprNode& n = pool.node(e);
    if (const auto* a = n.get_if<AddNode>()) out.insert(out.end(), a->terms.begin(), a->terms.end());
    if (const auto* m = n.get_if<MulNode>()) out.insert(out.end(), m->factors.begin(), m->factors.end());
    if (const auto* p = n.get_if<PowNode>(); p && natural_exponent(pool, *p)) out.push_back(p->base);
  };
  return dag_evaluate_all<Value>(ids, children, [&](ExprId e, const std::vector<const Value*>& kids) -> Value {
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

// Q and Q(√d) with the one extra operation the readings need.
struct RationalReading : RationalField {
  BigRat from_rational(const BigRat& q) const { return q; }
};
struct QuadraticReading : QuadraticField {
  QuadraticNumber from_rational(const BigRat& q) const { return {q, BigRat()}; }
};

template <class F, class Leaf>
std::optional<std::vector<std::vector<FieldElement<F>>>> read_rows(const Matrix& m, const ExprPool& pool, const F& f,
                                                                   Leaf&& leaf) {
  std::vector<std::optional<FieldElement<F>>> values = exact_values(m.entries, pool, f, leaf);
  std::vector<std::vector<FieldElement<F>>> rows(m.rows);
  for (size_t i = 0; i < m.rows; ++i) {
    rows[i].reserve(m.cols);
    for (size_t j = 0; j < m.cols; ++j) {
      std::optional<FieldElement<F>>& v = values[i * m.cols + j];
      if (!v) return std::nullopt;
      rows[i].push_back(std::move(*v));
    }
  }
  return rows;
}

}  // namespace

std::optional<RationalGrid> exact_rational_rows(const Matrix& m, const ExprPool& pool) {
  return read_rows(m, pool, RationalReading{}, [](ExprId) -> std::optional<BigRat> { return std::nullopt; });
}

std::optional<SquareRoot> single_square_root(const Matrix& m, const ExprPool& pool) {
  std::unordered_set<ExprId> seen;
  for (ExprId e : m.entries) add_reachable(e, pool, seen);
  std::vector<std::pair<ExprId, BigRat>> roots;
  for (ExprId e : seen) {
    std::optional<ExprId> arg = unary_call_arg(pool, e, FunctionHead::Sqrt);
    if (!arg) continue;
    std::optional<BigRat> d = rational_value(pool, *arg);
    if (!d || exact_rational_sqrt(*d)) return std::nullopt;
    roots.emplace_back(e, std::move(*d));
  }
  if (roots.empty()) return std::nullopt;
  // The base root: least |d|, then least id, so the choice does not hang on
  // the order of the walk.
  const auto base = std::min_element(roots.begin(), roots.end(), [](const auto& x, const auto& y) {
    const BigRat ax = x.second.abs(), ay = y.second.abs();
    return ax != ay ? ax < ay : x.first < y.first;
  });
  SquareRoot found{base->first, base->second, {}};
  for (const auto& [node, d] : roots) {
    // sqrt(d_k) = r·sqrt(d) for the principal roots when d_k/d = r² with r > 0.
    const BigRat ratio = d / found.d;
    std::optional<BigRat> r = ratio.sign() > 0 ? exact_rational_sqrt(ratio) : std::nullopt;
    if (!r) return std::nullopt;
    found.multiples.emplace(node, std::move(*r));
  }
  return found;
}

std::optional<QuadraticRows> exact_quadratic_rows(const Matrix& m, const ExprPool& pool) {
  std::optional<SquareRoot> root = single_square_root(m, pool);
  if (!root) return std::nullopt;
  const QuadraticReading f{QuadraticField{root->d}};
  auto rows = read_rows(m, pool, f, [&](ExprId e) -> std::optional<QuadraticNumber> {
    const auto it = root->multiples.find(e);
    if (it == root->multiples.end()) return std::nullopt;
    return QuadraticNumber{BigRat(), it->second};
  });
  if (!rows) return std::nullopt;
  return QuadraticRows{std::move(*root), std::move(*rows)};
}

std::optional<bool> exactly_zero(ExprId e, const ExprPool& pool) {
  const Matrix m = Matrix::from_columns({{e}}, 1);
  if (std::optional<RationalGrid> q = exact_rational_rows(m, pool)) return (*q)[0][0].is_zero();
  if (std::optional<QuadraticRows> q = exact_quadratic_rows(m, pool)) {
    return q->rows[0][0].a.is_zero() && q->rows[0][0].b.is_zero();
  }
  return std::nullopt;
}

}  // namespace quorvane
