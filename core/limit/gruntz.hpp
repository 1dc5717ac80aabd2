// Limits at plus infinity of expressions governed by exponentials, by a
// reduced Gruntz algorithm: the exp nodes whose arguments tend to ±∞, the
// most rapidly varying of them (compared through limits of the ratios of
// their arguments), a representative ω → 0 with log ω = S, each exp(Y) of
// the set rewritten exp(Y − c·S)·ω^c with c = lim Y/S, and the limit read
// off the leading term in ω.
//
// Contract:
// - gruntz_limit gives a value, no result (nullopt: the driver goes on to
//   its change of variable) or throws LimitError. Every limit it needs is a
//   fresh compute_limit, two-sided, at the pool's "∞", which may call
//   gruntz_limit again. That recursion is bounded by the calling thread's
//   nesting counter (32 bits, 0 outside every call): a call that finds it at
//   kMaxGruntzNesting or more gives no result at once; otherwise it holds it
//   one higher while it runs and sets it back to the value it found on every
//   way out, exceptions included. The counter is per thread, so limits on
//   different threads do not limit each other. While the outermost call
//   runs (the counter above 0), the inner limits it takes are kept by
//   expression, variable and the level they were asked at, each with its
//   value or its LimitError, and asked again are read back: an argument
//   below n nested calls is asked for at every level above it. The counter
//   and that memo, dropped when the outermost call ends, are the only state
//   of the limit code that outlives a call frame.
// - Powers a^b whose exponent depends on the variable, and roots of
//   expressions in it, are read exp(b·log a) first. When no exp qualifies
//   but an exp or log of the variable is there, or when the most rapidly
//   varying set grows like a power of x (S/log x has a finite limit), the
//   variable is moved up a level (x → exp(x), log(exp(x)) = x), so log x
//   and x itself take part in the comparison.
// - Only what the comparison of growth can rank is read: calls whose row
//   has an exponential form (sinh, cosh, tanh, sqrt) are rewritten with exp
//   and log; a call other than exp, log and sqrt
//   whose argument does not tend to a finite value (gamma(x), tan(x)), a
//   bounded call (sin x) anywhere but as a factor or term of the whole, or
//   an exp whose argument has no limit gives no result, never a guess.
// - ω comes from an innermost entry (its argument holds no other entry), so
//   each cofactor exp(Y − c·S) is itself rewritten in ω; rational c are made
//   integers by taking ω^(1/L), and the leading term is then looked for L
//   times as deep (at most 512 orders); log of a rewritten sum splits off its
//   leading power (log(ω^(-1) + 1) = −S + log(1 + ω)).
// - The sign of an infinite leading term is its coefficient's sign at
//   infinity: a coefficient whose sign is unknown gives no result, never a
//   guessed +∞.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/limit/predicates.hpp"

namespace quorvane {

struct MrvEntry {
  ExprId exp_node;
  ExprId argument;
};

inline constexpr uint32_t kMaxGruntzNesting = 8;

std::optional<ExprId> gruntz_limit(ExprPool& pool, ExprId expr, ExprId var, Budget* budget);

// The calling thread's nesting counter.
uint32_t gruntz_nesting_depth() noexcept;

// Holds the calling thread's nesting counter one higher for its life and
// sets it back to the value it found when it ends: gruntz_limit holds one
// for each call it runs.
class GruntzNestingScope {
 public:
  GruntzNestingScope() noexcept;
  ~GruntzNestingScope();
  GruntzNestingScope(const GruntzNestingScope&) = delete;
  GruntzNestingScope& operator=(const GruntzNestingScope&) = delete;

 private:
  uint32_t saved_;
};

// e written X·w^q for a rational q, when its structure allows; a factor that
// contains w but is no monomial (a sum, a call) gives none.
std::optional<std::pair<ExprId, BigRat>> monomial_in(ExprPool& pool, ExprId e, ExprId w, Budget* budget);
// The sign of e as the variable tends to plus infinity, when it is known.
std::optional<int8_t> sign_at_infinity(ExprPool& pool, ExprId e, ExprId var, Budget* budget);

}  // namespace quorvane
