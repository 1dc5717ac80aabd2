// A sum integrated term by term, the one way for the integration driver and
// the Risch tower.
//
// Contract: term_by_term(f, steps, integrate_term) takes the terms of the sum f
//   (flattened, in stored order), each by the caller's integrator, and
//   answers the simplified sum of their values with `steps`, then every
//   term's steps in order, then the simplifier's. Absent when f is no sum or
//   at the first term the integrator answers absent for: the caller keeps
//   its own refusal. An error the integrator throws propagates; the budget
//   (the thread's current one when none is given) is charged by the
//   simplification.
#pragma once

#include <functional>
#include <optional>

#include "core/base/budget.hpp"
#include "core/kernel/derivation.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

using TermIntegrator = std::function<std::optional<DerivedResult>(ExprId term)>;

std::optional<DerivedResult> term_by_term(ExprPool& pool, ExprId f, DerivationLog steps,
                                          const TermIntegrator& integrate_term, Budget* budget = nullptr);

}  // namespace quorvane
