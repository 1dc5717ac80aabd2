// Simple continued fractions of quadratic irrationals ξ = (P + √D)/Q, and the
// products of their partial quotients (the convergents).
//
// Contract:
// - D > 0 is not a perfect square, Q ≠ 0 and Q divides D − P²; a state that
//   breaks this is a ContractViolation (callers derive their states so that it
//   holds). Complete quotients ξ_i = (P_i + √D)/Q_i follow exactly:
//   a_i = ⌊ξ_i⌋, P_{i+1} = a_i·Q_i − P_i, Q_{i+1} = (D − P_{i+1}²)/Q_i.
// - The expansion runs in machine words (128-bit intermediates) once D and the
//   state fit below 2^60, as they do in the periodic part whenever D does, and
//   in GMP integers before that; the answers are the same.
// - Every partial quotient is kept, so the convergent matrix of any prefix can
//   be formed afterwards: T_0·T_1·…·T_{k−1} with T_i = [[a_i, 1], [1, 0]],
//   which is [[A_{k−1}, A_{k−2}], [B_{k−1}, B_{k−2}]] for the convergents
//   A_j/B_j. Large products go by binary splitting, so their cost is a few
//   multiplications of the final size.
// - The expansion of ξ is eventually periodic; a state is reduced (ξ > 1 and
//   −1 < ξ' < 0) exactly in the periodic part, and the first reduced state
//   recurs after one period.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/bignum.hpp"

namespace quorvane {

// A 2×2 integer matrix [[a, b], [c, d]].
struct IntMatrix2 {
  BigInt a, b, c, d;
  static IntMatrix2 identity();
  friend IntMatrix2 operator*(const IntMatrix2& x, const IntMatrix2& y);
  IntMatrix2 transposed() const;
};

class QuadraticExpansion {
 public:
  // The expansion of (p0 + √d)/q0 from its first complete quotient.
  QuadraticExpansion(BigInt d, const BigInt& p0, const BigInt& q0);

  // Records a_i and moves to state i + 1.
  void advance();

  // i: the current state is (P_i, Q_i); a_0 … a_{i−1} are recorded.
  uint64_t index() const noexcept { return index_; }
  BigInt p() const;
  BigInt q() const;
  // The state as words, when the expansion runs in words.
  bool word_state(int64_t& p, int64_t& q) const noexcept;
  // Q_i = ±1.
  bool q_is_unit() const noexcept;
  // The current state is reduced (in the periodic part).
  bool is_reduced() const;
  // The last step left P (Q) as it was: P_i = P_{i−1} (Q_i = Q_{i−1}).
  bool p_repeated() const noexcept { return p_repeated_; }
  bool q_repeated() const noexcept { return q_repeated_; }
  // Remembers the current state; at_mark() is true when the state equals it.
  void mark();
  bool at_mark() const;

  // T_first · … · T_{last−1} (first ≤ last ≤ index()).
  IntMatrix2 convergent_matrix(uint64_t first, uint64_t last) const;

 private:
  void step_words();
  void step_big();
  // Moves the state into words when it and D fit below 2^60.
  void to_words_if_small();
  void record(const BigInt& a);
  void record(uint64_t a);
  // The partial quotient a_i (i < index()).
  BigInt term(uint64_t i) const;
  IntMatrix2 product(uint64_t first, uint64_t last) const;

  BigInt d_;
  BigInt a0_;  // ⌊√D⌋
  bool word_ = false;
  // The state in GMP integers (word_ false) or in words (word_ true).
  BigInt big_p_, big_q_;
  __int128 p_ = 0, q_ = 0, wd_ = 0, wa0_ = 0;
  uint64_t index_ = 0;
  bool p_repeated_ = false, q_repeated_ = false;
  bool marked_ = false;
  BigInt mark_p_, mark_q_;
  // Partial quotients: a_0 (any integer), then a_1, a_2, ... (all ≥ 1) as
  // words, a 0 standing for one of at least 2^64 kept in `big_terms_` by index.
  BigInt first_term_;
  std::vector<uint64_t> terms_;
  std::vector<std::pair<uint64_t, BigInt>> big_terms_;
};

}  // namespace quorvane
