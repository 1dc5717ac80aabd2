// Q(v_1, …, v_m), the field of rational functions over a fixed list of
// variables, as a Field (core/algebra/field.hpp): RationalFunction values
// (rational_function.hpp) in lowest terms, so equality is equality of
// numerators and denominators. The variables may be any nodes (a symbol,
// or a constant such as exp(1) taken as an indeterminate).
//
// Contract: every element handed to the field lives over its variable list
// (ContractViolation otherwise, as RationalFunction's arithmetic says);
// inv(0) is absent. Products and sums run through FLINT's multivariate
// arithmetic with a gcd per result. Each operation first estimates their
// work from its operands (terms times coefficient bits of one side, times
// the terms of the other), refuses past kMaxRationalFunctionWork
// (SizeCapRefusal) and charges the thread's current budget. Past four
// times kLargeOperandBits of work (below it the copies to a helper thread
// cost more than the operation) an operation that takes contents and gcds (a
// denominator other than 1) or multiplies coefficients pairwise checks the
// memory it takes at once (place_for_large_operation in
// polled_arithmetic.hpp; AllocationRefused, MemoryError in Python, where it
// does not fit) and runs as a heard FLINT call (core/flint/heard_call.hpp)
// on copies of its operands' terms, so the thread's budget hears Ctrl-C
// during it. Where the first helper thread's mappings would not fit beside
// it, one of at most sixteen times that work runs in place, deaf for up to
// a second; a larger one is refused at once (AllocationRefused, naming the
// room it needs with the helper's). A sum of polynomials or a scaling by a
// small monomial is linear and runs in place. to_expr writes n·d^(−1) (n
// alone when d is 1) through MultiPoly::to_expr, unsimplified.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/field.hpp"
#include "core/base/bignum.hpp"
#include "core/kernel/pool.hpp"
#include "core/poly/rational_function.hpp"

namespace quorvane {

// The largest estimated work of one field operation, in bit operations: a
// second or so of FLINT's multivariate products and gcds, which nothing can
// interrupt. A symbolic point such as (y + 1)^3000 expands to thousands of
// terms of thousands of bits, and one sum of two coefficients past it kept
// FLINT busy for minutes.
inline constexpr double kMaxRationalFunctionWork = 4294967296.0;  // 2^32

class RationalFunctionField {
 public:
  using Element = RationalFunction;

  explicit RationalFunctionField(std::vector<ExprId> vars);

  bool eq(const Element& a, const Element& b) const;
  Element add(const Element& a, const Element& b) const;
  Element sub(const Element& a, const Element& b) const;
  Element mul(const Element& a, const Element& b) const;
  Element neg(const Element& a) const { return RationalFunction::neg(a); }
  std::optional<Element> inv(const Element& a) const;
  Element zero() const { return from_i64(0); }
  Element one() const { return from_i64(1); }
  bool is_zero(const Element& a) const { return a.is_zero(); }
  Element from_i64(int64_t n) const;
  Element from_rational(const BigRat& q) const;
  uint64_t size_bits(const Element& a) const;
  // The storage an element holds: a word per term and its coefficient's
  // length, the longest coefficient's, in numerator and denominator (what
  // a store of many elements reads against the memory left; size_bits is
  // the powers' cheaper bound).
  uint64_t storage_bits(const Element& a) const;

  // The variable at `index` of the list.
  Element variable(size_t index) const;
  // The rational value of a constant element; absent when it holds a variable.
  std::optional<BigRat> as_rational(const Element& a) const;
  ExprId to_expr(const Element& a, ExprPool& pool) const;

  const std::vector<ExprId>& vars() const noexcept { return vars_; }

 private:
  std::vector<ExprId> vars_;
  MpolyCtxRef ctx_;  // the constants and variables are made on it
};

static_assert(Field<RationalFunctionField>);

}  // namespace quorvane
