// The double value of a number node and the IEEE relations: the rules every
// double-precision consumer of expressions shares (the point evaluator, the
// compiled functions, the constants of emitted code).
//
// Contract: pure functions of their arguments; no allocation beyond a
// temporary MPFR value where a quotient's parts leave the double range.
// - An Integer converts by truncation toward zero (GMP's conversion); one
//   beyond the double range is an infinity of its sign.
// - A Rational p/q is the quotient of p and q each truncated to a double, so
//   1/3 is 1.0/3.0; when either part lies beyond the double range (where the
//   quotient of the two conversions would be inf/inf or inf/1e300) it is the
//   quotient rounded once to nearest instead, so 10^400/(10^400 + 1) is about
//   1, never NaN.
// - A Float converts to the nearest double.
#pragma once

#include <cmath>
#include <optional>

#include "core/base/bignum.hpp"
#include "core/kernel/node.hpp"

namespace quorvane {

double integer_to_double(const BigInt& value) noexcept;
double rational_to_double(const BigRat& value);
// The value of an Integer, Rational or Float node; absent for any other kind.
std::optional<double> number_node_value(const ExprNode& node);

// b^e in double precision: b·b for e = 2 and 1/b for e = -1, the correctly
// rounded values with pow's results at zeros, infinities and NaN (glibc's
// pow is a unit in the last place off for about one square in 2,000, and
// several times slower); the C library's pow otherwise. Every double
// evaluator of powers calls this one, so they agree bit for bit.
inline double power(double b, double e) noexcept {
  if (e == 2.0) return b * b;
  if (e == -1.0) return 1.0 / b;
  return std::pow(b, e);
}

// The IEEE comparison a R b of a relation kind (Lt ... Ne): false with a NaN
// operand, except Ne, which is true.
bool ieee_relation(PredicateKind relation, double a, double b) noexcept;
// Whether a predicate kind is one of the six relations.
constexpr bool is_relation_kind(PredicateKind k) noexcept {
  return static_cast<uint8_t>(k) <= static_cast<uint8_t>(PredicateKind::Ne);
}

}  // namespace quorvane
