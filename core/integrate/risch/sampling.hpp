// The sampling check of the radical methods over a tower: the one
// antiderivative check (core/integrate/antiderivative_check.hpp) at their
// abscissae.
//
// Contract: verify_by_sampling compares F′ (simplified) with f at the
// check's own points (no radicand: its abscissae, then its grid while fewer
// than two were compared), each gap within 1e-6 of the scale (the largest
// |f| compared), at least two points compared (an answer is never accepted
// because nothing could be evaluated), then runs the continuity test; a
// point where f has no finite value is no evidence, one where only F′ has
// none stands for its neighbours. The check spreads no point far out here:
// the scale of an exponential there (exp(400)) would hide any error near 0.
#pragma once

#include "core/base/budget.hpp"
#include "core/integrate/antiderivative_check.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

bool verify_by_sampling(ExprPool& pool, ExprId F, ExprId f, ExprId x, Budget* budget = nullptr);

}  // namespace quorvane
