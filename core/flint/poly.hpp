// Owning handles of FLINT integer polynomials and their factor lists.
//
// Contract: a FlintPoly owns exactly one initialised fmpz_poly (coefficient i
// belongs to x^i; FLINT keeps it normalised, so the zero polynomial has length
// 0 and degree -1), through the owner template (core/flint/owner.hpp):
// destruction clears it, a move is init-plus-swap (noexcept, leaving the
// source zero), a copy is a deep copy. Every operation returns a
// fresh handle and leaves borrowed operands untouched; the rvalue operator
// forms reuse the left operand's storage. Preconditions FLINT would abort on
// (a zero divisor, an inexact scalar division) are checked first and end the
// call with a ContractViolation. Sizes of results are the caller's concern:
// callers that take exponents from users check them against size_caps.hpp.
#pragma once

#include <flint/fmpz_poly.h>
#include <flint/fmpz_poly_factor.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/budget.hpp"
#include "core/flint/integer.hpp"

namespace quorvane {

// FLINT's integer polynomial primitives, for the owner template.
struct FmpzPolyOps {
  using Raw = fmpz_poly_struct;
  QUORVANE_FLINT_VALUE(fmpz_poly)
  QUORVANE_FLINT_ARITHMETIC(fmpz_poly, add)
  QUORVANE_FLINT_ARITHMETIC(fmpz_poly, sub)
  QUORVANE_FLINT_ARITHMETIC(fmpz_poly, mul)
};

class FlintPoly : public FlintOwner<FlintPoly, FmpzPolyOps> {
 public:
  FlintPoly() noexcept = default;
  using FlintOwner::get;
  using FlintOwner::get_mutable;

  static FlintPoly from_i64_coeffs(const std::vector<int64_t>& coeffs);
  static FlintPoly from_integer_coeffs(const std::vector<BigInt>& coeffs);
  // n = 0 is a ContractViolation (FLINT defines no 0th cyclotomic polynomial).
  static FlintPoly cyclotomic(uint64_t n);
  // Degree 2^n; n above kMaxSwinnertonDyerIndex is a ContractViolation.
  static FlintPoly swinnerton_dyer(uint64_t n);
  static constexpr uint64_t kMaxSwinnertonDyerIndex = 20;

  int64_t degree() const noexcept { return fmpz_poly_degree(v_); }
  uint64_t length() const noexcept { return static_cast<uint64_t>(fmpz_poly_length(v_)); }
  bool is_zero() const noexcept { return fmpz_poly_length(v_) == 0; }
  FlintInteger coeff(uint64_t i) const;
  // Meaningful only when the coefficient fits in 64 bits.
  int64_t coeff_i64(uint64_t i) const noexcept;
  std::vector<int64_t> coeffs_i64() const;
  void set_coeff(uint64_t i, const FlintInteger& c);
  void set_coeff(uint64_t i, const BigInt& c);
  // Room for `length` coefficients, so that setting them one by one does not
  // grow the storage again and again.
  void reserve(uint64_t length) { fmpz_poly_fit_length(v_, static_cast<slong>(length)); }
  FlintInteger leading_coeff() const;
  // Largest coefficient size in bits (0 for zero).
  uint64_t max_bits() const noexcept;
  // log2 of the sum of the coefficients' absolute values (0 for zero).
  double log2_norm1() const;
  // Number of nonzero coefficients.
  uint64_t term_count() const noexcept;

  FlintPoly neg() const;
  FlintPoly pow(uint32_t e) const;
  static FlintPoly gcd(const FlintPoly& a, const FlintPoly& b);
  // Quotient of a by b (b nonzero; ContractViolation otherwise).
  static FlintPoly div(const FlintPoly& a, const FlintPoly& b);
  struct PseudoDivRem;
  // lc(b)^d * a = b*q + r with deg r < deg b; b nonzero (ContractViolation).
  static PseudoDivRem pseudo_divrem(const FlintPoly& a, const FlintPoly& b);
  FlintPoly scalar_mul(const FlintInteger& c) const;
  // c nonzero and dividing every coefficient (ContractViolation otherwise).
  FlintPoly scalar_divexact(const FlintInteger& c) const;
  static FlintInteger resultant(const FlintPoly& a, const FlintPoly& b);
  // The same value, one word prime at a time (a resultant modulo each,
  // joined by the Chinese remainder theorem up to Hadamard's bound), the
  // budget polled between primes: at degree 2000 the single call above runs
  // for half a minute without an end Ctrl-C could reach.
  static FlintInteger resultant(const FlintPoly& a, const FlintPoly& b, Budget* budget);
  FlintPoly derivative() const;

  // --- real-root kernels --------------------------------------------------------
  // P(x + s).
  FlintPoly taylor_shift(const FlintInteger& s) const;
  // x^deg * P(1/x): the coefficients reversed (zero stays zero).
  FlintPoly reverse() const;
  // The exponent of the lowest nonzero term (0 for zero).
  uint64_t valuation() const noexcept;
  // P divided by x^k (the k lowest coefficients dropped).
  FlintPoly shift_right(uint64_t k) const;
  // P divided by its content with a positive leading coefficient; zero stays zero.
  FlintPoly primitive_part() const;
  // Sign changes between consecutive nonzero coefficients (Descartes' rule).
  uint64_t sign_variations() const noexcept;
  // Sign of P(num / den), exact; den > 0 (ContractViolation otherwise).
  int sign_at(const FlintInteger& num, const FlintInteger& den) const;
  // P(v), exact.
  FlintInteger evaluate(const FlintInteger& v) const;

  struct Factored;
  // Absent for the zero polynomial.
  std::optional<Factored> factor() const;

  // "0" for zero, else FLINT's pretty text in x.
  std::string to_string() const;
  std::string debug_string() const;

  // + - * and ==, consuming forms included, come with the owner.
};

struct FlintPoly::PseudoDivRem {
  FlintPoly quotient;
  FlintPoly remainder;
  uint64_t d;
};

struct FlintPoly::Factored {
  std::vector<std::pair<FlintPoly, uint32_t>> factors;  // FLINT's order
  FlintInteger content;                                 // signed
};

// The factor list FLINT fills: a signed constant and (polynomial, exponent)
// pairs.
struct FmpzPolyFactorOps {
  using Raw = fmpz_poly_factor_struct;
  QUORVANE_FLINT_LIFETIME(fmpz_poly_factor)
};

class FlintPolyFactor : public FlintOwner<FlintPolyFactor, FmpzPolyFactorOps> {
 public:
  FlintPolyFactor() noexcept = default;

  // Factors a nonzero polynomial into this list (ContractViolation for zero).
  void factor(const FlintPoly& a);
  size_t count() const noexcept { return v_->num > 0 ? static_cast<size_t>(v_->num) : 0; }
  FlintInteger content() const;
  // Copy of factor i (ContractViolation beyond count()).
  FlintPoly factor_poly(size_t i) const;
  uint32_t exponent(size_t i) const;
};

}  // namespace quorvane
