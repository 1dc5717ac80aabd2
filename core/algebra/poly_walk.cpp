#include "core/algebra/poly_walk.hpp"

#include "core/algebra/size_caps.hpp"

namespace quorvane {

void throw_conversion_error(ConversionErrorKind kind, std::string message) {
  throw ConversionError(kind, std::move(message));
}

void throw_non_integer_coefficient() {
  throw_conversion_error(ConversionErrorKind::NonIntegerCoefficient,
                         "non-integer coefficient (rational or float) in polynomial");
}

void throw_unexpected_symbol(const std::string& name) {
  throw_conversion_error(ConversionErrorKind::UnexpectedSymbol,
                         "unexpected free symbol '" + name + "' in polynomial expression");
}

void throw_unsupported_function(const std::string& name) {
  throw_conversion_error(ConversionErrorKind::UnsupportedFunction,
                         "function '" + name + "' cannot appear in a polynomial");
}

uint32_t pow_node_exponent(const ExprPool& pool, ExprId exponent) {
  const ExprNode& node = pool.node(exponent);
  auto* n = node.get_if<IntegerNode>();
  if (n == nullptr) throw_conversion_error(ConversionErrorKind::NonConstantExponent, "exponent is not a constant integer");
  if (n->value.sign() < 0) {
    throw_conversion_error(ConversionErrorKind::NegativeExponent,
                           "negative exponent yields a rational function, not a polynomial");
  }
  if (!n->value.fits_u64() || n->value.to_u64() > kMaxExponent) {
    throw_conversion_error(ConversionErrorKind::ExponentTooLarge,
                           "exponent exceeds the largest unsigned 32-bit value (4294967295)");
  }
  return static_cast<uint32_t>(n->value.to_u64());
}

}  // namespace quorvane
