#include "core/integrate/predicates.hpp"

#include "core/kernel/queries.hpp"
#include "core/kernel/search.hpp"

namespace quorvane {

std::optional<int64_t> integer_exponent(const ExprPool& pool, ExprId id) { return as_i64(pool, id); }

namespace {

// The factors of a product but the one at `skip`: the Integer 1 for none, the
// factor for one, their Mul for more.
ExprId other_factors(ExprPool& pool, const std::vector<ExprId>& factors, size_t skip) {
  std::vector<ExprId> rest;
  rest.reserve(factors.size());
  for (size_t i = 0; i < factors.size(); ++i) {
    if (i != skip) rest.push_back(factors[i]);
  }
  if (rest.empty()) return pool.integer_i64(1);
  if (rest.size() == 1) return rest[0];
  return pool.mul(std::move(rest));
}

// For a product holding x as a factor: the product of its other factors when
// that is free of x. Absent when the node is no such product (`is_term` is
// then false) or when the cofactor depends on x (`is_term` true).
std::optional<ExprId> linear_cofactor(ExprPool& pool, ExprId term, Dependence& on_x, bool& is_term) {
  const ExprId x = on_x.variable();
  is_term = false;
  const auto* mul = pool.node(term).get_if<MulNode>();
  if (mul == nullptr) return std::nullopt;
  const std::vector<ExprId> factors = mul->factors;
  for (size_t i = 0; i < factors.size(); ++i) {
    if (factors[i] != x) continue;
    is_term = true;
    const ExprId c = other_factors(pool, factors, i);
    if (on_x.depends(c)) return std::nullopt;
    return c;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<ExprId, ExprId>> linear_coefficients(ExprPool& pool, ExprId u, ExprId x) {
  Dependence on_x(pool, x);
  if (u == x) return std::make_pair(pool.integer_i64(1), pool.integer_i64(0));
  const NodeKind kind = pool.kind(u);
  if (kind == NodeKind::Mul) {
    bool is_term = false;
    std::optional<ExprId> c = linear_cofactor(pool, u, on_x, is_term);
    if (!c) return std::nullopt;
    return std::make_pair(*c, pool.integer_i64(0));
  }
  if (kind != NodeKind::Add) return std::nullopt;
  const std::vector<ExprId> terms = pool.node(u).as<AddNode>().terms;
  std::optional<ExprId> a;
  std::vector<ExprId> rest;
  for (ExprId t : terms) {
    if (t == x) {
      if (a) return std::nullopt;
      a = pool.integer_i64(1);
      continue;
    }
    bool is_term = false;
    std::optional<ExprId> c = linear_cofactor(pool, t, on_x, is_term);
    if (is_term) {
      if (a || !c) return std::nullopt;
      a = c;
      continue;
    }
    if (on_x.depends(t)) return std::nullopt;
    rest.push_back(t);
  }
  if (!a) return std::nullopt;
  if (rest.empty()) return std::make_pair(*a, pool.integer_i64(0));
  if (rest.size() == 1) return std::make_pair(*a, rest[0]);
  return std::make_pair(*a, pool.add(std::move(rest)));
}

bool is_polynomial_in(const ExprPool& pool, ExprId e, Dependence& on_x) {
  const ExprId x = on_x.variable();
  // Searches for a node that breaks the shape.
  const bool broken = search_dag(pool, e, [&](ExprId id, const ExprNode& n) {
    if (id == x || on_x.free_of(id)) return SearchAnswer::Absent;
    switch (n.kind()) {
      case NodeKind::Add:
      case NodeKind::Mul:
        return SearchAnswer::Look;
      case NodeKind::Pow: {
        const std::optional<int64_t> k = integer_exponent(pool, n.as<PowNode>().exponent);
        return k && *k >= 0 ? SearchAnswer::LookFirst : SearchAnswer::Found;
      }
      default:
        return SearchAnswer::Found;
    }
  });
  return !broken;
}

bool is_polynomial_in(const ExprPool& pool, ExprId e, ExprId x) {
  Dependence on_x(pool, x);
  return is_polynomial_in(pool, e, on_x);
}

FactorPartition partition_by_var(const std::vector<ExprId>& factors, Dependence& on_x) {
  FactorPartition p;
  for (ExprId f : factors) (on_x.free_of(f) ? p.constant : p.dependent).push_back(f);
  return p;
}

std::vector<ExprId> sum_terms(const ExprPool& pool, ExprId f) { return flattened_operands(pool, f, NodeKind::Add); }

}  // namespace quorvane
