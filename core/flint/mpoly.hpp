// Owning handles of FLINT multivariate integer polynomials (fmpz_mpoly) and
// of their contexts.
//
// Contract:
// - A FlintMpolyCtx owns one fmpz_mpoly context: n >= 1 variables, FLINT's
//   lexicographic order with variable 0 most significant. It is shared by
//   reference count (MpolyCtxRef) between the polynomials made on it and
//   cleared when the last reference goes. FLINT's context holds nothing but the
//   variable count and the order, so two contexts with the same count are
//   interchangeable: binary operations accept operands on different contexts
//   of equal count, and a count mismatch is a ContractViolation.
// - A FlintMpoly owns one initialised fmpz_mpoly and a reference to its
//   context (the owner template with a context, core/flint/owner.hpp);
//   destruction clears it; copies are deep; a move leaves the source the zero
//   polynomial on the same context. Terms are kept sorted descending
//   in the order above with like terms combined, except between
//   push_term()/append_terms() and finish_terms().
// - Every precondition FLINT would abort on (a zero divisor, a factorisation
//   of zero, a variable index out of range, an inexact scalar division) is
//   checked first and ends the call with a ContractViolation. Sizes of results
//   (exponent sums, powers) are the caller's concern: core/poly checks them
//   against size_caps.hpp before calling. The memory of a product, sum,
//   division, power, negation or multiple is estimated first and refused
//   with AllocationRefused where it does not fit (core/flint/mpoly_room.hpp);
//   gcds, resultants and factorisations are not estimated.
// - A product that could take more than a fifth of a second polls the
//   current budget as it runs, or runs on a helper thread while this one
//   polls (core/flint/mpoly_mul.cpp): Interrupted there leaves the operands
//   as they were.
#pragma once

#include <flint/fmpz_mpoly.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/flint/integer.hpp"
#include "core/flint/owner.hpp"

namespace quorvane {

// FLINT's multivariate contexts, for the owner template: neither copied nor
// moved (they are shared by reference count).
struct FmpzMpolyCtxOps {
  using Raw = fmpz_mpoly_ctx_struct;
  // nvars = 0 is a ContractViolation.
  static void init(Raw* v, uint64_t nvars);
  static void clear(Raw* v) noexcept { fmpz_mpoly_ctx_clear(v); }
};

class FlintMpolyCtx : public FlintOwner<FlintMpolyCtx, FmpzMpolyCtxOps> {
 public:
  // A new shared context of `nvars` >= 1 variables (ContractViolation for 0).
  static std::shared_ptr<const FlintMpolyCtx> create(uint64_t nvars);
  explicit FlintMpolyCtx(uint64_t nvars) : FlintOwner(nvars) {}

  uint64_t nvars() const noexcept { return static_cast<uint64_t>(v_->minfo->nvars); }
  using FlintOwner::get;
};

using MpolyCtxRef = std::shared_ptr<const FlintMpolyCtx>;

// FLINT's multivariate polynomials, for the owner template: the context is
// kept beside the value and taken by every primitive.
struct FmpzMpolyOps {
  using Raw = fmpz_mpoly_struct;
  using Context = MpolyCtxRef;
  // A null context is a ContractViolation.
  static void init(Raw* v, const MpolyCtxRef& ctx);
  static void clear(Raw* v, const MpolyCtxRef& ctx) noexcept { fmpz_mpoly_clear(v, ctx->get()); }
  static void set(Raw* v, const Raw* o, const MpolyCtxRef& ctx) noexcept { fmpz_mpoly_set(v, o, ctx->get()); }
  static void swap(Raw* v, Raw* o, const MpolyCtxRef& ctx) noexcept { fmpz_mpoly_swap(v, o, ctx->get()); }
};

class FlintMpoly : public FlintOwner<FlintMpoly, FmpzMpolyOps> {
 public:
  // The zero polynomial on `ctx` (a null ctx is a ContractViolation).
  explicit FlintMpoly(MpolyCtxRef ctx) : FlintOwner(std::move(ctx)) {}

  static FlintMpoly constant(MpolyCtxRef ctx, const BigInt& c);
  // Variable `var` (< nvars) to the power 1.
  static FlintMpoly gen(MpolyCtxRef ctx, uint64_t var);

  const MpolyCtxRef& ctx() const noexcept { return ctx_; }
  uint64_t nvars() const noexcept { return ctx_->nvars(); }
  size_t length() const noexcept { return static_cast<size_t>(v_->length); }
  bool is_zero() const noexcept { return v_->length == 0; }
  // True for the zero polynomial and for nonzero constants.
  bool is_constant() const noexcept;

  // --- terms, in FLINT's descending order (index 0 is the greatest) ----------
  BigInt term_coeff(size_t i) const;
  // Sign of the coefficient of term i.
  int term_sign(size_t i) const;
  // The nvars exponents of term i into `out` (resized).
  void term_exponents(size_t i, std::vector<uint64_t>& out) const;
  // Appends a term without sorting; `exps` holds nvars entries. finish_terms()
  // must follow before any other operation.
  void push_term(const BigInt& c, const uint64_t* exps);
  // Appends every term of `other` (same variable count) without sorting.
  void append_terms(const FlintMpoly& other);
  // Appends every term of `other` times x^delta (delta signed, nvars
  // entries), without sorting; each shifted exponent must be at least 0
  // (ContractViolation otherwise).
  void append_shifted(const FlintMpoly& other, const int64_t* delta);
  // Sorts the pushed terms and combines like terms (dropping zero sums).
  void finish_terms();
  // The least and the greatest exponent of each variable over the terms held,
  // sorted or not (all 0 for no term).
  void exponent_range(std::vector<uint64_t>& lo, std::vector<uint64_t>& hi) const;

  // --- sizes --------------------------------------------------------------------
  // Degree in each variable; all 0 for the zero polynomial.
  std::vector<uint64_t> degrees() const;
  // Largest exponent sum over the terms; 0 for the zero polynomial.
  uint64_t total_degree() const;
  // Bit size of the largest coefficient (0 for zero).
  uint64_t max_bits() const noexcept;

  // --- arithmetic (results on the left operand's context) ------------------------
  static FlintMpoly add(const FlintMpoly& a, const FlintMpoly& b);
  static FlintMpoly sub(const FlintMpoly& a, const FlintMpoly& b);
  static FlintMpoly mul(const FlintMpoly& a, const FlintMpoly& b);
  // a += b in place, reusing a's storage.
  void add_assign(const FlintMpoly& b);
  FlintMpoly neg() const;
  // Unchecked in size: the caller bounds the result first.
  FlintMpoly pow(uint64_t e) const;
  // The partial derivative in variable `var` (< nvars, ContractViolation
  // otherwise).
  FlintMpoly derivative(uint64_t var) const;
  // Gcd of the coefficients, non-negative; 0 for the zero polynomial.
  FlintInteger content() const;
  FlintMpoly scalar_mul(const FlintInteger& c) const;
  // c nonzero and dividing every coefficient (ContractViolation otherwise).
  FlintMpoly scalar_divexact(const FlintInteger& c) const;

  // Absent when FLINT reports failure.
  static std::optional<FlintMpoly> gcd(const FlintMpoly& a, const FlintMpoly& b);
  // a / b when b divides a exactly, else absent; b nonzero (ContractViolation).
  static std::optional<FlintMpoly> divides(const FlintMpoly& a, const FlintMpoly& b);
  struct DivRem;
  // a = b*q + r with no term of r divisible by the leading monomial of b
  // (coefficients reduced as FLINT's fmpz_mpoly_divrem does); b nonzero.
  static DivRem divrem(const FlintMpoly& a, const FlintMpoly& b);
  // Resultant with respect to variable `var` (< nvars), or absent when FLINT
  // reports failure. Unchecked in size: the caller bounds it first.
  static std::optional<FlintMpoly> resultant(const FlintMpoly& a, const FlintMpoly& b, uint64_t var);

  struct Factored;
  // Absent when FLINT reports failure or leaves a constant denominator other
  // than 1; a zero polynomial is a ContractViolation.
  std::optional<Factored> factor() const;

  friend bool operator==(const FlintMpoly& a, const FlintMpoly& b);

  // The method a product made in one call takes: FLINT's own choice, or its
  // heap where the route chose the heap (core/flint/mpoly_mul.cpp).
  enum class WholeMethod : uint8_t { FlintsChoice, Heap };

 private:
  // The partial sums of a product run in slices (core/flint/mpoly_mul.cpp).
  class SliceSums;
  // The product made whole on a helper thread while this one polls.
  static FlintMpoly mul_on_helper(const FlintMpoly& a, const FlintMpoly& b, WholeMethod method);

  const fmpz_mpoly_ctx_struct* c() const noexcept { return ctx_->get(); }
  static void check_same_count(const FlintMpoly& a, const FlintMpoly& b, const char* op);
};

struct FlintMpoly::DivRem {
  FlintMpoly quotient;
  FlintMpoly remainder;
};

struct FlintMpoly::Factored {
  FlintInteger constant;                              // signed unit times content
  std::vector<std::pair<FlintMpoly, int64_t>> factors;  // FLINT's order
};

}  // namespace quorvane
