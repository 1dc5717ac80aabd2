// The failures of integration and the outcome of a method that may decline.
//
// Contract: every integration operation fails with an IntegrationError
// (core/errors/area_error.hpp: NotImplemented, DivisionByZero,
// UnsupportedExtension, NonElementary, in that order, E-INT-001 to 004). The
// builders below write the display texts; a NotImplemented text names the
// missing case, a NonElementary text the criterion that proves it. A method
// that does not handle a shape answers NotApplicable and its caller tries the
// next method; Failed carries an error the caller returns unchanged.
//
// Expressions inside messages are their plain text, capped at
// kMessageExpressionBytes (a longer one ends in "…"), so a huge integrand
// cannot make a huge message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/budget.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/derivation.hpp"

namespace quorvane {

inline constexpr size_t kMessageExpressionBytes = size_t(1) << 16;

// "integrate: not implemented: {text}"; with a remediation, that text in
// place of the table's.
IntegrationError integration_not_implemented(std::string_view text, const char* remediation = nullptr);

// What each refusing method needs: the remediation of its NotImplemented.
// The driver gives a refusal its method's text when the method left the
// table's general one (keeps_table_remediation).
inline constexpr const char* kRulesRemediation =
    "the rule table takes sums, constant multiples, powers of x, 1/(a·x + b), x·exp(x), sin(x), cos(x), log(x) "
    "and exp(a·x + b), and rational integration takes rational functions of x with rational coefficients; rewrite "
    "the integrand in these forms or use a numeric integrator";
inline constexpr const char* kRischRemediation =
    "the Risch method needs the integrand polynomial in one logarithm log(u), or a Laurent polynomial in one "
    "exponential exp(η), with coefficients rational in x (or in one lower generator, one square root or one "
    "radical) whose own integrals it can decide; split the integrand into such terms or use a numeric integrator";
inline constexpr const char* kAlgebraicRemediation =
    "the algebraic integrators need the integrand rational in x and in one radical P(x)^(1/n) of a polynomial "
    "with rational coefficients; rewrite it so, or use a numeric integrator";
// A substitution of the algebraic dispatcher whose integral in its parameter
// has algebraic residues, or whose answer fails the check (the message
// names the substitution and that integral).
inline constexpr const char* kSubstitutionRootSumRemediation =
    "integrate the rational function of the parameter that the message gives with quorvane.integrate, which "
    "answers its logarithmic part as a RootSum, and put the parameter back as the message writes it; or use a "
    "numeric integrator";
inline constexpr const char* kEulerPointRemediation =
    "move x to a rational point of y^2 = P (x = x0 + u where P(x0) is the square of a rational), where the "
    "radicand's constant coefficient is a square and Euler's substitution applies; or use a numeric integrator";
inline constexpr const char* kSubstitutionCheckRemediation =
    "integrate the function of the parameter that the message gives and put the parameter back on each interval "
    "where the result is continuous, or use a numeric integrator";
inline constexpr const char* kCurveLogRemediation =
    "the logarithmic part on y^2 = P(x) is built where the residues are rational and sit at rational places of the "
    "curve, or at conjugate places over a rational x that one quadratic twist makes rational, and a multiple of "
    "their divisor is found as a function (point arithmetic in genus 1, a polynomial Pell unit for residues above "
    "infinity), and decided where every place was examined; use a numeric integrator or an elliptic-integral "
    "library";
inline constexpr const char* kSquareRadicandRemediation =
    "the square root of a square p(x)^2 is |p(x)|: integrate p(x) or -p(x) on each interval where p keeps its "
    "sign, or use a numeric integrator";
inline constexpr const char* kSizeCapRemediation =
    "the integrand passes the size cap the message names; integrate smaller pieces (a lower degree, fewer terms) "
    "or use a numeric integrator";
// True when e still carries its variant's remediation from the code table.
bool keeps_table_remediation(const IntegrationError& e);
// "integrate: division by zero"
IntegrationError integration_division_by_zero();
// "integrate: algebraic extension of degree {degree} is not supported (...)"
IntegrationError integration_unsupported_extension(uint32_t degree);
// "integrate: no elementary antiderivative exists: {text}"
IntegrationError integration_non_elementary(std::string_view text);

// The plain text of an expression for a message, capped as above.
std::string message_text(const ExprPool& pool, ExprId id);
// The same of a rational function of x over Q in lowest terms, with a monic
// denominator, simplified (a method's intermediate (x^2 + 1)·(x^2 + 1)^-2
// shown as (x^2 + 1)^-1); anything else as written.
std::string rational_function_text(ExprPool& pool, ExprId id, ExprId x, Budget* budget = nullptr);
// Whether e, read as a rational function of x over Q, has no factor shared
// by its numerator and denominator (true for anything it does not read).
bool in_lowest_terms(const ExprPool& pool, ExprId id, ExprId x, Budget* budget = nullptr);

// The outcome of a specialised integrator.
struct IntegrationDone {
  DerivedResult result;
};
struct IntegrationFailed {
  IntegrationError error;
};
struct IntegrationNotApplicable {};
using IntegrationAttempt = std::variant<IntegrationDone, IntegrationFailed, IntegrationNotApplicable>;

}  // namespace quorvane
