// Limits at a finite point where a call's argument tends to a branch cut of
// its principal branch from off the cut (log(i·x − 1), asin(2 + i·x) and
// (i·x − 1)^(1/3) as x → 0±): the value there is the principal one only from
// the side the cut is continuous with.
//
// Contract:
// - limit_at_cuts looks at every call whose row lists branch cuts
//   (core/primitive/branch_cuts.hpp) and every power with an exponent that
//   is no integer. An argument that is real wherever the variable is near
//   the point (built from real symbols, numbers and real values) runs along
//   the real line, never across it, and is left alone; so is one whose
//   value at the point is off every cut. For one that tends to a cut, its
//   real and imaginary parts are read, the side it comes from is the sign of
//   the part across the cut near the point on the side asked for, and the
//   call is written by its row's form for that side (log(z) from below
//   (−∞, 0) is log(−z) − iπ); the limit of the rewritten expression is
//   taken one level deeper. A two-sided limit whose sides meet a cut from
//   different sides takes both one-sided limits and refuses (TwoSidedPole)
//   where they differ.
// - An argument that tends to an end of a cut where the function is
//   continuous (sqrt at 0, asin and acos at ±1) needs no side for the
//   call's value; the terms after it depend on the side, and the later
//   steps read them (the series reads each power's side from its base).
//   An end where the function is singular (log at 0, atan at ±i, a negative
//   power at 0) is refused (NoRule). Where the parts of an argument or their
//   limits are not found, the argument's own limit is placed against the
//   cut: off it, or at an end where the function is continuous, nothing is
//   asked.
// - No result (nullopt) where nothing tends to a cut: the driver goes on.
//   NoRule where an argument may tend to a cut but where it tends or its
//   side cannot be decided, each refusal naming which: the later steps
//   would take the principal value on the cut, which is right from one side
//   only.
// - Symbols of Domain Complex are not read as real; calls of functions
//   outside the table (f(x)) of real arguments are.
#pragma once

#include <optional>

#include "core/limit/limit.hpp"

namespace quorvane {

std::optional<ExprId> limit_at_cuts(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir,
                                    uint32_t depth, Budget* budget);

}  // namespace quorvane
