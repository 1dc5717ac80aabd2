// MultiPoly: a sparse integer polynomial in an ordered list of variables.
//
// Contract:
// - The value is a variable list (ExprIds, in the caller's order, repeats
//   allowed; entry i is variable i) and a map from exponent vector to nonzero
//   integer. An exponent vector has one unsigned 32-bit entry per variable
//   with its trailing zeros removed (the constant term has the empty key).
//   Terms are ordered lexicographically with variable 0 most significant,
//   ascending: the constant term first, the greatest term last.
// - The map lives in FLINT (an fmpz_mpoly on a context of max(1, n)
//   variables, shared by reference count with copies and results), so
//   products, powers, gcds, exact division and factorisation run at FLINT's
//   speed; the term accessors present the map in the order above.
// - A plain value: copies are deep, operations return new values. Two
//   polynomials combine only when their variable lists are equal id by id;
//   arithmetic on different lists is a ContractViolation with the message
//   "MultiPoly arithmetic requires both operands to share the same variable list".
// - Exponents never wrap: a product or power whose exponent in some variable
//   would pass 2^32 - 1 is refused with ConversionError::ExponentTooLarge, and
//   so is one whose estimated size passes the caps of size_caps.hpp, before
//   anything is built. Division by the zero polynomial is a ContractViolation
//   checked before FLINT is called.
// - Conversions from expressions read the pool only, walk it without
//   recursion (each shared node once) and report the first failure in operand
//   order as a ConversionError with no partial result.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/flint/mpoly.hpp"
#include "core/flint/poly.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/node.hpp"

namespace quorvane {

class ExprPool;

// An exponent vector with its trailing zeros removed.
using ExponentKey = std::vector<uint32_t>;

// The most term products (quotient terms times divisor terms) a division term
// by term may spend: a fraction of a second.
inline constexpr uint64_t kMaxTermDivisionWork = uint64_t(1) << 20;

// Brings a full exponent vector to the key form: its trailing zeros removed,
// so one monomial has one key whatever the vector's length.
inline ExponentKey trim_exponent_key(ExponentKey key) {
  while (!key.empty() && key.back() == 0) key.pop_back();
  return key;
}

// --- term maps -----------------------------------------------------------------
// A term map is a FlintMpoly on a context with one variable per entry of the
// variable list it belongs to (one variable for an empty list).
// a + b, reusing a's storage.
FlintMpoly terms_add(FlintMpoly&& a, const FlintMpoly& b);
// a * b; ConversionError::ExponentTooLarge past 32-bit exponents or the caps.
FlintMpoly terms_mul(const FlintMpoly& a, const FlintMpoly& b);
// a^e (0^0 = 1); the same refusals as terms_mul.
FlintMpoly terms_pow(const FlintMpoly& a, uint32_t e);
// Upper bounds on the number of terms of a * b and of a^e.
uint64_t terms_mul_bound(const FlintMpoly& a, const FlintMpoly& b);
uint64_t terms_pow_bound(const FlintMpoly& a, uint32_t e);

struct MultiPolyFactorization;

class MultiPoly {
 public:
  // The zero polynomial over `vars`.
  explicit MultiPoly(std::vector<ExprId> vars);
  // `terms` must live in a context of max(1, vars.size()) variables.
  MultiPoly(std::vector<ExprId> vars, FlintMpoly terms);

  static MultiPoly constant(std::vector<ExprId> vars, int64_t c);
  // From (key, coefficient) pairs; keys longer than the list, or exponents
  // above 2^32 - 1, are a ContractViolation; like keys are added.
  static MultiPoly from_terms(std::vector<ExprId> vars, const std::vector<std::pair<ExponentKey, BigInt>>& terms);

  // --- conversion -----------------------------------------------------------------
  // The conversion walk (core/algebra/poly_walk.hpp), charged to `budget`
  // per node when one is given.
  static MultiPoly from_symbolic(ExprId expr, std::vector<ExprId> vars, const ExprPool& pool,
                                 Budget* budget = nullptr);
  static FlintMpoly terms_from_symbolic(ExprId expr, const std::vector<ExprId>& vars, const ExprPool& pool,
                                        Budget* budget = nullptr);
  // Coefficient, then variable factors, term by term in map order; several
  // terms become one Add interned directly with its ids sorted.
  ExprId to_expr(ExprPool& pool) const;

  // --- arithmetic (results carry a's variable list) ---------------------------------
  static MultiPoly add(const MultiPoly& a, const MultiPoly& b);
  static MultiPoly sub(const MultiPoly& a, const MultiPoly& b);
  static MultiPoly mul(const MultiPoly& a, const MultiPoly& b);
  static MultiPoly neg(const MultiPoly& a);
  static bool vars_match(const MultiPoly& a, const MultiPoly& b) noexcept { return a.vars_ == b.vars_; }

  // Gcd of the coefficients, non-negative; 0 for the zero polynomial.
  BigInt integer_content() const;
  // Divided by the content (signs kept); the zero polynomial is returned as is.
  MultiPoly primitive_part() const;
  // Every coefficient divided by d; d = 0 is a ContractViolation "division by
  // zero", and so is a d that does not divide every coefficient.
  MultiPoly div_integer(const BigInt& d) const;
  // Largest exponent sum over the terms (64-bit, so it never wraps); 0 for zero.
  uint64_t total_degree() const;

  // --- through FLINT -------------------------------------------------------------
  // Absent for different variable lists, a zero operand or FLINT's failure;
  // otherwise the gcd with a positive greatest term. gcd and factor_z refuse
  // an operand of degree above kMaxDenseDegree in some variable with
  // LimitExceeded (FLINT may take it dense).
  static std::optional<MultiPoly> gcd(const MultiPoly& a, const MultiPoly& b);
  // a / b when b divides a exactly, else absent. b must be nonzero and over a's
  // list (ContractViolation otherwise). Where the quotient's degree box (one
  // term per exponent vector below the degree differences) could pass the
  // size caps, divides divides term by term instead
  // (core/poly/multipoly_divide_terms.hpp), stopping at the first term that
  // shows the division inexact, and refuses with LimitExceeded past
  // kMaxTermDivisionWork term products; divrem refuses such a division
  // outright.
  static std::optional<MultiPoly> divides(const MultiPoly& a, const MultiPoly& b);
  struct DivRem;
  // Division with remainder by FLINT's multivariate algorithm; the same
  // preconditions as divides.
  static DivRem divrem(const MultiPoly& a, const MultiPoly& b);
  // FactorError::ZeroPolynomial for zero, FactorError::FlintFailure when FLINT fails;
  // LimitExceeded past the dense degree cap in one variable, or when lifting
  // in the variable of least positive degree would pass the factor size cap
  // (check_factor_size, core/algebra/size_caps.hpp).
  // A budget, when given, is polled before and after FLINT's factorisation
  // (which cannot be stopped inside).
  MultiPolyFactorization factor_z(Budget* budget = nullptr) const;
  // The polynomial in variable 0 when no term involves another variable and
  // its degree is at most kMaxDenseDegree; absent otherwise.
  std::optional<FlintPoly> to_univariate_flint() const;
  static MultiPoly from_univariate_flint(const FlintPoly& f, std::vector<ExprId> vars);

  // --- terms, in ascending map order -------------------------------------------------
  bool is_zero() const noexcept { return terms_.is_zero(); }
  size_t term_count() const noexcept { return terms_.length(); }
  ExponentKey key(size_t k) const;
  BigInt coeff(size_t k) const;
  // Sign of the coefficient of the greatest term (0 for zero).
  int leading_sign() const;
  // True for a single constant term equal to `c`.
  bool is_constant_value(int64_t c) const;
  std::vector<std::pair<ExponentKey, BigInt>> terms() const;

  const std::vector<ExprId>& vars() const noexcept { return vars_; }
  const FlintMpoly& flint() const noexcept { return terms_; }

  // --- text ----------------------------------------------------------------------------
  // Variables by their Symbol names ("x" + position for a non-Symbol entry).
  std::string display_with_pool(const ExprPool& pool) const;
  // Variables written "x0", "x1", ...
  std::string to_string() const;
  // "MultiPoly(vars=[ExprId(3), ExprId(5)], 1 - 2x1 + 3x0^2x1)".
  std::string debug_string() const;

  friend bool operator==(const MultiPoly& a, const MultiPoly& b) {
    return a.vars_ == b.vars_ && a.terms_ == b.terms_;
  }

 private:
  // Index of term k of the ascending order in FLINT's descending storage.
  size_t flint_index(size_t k) const noexcept { return terms_.length() - 1 - k; }
  static void require_same_vars(const MultiPoly& a, const MultiPoly& b);

  std::vector<ExprId> vars_;
  FlintMpoly terms_;
};

struct MultiPoly::DivRem {
  MultiPoly quotient;
  MultiPoly remainder;
};

struct MultiPolyFactorization {
  std::vector<std::pair<MultiPoly, int32_t>> factors;  // FLINT's order
  BigInt constant;                                     // unit and integer content

  // The product constant * prod factor^e (factors with e <= 0 contribute 1).
  MultiPoly expand() const;
};

// A new context for a variable list of `n` entries: max(1, n) variables.
MpolyCtxRef context_for(size_t n);

// The canonical expanded form of `expr` over `vars`: to MultiPoly and back
// (the conversion charged to the budget when one is given).
ExprId poly_normal(ExprId expr, std::vector<ExprId> vars, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
