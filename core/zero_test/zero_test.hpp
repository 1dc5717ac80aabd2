// The zero test: whether an expression is zero. decide_zero is the one test
// every module asks; zero_test answers at a single strength the caller names,
// for code that needs exactly that one.
//
// decide_zero proves zero only by
// - the literal 0, after the function table's exact values are folded
//   (fold_exact_values: sin(0) is 0; acos(0) is (1/2)·π, π written
//   4·atan(1), as the pi_multiple column gives it), a Float whose value is an integer
//   read as that integer and 1^e as 1 (log(1.0) is 0);
// - an exact reading of a constant over Q or Q(√d);
// - a zero numerator of the expression read as a quotient of polynomials over
//   Q in its generators (core/poly/generator_poly.hpp: symbols, calls,
//   non-integer powers as atoms), after its remainders by the relations the
//   reading knows (a root's power is its base's, sqrt(b)² = b; exponentials
//   of rational multiples of one argument, exp(x)·exp(−x) = 1;
//   sin(u)² + cos(u)² = 1): a zero numerator is zero whatever other
//   relations the generators satisfy; the same reading again after
//   reading_normal_form (core/zero_test/equality_normal_form.hpp) writes out
//   relations of roots, logs and exponentials it does not know
//   (sqrt(6) = sqrt(2)·sqrt(3), log 4 = 2·log 2, exp(x + y) = exp(x)·exp(y),
//   exp(3) = exp(1)^3, sqrt(p^2) = p for p proven positive);
// - the default simplifier, or the equality normal form
//   (core/zero_test/equality_normal_form.hpp), reaching the literal 0;
// and nonzero only by
// - the literal of a nonzero number, or an exact reading of a constant;
// - a nonzero numerator of that quotient when every generator is a plain
//   commutative symbol (independent indeterminates), or such a symbol or a
//   square root of a rational, the roots independent (no product of their
//   radicands a square) and the numerator reduced by g² = d to degree 1 in
//   each (the reading is then in a field, Q(symbols)(√d_1, …, √d_k));
// - numerator and denominator of that quotient, reduced by the relations,
//   each a single term in plain symbols, exponentials and roots of nonzero
//   numbers ((−3)^(1/3), whose real ball is the whole line);
// - a ball enclosure that excludes zero at one of the sample points below.
// Nothing else decides: a numeric test may prove "nonzero", never "zero".
// Where neither is proven the answer is Unknown, with numerically_zero set
// when every ball held zero (evidence for a caller that may act on a
// heuristic and says so). Expressions holding ∞, a BigO or a non-finite Float
// are not read as quotients nor simplified for a proof (∞ − ∞ is no 0).
//
// Sample points: each symbol, in increasing id order, takes at sample s
// (0 and 1) a fixed pseudo-random rational drawn by splitmix64 from (s, its
// position k): a numerator in [1000, 2999] over one of the 16 primes from
// 613 to 709 (values between about 1.4 and 4.9, never in arithmetic
// progression, no two alike, with no small integer relation among them); a
// symbol of the Integer domain takes an integer in [3, 98] instead. Every
// value is positive, so it lies in each symbol's domain. The balls are
// formed at kZeroTestPrec bits; an expression with a non-commutative symbol
// has no sample (a sample of commuting numbers says nothing of it).
//
// Size caps met inside a reading (a power or product past the caps of the
// readings and of MultiPoly) leave that reading undecided and the next test
// runs, except that a quotient of polynomials in plain symbols whose
// quotient reading fails is left Unknown at once (the simplifier's expansion
// of it is past the same caps, and took gigabytes); a Budget stop (Interrupted, or LimitExceeded from an exhausted
// budget, the given one or the thread's current one) propagates. The walks
// charge the budget; none recurses on depth.
//
// The strengths of zero_test, each a test of its own (none calls another):
// - Structural: the node alone. True for the Integer 0 and the Rational 0,
//   False for every other Integer and Rational, Unknown for anything else.
// - Exact: the exact readings (core/algebra/expr_exact.hpp), over Q, else
//   over Q(√d) for the one square root the expression holds; True or False
//   by the reading, Unknown when neither applies. A power past the size caps
//   is refused with LimitExceeded, as the readings do.
// - Numeric: a heuristic. The structural test first; then the balls at the
//   sample points above. True when every enclosure holds zero (a value that
//   small at the samples is taken for zero), False when one excludes zero,
//   Unknown when an enclosure cannot be formed (an unsupported function, a
//   domain violation, ∞) or is unbounded (a real power of a negative base
//   is the whole line), or the expression has a non-commutative symbol.
// The strengths disagree where they should: (10^80 + 1) − 10^80 is zero to
// Numeric (no ball at this precision excludes zero from a 1 beside 10^80)
// and not zero to Exact, and so to decide_zero.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

enum class ZeroStrength : uint8_t { Structural, Exact, Numeric };

inline constexpr unsigned kZeroTestPrec = 256;

Truth zero_test(ExprId id, const ExprPool& pool, ZeroStrength strength, Budget* budget = nullptr);

// The values of the symbols (in id order) at the sample point numbered
// `sample` described above: a value where a ball that excludes zero proves an
// expression nonzero. Each symbol charges the budget (or the thread's current one).
std::vector<BigRat> zero_test_sample(const ExprPool& pool, const std::set<ExprId>& symbols, uint64_t sample,
                                     Budget* budget = nullptr);

// The answer of the one zero test. `truth` is True only when zero is proven,
// False only when nonzero is proven, Unknown otherwise. When it is Unknown,
// `numerically_zero` says whether every ball at the sample points held zero:
// evidence, never a proof, for callers that may act on a heuristic and say so.
// (With True it is true, with False false.)
struct ZeroAnswer {
  Truth truth = Truth::Unknown;
  bool numerically_zero = false;
};

ZeroAnswer decide_zero(ExprId id, ExprPool& pool, Budget* budget = nullptr);

// Whether the expression holds a node that is no value a quotient of
// polynomials or the simplifier may cancel: ∞, a BigO, a Float ∞ or NaN
// (∞ − ∞ and 0·∞ fold to 0 there). decide_zero leaves such an expression
// undecided unless it is proven nonzero.
bool holds_non_value(const ExprPool& pool, ExprId id);

// decide_zero of each id, the same answers, for many ids at once: the balls
// at sample points (drawn for the symbols of all of them together) are
// formed first with every node's value kept from one id to the next, and
// only the ids no ball proves nonzero go through decide_zero. n nested ids
// (the bases of a chain of n quotients) cost their common size once there,
// not n times. A ball that holds zero only for being wide (a radius of
// 2^-kWideBallExponent or more) is formed again at four times the precision,
// up to kMaxZeroTestPrec bits. With stop_at_doubt, the full test stops at the
// first id (in order) it does not prove nonzero: the ids after it that no ball
// settled are answered Unknown unasked (for a caller that refuses at the
// first doubt).
inline constexpr unsigned kMaxZeroTestPrec = 4096;
inline constexpr long kWideBallExponent = 64;
std::vector<ZeroAnswer> decide_zero_each(std::span<const ExprId> ids, ExprPool& pool, Budget* budget = nullptr,
                                         bool stop_at_doubt = false);

// The truth of a relation node between constants (for
// fold_constant_conditions, core/kernel/subs.hpp): by ball enclosures where
// they settle it (decide_relation_in_balls); otherwise, when both sides have
// balls (no symbol, no domain violation), by decide_zero of their
// difference, whose proven zero gives the relation at equality ((1/3)·3 ≤ 1
// holds). Unknown wherever neither decides.
Truth decide_constant_relation(ExprPool& pool, ExprId relation, Budget* budget = nullptr);

}  // namespace quorvane
