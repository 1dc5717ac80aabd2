// The term ratio t(k+1)/t(k) of a hypergeometric term, read from the term's
// nodes as the pool stores them (nothing is simplified first).
//
// Contract:
// - k is recognised by id. Numbers, other symbols, calls free of k (sqrt(6),
//   log(2)), powers free of k whose exponent is no Integer (2^n) and sums free
//   of k that are no rational number (1 + sqrt(2), 2 + 2^n) are constants of
//   the term: ratio 1, read whole; any other sum is
//   a rational function r of k with rational coefficients (read_sum_in_k:
//   ratio r(k+1)/r(k), so a term written as a sum of fractions is read over
//   one denominator); a product multiplies its factors' ratios in stored
//   order; a power needs an Integer exponent in the signed 32-bit range
//   (judged before the base) and raises the base's ratio by squaring (a zero
//   exponent gives 1 without looking at the base); gamma(a·k + b) with an
//   integer slope a ≥ 0 and a rational b (its argument read by
//   read_polynomial_in_k, core/sum/read_in_k.hpp) gives Π_{i<a} (a·k + b + i).
//   Ratios are RatFnK values (core/sum/read_in_k.hpp).
// - Every refusal is SumError::NotHypergeometric whose message is
//   "sum: not hypergeometric: " followed by the reason: "unsupported
//   expression shape", "expected polynomial in k: {conversion error}" (a sum
//   that is no rational function of k over Q), "non-integer exponent in {power}"
//   (a power that depends on k; an exponent in k has a message of its own,
//   without that prefix),
//   "exponent too large", "unsupported hypergeometric
//   factor `{name}`" (a call that depends on k), "gamma argument must be polynomial in k: {conversion
//   error}", "gamma argument must be linear in k", "gamma slope", "gamma
//   linear argument with negative slope not supported", or "negative power of
//   a vanishing factor" (a factor that is the zero polynomial raised to a
//   negative power). The first failure in operand order is the one reported.
// - Caps: a power, a sum or a Gamma slope whose ratio would pass
//   kMaxDegreeInK (read_in_k.hpp) is refused with SumError::TooLarge
//   (E-SUM-004) before it is built; a sum's degree is read as written (its
//   numerator's and denominator's, nothing cancelled) before it is expanded.
// - read_hypergeometric_term gives the ratio together with the term's
//   rational part (the product of its factors that are k or sums, at their
//   powers: the part a certificate may cancel against) and the polynomials
//   whose integer roots make the term undefined as written: the
//   denominators of its sums, k and the numerators of the sums standing
//   under the bar, and the Gamma factors of an integer argument a·k + b (a pole of
//   Γ at every k ≤ −b/a, whichever side of the bar the factor stands).
//   term_poles turns them into integers: the integer roots of those
//   polynomials (rational_roots, core/algebra/rational_roots.hpp: the
//   candidates tried where the end coefficients are small, else the
//   factorisation over Z) and the bound of the Gamma poles.
//   A factor cancelled by another one is still a pole: the term is read as
//   written. term_without_rational_part is the term with those factors
//   replaced by 1, so that it times the rational part is the term.
// - The reading is an algebra of the one conversion walk (PolyWalk,
//   core/algebra/poly_walk.hpp: iterative, each distinct node once), as the
//   product terms' is (product.hpp), and a sum is read by read_sum_in_k for
//   both; the budget (the thread's current one when none is given) is
//   charged per node and by the polynomial work.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/sum/read_in_k.hpp"

namespace quorvane {

struct HypergeometricReading {
  RatFnK ratio;
  RatFnK rational;  // the factors that are k or sums, at their powers
  // The numerators of those factors standing over the bar and under it, and
  // the denominators of the sums among them, as written: the term is
  // undefined at the integer roots of the last two.
  std::vector<QPoly> upper;
  std::vector<QPoly> lower;
  std::vector<QPoly> denominators;
  std::optional<BigInt> gamma_poles_up_to;  // Γ factors have a pole at every integer k up to this
};

HypergeometricReading read_hypergeometric_term(const ExprPool& pool, ExprId term, ExprId k,
                                               Budget* budget = nullptr);
RatFnK hypergeometric_ratio(const ExprPool& pool, ExprId term, ExprId k, Budget* budget = nullptr);
// The term with its factors that are k or sums (at their powers) replaced by
// 1: the part of the term outside HypergeometricReading::rational.
ExprId term_without_rational_part(ExprPool& pool, ExprId term, ExprId k, Budget* budget = nullptr);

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
