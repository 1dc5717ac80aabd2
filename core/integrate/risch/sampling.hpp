// The numeric checks of the radical methods over a tower: a small double
// evaluator and the sampling check every answer of theirs must pass.
//
// Contract:
// - numeric_eval_at: e at x = v in double precision. x is v; Integer and
//   Rational nodes convert as GMP does (truncation toward zero); Add, Mul,
//   Pow (C pow) and the one-argument calls exp, log, sqrt, cbrt evaluate;
//   anything else (a Float, another symbol, another call, a call of several
//   arguments, Piecewise and the rest) makes the value absent. NaN and
//   infinities are values, not absences. Each distinct node once.
// - verify_by_sampling: F′ (simplified) against f at 0.55, 1.3, 2.1, then
//   at further abscissae while fewer than two points have agreed. A point
//   where either value is NaN or infinite is no evidence; a finite pair that
//   differs by more than (|f| + 1)·1e-6 rejects; an absent value (something
//   the evaluator does not know) or a failed differentiation rejects. True
//   only after at least two finite, agreeing points: an answer is never
//   accepted because nothing could be evaluated.
#pragma once

#include <optional>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

std::optional<double> numeric_eval_at(const ExprPool& pool, ExprId e, ExprId x, double v);
bool verify_by_sampling(ExprPool& pool, ExprId F, ExprId f, ExprId x, Budget* budget = nullptr);

}  // namespace quorvane
