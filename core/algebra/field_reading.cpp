#include "core/algebra/field_reading.hpp"

#include "core/kernel/search.hpp"

namespace quorvane {

void refuse_reading_leaf(const ExprNode& node) {
  switch (node.kind()) {
    case NodeKind::Symbol: throw_unexpected_symbol(node.as<SymbolNode>().name);
    case NodeKind::Float: throw_non_integer_coefficient();
    case NodeKind::Func: throw_unsupported_function(node.as<FuncNode>().name);
    case NodeKind::Add: throw_unsupported_function("sum");
    default: throw_unsupported_function("node of kind " + std::to_string(static_cast<int>(node.kind())));
  }
}

void refuse_large_integer() {
  throw_conversion_error(ConversionErrorKind::NonIntegerCoefficient, "integer beyond the signed 64-bit range");
}

void refuse_zero_inverse() { throw_conversion_error(ConversionErrorKind::ZeroDenominator, "inverse of zero"); }

int64_t reading_exponent(const ExprPool& pool, ExprId exponent, const ReadingRules& rules) {
  const auto* n = pool.node(exponent).get_if<IntegerNode>();
  if (n == nullptr) throw_conversion_error(ConversionErrorKind::NonConstantExponent, "exponent is not an integer");
  const int sign = n->value.sign();
  if (n->value.fits_i64()) {
    const int64_t k = n->value.to_i64();
    if (k >= rules.min_exponent && k <= rules.max_exponent) return k;
  }
  if (sign < 0) throw_conversion_error(ConversionErrorKind::NegativeExponent, "exponent below the reading's range");
  throw_conversion_error(ConversionErrorKind::ExponentTooLarge, "exponent above the reading's range");
}

std::vector<ExprId> reading_atoms(const ExprPool& pool, ExprId e, const ReadingRules& rules) {
  std::vector<ExprId> atoms;
  search_dag(pool, e, [&](ExprId id, const ExprNode& n) {
    switch (n.kind()) {
      case NodeKind::Integer:
      case NodeKind::Rational:
        return SearchAnswer::Absent;
      case NodeKind::Mul:
        return SearchAnswer::Look;
      case NodeKind::Add:
        if (rules.sums) return SearchAnswer::Look;
        break;
      case NodeKind::Pow: {
        const auto* k = pool.node(n.as<PowNode>().exponent).get_if<IntegerNode>();
        if (k != nullptr && k->value.fits_i64() && k->value.to_i64() >= rules.min_exponent &&
            k->value.to_i64() <= rules.max_exponent) {
          return SearchAnswer::Look;
        }
        break;
      }
      default:
        break;
    }
    atoms.push_back(id);
    return SearchAnswer::Absent;
  });
  return atoms;
}

}  // namespace quorvane
