#include "core/diff/rational.hpp"

namespace quorvane {

std::optional<BigRat> numeric_rational_value(const ExprPool& pool, ExprId id) {
  const ExprNode& n = pool.node(id);
  if (const auto* i = n.get_if<IntegerNode>()) return BigRat(i->value);
  if (const auto* r = n.get_if<RationalNode>()) return r->value;
  return std::nullopt;
}

}  // namespace quorvane
