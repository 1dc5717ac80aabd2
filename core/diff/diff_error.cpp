#include "core/diff/diff_error.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/algebra/expr_exact.hpp"

namespace quorvane {

void throw_unknown_function(std::string_view name) {
  throw DiffError(DiffErrorKind::UnknownFunction,
                  "cannot differentiate unknown function '" + std::string(name) + "'");
}
namespace {

// The error with, for an exponent that is a rational constant not yet one
// node, the advice to write that node.
[[noreturn]] void throw_exponent_error(DiffErrorKind kind, const char* message, const ExprPool& pool,
                                       ExprId exponent) {
  DiffError error(kind, message);
  const NodeKind k = pool.kind(exponent);
  if (k == NodeKind::Integer || k == NodeKind::Rational) throw error;
  if (std::optional<std::vector<BigRat>> q = exact_rational_values(pool, {exponent})) {
    const BigRat& v = (*q)[0];
    const std::string node = v.is_integer() ? "pool.integer(" + v.numerator().to_string() + ")"
                                            : "pool.rational(" + v.numerator().to_string() + ", " +
                                                  v.denominator().to_string() + ")";
    error.set_remediation("the exponent is the constant " + v.to_string() +
                          " written as an unevaluated sum, product or power (Python's / on an Expr builds one); "
                          "write it as one node, " + node + ", or simplify the exponent first");
  }
  throw error;
}

}  // namespace

void throw_non_integer_exponent(const ExprPool& pool, ExprId exponent) {
  throw_exponent_error(DiffErrorKind::NonIntegerExponent, "cannot differentiate power with non-integer exponent",
                       pool, exponent);
}
void throw_forward_unknown_function(std::string_view name) {
  throw DiffError(DiffErrorKind::ForwardUnknownFunction, "diff_forward: unknown function '" + std::string(name) + "'");
}
void throw_forward_non_integer_exponent(const ExprPool& pool, ExprId exponent) {
  throw_exponent_error(DiffErrorKind::ForwardNonIntegerExponent, "diff_forward: non-integer exponent", pool,
                       exponent);
}

void throw_non_commutative_variable(std::string_view name) {
  throw DiffError(DiffErrorKind::NonCommutative,
                  "cannot differentiate with respect to the non-commutative symbol '" + std::string(name) + "'");
}
void throw_non_commutative_argument(std::string_view name) {
  throw DiffError(DiffErrorKind::NonCommutative,
                  "cannot differentiate " + std::string(name) + " of a non-commutative argument");
}

}  // namespace quorvane
