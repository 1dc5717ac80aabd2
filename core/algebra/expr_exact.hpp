// Exact readings of expressions: over Q, and over a quadratic field Q(√d)
// when the expressions hold one square root sqrt(d) of a rational non-square
// d (sqrt(−1) gives the Gaussian rationals). Field arithmetic decides what a
// simplifier may leave standing: sqrt(d)·sqrt(d) is d, i·i is −1.
//
// Contract: read the pool only. The readings are the field reading
// (field_reading.hpp) under kExactReadingRules: Integer and Rational nodes,
// sums, products and powers to Integer exponents within ±(2^31 − 1) (2^-1
// is 1/2); absent as soon as an expression holds anything else (a symbol, a
// float, a non-Integer exponent, a second square root, the inverse of 0). A power whose value would
// exceed the size caps is refused with LimitExceeded, and only once every
// expression is known to have a reading. Shared sub-expressions are read once
// across all the expressions; a Budget, when given, is charged per node.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/algebra/alg_ext.hpp"
#include "core/algebra/field_reading.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/algebra/quadratic_field.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

inline constexpr ReadingRules kExactReadingRules{true, false, -0x7FFFFFFF, 0x7FFFFFFF};

// The square root r ≥ 0 of q when q is the square of a rational (0
// included), else absent (a negative q too): the one exact rational square
// root (of integers, BigInt::exact_sqrt).
std::optional<BigRat> exact_rational_sqrt(const BigRat& q);

// The values over Q, or absent when any expression has none.
std::optional<std::vector<BigRat>> exact_rational_values(const ExprPool& pool, const std::vector<ExprId>& ids,
                                                         Budget* budget = nullptr);

// The square root the expressions hold: the node sqrt(d) and d, with every
// square-root node among them as its rational multiple of sqrt(d) (sqrt(−4)
// is 2·sqrt(−1)); the node itself is there with 1.
struct SquareRoot {
  ExprId node;
  BigRat d;
  std::unordered_map<ExprId, BigRat> multiples;
};

// The one square root of a rational non-square among the expressions' nodes,
// up to rational factors: every sqrt(d_k) present must have d_k/d a rational
// square. sqrt(d) is the one of least |d|, then least id. Absent when there is
// none, when two are independent, or when a square root is of anything else.
std::optional<SquareRoot> single_square_root(const ExprPool& pool, const std::vector<ExprId>& ids);

// The values over Q(√d) for that root, or absent when any expression has none.
std::optional<std::vector<QuadraticNumber>> exact_quadratic_values(const ExprPool& pool,
                                                                   const std::vector<ExprId>& ids,
                                                                   const SquareRoot& root, Budget* budget = nullptr);

// The values over Q, read directly or over Q(√d) for the one square root
// the expressions hold (sqrt(2)^2 - 1 is 1); absent when any expression has
// no such reading or an irrational value.
std::optional<std::vector<BigRat>> exact_rational_values_through_root(const ExprPool& pool,
                                                                      const std::vector<ExprId>& ids,
                                                                      Budget* budget = nullptr);

// The one radical the expressions hold: α = d^(1/n) for a rational d, with
// every power d^(p/q) among their nodes (sqrt(d) is d^(1/2)), q ≥ 2, an
// integer power α^k (k = p·n/q; n the least common multiple of the q, at
// most kMaxRadicalDegree, |k| at most kMaxRadicalDegree·n). The principal
// powers satisfy d^(p/q) = α^k and α^n = d for any d ≠ 0. Absent when there
// is none, when two bases differ, or past those caps.
inline constexpr int64_t kMaxRadicalDegree = 64;
struct RadicalOfNumber {
  BigRat d;
  int64_t n = 0;
  std::unordered_map<ExprId, int64_t> powers;
};
std::optional<RadicalOfNumber> single_radical(const ExprPool& pool, const std::vector<ExprId>& ids);
// The values in Q[α]/(α^n − d) for that radical: the coordinates in 1, α, …,
// α^(n−1) (trimmed: 0 is empty), or absent when any expression has no such
// reading (an inverse that is a zero divisor modulo α^n − d included).
std::optional<std::vector<QPoly>> exact_radical_values(const ExprPool& pool, const std::vector<ExprId>& ids,
                                                       const RadicalOfNumber& radical, Budget* budget = nullptr);

}  // namespace quorvane
