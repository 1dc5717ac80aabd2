#include "core/egraph_simplify/normalize.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvane {

namespace {

bool has_operands(NodeKind kind) {
  return kind == NodeKind::Add || kind == NodeKind::Mul || kind == NodeKind::Pow || kind == NodeKind::Func;
}

// The symbol and coefficient of a collectable term: s, or c·s / s·c with c an Integer.
std::optional<std::pair<ExprId, BigInt>> collectable(ExprId id, const ExprPool& pool) {
  const NodeKind kind = pool.kind(id);
  if (kind == NodeKind::Symbol) return std::pair{id, BigInt(1)};
  if (kind != NodeKind::Mul) return std::nullopt;
  const auto& f = pool.node(id).as<MulNode>().factors;
  if (f.size() != 2) return std::nullopt;
  for (int first = 0; first < 2; ++first) {
    ExprId c = f[first], s = f[1 - first];
    if (pool.kind(c) == NodeKind::Integer && pool.kind(s) == NodeKind::Symbol) return std::pair{s, *pool.integer_value(c)};
  }
  return std::nullopt;
}

ExprId collect_sum(std::vector<ExprId> operands, ExprPool& pool) {
  std::vector<std::pair<ExprId, BigInt>> terms;
  std::vector<ExprId> others;
  for (ExprId t : operands) {
    if (auto c = collectable(t, pool)) {
      terms.push_back(std::move(*c));
    } else {
      others.push_back(t);
    }
  }
  if (terms.empty()) return pool.add(std::move(operands));
  std::stable_sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < terms.size();) {
    const ExprId symbol = terms[i].first;
    BigInt total = std::move(terms[i].second);
    for (++i; i < terms.size() && terms[i].first == symbol; ++i) total += terms[i].second;
    if (total.is_zero()) continue;
    if (total == BigInt(1)) {
      others.push_back(symbol);
    } else {
      others.push_back(pool.mul({pool.integer(std::move(total)), symbol}));
    }
  }
  if (others.empty()) return pool.integer_i64(0);
  if (others.size() == 1) return others.front();
  return pool.add(std::move(others));
}

}  // namespace

ExprId normalize_egraph_result(ExprId expr, ExprPool& pool) {
  std::unordered_map<ExprId, ExprId> memo;
  struct Frame {
    ExprId id;
    bool expanded;
  };
  std::vector<Frame> stack{{expr, false}};
  while (!stack.empty()) {
    Frame f = stack.back();
    if (memo.count(f.id) != 0) {
      stack.pop_back();
      continue;
    }
    const NodeKind kind = pool.kind(f.id);
    if (!has_operands(kind)) {
      memo.emplace(f.id, f.id);
      stack.pop_back();
      continue;
    }
    std::vector<ExprId> children = pool.children(f.id);
    if (!f.expanded) {
      stack.back().expanded = true;
      for (ExprId c : children) {
        if (memo.count(c) == 0) stack.push_back({c, false});
      }
      continue;
    }
    stack.pop_back();
    for (ExprId& c : children) c = memo.at(c);
    ExprId out;
    switch (kind) {
      case NodeKind::Add:
        out = collect_sum(std::move(children), pool);
        break;
      case NodeKind::Mul:
        out = pool.mul(std::move(children));
        break;
      case NodeKind::Pow:
        out = pool.pow(children[0], children[1]);
        break;
      default:
        out = pool.func(pool.node(f.id).as<FuncNode>().name, std::move(children));
        break;
    }
    memo.emplace(f.id, out);
  }
  return memo.at(expr);
}

}  // namespace quorvane
