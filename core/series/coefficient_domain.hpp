// The coefficients of a series: Q when every constant the expansion meets is
// rational, else Q(g_1, …, g_m) over generators g_i: the symbols and other
// atoms of the expression's constants, and the values at the point that
// are not rational (exp(1), sin(1/2), sqrt(2)), each an indeterminate. An
// expansion takes Q as PolledRationalField (polled_arithmetic.hpp): its
// operations on numbers of millions of bits hear Ctrl-C and check their
// room, as RationalFunctionField's do.
//
// Contract:
// - read(e) is the element of a constant expression e (free of the
//   expansion variable), its calls at rational arguments folded to the
//   exact values the function table knows, through the field reading with the generators as
//   atoms; an expression with an atom that is no generator yet throws
//   NeedGenerators with those atoms (the expansion then starts again over a
//   field that has them); an inverse of zero is SeriesError::NotExpandable.
//   Over Q(g) a constant is read only where undefined_at proves it has a
//   value (core/zero_test/undefined_at.hpp): generators such as sin(π/6)
//   are no indeterminates, and 1/(2·sin(π/6) − 1) would be a nonzero
//   element of the field; a divisor or pole the zero test cannot place is
//   SeriesError::NotExpandable naming it, as limits refuse it.
// - to_expr is the element as an expression (unsimplified for Q(g)).
// - zero judges a coefficient: exactly over Q; over Q(g) the zero rational
//   function is zero, and a nonzero one is proven zero or nonzero by the one
//   zero test (decide_zero, zero_test/) of its expression, since generators
//   such as sin(1) and cos(1) are not independent (sin(1)^2 + cos(1)^2 − 1
//   is zero); Unknown where nothing proves either. A ball that holds zero at
//   the sample points proves nothing (sin(y^1000) at a sample y is the
//   whole of [−1, 1] at the working precision): the callers refuse where a
//   coefficient that may vanish would lead, and keep it otherwise.
// - The domain holds references to the pool and the field, which must
//   outlive it.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/algebra/field_reading.hpp"
#include "core/algebra/polled_arithmetic.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/kernel/pool.hpp"
#include "core/poly/rational_function_field.hpp"
#include "core/zero_test/undefined_at.hpp"

namespace quorvane {

// The atoms a constant needs as generators.
struct NeedGenerators {
  std::vector<ExprId> atoms;
};

// The rules of the readings of constants: sums, any Integer, powers in the
// signed 32-bit range.
ReadingRules constant_reading_rules();

// The atoms the reading of a constant takes as generators, its calls at
// rational arguments folded to their exact values first (what read asks of
// its field); in the reading's order.
std::vector<ExprId> generator_atoms(ExprPool& pool, ExprId constant, Budget* budget);

template <Field F>
class CoefficientDomain {
 public:
  using Element = FieldElement<F>;

  CoefficientDomain(ExprPool& pool, const F& field, Budget* budget);

  const F& field() const noexcept { return field_; }
  ExprPool& pool() const noexcept { return pool_; }
  Element read(ExprId constant) const;
  ExprId to_expr(const Element& a) const;
  std::optional<BigRat> as_rational(const Element& a) const;
  Truth zero(const Element& a) const;
  // Whether a constant is proven to have no value (undefined_at: a call at a
  // pole of its function). Over Q always False: a constant that is no
  // rational is read over Q(g), where the question is asked.
  bool without_value(ExprId constant) const;

 private:
  void require_value(ExprId constant) const;

  ExprPool& pool_;
  const F& field_;
  Budget* budget_;
  typename FieldReading<F>::Atoms atoms_;
  // The answers of undefined_at for the constants read, kept from one to the next.
  std::unique_ptr<UndefinedAt> undefined_;
};

extern template class CoefficientDomain<RationalField>;
extern template class CoefficientDomain<PolledRationalField>;
extern template class CoefficientDomain<RationalFunctionField>;

}  // namespace quorvane
