// The double value of a number node and the IEEE relations: the rules every
// double-precision consumer of expressions shares (the point evaluator, the
// compiled functions, the constants of emitted code).
//
// Contract: pure functions of their arguments; no allocation beyond a
// temporary MPFR value where a number is longer than 53 bits.
// - An Integer or a Rational is its exact value rounded once to the nearest
//   double (ties to even, subnormals on their own grid, an infinity of its
//   sign past the range): 2^53 + 3 is 2^53 + 4, and a quotient of parts
//   longer than 53 bits is not the quotient of their rounded doubles.
//   Parts that doubles hold exactly take IEEE division, which rounds once.
// - A Float converts to the nearest double.
#pragma once

#include <cmath>
#include <optional>

#include "core/base/bignum.hpp"
#include "core/kernel/node.hpp"

namespace quorvane {

double integer_to_double(const BigInt& value);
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
