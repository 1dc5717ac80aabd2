/*
 * Integrates a sum by gathering each term's value and log in order, then adding the values in one
 * pool node and simplifying that once.
 */
#include "core/integrate/term_by_term.hpp"

#include <utility>
#include <vector>

#include "core/integrate/predicates.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

std::optional<DerivedResult> term_by_term(ExprPool& pool, ExprId f, DerivationLog steps,
                                          const TermIntegrator& integrate_term, Budget* budget) {
  if (pool.kind(f) != NodeKind::Add) return std::nullopt;
  std::vector<ExprId> values;
  for (ExprId t : sum_terms(pool, f)) {
    std::optional<DerivedResult> r = integrate_term(t);
    // One absent term discards the values and steps gathered so far.
    if (!r) return std::nullopt;
    steps.extend(std::move(r->log));
    values.push_back(r->value);
  }
  return DerivedResult{std::move(steps), pool.add(std::move(values))}.simplified(pool, budget);
}

}  // namespace quorvane
