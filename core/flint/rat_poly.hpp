// Owning handle of a FLINT polynomial with rational coefficients (fmpq_poly),
// and the crossings to and from coefficient lists of BigRat.
//
// Contract: a FlintRatPoly owns exactly one initialised fmpq_poly (coefficient
// i belongs to x^i; FLINT keeps it canonical, so the zero polynomial has
// length 0). Destruction clears it, a move is init-plus-swap (noexcept, leaving
// the source zero), a copy is a deep copy. Operations return fresh handles and
// leave their operands untouched. A zero divisor is refused with a
// ContractViolation "division by the zero polynomial" before FLINT sees it.
// Sizes are the caller's concern.
#pragma once

#include <flint/fmpq_poly.h>

#include <cstdint>
#include <span>
#include <vector>

#include "core/base/bignum.hpp"

namespace quorvane {

class FlintRatPoly {
 public:
  FlintRatPoly() noexcept { fmpq_poly_init(v_); }
  FlintRatPoly(const FlintRatPoly& other) {
    fmpq_poly_init(v_);
    fmpq_poly_set(v_, other.v_);
  }
  FlintRatPoly(FlintRatPoly&& other) noexcept {
    fmpq_poly_init(v_);
    fmpq_poly_swap(v_, other.v_);
  }
  FlintRatPoly& operator=(const FlintRatPoly& other) {
    if (this != &other) fmpq_poly_set(v_, other.v_);
    return *this;
  }
  FlintRatPoly& operator=(FlintRatPoly&& other) noexcept {
    fmpq_poly_swap(v_, other.v_);
    return *this;
  }
  ~FlintRatPoly() { fmpq_poly_clear(v_); }

  // From coefficients, lowest degree first (trailing zeros allowed).
  static FlintRatPoly from_rationals(std::span<const BigRat> coeffs);
  // The coefficients, lowest degree first, without trailing zeros.
  std::vector<BigRat> to_rationals() const;

  int64_t degree() const noexcept { return fmpq_poly_degree(v_); }
  bool is_zero() const noexcept { return fmpq_poly_length(v_) == 0; }

  friend FlintRatPoly operator*(const FlintRatPoly& a, const FlintRatPoly& b);
  friend FlintRatPoly operator-(const FlintRatPoly& a, const FlintRatPoly& b);
  friend bool operator==(const FlintRatPoly& a, const FlintRatPoly& b) noexcept {
    return fmpq_poly_equal(a.v_, b.v_) != 0;
  }

  struct DivRem;
  // a = q·b + r with deg r < deg b; b nonzero.
  static DivRem divrem(const FlintRatPoly& a, const FlintRatPoly& b);
  // The monic gcd; zero when both are zero.
  static FlintRatPoly gcd(const FlintRatPoly& a, const FlintRatPoly& b);
  struct XGcd;
  // g = gcd(a, b) monic with s·a + t·b = g; a and b nonzero.
  static XGcd xgcd(const FlintRatPoly& a, const FlintRatPoly& b);

  // For an immediate FLINT call by another owner (or a reference check).
  const fmpq_poly_struct* get() const noexcept { return v_; }
  fmpq_poly_struct* get_mutable() noexcept { return v_; }

 private:
  fmpq_poly_t v_;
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
