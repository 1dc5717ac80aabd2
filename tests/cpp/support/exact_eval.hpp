// Test helpers: an exact evaluator over rationals and a step replayer, used to
// cross-check simplification by identity at random points.
#pragma once

#include <map>
#include <optional>
#include <random>

#include "core/kernel/derivation.hpp"

namespace quorvane::testing {

// The exact value of `id` with symbols bound by `point`; absent where the
// expression has no exact rational value (division by zero, unbound symbol,
// non-integer exponent, a function call). 0^0 is 1, as the folding rule has it.
std::optional<BigRat> exact_eval(const ExprPool& pool, ExprId id, const std::map<ExprId, BigRat>& point);

// Replaces every occurrence of `from` by `to`, rebuilding parents with the
// pool's constructors (the engine's rebuild).
ExprId replace_all(ExprPool& pool, ExprId root, ExprId from, ExprId to);

// True when `needle` occurs inside `root` (or is root).
bool occurs_in(const ExprPool& pool, ExprId root, ExprId needle);

// A random expression over `symbols`: small integers and rationals, sums,
// products and integer powers (negative ones included), nested to `depth`.
ExprId random_expr(ExprPool& pool, std::mt19937_64& rng, const std::vector<ExprId>& symbols, int depth);

}  // namespace quorvane::testing
