#include "core/algebra/expr_qpoly.hpp"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/algebra/dag_eval.hpp"
#include "core/algebra/expr_constant.hpp"
#include "core/algebra/expr_queries.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

const RationalField kQ{};

BigRat checked_product(const BigRat& a, const BigRat& b) {
  check_result_bits(static_cast<double>(kQ.size_bits(a)) + static_cast<double>(kQ.size_bits(b)), "product");
  return a * b;
}

QPoly checked_mul(const QPoly& a, const QPoly& b) {
  if (a.empty() || b.empty()) return {};
  check_field_poly_degree(a.size() + b.size() - 2);
  check_result_bits(dense_detail::product_bits(kQ, a, b), "product");
  return qpoly_mul(a, b);
}

// The exponent of Pow(var, n) as an accumulator index, n an Integer in
// 0 .. 2^32 − 1.
std::optional<uint64_t> power_of_var_index(const ExprPool& pool, const PowNode& pow, ExprId var) {
  if (pow.base != var) return std::nullopt;
  const auto* k = pool.node(pow.exponent).get_if<IntegerNode>();
  if (k == nullptr || !k->value.fits_u64() || k->value.to_u64() > 0xFFFFFFFFull) return std::nullopt;
  return k->value.to_u64();
}

// How a node of an expanded polynomial contributes: directly (a term
// `coefficient`·var^index) or through children, each scaled by a factor.
struct Contribution {
  std::vector<std::pair<ExprId, BigRat>> children;
  std::optional<std::pair<uint64_t, BigRat>> term;
};

// The answers of free_of and eval_rational_constant, each asked once per id.
class ConstantOracle {
 public:
  ConstantOracle(const ExprPool& pool, ExprId var) : pool_(pool), var_(var) {}
  bool is_free(ExprId id) {
    auto it = free_.find(id);
    if (it == free_.end()) it = free_.emplace(id, free_of(pool_, id, var_)).first;
    return it->second;
  }
  const std::optional<BigRat>& value(ExprId id) {
    auto it = values_.find(id);
    if (it == values_.end()) it = values_.emplace(id, eval_rational_constant(pool_, id)).first;
    return it->second;
  }

 private:
  const ExprPool& pool_;
  ExprId var_;
  std::unordered_map<ExprId, bool> free_;
  std::unordered_map<ExprId, std::optional<BigRat>> values_;
};

// The contribution of one node, or absent when the node is not part of an
// expanded polynomial in var.
std::optional<Contribution> contribution(const ExprPool& pool, ExprId id, ExprId var, ConstantOracle& oracle) {
  Contribution c;
  if (id == var) {
    c.term.emplace(1, BigRat::from_i64(1));
    return c;
  }
  const ExprNode& node = pool.node(id);
  switch (node.kind()) {
    case NodeKind::Integer: {
      const BigInt& v = node.as<IntegerNode>().value;
      if (!v.fits_i64()) return std::nullopt;
      c.term.emplace(0, BigRat(v));
      return c;
    }
    case NodeKind::Rational:
      c.term.emplace(0, node.as<RationalNode>().value);
      return c;
    case NodeKind::Add:
      for (ExprId t : node.as<AddNode>().terms) c.children.emplace_back(t, BigRat::from_i64(1));
      return c;
    case NodeKind::Mul: {
      BigRat constant = BigRat::from_i64(1);
      std::vector<ExprId> dependent;
      for (ExprId f : node.as<MulNode>().factors) {
        if (!oracle.is_free(f)) {
          dependent.push_back(f);
          continue;
        }
        const std::optional<BigRat>& v = oracle.value(f);
        if (!v) return std::nullopt;
        constant = checked_product(constant, *v);
      }
      if (dependent.size() > 1) return std::nullopt;  // products are not expanded
      if (dependent.empty()) {
        c.term.emplace(0, std::move(constant));
      } else {
        c.children.emplace_back(dependent[0], std::move(constant));
      }
      return c;
    }
    case NodeKind::Pow:
      if (auto n = power_of_var_index(pool, node.as<PowNode>(), var)) {
        check_field_poly_degree(*n);
        c.term.emplace(*n, BigRat::from_i64(1));
        return c;
      }
      break;
    default:
      break;
  }
  if (!oracle.is_free(id)) return std::nullopt;
  const std::optional<BigRat>& v = oracle.value(id);
  if (!v) return std::nullopt;
  c.term.emplace(0, *v);
  return c;
}

// Every node reachable through contributions, each with its contribution;
// the first node without one ends the walk.
class ContributionScan {
 public:
  using Result = bool;
  struct Frame {
    const Contribution* contribution;
    size_t next;
  };

  ContributionScan(const ExprPool& pool, ExprId var, ConstantOracle& oracle,
                   std::unordered_map<ExprId, Contribution>& nodes, std::vector<ExprId>& order)
      : pool_(pool), var_(var), oracle_(oracle), nodes_(nodes), order_(order) {}

  WalkStep<bool> enter(Frame& f, WalkKey key) {
    std::optional<Contribution> c = contribution(pool_, key.id, var_, oracle_);
    if (!c) return WalkStep<bool>::finish(false);
    f.contribution = &nodes_.emplace(key.id, std::move(*c)).first->second;
    f.next = 0;
    order_.push_back(key.id);
    return advance(f);
  }
  WalkStep<bool> resume(Frame& f, bool& ok) {
    if (!ok) return WalkStep<bool>::finish(false);
    return advance(f);
  }

 private:
  static WalkStep<bool> advance(Frame& f) {
    if (f.next < f.contribution->children.size()) return WalkStep<bool>::visit(f.contribution->children[f.next++].first);
    return WalkStep<bool>::finish(true);
  }

  const ExprPool& pool_;
  ExprId var_;
  ConstantOracle& oracle_;
  std::unordered_map<ExprId, Contribution>& nodes_;
  std::vector<ExprId>& order_;
};

}  // namespace

bool collect_qpoly_terms(const ExprPool& pool, ExprId e, ExprId var, QPoly& acc) {
  // The polynomial is linear in its pieces: each reachable node contributes
  // its own term times the sum, over every path from e, of the factors along
  // the path. Those weights flow from parents to children in decreasing id
  // order, so a shared sub-expression is read once however often it is used.
  ConstantOracle oracle(pool, var);
  std::unordered_map<ExprId, Contribution> nodes;
  std::vector<ExprId> order;
  (void)pool.node(var);
  {
    std::unordered_map<ExprId, bool> seen;
    IdMemo<bool> memo(seen);
    ContributionScan scan(pool, var, oracle, nodes, order);
    if (!walk(scan, memo, WalkKey{e})) return false;
  }
  std::sort(order.begin(), order.end(), std::greater<>());
  std::unordered_map<ExprId, BigRat> weight;
  weight.emplace(e, BigRat::from_i64(1));
  std::vector<std::pair<uint64_t, BigRat>> terms;
  uint64_t top = 0;
  for (ExprId id : order) {
    const BigRat w = std::move(weight.at(id));
    weight.erase(id);
    const Contribution& c = nodes.at(id);
    for (const auto& [child, factor] : c.children) weight[child] += checked_product(w, factor);
    if (c.term) {
      terms.emplace_back(c.term->first, checked_product(w, c.term->second));
      top = std::max(top, c.term->first);
    }
  }
  if (acc.size() <= top) acc.resize(top + 1);
  for (auto& [index, value] : terms) acc[index] += value;
  return true;
}

std::optional<QPoly> expr_to_qpoly(const ExprPool& pool, ExprId e, ExprId var) {
  QPoly acc;
  if (!collect_qpoly_terms(pool, e, var, acc)) return std::nullopt;
  return qpoly_trim(std::move(acc));
}

ExprId rational_to_expr(ExprPool& pool, const BigRat& q) {
  if (q.is_integer()) return pool.integer(q.numerator());
  return pool.rational(q.numerator(), q.denominator());
}

ExprId qpoly_to_expr(ExprPool& pool, const QPoly& p, ExprId var) {
  const QPoly t = qpoly_trim(p);
  if (t.empty()) return pool.integer_i64(0);
  std::vector<ExprId> terms;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].is_zero()) continue;
    if (i == 0) {
      terms.push_back(rational_to_expr(pool, t[i]));
      continue;
    }
    const ExprId power = i == 1 ? var : pool.pow(var, pool.integer_i64(static_cast<int64_t>(i)));
    terms.push_back(t[i].is_one() ? power : pool.mul({rational_to_expr(pool, t[i]), power}));
  }
  if (terms.size() == 1) return terms[0];
  return pool.add(std::move(terms));
}

namespace {

// The exponent of a Pow node when it is an Integer k with |k| < 2^32.
std::optional<int64_t> ratfn_exponent(const ExprPool& pool, const PowNode& pow) {
  const auto* k = pool.node(pow.exponent).get_if<IntegerNode>();
  if (k == nullptr || !k->value.fits_i64()) return std::nullopt;
  const int64_t v = k->value.to_i64();
  if (v >= (int64_t(1) << 32) || v <= -(int64_t(1) << 32)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<QRatFnPair> expr_to_ratfn(const ExprPool& pool, ExprId e, ExprId var) {
  auto children = [&](ExprId id, std::vector<ExprId>& out) {
    if (id == var) return;
    const ExprNode& node = pool.node(id);
    if (const auto* a = node.get_if<AddNode>()) out.insert(out.end(), a->terms.begin(), a->terms.end());
    if (const auto* m = node.get_if<MulNode>()) out.insert(out.end(), m->factors.begin(), m->factors.end());
    if (const auto* p = node.get_if<PowNode>()) {
      if (ratfn_exponent(pool, *p)) out.push_back(p->base);
    }
  };
  // The shape first: no product or power is formed for an expression that
  // has no such form anyway.
  const bool shaped = dag_evaluate<bool>(e, children, [&](ExprId id, const std::vector<const bool*>& kids) {
    if (id == var) return true;
    const ExprNode& node = pool.node(id);
    switch (node.kind()) {
      case NodeKind::Integer:
        return node.as<IntegerNode>().value.fits_i64();
      case NodeKind::Rational:
        return true;
      case NodeKind::Pow:
        if (kids.empty()) return false;
        [[fallthrough]];
      case NodeKind::Add:
      case NodeKind::Mul:
        return std::all_of(kids.begin(), kids.end(), [](const bool* k) { return *k; });
      default:
        return false;
    }
  });
  if (!shaped) return std::nullopt;
  using Value = std::optional<QRatFnPair>;
  return dag_evaluate<Value>(e, children, [&](ExprId id, const std::vector<const Value*>& kids) -> Value {
    if (id == var) return QRatFnPair{QPoly{BigRat(), BigRat::from_i64(1)}, qpoly_one()};
    const ExprNode& node = pool.node(id);
    for (const Value* k : kids) {
      if (!*k) return std::nullopt;
    }
    switch (node.kind()) {
      case NodeKind::Integer:
        return QRatFnPair{QPoly{BigRat(node.as<IntegerNode>().value)}, qpoly_one()};
      case NodeKind::Rational:
        return QRatFnPair{QPoly{node.as<RationalNode>().value}, qpoly_one()};
      case NodeKind::Add: {
        QRatFnPair sum{QPoly{}, qpoly_one()};
        for (const Value* k : kids) {
          const QRatFnPair& t = **k;
          sum.numerator = qpoly_add(checked_mul(sum.numerator, t.denominator), checked_mul(t.numerator, sum.denominator));
          sum.denominator = checked_mul(sum.denominator, t.denominator);
        }
        return sum;
      }
      case NodeKind::Mul: {
        QRatFnPair product{qpoly_one(), qpoly_one()};
        for (const Value* k : kids) {
          product.numerator = checked_mul(product.numerator, (*k)->numerator);
          product.denominator = checked_mul(product.denominator, (*k)->denominator);
        }
        return product;
      }
      default: {
        const int64_t k = *ratfn_exponent(pool, node.as<PowNode>());
        const QRatFnPair& base = **kids[0];
        const uint32_t n = static_cast<uint32_t>(k < 0 ? -k : k);
        if (k >= 0) return QRatFnPair{qpoly_pow(base.numerator, n), qpoly_pow(base.denominator, n)};
        if (qpoly_is_zero(base.numerator)) return std::nullopt;
        return QRatFnPair{qpoly_pow(base.denominator, n), qpoly_pow(base.numerator, n)};
      }
    }
  });
}

}  // namespace quorvane
