#include "core/matrix/generator_poly.hpp"

#include <unordered_map>
#include <unordered_set>

#include "core/algebra/dag_eval.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

// The exponent of a power the ring takes, or absent for a generator.
std::optional<uint32_t> ring_exponent(const ExprPool& pool, const PowNode& p) {
  const auto* e = pool.node(p.exponent).get_if<IntegerNode>();
  if (e == nullptr || e->value < 0 || e->value > kMaxRingExponent) return std::nullopt;
  return static_cast<uint32_t>(*as_i64(pool, p.exponent));
}

// The sub-expressions whose values a ring node combines; none for a generator.
void ring_children(const ExprPool& pool, ExprId id, std::vector<ExprId>& out) {
  const ExprNode& n = pool.node(id);
  if (const auto* a = n.get_if<AddNode>()) {
    out.insert(out.end(), a->terms.begin(), a->terms.end());
  } else if (const auto* m = n.get_if<MulNode>()) {
    out.insert(out.end(), m->factors.begin(), m->factors.end());
  } else if (const auto* p = n.get_if<PowNode>(); p != nullptr && ring_exponent(pool, *p)) {
    out.push_back(p->base);
  }
}

bool is_generator(const ExprNode& n, const ExprPool& pool) {
  switch (n.kind()) {
    case NodeKind::Add:
    case NodeKind::Mul:
    case NodeKind::Integer: return false;
    case NodeKind::Pow: return !ring_exponent(pool, n.as<PowNode>());
    default: return true;
  }
}

MultiPoly power(const MultiPoly& base, uint32_t e, const std::vector<ExprId>& vars) {
  MultiPoly result = MultiPoly::constant(vars, 1);
  MultiPoly square = base;
  while (e != 0) {
    if (e & 1u) result = MultiPoly::mul(result, square);
    e >>= 1;
    if (e != 0) square = MultiPoly::mul(square, square);
  }
  return result;
}

}  // namespace

std::optional<GeneratorPolys> entries_as_generator_polys(const std::vector<ExprId>& entries, ExprPool& pool) {
  GeneratorPolys out;
  std::unordered_map<ExprId, size_t> position;
  std::unordered_set<ExprId> seen;
  std::vector<ExprId> stack(entries.begin(), entries.end());
  std::vector<ExprId> kids;
  // Every Rational p/q is (p·D/q)·t with D the common denominator and the one
  // generator t = 1/D: a generator per distinct rational would make the
  // determinant of a matrix of rationals and one symbol a sum of n! terms.
  BigInt common(int64_t{1});
  bool any_rational = false;
  while (!stack.empty()) {
    const ExprId id = stack.back();
    stack.pop_back();
    if (!seen.insert(id).second) continue;
    const ExprNode& n = pool.node(id);
    if (!pool.is_commutative(id)) return std::nullopt;
    if (const auto* q = n.get_if<RationalNode>()) {
      common = BigInt::lcm(common, q->value.denominator());
      any_rational = true;
      continue;
    }
    if (is_generator(n, pool)) {
      position.emplace(id, out.generators.size());
      out.generators.push_back(id);
      continue;
    }
    kids.clear();
    ring_children(pool, id, kids);
    stack.insert(stack.end(), kids.begin(), kids.end());
  }
  std::optional<size_t> unit_position;
  if (any_rational) {
    const ExprId unit = pool.rational(BigInt(int64_t{1}), common);
    unit_position = out.generators.size();
    position.emplace(unit, *unit_position);
    out.generators.push_back(unit);
  }
  const std::vector<ExprId>& vars = out.generators;
  out.values.reserve(entries.size());
  for (ExprId entry : entries) {
    auto children = [&](ExprId id, std::vector<ExprId>& into) { ring_children(pool, id, into); };
    out.values.push_back(dag_evaluate<MultiPoly>(
        entry, children, [&](ExprId id, const std::vector<const MultiPoly*>& values) -> MultiPoly {
          if (auto it = position.find(id); it != position.end()) {
            ExponentKey key(it->second + 1, 0);
            key[it->second] = 1;
            return MultiPoly::from_terms(vars, {{key, BigInt(int64_t{1})}});
          }
          const ExprNode& n = pool.node(id);
          switch (n.kind()) {
            case NodeKind::Integer: return MultiPoly::from_terms(vars, {{ExponentKey{}, n.as<IntegerNode>().value}});
            case NodeKind::Rational: {
              const BigRat& q = n.as<RationalNode>().value;
              ExponentKey key(*unit_position + 1, 0);
              key[*unit_position] = 1;
              return MultiPoly::from_terms(vars, {{key, BigInt::divexact(common, q.denominator()) * q.numerator()}});
            }
            case NodeKind::Add: {
              MultiPoly acc(vars);
              for (const MultiPoly* v : values) acc = MultiPoly::add(acc, *v);
              return acc;
            }
            case NodeKind::Mul: {
              MultiPoly acc = MultiPoly::constant(vars, 1);
              for (const MultiPoly* v : values) acc = MultiPoly::mul(acc, *v);
              return acc;
            }
            case NodeKind::Pow: return power(*values[0], *ring_exponent(pool, n.as<PowNode>()), vars);
            default: contract_fail("generator polynomial: a generator was not listed");
          }
        }));
  }
  return out;
}

MultiPoly GeneratorPolyDomain::divexact(const MultiPoly& a, const MultiPoly& b) {
  std::optional<MultiPoly> q = MultiPoly::divides(a, b);
  if (!q) contract_fail("fraction-free elimination: inexact division");
  return std::move(*q);
}

}  // namespace quorvane
