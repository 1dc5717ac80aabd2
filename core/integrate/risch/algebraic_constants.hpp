// The algebraic numbers of a coefficient: integer square roots √m and integer
// roots c^(1/n), and the number field they call for.
//
// Contract: the walks read the pool only, each distinct node once and without
// recursion, in depth-first order of the operands (Add and Mul children in
// stored order, a power's base before its exponent, the arguments of other
// calls); the first occurrence of an entry comes first. A square root counts
// only as a call sqrt(m) of one Integer argument 2 ≤ m < 2^63 that is no
// perfect square; a root as cbrt(c) or c^(1/n) (exponent the Rational 1/n,
// 2 ≤ n < 2^32) with 2 ≤ c < 2^63 no perfect n-th power. The argument of a
// sqrt or cbrt call is never searched. The perfect-power tests are exact
// (GMP), for every 64-bit value. find_alg_field_spec reduces the entries to
// distinct values (the first node kept) and names the field: one square root,
// two (the smaller radicand first), or one root; absent for anything else.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/kernel/pool.hpp"

namespace quorvane {

struct IntegerSqrt {
  int64_t m;
  ExprId node;  // the call sqrt(m)
  friend bool operator==(const IntegerSqrt&, const IntegerSqrt&) = default;
};

struct IntegerRoot {
  int64_t c;
  uint32_t n;
  ExprId node;  // the call cbrt(c) (n = 3) or the power c^(1/n)
  friend bool operator==(const IntegerRoot&, const IntegerRoot&) = default;
};

// Q(√m).
struct AlgFieldSqrt {
  ExprId node;
  int64_t m;
  friend bool operator==(const AlgFieldSqrt&, const AlgFieldSqrt&) = default;
};
// Q(√a, √b), a < b.
struct AlgFieldCompositum {
  ExprId node_a;
  ExprId node_b;
  int64_t a;
  int64_t b;
  friend bool operator==(const AlgFieldCompositum&, const AlgFieldCompositum&) = default;
};
// Q(c^(1/n)).
struct AlgFieldRadical {
  uint32_t n;
  ExprId node;
  int64_t c;
  friend bool operator==(const AlgFieldRadical&, const AlgFieldRadical&) = default;
};
using AlgFieldSpec = std::variant<AlgFieldSqrt, AlgFieldCompositum, AlgFieldRadical>;

bool is_perfect_square(int64_t n);
// a = r^n for an integer r (n ≥ 1); false for a ≤ 0.
bool is_perfect_power(int64_t a, uint32_t n);

// Appends the integer square roots of e (the sqrt calls only).
void collect_integer_sqrts(const ExprPool& pool, ExprId e, std::vector<IntegerSqrt>& sqrts);
// Appends the integer square roots and integer roots of e.
void collect_algebraic_constants(const ExprPool& pool, ExprId e, std::vector<IntegerSqrt>& sqrts,
                                 std::vector<IntegerRoot>& roots);

std::optional<AlgFieldSpec> find_alg_field_spec(const ExprPool& pool, ExprId e);

}  // namespace quorvane
