/*
 * Sorts the nodes of an expression by what a field reading can do with them, collects those it
 * must be given as atoms, and throws the refusals for the rest. reading_role and reading_exponent
 * test a power against the same range, but the first answers Atom where the second throws, so
 * atoms can be listed without an exception. The two tests must change together: a power taken by
 * the first and refused by the second would be missing from the list and still fail the reading.
 */
#include "core/algebra/field_reading.hpp"

#include "core/kernel/search.hpp"

namespace quorvane {

// FieldReading calls this once atoms, integers and rationals have been let through; a sum arrives
// only under rules without sums.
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
  // An exponent too wide for to_i64 skips the range test and is classed by sign alone: 2^70 is too
  // large, −2^70 negative.
  if (n->value.fits_i64()) {
    const int64_t k = n->value.to_i64();
    if (k >= rules.min_exponent && k <= rules.max_exponent) return k;
  }
  if (sign < 0) throw_conversion_error(ConversionErrorKind::NegativeExponent, "exponent below the reading's range");
  throw_conversion_error(ConversionErrorKind::ExponentTooLarge, "exponent above the reading's range");
}

ReadingRole reading_role(const ExprPool& pool, const ExprNode& n, const ReadingRules& rules) {
  switch (n.kind()) {
    case NodeKind::Integer:
    case NodeKind::Rational:
      return ReadingRole::Number;
    case NodeKind::Mul:
      return ReadingRole::TakenApart;
    case NodeKind::Add:
      return rules.sums ? ReadingRole::TakenApart : ReadingRole::Atom;
    case NodeKind::Pow: {
      const auto* k = pool.node(n.as<PowNode>().exponent).get_if<IntegerNode>();
      // Under the default range x^3 is taken apart, while x^(−1), x^(1/2) and x^(2^70) are atoms.
      const bool taken = k != nullptr && k->value.fits_i64() && k->value.to_i64() >= rules.min_exponent &&
                         k->value.to_i64() <= rules.max_exponent;
      return taken ? ReadingRole::TakenApart : ReadingRole::Atom;
    }
    default:
      return ReadingRole::Atom;
  }
}

std::vector<ExprId> reading_atoms(const ExprPool& pool, ExprId e, const ReadingRules& rules,
                                  const std::function<bool(ExprId, const ExprNode&)>& opens, Budget* budget) {
  std::vector<ExprId> atoms;
  std::unordered_map<ExprId, bool> answers;
  (void)search_dag(
      pool, e,
      [&](ExprId id, const ExprNode& n) {
        switch (reading_role(pool, n, rules)) {
          case ReadingRole::Number:
            return SearchAnswer::Absent;
          case ReadingRole::TakenApart:
            return SearchAnswer::Look;
          case ReadingRole::Atom:
            break;
        }
        // Recorded before opens is asked, so an opened atom stays listed ahead of those found
        // inside it. No answer here reports a find, so the search's result is dropped.
        atoms.push_back(id);
        return opens && opens(id, n) ? SearchAnswer::Look : SearchAnswer::Absent;
      },
      answers, budget);
  return atoms;
}

}  // namespace quorvane
