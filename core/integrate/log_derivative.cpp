#include "core/integrate/log_derivative.hpp"

#include <utility>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/diff/diff.hpp"
#include "core/integrate/predicates.hpp"
#include "core/kernel/queries.hpp"
#include "core/risch/tower.hpp"

namespace quorvane {

namespace {

constexpr size_t kMaxFactorsRead = 4096;

// f as θ^n · r: the power count n and the rest r; absent when f has another
// shape, an exponent does not fit 64 bits or the powers add up to 0. A
// product is read as the product of its factors' powers: nested products
// and Integer powers of products are taken apart (1/(x·log(x)) is
// x^(−1)·log(x)^(−1)), each other factor joining the rest as it stands, or
// as its power.
std::optional<std::pair<BigInt, ExprId>> split_powers(ExprPool& pool, ExprId f, ExprId theta) {
  if (f == theta) return std::make_pair(BigInt(1), pool.integer_i64(1));
  if (const auto* p = pool.node(f).get_if<PowNode>(); p != nullptr && p->base == theta) {
    const std::optional<int64_t> k = integer_exponent(pool, p->exponent);
    if (!k || *k == 0) return std::nullopt;
    return std::make_pair(BigInt(*k), pool.integer_i64(1));
  }
  if (pool.kind(f) != NodeKind::Mul) return std::nullopt;
  BigInt count;
  std::vector<ExprId> rest;
  // (factor, the power it is raised to), last first; the power of a factor
  // nested in Integer powers is their product, kept exact.
  std::vector<std::pair<ExprId, BigInt>> pending{{f, BigInt(1)}};
  size_t read = 0;
  while (!pending.empty()) {
    // The reading follows the tree: a product shared at every level doubles
    // it, so it gives up past a fixed count.
    if (++read > kMaxFactorsRead) return std::nullopt;
    auto [g, k] = std::move(pending.back());
    pending.pop_back();
    const ExprNode& n = pool.node(g);
    if (const auto* m = n.get_if<MulNode>()) {
      for (size_t i = m->factors.size(); i-- > 0;) pending.emplace_back(m->factors[i], k);
      continue;
    }
    const auto* p = n.get_if<PowNode>();
    if (p != nullptr && pool.kind(p->exponent) == NodeKind::Integer &&
        (p->base == theta || pool.kind(p->base) == NodeKind::Mul)) {
      const std::optional<int64_t> e = integer_exponent(pool, p->exponent);
      if (!e) return std::nullopt;
      BigInt power = k;
      power *= BigInt(*e);
      pending.emplace_back(p->base, std::move(power));
      continue;
    }
    if (g == theta) {
      count += k;
      continue;
    }
    if (k == 1) {
      rest.push_back(g);
    } else {
      if (!k.fits_i64()) return std::nullopt;
      rest.push_back(pool.pow(g, pool.integer(std::move(k))));
    }
  }
  if (count.sign() == 0) return std::nullopt;
  const ExprId r = rest.empty() ? pool.integer_i64(1) : rest.size() == 1 ? rest[0] : pool.mul(std::move(rest));
  return std::make_pair(std::move(count), r);
}

}  // namespace

std::optional<ExprId> log_derivative_rule(ExprPool& pool, ExprId f, ExprId x, Budget* budget) {
  const std::vector<TowerLevel> levels = tower_levels(pool, f, x);
  if (levels.size() != 1 || levels[0].kind != TowerLevelKind::Log) return std::nullopt;
  const ExprId theta = levels[0].theta;
  const ExprId u = levels[0].argument;
  std::optional<std::pair<BigInt, ExprId>> split = split_powers(pool, f, theta);
  if (!split) return std::nullopt;
  ExprId du;
  try {
    du = diff(u, x, pool, budget).value;
  } catch (const DiffError&) {
    return std::nullopt;
  }
  const std::optional<QRatFnPair> r = expr_to_ratfn(pool, split->second, x, budget);
  const std::optional<QRatFnPair> dU = expr_to_ratfn(pool, du, x, budget);
  const std::optional<QRatFnPair> U = expr_to_ratfn(pool, u, x, budget);
  if (!r || !dU || !U) return std::nullopt;
  // r = u′/u: r.num·u′.den·u.num = u′.num·u.den·r.den.
  const QPoly left = qpoly_mul(qpoly_mul(r->numerator, dU->denominator), U->numerator);
  const QPoly right = qpoly_mul(qpoly_mul(dU->numerator, U->denominator), r->denominator);
  if (!qpoly_eq(left, right)) return std::nullopt;
  const BigInt& n = split->first;
  if (n == BigInt(-1)) return pool.func(FunctionHead::Log, {theta});
  BigInt next = n;
  next += BigInt(1);
  const ExprId coefficient = rational_to_expr(pool, BigRat(BigInt(1), next));
  return pool.mul({coefficient, pool.pow(theta, pool.integer(std::move(next)))});
}

}  // namespace quorvane
