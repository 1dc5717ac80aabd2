/*
 * Carries constants between expressions and elements of a coefficient field, and judges whether an
 * element vanishes. Reading goes in steps: proof that the constant has a value, folding of its
 * calls, a check that its atoms are known generators, then the walk that builds the element. The
 * generator map and the memo of value proofs are filled only over RationalFunctionField; over the
 * rational fields both stay empty, so the proof is skipped and any atom is reported as missing.
 */
#include "core/series/coefficient_domain.hpp"

#include <concepts>
#include <limits>

#include "core/kernel/queries.hpp"
#include "core/render/display.hpp"
#include "core/primitive/series_rules.hpp"
#include "core/series/series_error.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

ReadingRules constant_reading_rules() {
  return ReadingRules{.sums = true,
                      .integers_fit_i64 = false,
                      .min_exponent = std::numeric_limits<int32_t>::min(),
                      .max_exponent = std::numeric_limits<int32_t>::max()};
}

template <Field F>
CoefficientDomain<F>::CoefficientDomain(ExprPool& pool, const F& field, Budget* budget)
    : pool_(pool), field_(field), budget_(budget) {
  if constexpr (std::same_as<F, RationalFunctionField>) {
    // Pairs each generator with the field variable of the same index, so the order of vars() fixes
    // which indeterminate an atom reads as.
    for (size_t i = 0; i < field.vars().size(); ++i) atoms_.emplace(field.vars()[i], field.variable(i));
    undefined_ = std::make_unique<UndefinedAt>(pool, budget);
  }
}

template <Field F>
void CoefficientDomain<F>::require_value(ExprId constant) const {
  // Dereferences undefined_ without a test, so a caller checks it first, as read does.
  const UndefinedAnswer u = undefined_->answer(constant);
  // Only a proof that the constant has a value passes; True and Unknown both throw below, with
  // different messages.
  if (u.truth == Truth::False) return;
  const ExprId at = u.at.value_or(constant);
  const std::string text = to_plain_capped(pool_, at, 200);
  if (u.truth == Truth::True) {
    // `at` is what was proven zero; without it the constant holds a pole
    // written with numbers (log(0)), which is no zero of its own.
    SeriesError e(SeriesErrorKind::NotExpandable, "series: a constant of the expansion has no value: " + text +
                                                      (u.at ? " is zero" : " has no value"));
    e.set_remediation("a part of it divides by zero or meets a pole whatever the variable is; correct that part");
    throw e;
  }
  SeriesError e(SeriesErrorKind::NotExpandable,
                "series: whether " + text + " is zero (a divisor, or an argument at a pole) is not decided");
  e.set_remediation("the zero test could not decide it, and the expansion would divide by it or read a pole there; "
                    "simplify that constant, or name it by a symbol of its own");
  throw e;
}

template <Field F>
bool CoefficientDomain<F>::without_value(ExprId constant) const {
  // Unknown gives false here, while require_value refuses it.
  return undefined_ && undefined_->answer(constant).truth == Truth::True;
}

// The fold and the rules must stay the same as read's: otherwise a field built from these atoms
// could lack one that read asks for.
std::vector<ExprId> generator_atoms(ExprPool& pool, ExprId constant, Budget* budget) {
  // sinh(0) is the number 0, not a generator that only looks independent.
  return reading_atoms(pool, fold_exact_values(pool, constant, budget), constant_reading_rules());
}

template <Field F>
typename CoefficientDomain<F>::Element CoefficientDomain<F>::read(ExprId written) const {
  if (undefined_) require_value(written);
  // Folded as generator_atoms folds it.
  const ExprId constant = fold_exact_values(pool_, written, budget_);
  const ReadingRules rules = constant_reading_rules();
  std::vector<ExprId> missing;
  // Gathers every missing atom before throwing, so one restart can add them together: with y as
  // the only generator, y + sin(1) throws with sin(1).
  for (ExprId a : reading_atoms(pool_, constant, rules)) {
    if (!atoms_.contains(a)) missing.push_back(a);
  }
  if (!missing.empty()) throw NeedGenerators{std::move(missing)};
  // A size cap met while reading (the point (y + 1)^65536 expanded in Q(y))
  // is that cap's own refusal, not a division by zero.
  FieldReading<F> reading(pool_, field_, rules, &atoms_);
  try {
    return PolyWalk<FieldReading<F>>(pool_, reading, budget_).run(constant);
  } catch (const ConversionError& e) {
    if (e.kind() == ConversionErrorKind::ExponentTooLarge) throw;
    throw_not_expandable("division by zero in a constant of the expansion");
  }
}

template <Field F>
ExprId CoefficientDomain<F>::to_expr(const Element& a) const {
  if constexpr (std::derived_from<F, RationalField>) {
    return rational_to_expr(pool_, a);
  } else {
    return field_.to_expr(a, pool_);
  }
}

template <Field F>
std::optional<BigRat> CoefficientDomain<F>::as_rational(const Element& a) const {
  if constexpr (std::derived_from<F, RationalField>) {
    return a;
  } else {
    return field_.as_rational(a);
  }
}

template <Field F>
Truth CoefficientDomain<F>::zero(const Element& a) const {
  // Cheapest proof first: the field's own test, then a nonzero rational such as 3, and only then
  // the zero test on the rebuilt expression.
  if (field_.is_zero(a)) return Truth::True;
  if constexpr (std::derived_from<F, RationalField>) {
    return Truth::False;
  } else {
    if (field_.as_rational(a)) return Truth::False;
    return decide_zero(to_expr(a), pool_, budget_).truth;
  }
}

// The member bodies live here, so each field type declared extern in the header needs its
// instantiation in this list.
template class CoefficientDomain<RationalField>;
template class CoefficientDomain<PolledRationalField>;
template class CoefficientDomain<RationalFunctionField>;

}  // namespace quorvane
