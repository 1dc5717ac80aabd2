// UniPoly: an integer polynomial in one variable (a FlintPoly plus the id of
// its variable's Symbol node).
//
// Contract:
// - A plain value: copying copies the FLINT polynomial, dropping frees it. It
//   holds no pool and no variable name; `var` means something only in the pool
//   that issued it.
// - add/sub/mul/lcm of operands with different variables are a
//   ContractViolation (variable_mismatch_message, which callers that take
//   operands from outside check first); gcd and pseudo_divrem return nothing
//   instead.
// - Division by the zero polynomial is a ContractViolation checked before
//   FLINT is called; lcm(0, 0) is 0.
// - Conversions from expressions read the pool only, walk it without
//   recursion (shared nodes once), and report the first failure in operand
//   order as a ConversionError with no partial result. Powers are refused with
//   ConversionError::ExponentTooLarge beyond the caps of size_caps.hpp. A
//   Budget, when given, is charged one unit per composite node converted and
//   may stop the conversion (Interrupted, LimitExceeded). A constant they
//   refuse (sqrt(2)) is named as no coefficient of the ring the reading
//   holds (refused_constant.hpp): integers, or for from_symbolic_rational,
//   and for a caller of from_symbolic that reads over Q past it, rationals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/flint/poly.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/node.hpp"
#include "core/poly/refused_constant.hpp"

namespace quorvane {

class ExprPool;

class UniPoly {
 public:
  UniPoly(FlintPoly poly, ExprId var) noexcept : poly_(std::move(poly)), var_(var) {}

  static UniPoly zero(ExprId var) { return UniPoly(FlintPoly(), var); }
  static UniPoly constant(ExprId var, int64_t c);

  // --- conversion -------------------------------------------------------------
  // `named` is the ring a refused constant is named as no coefficient of:
  // Rational for a caller that reads over Q where this reading refuses.
  static UniPoly from_symbolic(ExprId expr, ExprId var, const ExprPool& pool, Budget* budget = nullptr,
                               CoefficientRing named = CoefficientRing::Integer);
  // The same walk, its nonzero terms as (exponent, coefficient) in ascending
  // order, with no dense step (a sparse high power stays two terms).
  static std::vector<std::pair<uint32_t, BigInt>> sparse_terms_from_symbolic(ExprId expr, ExprId var,
                                                                             const ExprPool& pool,
                                                                             Budget* budget = nullptr);
  // Accepts rational coefficients; returns L * expr for L the lcm of their
  // denominators (L itself is not reported).
  static UniPoly from_symbolic_rational(ExprId expr, ExprId var, const ExprPool& pool, Budget* budget = nullptr);
  ExprId to_expr(ExprPool& pool) const;

  // --- arithmetic (results carry a's variable) ----------------------------------
  static UniPoly add(const UniPoly& a, const UniPoly& b);
  static UniPoly sub(const UniPoly& a, const UniPoly& b);
  static UniPoly mul(const UniPoly& a, const UniPoly& b);
  static UniPoly add(UniPoly&& a, UniPoly&& b);
  static UniPoly sub(UniPoly&& a, UniPoly&& b);
  static UniPoly mul(UniPoly&& a, UniPoly&& b);
  static std::optional<UniPoly> gcd(const UniPoly& a, const UniPoly& b);
  static UniPoly lcm(const UniPoly& a, const UniPoly& b);
  struct DivRem;
  // lc(b)^d * a = b*q + r, deg r < deg b; absent on a variable mismatch.
  static std::optional<DivRem> pseudo_divrem(const UniPoly& a, const UniPoly& b);
  // ConversionError::ExponentTooLarge when the result exceeds the size caps.
  static UniPoly pow(const UniPoly& a, uint32_t n);
  // core/algebra/squarefree.hpp's squarefree_part of the polynomial.
  UniPoly squarefree_part() const;
  UniPoly derivative() const;

  // --- queries ------------------------------------------------------------------
  int64_t degree() const noexcept { return poly_.degree(); }
  bool is_zero() const noexcept { return poly_.is_zero(); }
  std::vector<BigInt> integer_coefficients() const;
  // Unchecked: each coefficient must fit in 64 bits.
  std::vector<int64_t> coefficients_i64() const { return poly_.coeffs_i64(); }
  std::optional<std::vector<int64_t>> coefficients_i64_checked() const;
  BigRat eval_rational(const BigRat& x) const;

  const FlintPoly& poly() const noexcept { return poly_; }
  ExprId var() const noexcept { return var_; }

  // FLINT's pretty text in "x", "0" for zero.
  std::string to_string() const { return poly_.to_string(); }
  // "UniPoly(var=ExprId(3), x^2+1)".
  std::string debug_string() const;

  friend bool operator==(const UniPoly& a, const UniPoly& b) noexcept {
    return a.var_ == b.var_ && a.poly_ == b.poly_;
  }

 private:
  FlintPoly poly_;
  ExprId var_;
};

struct UniPoly::DivRem {
  UniPoly quotient;
  UniPoly remainder;
};

// "UniPoly arithmetic requires both operands to share the same variable
// (ExprId(a) and ExprId(b))".
std::string variable_mismatch_message(const UniPoly& a, const UniPoly& b);

}  // namespace quorvane
