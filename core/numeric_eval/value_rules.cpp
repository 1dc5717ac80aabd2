/*
 * Turns exact integers, rationals and number nodes into doubles, and compares two doubles under a
 * relation kind. Both exact conversions try a short path for parts of at most 53 bits and hand
 * longer ones to nearest_double; number_node_value picks between them by node kind.
 */
#include "core/numeric_eval/value_rules.hpp"

#include <cmath>

#include "core/base/nearest_double.hpp"

namespace quorvane {

namespace {

// Integers below 2^53 in magnitude are doubles exactly; IEEE division of two
// of them rounds the quotient once, to nearest even.
bool exact_in_double(mpz_srcptr v) noexcept { return mpz_sizeinbase(v, 2) <= 53; }

}  // namespace

double integer_to_double(const BigInt& value) {
  if (exact_in_double(value.get())) return mpz_get_d(value.get());
  return nearest_double(BigRat(value));
}

double rational_to_double(const BigRat& value) {
  // Both parts must fit, or the division would add a second rounding to an already rounded part.
  if (exact_in_double(mpq_numref(value.get())) && exact_in_double(mpq_denref(value.get()))) {
    return mpz_get_d(mpq_numref(value.get())) / mpz_get_d(mpq_denref(value.get()));
  }
  return nearest_double(value);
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
    // Ne lands here, but so would a kind such as And, so callers test is_relation_kind first.
    default: return a != b;
  }
}

}  // namespace quorvane
