// The zero test: whether an expression is zero, decided at a strength the
// caller names.
//
// Contract: zero_test reads the pool only and never simplifies; its answer is
// three-valued (core/kernel/eval_const.hpp's Truth), Unknown wherever the
// strength does not decide. The strengths, each a test of its own (none
// calls another, so a caller combines them in the order it wants):
// - Structural: the node alone. True for the Integer 0 and the Rational 0,
//   False for every other Integer and Rational, Unknown for anything else.
// - Exact: the exact readings (core/algebra/expr_exact.hpp), over Q, else
//   over Q(√d) for the one square root the expression holds; True or False
//   by the reading, Unknown when neither applies. A power past the size caps
//   is refused with LimitExceeded, as the readings do.
// - Numeric: a heuristic. The structural test first; then the expression is
//   enclosed in ball arithmetic at kZeroTestPrec bits, its symbols bound to
//   fixed generic rationals (two sample points when it has symbols, one when
//   it is constant). True when every enclosure holds zero (a value that
//   small at the samples is taken for zero: a true nonzero would have to be
//   below about 2^-240 at each of them), False when one excludes zero (then
//   the expression is certainly not identically zero), Unknown when an
//   enclosure cannot be formed (an unsupported function, a domain violation)
//   or is unbounded (a real power of a negative base is the whole line), or
//   the expression has a non-commutative symbol (a sample of commuting
//   numbers says nothing of it).
// The strengths disagree where they should: (10^80 + 1) − 10^80 is zero to
// Numeric (no ball at this precision excludes zero from a 1 beside 10^80)
// and not zero to Exact. A zero test that simplifies first (the eigen code's
// judged_zero, core/matrix/equality_normal_form.hpp) builds on this one
// above the simplifier; this module sits below it.
// No recursion on depth; a Budget, when given, is charged by the exact
// readings' walks.
#pragma once

#include <cstdint>

#include "core/base/budget.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

enum class ZeroStrength : uint8_t { Structural, Exact, Numeric };

inline constexpr unsigned kZeroTestPrec = 256;

Truth zero_test(ExprId id, const ExprPool& pool, ZeroStrength strength, Budget* budget = nullptr);

}  // namespace quorvane
