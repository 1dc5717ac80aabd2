// The polynomial Pell equation A^2 − B^2·P = c over Q: P of even degree
// 2g + 2 with a leading coefficient that is a rational square, c a nonzero
// rational constant, B ≠ 0. Such a solution is a unit A + B·y on y^2 = P
// whose divisor is ±m·(∞₋ − ∞₊), m = deg A: the places above infinity are
// rational and their difference is torsion exactly when a solution exists.
//
// The least solution comes from the continued fraction of sqrt(P) in
// Q((1/x)) (the branch whose leading coefficient is positive), written with
// polynomials only: the complete quotients are (r_k + sqrt(P))/s_k, the
// partial quotients a_k the polynomial parts, and the first s_(k+1) that is a
// constant gives A/B = p_k/q_k, the k-th convergent, with
// c = (−1)^(k+1)·s_(k+1). A/B approximates +sqrt(P) at infinity, so A + B·y
// has its pole at ∞₊ (where y/x^(g+1) tends to +sqrt(lc P)).
//
// Contract: pure and exact; P is read (trailing zeros allowed). The period
// can be long or infinite (∞₊ − ∞₋ not torsion), so the expansion stops at
// the caps of PellLimits and says so: a stop at a cap decides nothing. A
// solution returned satisfies A^2 − B^2·P = c exactly (checked). A budget,
// when given, is charged per partial quotient by the size of the new data;
// its stop and its limit end the call with Interrupted or LimitExceeded.
#pragma once

#include <cstdint>
#include <optional>

#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

// Torsion orders of ∞₊ − ∞₋ over Q stay small in genus 2 and 3 (a few dozen);
// a few hundred partial quotients leave room for higher genus without letting
// an infinite period run on.
inline constexpr uint32_t kMaxPellPartialQuotients = 256;
// Without torsion the heights of the convergents grow about quadratically in
// the number of steps; with torsion the least solution's coefficients stay
// modest. A coefficient past this many bits (numerator plus denominator) on
// top of 8 times the radicand's largest coefficient (large coefficients of P
// make large solutions) ends the search long before the arithmetic becomes
// the cost.
inline constexpr uint64_t kMaxPellCoefficientBits = 4096;

struct PellLimits {
  uint32_t max_partial_quotients = kMaxPellPartialQuotients;
  uint64_t max_coefficient_bits = kMaxPellCoefficientBits;  // on top of 8·P's largest
};

struct PellSolution {
  QPoly a;  // A, of degree m
  QPoly b;  // B ≠ 0
  BigRat c;  // A^2 − B^2·P, a nonzero constant
  uint32_t partial_quotients = 0;  // k + 1: a_0 … a_k were used
};

struct PellOutcome {
  enum class Stop {
    Solved,
    // P of odd degree, of degree 0, zero, a square in Q[x], or with a leading
    // coefficient that is no rational square: the places above infinity are
    // not two rational ones and this equation says nothing.
    NotApplicable,
    QuotientCap,     // no constant s_(k+1) within max_partial_quotients
    CoefficientCap,  // a coefficient passed max_coefficient_bits first
  };
  Stop stop = Stop::NotApplicable;
  PellSolution solution;  // meaningful for Solved only
};

// The polynomial part of +sqrt(P) in Q((1/x)) (positive leading coefficient);
// absent unless P has even degree ≥ 0 and a leading coefficient that is a
// nonzero rational square.
std::optional<QPoly> polynomial_sqrt_part(const QPoly& p);

PellOutcome solve_polynomial_pell(const QPoly& p, const PellLimits& limits = {}, Budget* budget = nullptr);

}  // namespace quorvane
