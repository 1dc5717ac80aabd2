// Three-valued truth of constant conditions.
//
// Contract: reads the pool, never interns. Relations between numbers (Integer,
// Rational, Float nodes) are decided exactly: rationals against rationals with
// GMP, floats against either with MPFR's exact comparisons, so no magnitude
// overflows and no rounding decides a comparison; a relation with an operand
// that is not a number is Unknown. NaN follows IEEE 754 (every relation false,
// Ne true). And/Or decide left to right and stop at the first non-neutral
// argument. A relation with too few arguments, or a Not with none, is a
// ContractViolation "index out of bounds: ...". Nesting of And/Or/Not is walked
// iteratively (core/kernel/walk.hpp), each distinct node once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/kernel/pool.hpp"

namespace quorvane {

enum class Truth : uint8_t { False = 0, True = 1, Unknown = 2 };

// Truth of a Predicate node; Unknown for every other kind.
Truth eval_const(const ExprPool& pool, ExprId id);
Truth eval_predicate(const ExprPool& pool, PredicateKind kind, std::span<const ExprId> args);

// The value of an Integer (truncated toward zero), Rational or Float node
// (nearest) as a double, infinite beyond the double range; absent for every
// other kind.
std::optional<double> numeric_value(const ExprPool& pool, ExprId id);

// Exact order of two number nodes: -1, 0, 1; absent when either is not a
// number or either is a NaN.
std::optional<int> compare_numbers(const ExprPool& pool, ExprId a, ExprId b);

}  // namespace quorvane
