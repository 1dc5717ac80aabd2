#include "core/series/coefficient_domain.hpp"

#include <limits>

#include "core/kernel/queries.hpp"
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
    for (size_t i = 0; i < field.vars().size(); ++i) atoms_.emplace(field.vars()[i], field.variable(i));
  }
}

template <Field F>
typename CoefficientDomain<F>::Element CoefficientDomain<F>::read(ExprId written) const {
  // sinh(0) is the number 0, not a generator that only looks independent.
  const ExprId constant = fold_exact_values(pool_, written, budget_);
  const ReadingRules rules = constant_reading_rules();
  std::vector<ExprId> missing;
  for (ExprId a : reading_atoms(pool_, constant, rules)) {
    if (!atoms_.contains(a)) missing.push_back(a);
  }
  if (!missing.empty()) throw NeedGenerators{std::move(missing)};
  std::optional<Element> v = read_in_field(pool_, constant, field_, rules, &atoms_, budget_);
  if (!v) throw_not_expandable("division by zero in a constant of the expansion");
  return std::move(*v);
}

template <Field F>
ExprId CoefficientDomain<F>::to_expr(const Element& a) const {
  if constexpr (std::same_as<F, RationalField>) {
    return rational_to_expr(pool_, a);
  } else {
    return field_.to_expr(a, pool_);
  }
}

template <Field F>
std::optional<BigRat> CoefficientDomain<F>::as_rational(const Element& a) const {
  if constexpr (std::same_as<F, RationalField>) {
    return a;
  } else {
    return field_.as_rational(a);
  }
}

template <Field F>
Truth CoefficientDomain<F>::zero(const Element& a) const {
  if (field_.is_zero(a)) return Truth::True;
  if constexpr (std::same_as<F, RationalField>) {
    return Truth::False;
  } else {
    if (field_.as_rational(a)) return Truth::False;
    return decide_zero(to_expr(a), pool_, budget_).truth;
  }
}

template class CoefficientDomain<RationalField>;
template class CoefficientDomain<RationalFunctionField>;

}  // namespace quorvane
