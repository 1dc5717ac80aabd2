// The term ratio t(k+1)/t(k) of a hypergeometric term, read from the term's
// nodes as the pool stores them (nothing is simplified first).
//
// Contract:
// - k is recognised by id. Numbers and other symbols have ratio 1; a sum is
//   a polynomial p in k with rational coefficients (ratio p(k+1)/p(k)); a
//   product multiplies its factors' ratios in stored order; a power needs an
//   Integer exponent in the signed 32-bit range (judged before the base) and
//   raises the base's ratio by squaring (a zero exponent gives 1 without
//   looking at the base); gamma(a·k + b) with an integer slope a ≥ 0 and a
//   rational b gives Π_{i<a} (a·k + b + i).
// - Every refusal is SumError::NotHypergeometric whose message is
//   "sum: not hypergeometric: " followed by the reason: "unsupported
//   expression shape", "expected polynomial in k: {conversion error}",
//   "non-integer exponent", "exponent too large", "unsupported hypergeometric
//   factor `{name}`", "gamma argument must be polynomial in k: {conversion
//   error}", "gamma argument must be linear in k", "gamma slope", "gamma
//   linear argument with negative slope not supported", or "negative power of
//   a vanishing factor" (a factor that is the zero polynomial raised to a
//   negative power). The first failure in operand order is the one reported.
// - Caps: a power or a Gamma slope whose ratio would pass kMaxRatFnKDegree
//   (ratfn_k.hpp) is refused with SumError::TooLarge (E-SUM-004) before it
//   is built.
// - read_hypergeometric_term gives the ratio together with the factors that
//   make the term undefined at an integer k as written: the polynomial
//   factors (k or a sum) standing in the denominator, and the Gamma factors
//   of an integer argument a·k + b (a pole of Γ at every k ≤ −b/a, whichever
//   side of the bar the factor stands). term_poles turns them into integers:
//   the integer roots of those denominators (by factorisation over Z) and
//   the bound of the Gamma poles. A factor cancelled by another one is still
//   a pole: the term is read as written.
// - The reading is an algebra of the one conversion walk (PolyWalk,
//   core/algebra/poly_walk.hpp: iterative, each distinct node once), as the
//   product terms' is (product.hpp); the budget, when given, is charged per
//   node and by the polynomial work.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/sum/ratfn_k.hpp"

namespace quorvane {

struct HypergeometricReading {
  RatFnK ratio;
  std::vector<ExprId> upper;  // polynomial factors (k or a sum) over the bar, sorted ids
  std::vector<ExprId> lower;  // and under it
  std::optional<BigInt> gamma_poles_up_to;  // Γ factors have a pole at every integer k up to this
};

HypergeometricReading read_hypergeometric_term(const ExprPool& pool, ExprId term, ExprId k,
                                               Budget* budget = nullptr);
RatFnK hypergeometric_ratio(const ExprPool& pool, ExprId term, ExprId k, Budget* budget = nullptr);

// The integers at which a term is undefined as written.
struct TermPoles {
  std::vector<BigInt> points;                  // ascending
  std::optional<BigInt> every_integer_up_to;   // and every integer up to this one

  bool contains(const BigInt& j) const;
  // A pole j with lo ≤ j ≤ hi (an absent bound is unbounded): the least one
  // when lo is given, else the greatest.
  std::optional<BigInt> first_in(const std::optional<BigInt>& lo, const std::optional<BigInt>& hi) const;
};

TermPoles term_poles(const ExprPool& pool, const HypergeometricReading& reading, ExprId k, Budget* budget = nullptr);

// Γ(a(k+1) + b)/Γ(a·k + b) as a RatFnK; a < 0 is refused (SumError).
RatFnK gamma_linear_ratio(int64_t slope, const BigRat& offset);

// SumError::NotHypergeometric with "sum: not hypergeometric: {reason}".
[[noreturn]] void throw_not_hypergeometric(const std::string& reason);

}  // namespace quorvane
