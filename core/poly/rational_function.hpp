// RationalFunction: a quotient of two MultiPolys kept in lowest terms.
//
// Contract:
// - `RationalFunction::make` (the normalising constructor) divides out the
//   integer content common to numerator and denominator, then their
//   polynomial gcd (FLINT's multivariate gcd; when that is unavailable, the
//   univariate gcd for two polynomials in variable 0 alone over the same
//   list), and makes the coefficient of the denominator's greatest term
//   positive. Every operation but negation goes through it.
// - Numerator and denominator over different variable lists are kept as they
//   are: nothing is cancelled between them, since their variable 0 may be two
//   different variables. Arithmetic between rational functions needs one list
//   (ContractViolation with the MultiPoly mismatch message otherwise).
// - A zero denominator, or division by a zero rational function, is
//   ConversionError::ZeroDenominator.
// - from_lowest_terms takes a numerator and denominator that are already
//   make's result (a value carried across threads as its terms) as they are.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/poly/multipoly.hpp"

namespace quorvane {

class RationalFunction {
 public:
  // The normalised numerator / denominator.
  static RationalFunction make(MultiPoly numerator, MultiPoly denominator);
  // The parts of a value make returned, taken without normalising again.
  static RationalFunction from_lowest_terms(MultiPoly numerator, MultiPoly denominator) {
    return RationalFunction(std::move(numerator), std::move(denominator));
  }
  // Both expressions over one copy of `vars`; the numerator's failure first.
  // The conversions are charged to the budget when one is given.
  static RationalFunction from_symbolic(ExprId numerator, ExprId denominator, std::vector<ExprId> vars,
                                        const ExprPool& pool, Budget* budget = nullptr);

  static RationalFunction add(const RationalFunction& a, const RationalFunction& b);
  static RationalFunction sub(const RationalFunction& a, const RationalFunction& b);
  static RationalFunction mul(const RationalFunction& a, const RationalFunction& b);
  static RationalFunction div(const RationalFunction& a, const RationalFunction& b);
  // The numerator negated, the denominator kept; no renormalisation.
  static RationalFunction neg(const RationalFunction& a);

  const MultiPoly& numerator() const noexcept { return numerator_; }
  const MultiPoly& denominator() const noexcept { return denominator_; }
  bool is_zero() const noexcept { return numerator_.is_zero(); }

  // The numerator's text alone over the denominator 1, else "(n) / (d)".
  std::string display_with_pool(const ExprPool& pool) const;
  std::string to_string() const;
  // "RationalFunction(" numerator debug " / " denominator debug ")".
  std::string debug_string() const;

 private:
  RationalFunction(MultiPoly n, MultiPoly d) : numerator_(std::move(n)), denominator_(std::move(d)) {}

  MultiPoly numerator_;
  MultiPoly denominator_;
};

}  // namespace quorvane
