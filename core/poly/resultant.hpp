// Elimination of a variable between two polynomial expressions: the resultant
// (modulo word primes in the variable alone, by subresultants over the other
// symbols' polynomials otherwise; both under the budget) and the subresultant
// polynomial remainder sequence of Collins and Brown-Traub.
//
// Contract:
// - `resultant` takes every symbol of p, q and var as a variable, so no
//   symbol is foreign; its value is an expression in the other symbols (an
//   Integer when none remain) with one "Resultant" step from p to the value.
// - `subresultant_prs` needs both inputs univariate in var; its list starts
//   with the operand of larger degree (p on a tie), then the other, then the
//   subresultants down to the last nonzero one; one "SubresultantPRS" step
//   from the first element to the last.
// - Failures: ResultantConversionError (a ResultantError of variant
//   Conversion carrying the ConversionError of the first input that is not a
//   polynomial). Inputs whose elimination would outgrow the caps below are
//   refused with ResultantError::TooLarge before any elimination:
//   the degrees in var of the two inputs may sum to at most
//   kMaxResultantDegree, and the estimated size of the resultant must stay
//   within the coefficient cap of size_caps.hpp.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "core/base/budget.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/derivation.hpp"

namespace quorvane {

class ExprPool;

// Largest deg_var(p) + deg_var(q) that resultant and subresultant_prs accept.
inline constexpr uint64_t kMaxResultantDegree = 4096;

// ResultantError::Conversion with the conversion error it wraps.
class ResultantConversionError : public ResultantError {
 public:
  explicit ResultantConversionError(const ConversionError& cause)
      : ResultantError(ResultantErrorKind::Conversion, "not a polynomial: " + cause.message()), cause_(cause) {}
  const ConversionError& cause() const noexcept { return cause_; }

 private:
  ConversionError cause_;
};

// The symbols of collect_symbols (core/kernel/queries.hpp) in ascending id order.
std::vector<ExprId> sorted_symbols(const ExprPool& pool, ExprId expr);

// A budget, when given, is charged by the conversions (a unit per node) and
// by each step of the remainder sequence (the degree it divides), and polled
// around FLINT's resultant, which cannot be stopped inside.
DerivedResult resultant(ExprPool& pool, ExprId p, ExprId q, ExprId var, Budget* budget = nullptr);
std::pair<std::vector<ExprId>, DerivationLog> subresultant_prs(ExprPool& pool, ExprId p, ExprId q, ExprId var,
                                                               Budget* budget = nullptr);

}  // namespace quorvane
