// Exponent vectors packed into 64-bit words: the monomial representation of
// the Groebner engine (internal to core/groebner).
//
// Contract:
// - One MonomialLayout serves one computation: its order, its variable count
//   and a field width of 8, 16, 32 or 64 bits. A monomial is words() words;
//   field 0 sits in the top bits of word 0. Besides one field per variable
//   there is a field holding the total degree, placed so that comparing the
//   words as unsigned numbers, most significant first, is the order itself
//   (Lex: x0 ... x(n-1), degree; Grlex: degree, x0 ... x(n-1)) or, for
//   Grevlex (degree, x(n-1) ... x0), the order once every bit below the
//   degree field is complemented: a tie in degree is then decided the other
//   way round.
// - Every field keeps its top bit clear (the guard bit; in 64-bit fields the
//   variable fields keep their top 32 bits clear, so exponents stay 32-bit),
//   which makes a product one addition per word and a divisibility test one
//   subtraction per word: a set guard bit means overflow, or non-divisibility.
// - A product that would not fit returns false; the engine then throws
//   PackedOverflow and its driver restarts the whole computation with the next
//   wider fields, so results never depend on the width. Past 64-bit fields an
//   exponent above 2^32 - 1 is LimitExceeded.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "core/groebner/monomial_order.hpp"

namespace quorvane {

// A packed product overflowed its fields; the driver widens and restarts.
struct PackedOverflow : std::exception {
  const char* what() const noexcept override { return "packed monomial overflow"; }
};

class MonomialLayout {
 public:
  MonomialLayout(MonomialOrder order, size_t n_vars, unsigned field_bits);

  // The narrowest width whose fields hold `max_degree` with room to grow.
  static unsigned initial_bits(uint64_t max_degree) noexcept;
  // The next wider width; absent after 64.
  static std::optional<unsigned> wider(unsigned bits) noexcept;

  MonomialOrder order() const noexcept { return order_; }
  size_t n_vars() const noexcept { return n_vars_; }
  size_t words() const noexcept { return words_; }
  unsigned field_bits() const noexcept { return bits_; }

  // Packs e (n_vars entries); false when an exponent or the degree does not fit.
  bool pack(ExponentView e, uint64_t* out) const noexcept;
  // The n_vars exponents into out.
  void unpack(const uint64_t* m, uint32_t* out) const noexcept;
  std::vector<uint32_t> unpack(const uint64_t* m) const;
  uint64_t degree(const uint64_t* m) const noexcept { return field(m, degree_field_); }
  uint32_t exponent(const uint64_t* m, size_t var) const noexcept {
    return static_cast<uint32_t>(field(m, var_field_[var]));
  }

  // -1, 0 or 1 for a against b.
  int compare(const uint64_t* a, const uint64_t* b) const noexcept {
    for (size_t w = 0; w < words_; ++w) {
      uint64_t ka = a[w] ^ flip_[w];
      uint64_t kb = b[w] ^ flip_[w];
      if (ka != kb) return ka < kb ? -1 : 1;
    }
    return 0;
  }
  // The single word of a one-word layout as a key whose unsigned order is
  // the monomial order.
  uint64_t key(uint64_t m) const noexcept { return m ^ flip_[0]; }
  bool equal(const uint64_t* a, const uint64_t* b) const noexcept {
    for (size_t w = 0; w < words_; ++w) {
      if (a[w] != b[w]) return false;
    }
    return true;
  }
  // out = a * b; false on overflow (out is then unspecified).
  bool mul(const uint64_t* a, const uint64_t* b, uint64_t* out) const noexcept {
    uint64_t bad = 0;
    for (size_t w = 0; w < words_; ++w) {
      out[w] = a[w] + b[w];
      bad |= out[w] & guard_[w];
    }
    return bad == 0;
  }
  // The guard bits of word w: a divides b when (b[k] - a[k]) & guard(k) is 0
  // for every word k.
  uint64_t guard(size_t w) const noexcept { return guard_[w]; }
  // True when a divides b.
  bool divides(const uint64_t* a, const uint64_t* b) const noexcept {
    for (size_t w = 0; w < words_; ++w) {
      if (((b[w] - a[w]) & guard_[w]) != 0) return false;
    }
    return true;
  }
  // out = b / a; a must divide b.
  void quotient(const uint64_t* b, const uint64_t* a, uint64_t* out) const noexcept {
    for (size_t w = 0; w < words_; ++w) out[w] = b[w] - a[w];
  }
  // out = lcm(a, b), degree field recomputed; false when that degree does not fit.
  bool lcm(const uint64_t* a, const uint64_t* b, uint64_t* out) const noexcept;
  // True when no variable has a nonzero exponent in both.
  bool coprime(const uint64_t* a, const uint64_t* b) const noexcept;
  // True when the monomial is a pure power of `var` (exponent > 0).
  bool is_pure_power(const uint64_t* m, size_t var) const noexcept;

 private:
  uint64_t field(const uint64_t* m, size_t f) const noexcept {
    return (m[f / per_word_] >> shift(f)) & mask_;
  }
  void set_field(uint64_t* m, size_t f, uint64_t v) const noexcept {
    m[f / per_word_] |= (v & mask_) << shift(f);
  }
  unsigned shift(size_t f) const noexcept { return static_cast<unsigned>((per_word_ - 1 - f % per_word_) * bits_); }

  MonomialOrder order_;
  size_t n_vars_;
  unsigned bits_;
  size_t per_word_;
  size_t words_;
  uint64_t mask_;
  size_t degree_field_;
  std::vector<size_t> var_field_;  // field of each variable
  std::vector<uint64_t> guard_;    // forbidden bits of each word
  std::vector<uint64_t> flip_;     // bits complemented for comparison
  uint64_t max_exponent_;
  uint64_t max_degree_;
};

}  // namespace quorvane
