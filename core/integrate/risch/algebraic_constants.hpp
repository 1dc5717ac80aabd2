// The algebraic numbers of a coefficient: integer square roots √m and integer
// roots c^(1/n), and the number field they call for (AlgFieldGenerators, which
// coefficient_field.hpp builds).
//
// Contract: the walks read the pool only, each distinct node once and
// without recursion, in pre-order: sums and products, a power's base before
// its exponent, the arguments of calls other than sqrt and cbrt. A square
// root is a call sqrt(m) of one Integer argument 2 ≤ m < 2^63 that is no
// perfect square; a root is cbrt(c) or the power c^(1/n) (exponent the
// Rational 1/n, 2 ≤ n < 2^32) with 2 ≤ c < 2^63 no perfect n-th power. The
// argument of a sqrt or cbrt call is never searched. The perfect-power tests
// are exact for every 64-bit value. find_alg_field_generators reduces the entries
// to distinct values (the first node kept) and names the field: one square
// root, two (the smaller radicand first), or one root; absent for anything
// else.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/kernel/pool.hpp"

namespace quorvane {

bool is_perfect_square(int64_t n);
// a = r^n for an integer r (n ≥ 1); false for a ≤ 0.
bool is_perfect_power(int64_t a, uint32_t n);
struct IntegerSqrt {
  int64_t m;
  ExprId node;
};
struct IntegerRoot {
  int64_t c;
  uint32_t n;
  ExprId node;
};
// Appends the integer square roots of e (the sqrt calls only).
void collect_integer_sqrts(const ExprPool& pool, ExprId e, std::vector<IntegerSqrt>& sqrts);
// Appends the integer square roots and integer roots of e.
void collect_algebraic_constants(const ExprPool& pool, ExprId e, std::vector<IntegerSqrt>& sqrts,
                                 std::vector<IntegerRoot>& roots);

// √m, m ≥ 2 not a square; node is the call sqrt(m).
struct AlgFieldSqrt {
  ExprId node;
  int64_t m;
};
// √a and √b, 2 ≤ a < b, neither a square; nodes are the calls sqrt(a), sqrt(b).
struct AlgFieldCompositum {
  ExprId node_a;
  ExprId node_b;
  int64_t a;
  int64_t b;
};
// c^(1/n), c ≥ 2 not an n-th power, n ≥ 2; node is cbrt(c) or the power c^(1/n).
struct AlgFieldRadical {
  uint32_t n;
  ExprId node;
  int64_t c;
};
using AlgFieldGenerators = std::variant<AlgFieldSqrt, AlgFieldCompositum, AlgFieldRadical>;

// The field of the algebraic numbers of e, each distinct value once (its
// first node kept): one square root, two (the smaller radicand first), or
// one integer root; absent for none and for any other mixture.
std::optional<AlgFieldGenerators> find_alg_field_generators(const ExprPool& pool, ExprId e);

}  // namespace quorvane
