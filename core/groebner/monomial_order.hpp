// Term orders on exponent vectors, and the exponent-vector helpers every
// Groebner computation shares.
//
// Contract:
// - An exponent vector is a span of unsigned 32-bit exponents, variable 0
//   first. The helpers accept vectors of different lengths and say per
//   function what happens then; the Groebner code itself only ever compares
//   vectors of one length.
// - Total degrees are summed in 64 bits, so a vector whose exponents add up
//   past 2^32 - 1 still has its true degree (an order on wrapped degrees would
//   not be a monomial order).
// - MonomialOrder::parse never fails: a text that names no order is absent,
//   and the caller picks its default.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quorvane {

using ExponentView = std::span<const uint32_t>;

struct MonomialOrder {
  // The stored byte; in comparisons every value other than Lex and Grlex acts
  // as Grevlex.
  enum Value : uint8_t {
    Lex = 0,      // lexicographic from variable 0
    Grlex = 1,    // total degree first, ties by Lex
    Grevlex = 2,  // total degree first, ties by reverse lexicographic from the last variable
  };
  Value value = Lex;

  constexpr MonomialOrder() = default;
  constexpr MonomialOrder(Value v) : value(v) {}  // NOLINT: an order is its byte

  // "lex", "grlex", "grevlex" or "degrevlex" in any letter case; absent for
  // any other text (no trimming).
  static std::optional<MonomialOrder> parse(std::string_view text);
  // a against b under `order`.
  static std::strong_ordering compare(MonomialOrder order, ExponentView a, ExponentView b);

  bool is_graded() const noexcept { return value != Lex; }
  // "lex", "grlex" or "grevlex".
  const char* name() const noexcept;
  friend constexpr bool operator==(MonomialOrder a, MonomialOrder b) { return a.value == b.value; }
};

// Sum of the entries, in 64 bits.
uint64_t total_degree(ExponentView e) noexcept;
// True when a divides b: b is not shorter than a and a[k] <= b[k] at every
// position of a.
bool monomial_divides(ExponentView a, ExponentView b) noexcept;
// Entry-wise maximum over the shorter length.
std::vector<uint32_t> monomial_lcm(ExponentView a, ExponentView b);
// True when the first n entries agree (n = 0: true); a vector shorter than n
// agrees only where it has entries, and the lengths must both reach n.
bool exponents_equal(ExponentView a, ExponentView b, size_t n) noexcept;
// MonomialOrder::compare under Lex as a strict-weak-ordering predicate.
bool lex_compare(ExponentView a, ExponentView b) noexcept;

}  // namespace quorvane
