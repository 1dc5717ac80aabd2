// RatFnK: a rational function of the summation (or product) variable k over
// Q, the value type of term ratios, Gosper certificates and product terms.
//
// Contract:
// - Two RatUniPoly values, numerator then denominator (the variable is
//   implicit: k for every user). Normal form: no common factor of positive
//   degree, a monic denominator, zero written 0/1. `normalize` makes it, and
//   every operation returns it except `from_poly` (p/1 as given) and `neg`
//   (the numerator negated, the denominator kept). Every arithmetic result
//   is brought to lowest terms with a polynomial gcd, even a product of two
//   normalised operands.
// - The denominator is never the zero polynomial; a pair with a zero
//   denominator is a caller error that `normalize` leaves as it is.
// - Values are plain: each owns its coefficient lists.
// - `pow` raises by squaring; a result whose degree would pass
//   kMaxRatFnKDegree is refused with RatFnKDegreeCap before it is built (a
//   user exponent such as k^(2^31 − 1) cannot make the work grow without
//   bound). The budget, when given, is charged for the products.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/algebra/rat_uni_poly.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// Largest degree of a numerator or denominator a power or a Gamma factor may
// make from a user's exponent or slope.
inline constexpr int64_t kMaxRatFnKDegree = 4096;

// p·c, trailing zeros removed; a copy of p when p is zero or c is 1.
RatUniPoly scale_poly(const RatUniPoly& p, const BigRat& c);

struct RatFnK {
  RatUniPoly num;
  RatUniPoly den;

  static RatFnK normalize(RatUniPoly num, RatUniPoly den);
  static RatFnK one();
  static RatFnK zero();
  static RatFnK from_constant(const BigRat& c);
  // p/1, p unchanged (not normalised).
  static RatFnK from_poly(RatUniPoly p);

  static RatFnK mul(const RatFnK& a, const RatFnK& b);
  static RatFnK mul(RatFnK&& a, RatFnK&& b);
  // den/num, absent for zero.
  static std::optional<RatFnK> recip(const RatFnK& a);
  static RatFnK add(RatFnK a, RatFnK b);
  // (−num)/den, den unchanged.
  static RatFnK neg(RatFnK a);
  // num(α·k + β)/den(α·k + β).
  static RatFnK compose_linear(const RatFnK& a, const BigRat& alpha, const BigRat& beta);
  // a^n by squaring, n ≥ 0 (a^0 = 1, also for a zero a); RatFnKDegreeCap past
  // kMaxRatFnKDegree.
  static RatFnK pow(const RatFnK& a, uint64_t n, Budget* budget = nullptr);
  // a^e for any integer e, a negative one through the reciprocal; absent when
  // e < 0 and a is zero.
  static std::optional<RatFnK> pow_integer(const RatFnK& a, int64_t e, Budget* budget = nullptr);

  bool is_zero() const noexcept { return num.is_zero(); }
  // "num / den" in k: diagnostics.
  std::string to_string() const;

  friend bool operator==(const RatFnK& a, const RatFnK& b) { return a.num == b.num && a.den == b.den; }
};

// The degree cap, which the sum and product readers report as their area's
// TooLarge.
class RatFnKDegreeCap : public LimitExceeded {
 public:
  using LimitExceeded::LimitExceeded;
};

// The exponent of a power in a sum or product term: an Integer node in the
// signed 32-bit range, judged before its base; each reader words the two
// refusals its own way.
enum class TermExponentFault : uint8_t { None, NotInteger, OutOfRange };
TermExponentFault read_term_exponent(const ExprPool& pool, ExprId exponent, int64_t& value);

// Refuses a degree above kMaxRatFnKDegree (RatFnKDegreeCap naming `what`).
void check_ratfn_k_degree(uint64_t degree, const char* what);

}  // namespace quorvane
