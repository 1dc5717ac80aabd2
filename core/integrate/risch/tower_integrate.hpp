// The Risch tower driver: integrands that need the exponential or
// logarithmic case of the Risch algorithm.
//
// Contract: risch_integrate_tower collects f's tower (tower_levels,
// core/risch/tower.hpp) and hands f to the exponential case
// (exp_case.hpp) with the top exponential level (the first whose theta, or
// an exponential commensurable with it, lies in no other exponential's
// argument) whenever there is one, else to the
// logarithmic case (log_case.hpp) with each outermost logarithmic level in
// turn (outermost_log_levels), up to the first answer or NonElementary proof
// (else the first level's failure), so the answer does not depend on which
// generator the pool interned first. A
// failure of the case is returned as it is, except a NotImplemented of the
// exponential case in a tower that mixes both kinds: then a sum is
// integrated term by term (a term that needs the Risch machinery by this
// driver, any other by the rule integrator), and when that fails too, or f
// is no sum, the answer is NotImplemented "Risch: generators [...] involve
// interactions not yet supported (...)" listing every theta in tower order,
// each in double quotes (a quote, a backslash or a control character
// escaped with a backslash). The success is the case's value simplified, its
// log the case's steps then the simplifier's. An integrand that holds one
// radical over a generator (the classification's tower_radical) goes to the
// radical methods (radical_over_tower.hpp, then exp_times_radical.hpp)
// instead. `c` is f's classification (classify_integrand), which the caller
// has made once: the driver reads its routing facts from it and walks f no
// more to find them.
//
// Re-entry: the cases integrate sub-integrands with the whole driver, in the
// run they were given (integration_run.hpp). An integrand that is already
// being integrated by this driver in the run (∫ log(x)/(x + 1) asks for
// ∫ log(x + 1)/x, which asks for the first again), or a nesting deeper than
// kMaxTowerNesting, ends that inner attempt with the generators message
// instead of recursing for ever; a call given no run starts its own.
// A budget, when given, reaches every walk, solver and simplification, so
// Ctrl-C stops a long run.
#pragma once

#include <cstddef>
#include <vector>

#include "core/base/budget.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/integration_run.hpp"
#include "core/integrate/routing.hpp"
#include "core/risch/tower.hpp"

namespace quorvane {

inline constexpr size_t kMaxTowerNesting = 32;
// Entries of the driver (itself again through the cases' integrations of
// their coefficients) within one outermost entry; past it the integrand is
// refused as beyond a size cap.
inline constexpr uint64_t kMaxTowerEntries = 1024;

// The Log levels of `levels` that lie in no other level's argument, ordered
// by the length, then the bytes, of their plain text: never by id.
std::vector<TowerLevel> outermost_log_levels(const ExprPool& pool, const std::vector<TowerLevel>& levels);

IntegrationAttempt risch_integrate_tower(ExprPool& pool, ExprId f, ExprId x, const IntegrandClass& c,
                                         Budget* budget = nullptr, IntegrationRun* run = nullptr);

}  // namespace quorvane
