#include "core/numeric_eval/value_rules.hpp"

#include <cmath>

#include "core/base/nearest_double.hpp"

namespace quorvane {

double integer_to_double(const BigInt& value) noexcept { return value.to_double(); }

double rational_to_double(const BigRat& value) {
  const double num = value.numerator_to_double();
  const double den = value.denominator_to_double();
  if (std::isinf(num) || std::isinf(den)) return nearest_double(value);
  return num / den;
}

std::optional<double> number_node_value(const ExprNode& node) {
  switch (node.kind()) {
    case NodeKind::Integer: return integer_to_double(node.as<IntegerNode>().value);
    case NodeKind::Rational: return rational_to_double(node.as<RationalNode>().value);
    case NodeKind::Float: return node.as<FloatNode>().value.to_double();
    default: return std::nullopt;
  }
}

bool ieee_relation(PredicateKind relation, double a, double b) noexcept {
  switch (relation) {
    case PredicateKind::Lt: return a < b;
    case PredicateKind::Le: return a <= b;
    case PredicateKind::Gt: return a > b;
    case PredicateKind::Ge: return a >= b;
    case PredicateKind::Eq: return a == b;
    default: return a != b;
  }
}

}  // namespace quorvane
