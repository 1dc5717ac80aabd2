// The sampling check of the radical methods over a tower: the one
// antiderivative check (core/integrate/antiderivative_check.hpp) at their
// abscissae.
//
// Contract: verify_by_sampling compares F′ (simplified) with f at 0.55,
// 1.3, 2.1, 2.9, 3.7, 4.6, 0.3, 5.5, 7.1, 9.3, −0.7, −1.9 and −3.3, each gap
// within 1e-6 of the scale (the largest |f| compared), at least two points
// compared (an answer is never accepted because nothing could be
// evaluated), then runs the continuity test; a point where f has no finite
// value is no evidence, one where only F′ has none stands for its
// neighbours.
#pragma once

#include "core/base/budget.hpp"
#include "core/integrate/antiderivative_check.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

bool verify_by_sampling(ExprPool& pool, ExprId F, ExprId f, ExprId x, Budget* budget = nullptr);

}  // namespace quorvane
