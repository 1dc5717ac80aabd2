// The exact zero test of hypergeometric identities: an expression read as a
// rational function over Q in its symbols and its other atoms, after Gamma
// calls and powers whose arguments differ by integers are written over one
// base: Γ(u + m) = Γ(u)·u·(u+1)⋯(u+m−1) and b^(e + m) = b^e·b^m. So
// F(n+1, k) − F(n, k) of a term built from binomials, factorials and c^n
// cancels exactly, where the default simplifier, which does not distribute,
// leaves a sum it cannot see is zero.
//
// Contract:
// - Atoms are every node the rational reading does not take apart (symbols,
//   calls, powers with a non-Integer exponent, floats, and every other kind);
//   each stands for an indeterminate, so the answer "zero" is a proof and
//   "nonzero" means no identity of the rational functions, shifted Gamma and
//   shifted powers shows it (sin(k)² + cos(k)² − 1 counts as nonzero).
// - Shifts are taken only when the difference of two arguments reads as an
//   integer of magnitude at most kMaxShiftNormalisation; Gamma calls of one
//   argument and powers of one base node are grouped.
// - Absent when the expression has no such reading (an inverse of zero, a
//   size cap of the polynomial arithmetic). Reads the pool and interns
//   nothing but the nodes of the difference it is given; the budget (the
//   thread's current one when none is given) is charged by the readings, and
//   its stop propagates, never taken for a size cap.
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

inline constexpr int64_t kMaxShiftNormalisation = 4096;

std::optional<bool> is_zero_by_shift_normal_form(const ExprPool& pool, ExprId expr, Budget* budget = nullptr);

}  // namespace quorvane
