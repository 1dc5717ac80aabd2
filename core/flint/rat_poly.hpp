// Owning handle of a FLINT polynomial with rational coefficients (fmpq_poly),
// and the crossings to and from coefficient lists of BigRat.
//
// Contract: a FlintRatPoly owns exactly one initialised fmpq_poly (coefficient
// i belongs to x^i; FLINT keeps it canonical, so the zero polynomial has
// length 0), through the owner template (core/flint/owner.hpp): destruction
// clears it, a move is init-plus-swap (noexcept, leaving the source zero), a
// copy is a deep copy. Operations return fresh handles and
// leave their operands untouched. A zero divisor is refused with a
// ContractViolation "division by the zero polynomial" before FLINT sees it.
// Sizes are the caller's concern.
//
// Truncated power series: a polynomial read as a power series known below
// x^n. The series operations take the length n ≥ 1 and check the constant
// term FLINT requires (nonzero for the inverse; 0 for the functions, 1 for
// log) with a ContractViolation before FLINT sees it, since FLINT aborts.
#pragma once

#include <flint/fmpq_poly.h>

#include <cstdint>
#include <span>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/flint/function_series.hpp"
#include "core/flint/owner.hpp"

namespace quorvane {

// FLINT's rational polynomial primitives, for the owner template.
struct FmpqPolyOps {
  using Raw = fmpq_poly_struct;
  QUORVANE_FLINT_VALUE(fmpq_poly)
  QUORVANE_FLINT_ARITHMETIC(fmpq_poly, add)
  QUORVANE_FLINT_ARITHMETIC(fmpq_poly, sub)
  QUORVANE_FLINT_ARITHMETIC(fmpq_poly, mul)
};

class FlintRatPoly : public FlintOwner<FlintRatPoly, FmpqPolyOps> {
 public:
  FlintRatPoly() noexcept = default;

  // From coefficients, lowest degree first (trailing zeros allowed).
  static FlintRatPoly from_rationals(std::span<const BigRat> coeffs);
  // The coefficients, lowest degree first, without trailing zeros.
  std::vector<BigRat> to_rationals() const;

  int64_t degree() const noexcept { return fmpq_poly_degree(v_); }
  bool is_zero() const noexcept { return fmpq_poly_length(v_) == 0; }

  // + * - and == come with the owner.

  // Coefficient i (zero past the degree).
  BigRat coefficient(int64_t i) const;
  // The value at t, exactly: Horner in integers over t's denominator, one
  // canonical form at the end (a Horner over rationals takes a gcd of the
  // growing value at every step).
  BigRat evaluate(const BigRat& t) const;
  bool coefficient_is_zero(int64_t i) const noexcept;
  // The widest numerator coefficient plus the common denominator, in bits:
  // with the length, what one more product or power of this series costs.
  uint64_t height_bits() const noexcept;
  // The exponent of the lowest nonzero term; the polynomial must be nonzero.
  int64_t lowest_exponent() const;
  // Multiplied by x^k (k ≥ 0), divided by x^k dropping the terms below it,
  // truncated below x^n.
  FlintRatPoly shifted_up(int64_t k) const;
  FlintRatPoly shifted_down(int64_t k) const;
  FlintRatPoly truncated(int64_t n) const;

  // The functions FLINT expands at a series of constant term 0 (log: 1).
  using Series = FunctionSeries;
  static FlintRatPoly mullow(const FlintRatPoly& a, const FlintRatPoly& b, int64_t n);
  static FlintRatPoly inv_series(const FlintRatPoly& a, int64_t n);
  static FlintRatPoly pow_trunc(const FlintRatPoly& a, uint64_t e, int64_t n);
  static FlintRatPoly function_series(Series f, const FlintRatPoly& a, int64_t n);

  struct DivRem;
  // a = q·b + r with deg r < deg b; b nonzero.
  static DivRem divrem(const FlintRatPoly& a, const FlintRatPoly& b);
  // The monic gcd; zero when both are zero.
  static FlintRatPoly gcd(const FlintRatPoly& a, const FlintRatPoly& b);
  struct XGcd;
  // g = gcd(a, b) monic with s·a + t·b = g; a and b nonzero.
  static XGcd xgcd(const FlintRatPoly& a, const FlintRatPoly& b);

  // For an immediate FLINT call by another owner (or a reference check).
  using FlintOwner::get;
  using FlintOwner::get_mutable;
};

struct FlintRatPoly::DivRem {
  FlintRatPoly quotient;
  FlintRatPoly remainder;
};

struct FlintRatPoly::XGcd {
  FlintRatPoly g;
  FlintRatPoly s;
  FlintRatPoly t;
};

}  // namespace quorvane
