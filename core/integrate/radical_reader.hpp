// The one reading of a radical as written, for every integrator: sqrt(g) is
// g^(1/2), cbrt(g) the real cube root g^(1/3), and b^(p/q) for a Rational
// exponent p/q is itself. No other code of the integrators tests a call by
// the name "cbrt" or takes a Rational exponent apart.
//
// Contract: read_radical answers for a call of sqrt or cbrt with one
// argument and for a power with a Rational exponent whose numerator and
// denominator fit 64 bits; absent for every other node. The pool is only
// read. radical_call_kernel is the point kernel of a radical call the
// function table has no row for (cbrt: the real cube root, negative for a
// negative radicand); empty for every other node. is_real_cube_root_call
// is that call. root_branch: how the radicals of one root an integrator
// read are written: all such calls (the real cube root, the root it
// integrates over), none (the principal power), or both, two functions
// that differ where the radicand is negative, which no one root stands for
// (cbrt(x)·x^(1/3)): the integrator declines them. root_power writes y^k for the root y of
// y^n = g an integrator read: for the real cube root with the call itself,
// g^q·cbrt(g)^r where k = 3q + r and 0 ≤ r < 3, real for every real g ≠ 0
// (the principal g^(1/3) is not, for g < 0); for any other root the
// principal power g^(k/n) (k/n in lowest terms; n and |k| fit 32 bits).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/kernel/pool.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

struct RadicalRead {
  ExprId radicand;
  int64_t numerator;  // p of radicand^(p/q)
  int64_t index;      // q ≥ 2
  bool call;          // written as sqrt(g) or cbrt(g), not as a power
};

std::optional<RadicalRead> read_radical(const ExprPool& pool, ExprId id);

PointKernel radical_call_kernel(const ExprPool& pool, ExprId id);

bool is_real_cube_root_call(const ExprPool& pool, ExprId id);
enum class RootBranch { Principal, RealCubeRoot, Mixed };
RootBranch root_branch(const ExprPool& pool, std::span<const ExprId> radicals);
ExprId root_power(ExprPool& pool, ExprId radicand, int64_t k, int64_t n, bool real_cube_root);

}  // namespace quorvane
