/*
 * Judges the powers met while an expression is read as a polynomial, and raises the conversion
 * errors for what a polynomial cannot hold. Exponents are read in two ways: signed_pow_exponent
 * keeps the sign and leaves a negative power to its caller, while pow_node_exponent must end with
 * an unsigned 32-bit exponent and throws when there is none. The predicates only inspect nodes and
 * never throw an error of their own; refuse_node never returns normally.
 */
#include "core/algebra/poly_walk.hpp"

#include <optional>

#include "core/algebra/size_caps.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

constexpr const char* kNonConstantExponent = "exponent is not a constant integer";

std::string unsupported_function_text(const std::string& name) {
  return "function '" + name + "' cannot appear in a polynomial";
}

}  // namespace

void throw_conversion_error(ConversionErrorKind kind, std::string message) {
  throw ConversionError(kind, std::move(message));
}

void throw_non_integer_coefficient() {
  throw_conversion_error(ConversionErrorKind::NonIntegerCoefficient,
                         "non-integer coefficient (rational or float) in polynomial");
}

void throw_unexpected_symbol(const std::string& name) {
  if (is_infinity_name(name)) {
    // ∞ is a node named like a symbol, but no variable a value could be given.
    ConversionError e(ConversionErrorKind::UnexpectedSymbol, infinity_has_no_value("in a polynomial"));
    e.set_remediation("a polynomial's variables are symbols that take values; \xE2\x88\x9E is the point of a "
                      "limit");
    throw e;
  }
  throw_conversion_error(ConversionErrorKind::UnexpectedSymbol,
                         "unexpected free symbol '" + name + "' in polynomial expression");
}

void throw_unsupported_function(const std::string& name) {
  throw_conversion_error(ConversionErrorKind::UnsupportedFunction, unsupported_function_text(name));
}

// Looks at the kind of the exponent node, not at its value: x^(1/2) and x^n both count, x^-2 does
// not, its exponent being an Integer.
bool is_noninteger_power(const ExprPool& pool, const ExprNode& node) {
  const auto* p = node.get_if<PowNode>();
  return p != nullptr && pool.kind(p->exponent) != NodeKind::Integer;
}

// The caller must already know that the node is a call or a power that is_noninteger_power
// accepts; anything else breaks the contract. The error carries the node's id besides the text.
void refuse_node(const ExprPool& pool, ExprId id, const ExprNode& node) {
  if (const auto* f = node.get_if<FuncNode>()) {
    throw RefusedNode(ConversionErrorKind::UnsupportedFunction, unsupported_function_text(f->name), id);
  }
  if (is_noninteger_power(pool, node)) {
    throw RefusedNode(ConversionErrorKind::NonConstantExponent, kNonConstantExponent, id);
  }
  contract_fail("refuse_node: neither a call nor a power to an exponent that is no Integer");
}

namespace {

// The sign of a number node's value (Integer, Rational, finite Float); absent
// for any other node.
std::optional<int> number_sign(const ExprPool& pool, ExprId id) {
  const ExprNode& node = pool.node(id);
  if (const auto* i = node.get_if<IntegerNode>()) return i->value.sign();
  if (const auto* q = node.get_if<RationalNode>()) return q->value.sign();
  if (const auto* f = node.get_if<FloatNode>()) {
    // An infinite or NaN Float falls through to absent, so pow_node_exponent treats it like a base
    // that is no number.
    if (f->value.is_finite()) return f->value.sign();
  }
  return std::nullopt;
}

}  // namespace

SignedExponent signed_pow_exponent(const ExprPool& pool, ExprId exponent) {
  const auto* n = pool.node(exponent).get_if<IntegerNode>();
  if (n == nullptr) {
    throw_conversion_error(ConversionErrorKind::NonConstantExponent, kNonConstantExponent);
  }
  const BigInt e = n->value.abs();
  // A magnitude beyond 64 bits saturates, so UINT64_MAX can stand for any larger value; the
  // exponent's id, returned with it, still leads to the exact one.
  const uint64_t magnitude = e.fits_u64() ? e.to_u64() : UINT64_MAX;
  const bool negative = n->value.sign() < 0;
  // Only nonnegative exponents are capped: x^(2^70) saturates and is refused here, while x^(-2^70)
  // is returned with the saturated magnitude and the negative flag.
  if (!negative && magnitude > kMaxExponent) {
    throw_conversion_error(ConversionErrorKind::ExponentTooLarge,
                           "exponent exceeds the largest unsigned 32-bit value (4294967295)");
  }
  return SignedExponent{magnitude, negative, exponent};
}

const PowNode* negative_integer_power(const ExprPool& pool, const ExprNode& node) {
  const auto* p = node.get_if<PowNode>();
  if (p == nullptr) return nullptr;
  const auto* e = pool.node(p->exponent).get_if<IntegerNode>();
  // An exponent of 0 gives null, as does any exponent that is not an Integer node. The pointer
  // returned points into the caller's node and lives no longer than it.
  return e != nullptr && e->value.sign() < 0 ? p : nullptr;
}

uint32_t pow_node_exponent(const ExprPool& pool, ExprId base, ExprId exponent) {
  const ExprNode& node = pool.node(exponent);
  auto* n = node.get_if<IntegerNode>();
  if (n == nullptr) throw_conversion_error(ConversionErrorKind::NonConstantExponent, kNonConstantExponent);
  BigInt e = n->value;
  // The sign is settled before the size check, so e is nonnegative from there on. The base
  // decides: 1 and -1 have integer inverses, other numbers are refused by value, and the rest,
  // such as x^-1, would be a rational function.
  if (e.sign() < 0) {
    const ExprNode& b = pool.node(base);
    const auto* integer_base = b.get_if<IntegerNode>();
    if (integer_base != nullptr && integer_base->value.abs() == BigInt(1)) {
      e = e.abs();  // (±1)^-n = (±1)^n
    } else if (const std::optional<int> sign = number_sign(pool, base)) {
      // Zero is told apart first: 0^-2 is a division by zero, while 2^-1 = 1/2 is a coefficient
      // that is no integer.
      if (*sign == 0) throw_conversion_error(ConversionErrorKind::ZeroDenominator, "division by zero in polynomial");
      throw_non_integer_coefficient();
    } else {
      throw_conversion_error(ConversionErrorKind::NegativeExponent,
                             "negative exponent yields a rational function, not a polynomial");
    }
  }
  // The cap also holds for a flipped exponent: (-1)^-3 goes on as 3, but 1^(-2^40) is refused
  // although its value is 1. Past this check the narrowing cast loses nothing.
  if (!e.fits_u64() || e.to_u64() > kMaxExponent) {
    throw_conversion_error(ConversionErrorKind::ExponentTooLarge,
                           "exponent exceeds the largest unsigned 32-bit value (4294967295)");
  }
  return static_cast<uint32_t>(e.to_u64());
}

}  // namespace quorvane
