// The one reading of "a rational function of k" from the nodes of a term:
// the sums of a hypergeometric term and of a product's term, the argument of
// a Gamma factor, the right-hand side of a recurrence, the exponents of their
// powers, and the powers of the readings (RatFnK: the one Q(x) of
// core/algebra/ratfn.hpp, with k as its variable).
//
// Contract:
// - k is recognised by id. The pool is only read. The budget (the thread's
//   current one when none is given) is charged per node read and by the
//   polynomial work.
// - read_sum_in_k(pool, e, k) is e as a rational function of k over Q: its
//   numerator and its denominator as written (the product of its terms'
//   denominators, nothing cancelled, so the caller sees every pole). Its
//   degree, read from the nodes before anything is expanded, past
//   kMaxDegreeInK is refused with DegreeInKCap; an expression that is no
//   such function with a ConversionError naming the cause (a call first,
//   else the polynomial reading's own).
// - read_polynomial_in_k(pool, e, k) is e as a polynomial in k over Q:
//   integer coefficients as the integer reading (UniPoly::from_symbolic)
//   reads them, rational ones, written as Rationals or as integer powers of
//   numbers (k·2^-1, which the simplifier keeps), by the reading over Q. When
//   neither reads it, the integer reading's ConversionError is thrown (a
//   refused constant named as no rational coefficient); when
//   only the reading over Q does, its message is kept beside the result (a
//   caller that asks for integer coefficients reports it).
// - read_rational_number(pool, e) is the rational value of a number however
//   written, or absent: read exactly over Q, or over Q(√d) for the one
//   square root it holds (core/algebra/expr_exact.hpp), after every power of
//   a rational to an exponent of denominator 2 and every sqrt of a rational
//   is written as the rational or the sqrt of a rational it is (9^(1/2) is
//   3, ((2/3)^2)^(1/2) is 2/3, 8^(1/2) is 2·sqrt(2)). Nothing else is
//   rewritten: 8^(1/3) and e have no reading, nor has a Float. A value past
//   the size caps is refused with LimitExceeded, as the exact readings do.
//   The powers it writes are interned in the pool.
// - rational_numbers_written(pool, e, k) is e with each part free of k
//   written as the rational read_rational_number reads it as, where it has
//   one: a whole part free of k, and the factors of a product and the terms
//   of a sum that are free of k taken together (sqrt(3)·sqrt(3)·k is 3·k).
//   What has no such reading stays as written; so does every part that holds
//   k. A caller reads its polynomials in k with the same numbers as its
//   coefficients.
// - constant_coefficients_factored(pool, e, k) is e with each sum that
//   depends on k and is no rational function of k over Q because of its
//   numbers (sqrt(2)·k + k, log(2)·k + 2·log(2)) written as c·s: the factors
//   free of k of each of its terms (nested products opened) summed over the
//   terms' other factors, c the first such sum and s the sum of the others'
//   over c, each ratio read as a rational (read_rational_number of the
//   simplified quotient). The sums rewritten are those a reading reads
//   whole (e, a factor, a base, an argument), innermost first, their terms
//   read with the nested sums that depend on k opened, else as written; a
//   term that is the Integer 0 is passed over. A sum that factors no such
//   way, or whose s is no rational function over Q either (by its nodes:
//   k, Integers, Rationals, sums, products, Integer powers), stays as
//   written, and so does one whose degree as written passes kMaxDegreeInK:
//   the reading refuses it by that cap. Each distinct node is read once and
//   each quotient simplified once (answers kept by id), no recursion on
//   depth; the budget is charged per node and by the simplifier.
// - constant_coefficient_parts(pool, e, k) splits a sum e that depends on k
//   and holds numbers outside Q (k + sqrt(2), sqrt(2)/k + 1/(k + 1)) into
//   parts, one per constant: its terms, nested sums that depend on k opened,
//   grouped by the product of their factors free of k that are no rational
//   number (1 where there is none), each group summed in the order its
//   first term appears. Empty when e is no such sum or has one group only.
//   Each part is read on its own (by linearity a sum of e is the sum of
//   theirs); the constants of two parts may still be rational multiples of
//   one another, written apart. Linear in the terms.
// - read_term_exponent reads the exponent of a power in a term: an Integer
//   node in the signed 32-bit range; each caller words the two refusals its
//   own way, through term_exponent: the value, or `refuse(fault)`, which
//   must throw.
// - power_in_k(a, e) is a^e for an integer e of the signed 32-bit range (as
//   read_term_exponent reads it), a negative one through the inverse, absent
//   when e < 0 and a is zero; a result whose degree would
//   pass kMaxDegreeInK is refused with DegreeInKCap before it is built (a
//   user exponent such as k^(2^31 − 1) cannot make the work grow without
//   bound).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/base/budget.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// The rational functions of the summation (or product) variable k over Q:
// term ratios, Gosper certificates, the rational parts of terms. They are
// the one Q(x), RatFn, whose variable the sum code knows to be k.
using RatFnK = RatFn;

// Largest degree in k of a numerator or denominator that a power, a sum or
// a Gamma factor may make from a user's exponent or slope.
inline constexpr int64_t kMaxDegreeInK = 4096;

// The degree cap, which the sum and product readers report as their area's
// TooLarge.
class DegreeInKCap : public LimitExceeded {
 public:
  using LimitExceeded::LimitExceeded;
};

// Refuses a degree above kMaxDegreeInK (DegreeInKCap naming `what`).
void check_degree_in_k(uint64_t degree, const char* what);

QRatFnPair read_sum_in_k(const ExprPool& pool, ExprId e, ExprId k, Budget* budget = nullptr);

struct PolynomialInK {
  QPoly coefficients;
  // The integer reading's message when only the reading over Q read e.
  std::optional<std::string> not_integer;
};
PolynomialInK read_polynomial_in_k(const ExprPool& pool, ExprId e, ExprId k, Budget* budget = nullptr);

std::optional<BigRat> read_rational_number(ExprPool& pool, ExprId e, Budget* budget = nullptr);
ExprId rational_numbers_written(ExprPool& pool, ExprId e, ExprId k, Budget* budget = nullptr);
ExprId constant_coefficients_factored(ExprPool& pool, ExprId e, ExprId k, Budget* budget = nullptr);
std::vector<ExprId> constant_coefficient_parts(ExprPool& pool, ExprId e, ExprId k, Budget* budget = nullptr);

enum class TermExponentFault : uint8_t { None, NotInteger, OutOfRange };
TermExponentFault read_term_exponent(const ExprPool& pool, ExprId exponent, int64_t& value);

template <class Refuse>
int64_t term_exponent(const ExprPool& pool, ExprId exponent, Refuse&& refuse) {
  int64_t value = 0;
  if (const TermExponentFault fault = read_term_exponent(pool, exponent, value); fault != TermExponentFault::None) {
    refuse(fault);
    contract_fail("term_exponent: a refusal returned");
  }
  return value;
}

std::optional<RatFnK> power_in_k(const RatFnK& a, int64_t e, Budget* budget = nullptr);

}  // namespace quorvane
