/*
 * Builds the errors with which integration refuses an integrand, and the bounded expression texts
 * their messages quote. The makers return the error rather than throw it, so a caller can throw it
 * or hand it on as a failed attempt.
 */
#include "core/integrate/integration_error.hpp"

#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/base/contract.hpp"
#include "core/integrate/risch/coefficient_field.hpp"
#include "core/render/display.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

IntegrationError integration_not_implemented(std::string_view text, const char* remediation) {
  IntegrationError e(IntegrationErrorKind::NotImplemented, "integrate: not implemented: " + std::string(text));
  // Null leaves the remediation as constructed, which lets refusal_of in integrate.cpp put the
  // refusing method's own in its place.
  if (remediation != nullptr) e.set_remediation(remediation);
  return e;
}

// True until a more specific remediation is set; refusal_of overwrites only then, so the innermost
// method's advice survives.
bool keeps_table_remediation(const IntegrationError& e) {
  return e.remediation() == IntegrationError::info(e.kind()).remediation;
}

IntegrationError integration_division_by_zero() {
  return IntegrationError(IntegrationErrorKind::DivisionByZero, "integrate: division by zero");
}

IntegrationError integration_unsupported_extension(uint32_t degree) {
  return IntegrationError(IntegrationErrorKind::UnsupportedExtension,
                          "integrate: algebraic extension of degree " + std::to_string(degree) +
                              " is not supported (only degree-2 / sqrt extensions are)");
}

IntegrationError integration_non_elementary(std::string_view text) {
  return IntegrationError(IntegrationErrorKind::NonElementary,
                          "integrate: no elementary antiderivative exists: " + std::string(text));
}

std::string message_text(const ExprPool& pool, ExprId id) {
  // The cap keeps a huge integrand from making a huge message.
  return to_plain_capped(pool, id, kMessageExpressionBytes);
}

std::string rational_function_text(ExprPool& pool, ExprId id, ExprId x, Budget* budget) {
  const std::optional<QRatFnPair> r = expr_to_ratfn(pool, id, x, budget);
  // What does not read as a rational function in x is quoted as it stands.
  if (!r) return message_text(pool, id);
  const RatFn reduced(r->numerator, r->denominator);
  const ExprId e = ratfn_to_expr(pool, reduced.numerator(), reduced.denominator(), x);
  return message_text(pool, simplify(e, pool, budget).value);
}

bool in_lowest_terms(const ExprPool& pool, ExprId id, ExprId x, Budget* budget) {
  const std::optional<QRatFnPair> r = expr_to_ratfn(pool, id, x, budget);
  // An expression that is no rational function passes. For the pair x^2 − 1 and x − 1 the gcd has
  // degree 1, so the answer is false; a constant gcd has degree 0 and passes.
  return !r || qpoly_degree(qpoly_gcd(qpoly_trim(r->numerator), qpoly_trim(r->denominator), budget)) < 1;
}

}  // namespace quorvane
