/*
 * Ranks node kinds for parenthesising and answers separately for each side of a power, the base
 * check falling back on the sign-or-fraction test.
 */
#include "core/render/text_stack.hpp"

namespace quorvane {

int render_precedence(NodeKind kind) noexcept {
  switch (kind) {
    case NodeKind::Add:
    case NodeKind::Predicate:
      return 10;
    case NodeKind::Mul:
      return 20;
    case NodeKind::Pow:
      return 30;
    default:
      return 100;
  }
}

}  // namespace quorvane

namespace quorvane {

bool reads_as_signed_or_fraction(const ExprPool& pool, ExprId id) {
  const ExprNode& n = pool.node(id);
  switch (n.kind()) {
    case NodeKind::Integer: return n.as<IntegerNode>().value.sign() < 0;
    case NodeKind::Rational: return true;
    // The sign bit, unlike a comparison with zero, also catches negative zero.
    case NodeKind::Float: return n.as<FloatNode>().value.sign_bit();
    default: return false;
  }
}

bool pow_base_needs_parens(const ExprPool& pool, ExprId base) {
  switch (pool.kind(base)) {
    case NodeKind::Pow:
    case NodeKind::Forall:
    case NodeKind::Exists: return true;
    // A sum or product gives false here too; only its precedence, 10 or 20 against 30, shows it
    // binds looser.
    default: return reads_as_signed_or_fraction(pool, base);
  }
}

bool pow_exponent_needs_parens(const ExprPool& pool, ExprId exponent) {
  switch (pool.kind(exponent)) {
    case NodeKind::Pow:
    case NodeKind::Forall:
    case NodeKind::Exists:
    case NodeKind::Rational: return true;
    // A negative Integer stays bare: x^-2 has one reading, while x^1/2 would read as (x^1)/2.
    default: return false;
  }
}

}  // namespace quorvane
