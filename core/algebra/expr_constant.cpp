#include "core/algebra/expr_constant.hpp"

#include <vector>

#include "core/algebra/dag_eval.hpp"
#include "core/algebra/expr_queries.hpp"
#include "core/algebra/field_pow.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

// The exponent of a Pow node when it is an Integer of 64-bit size.
std::optional<int64_t> small_integer_exponent(const ExprPool& pool, const PowNode& pow) {
  const auto* k = pool.node(pow.exponent).get_if<IntegerNode>();
  if (k == nullptr || !k->value.fits_i64()) return std::nullopt;
  return k->value.to_i64();
}

// The sub-expressions whose values a numeric node needs.
void numeric_children(const ExprPool& pool, ExprId id, std::vector<ExprId>& out) {
  const ExprNode& node = pool.node(id);
  if (const auto* m = node.get_if<MulNode>()) {
    out.insert(out.end(), m->factors.begin(), m->factors.end());
  } else if (const auto* p = node.get_if<PowNode>()) {
    if (small_integer_exponent(pool, *p)) out.push_back(p->base);
  }
}

}  // namespace

std::optional<BigRat> eval_rational_constant(const ExprPool& pool, ExprId e) {
  auto children = [&](ExprId id, std::vector<ExprId>& out) { numeric_children(pool, id, out); };
  // First the shape alone, so that no power is attempted in an expression
  // that has no rational value anyway.
  const bool numeric = dag_evaluate<bool>(e, children, [&](ExprId id, const std::vector<const bool*>& kids) {
    const ExprNode& node = pool.node(id);
    if (const auto* i = node.get_if<IntegerNode>()) return i->value.fits_i64();
    if (node.get_if<RationalNode>() != nullptr) return true;
    if (node.kind() != NodeKind::Mul && node.kind() != NodeKind::Pow) return false;
    if (node.kind() == NodeKind::Pow && kids.empty()) return false;  // exponent not a small Integer
    for (const bool* k : kids) {
      if (!*k) return false;
    }
    return true;
  });
  if (!numeric) return std::nullopt;
  const RationalField q;
  using Value = std::optional<BigRat>;
  return dag_evaluate<Value>(e, children, [&](ExprId id, const std::vector<const Value*>& kids) -> Value {
    if (auto value = rational_value(pool, id)) return value;
    const ExprNode& node = pool.node(id);
    for (const Value* k : kids) {
      if (!*k) return std::nullopt;
    }
    if (node.kind() == NodeKind::Mul) {
      BigRat product = BigRat::from_i64(1);
      for (const Value* k : kids) {
        check_result_bits(static_cast<double>(q.size_bits(product)) + static_cast<double>(q.size_bits(**k)), "product");
        product *= **k;
      }
      return product;
    }
    const int64_t k = *small_integer_exponent(pool, node.as<PowNode>());
    const BigRat& base = **kids[0];
    if (k >= 0) return field_pow(q, base, static_cast<uint64_t>(k));
    if (base.is_zero()) return std::nullopt;
    // The magnitude of a negative 64-bit k is exact in unsigned arithmetic.
    BigRat power = field_pow(q, base, uint64_t(0) - static_cast<uint64_t>(k));
    power.invert();
    return power;
  });
}

std::pair<ExprId, ExprId> split_constant_factor(ExprPool& pool, ExprId e, ExprId var) {
  const ExprId one = pool.integer_i64(1);
  const auto* mul = pool.node(e).get_if<MulNode>();
  if (mul == nullptr) return free_of(pool, e, var) ? std::pair{e, one} : std::pair{one, e};
  std::vector<ExprId> constant, dependent;
  for (ExprId f : mul->factors) (free_of(pool, f, var) ? constant : dependent).push_back(f);
  if (constant.empty()) return {one, e};
  auto join = [&](std::vector<ExprId>& part) {
    if (part.empty()) return one;
    if (part.size() == 1) return part[0];
    return pool.mul(std::move(part));
  };
  const ExprId c = join(constant);
  return {c, join(dependent)};
}

}  // namespace quorvane
