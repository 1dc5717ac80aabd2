#include "core/algebra/expr_exact.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/kernel/queries.hpp"
#include "core/kernel/reachable.hpp"

namespace quorvane {

namespace {

// Q(√d) with the embedding of Q the reading asks for.
struct QuadraticReading : QuadraticField {
  QuadraticNumber from_rational(const BigRat& q) const { return {q, BigRat()}; }
};

}  // namespace

std::optional<BigRat> exact_rational_sqrt(const BigRat& q) {
  std::optional<BigInt> num = BigInt::exact_sqrt(q.numerator());
  if (!num) return std::nullopt;
  std::optional<BigInt> den = BigInt::exact_sqrt(q.denominator());
  if (!den) return std::nullopt;
  return BigRat(*num, *den);
}

std::optional<std::vector<BigRat>> exact_rational_values(const ExprPool& pool, const std::vector<ExprId>& ids,
                                                         Budget* budget) {
  return read_all_in_field(pool, ids, RationalField{}, kExactReadingRules, nullptr, budget);
}

std::optional<SquareRoot> single_square_root(const ExprPool& pool, const std::vector<ExprId>& ids) {
  std::unordered_set<ExprId> seen;
  for (ExprId e : ids) add_reachable(e, pool, seen);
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

std::optional<std::vector<QuadraticNumber>> exact_quadratic_values(const ExprPool& pool,
                                                                   const std::vector<ExprId>& ids,
                                                                   const SquareRoot& root, Budget* budget) {
  const QuadraticReading f{QuadraticField{root.d}};
  FieldReading<QuadraticReading>::Atoms atoms;
  for (const auto& [node, r] : root.multiples) atoms.emplace(node, QuadraticNumber{BigRat(), r});
  return read_all_in_field(pool, ids, f, kExactReadingRules, &atoms, budget);
}

std::optional<std::vector<BigRat>> exact_rational_values_through_root(const ExprPool& pool,
                                                                      const std::vector<ExprId>& ids, Budget* budget) {
  if (std::optional<std::vector<BigRat>> q = exact_rational_values(pool, ids, budget)) return q;
  const std::optional<SquareRoot> root = single_square_root(pool, ids);
  if (!root) return std::nullopt;
  std::optional<std::vector<QuadraticNumber>> z = exact_quadratic_values(pool, ids, *root, budget);
  if (!z) return std::nullopt;
  std::vector<BigRat> out;
  out.reserve(z->size());
  for (QuadraticNumber& v : *z) {
    if (!v.b.is_zero()) return std::nullopt;
    out.push_back(std::move(v.a));
  }
  return out;
}

}  // namespace quorvane
