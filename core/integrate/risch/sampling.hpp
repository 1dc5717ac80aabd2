// The numeric checks of the radical methods over a tower: the double
// evaluation they share and the sampling check every answer of theirs must
// pass.
//
// Contract:
// - numeric_eval_at: e at x = v in double precision, by the one double
//   evaluation of the system (ValueWalker, core/numeric_eval/value_walk.hpp:
//   each distinct node once, no recursion) under these rules: x is v;
//   Integer and Rational nodes are numbers (value_rules.hpp); Add, Mul, Pow
//   and the one-argument calls that `calls` admits evaluate by the system's
//   point kernels (builtin_table.hpp's point_kernel, the C library's
//   functions): ExpLogRoots admits exp, log, sqrt and cbrt (which has no
//   row; the C library's cbrt), Elementary adds sin, cos, tan, asin, acos,
//   atan; a Piecewise takes its first branch
//   whose condition compares values that decide it; anything else (a Float,
//   another symbol, another call, a call of several arguments, a RootSum, an
//   undecided condition) makes the value absent. NaN and infinities are
//   values, not absences.
// - simplified_derivative: diff then simplify, steps dropped; absent when
//   either fails with the system's error (an interrupt propagates).
// - verify_by_sampling: F′ (simplified) against f at 0.55, 1.3, 2.1, then
//   at further abscissae while fewer than two points have agreed. A point
//   where either value is NaN or infinite is no evidence; a finite pair that
//   differs by more than (|f| + 1)·1e-6 rejects; an absent value (something
//   the evaluator does not know) or a failed differentiation rejects. True
//   only after at least two finite, agreeing points: an answer is never
//   accepted because nothing could be evaluated.
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

enum class SampledCalls : uint8_t { ExpLogRoots, Elementary };

std::optional<double> numeric_eval_at(const ExprPool& pool, ExprId e, ExprId x, double v,
                                      SampledCalls calls = SampledCalls::ExpLogRoots);
std::optional<ExprId> simplified_derivative(ExprPool& pool, ExprId F, ExprId x, Budget* budget);
bool verify_by_sampling(ExprPool& pool, ExprId F, ExprId f, ExprId x, Budget* budget = nullptr);

}  // namespace quorvane
