// A polynomial over F_p evaluated in the variables after the first, at many
// points: the black boxes of the sparse gcd.
//
// Contract: built once from a MultiPolyFp F over variables x_0 … x_(n−1) and
// a scale vector s (entries for x_1, x_2, …; a missing entry reads 1), it
// stands for F(x_0, s_0·x_1, s_1·x_2, …), its terms held in flat arrays. at(y)
// is that polynomial at the tail point y as a dense polynomial in x_0, as
// eval_tail_mod_p gives it (trimmed; a short point reads 0). run
// gives the values along a geometric run of points, the shape of Zippel's
// transposed Vandermonde systems: y_r = (a_0^r, …, a_(j−1)^r, y_j, y_(j+1),
// …) for r = 0 … count − 1 with j = anchor.size() ≤ n − 1, at one product per
// term and point instead of one per term, variable and point. The part of
// each term that a run does not change (the variables after x_j, the step
// of the anchor) is kept from one run to the next while they share it, as
// the runs of one Zippel stage do. Residues below p; a prime p below 2^63
// (ContractViolation otherwise). Not
// safe for concurrent use (the kept part is mutable).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/algebra/prime_field.hpp"
#include "core/base/word_mod.hpp"
#include "core/poly/multipoly_fp.hpp"

namespace quorvane {

class TailEvaluator {
 public:
  TailEvaluator(const MultiPolyFp& poly, std::span<const uint64_t> scale);

  FpPoly at(std::span<const uint64_t> y) const;
  std::vector<FpPoly> run(std::span<const uint64_t> y, std::span<const uint64_t> anchor, size_t count) const;

 private:
  // table[i][e] = v_i^e for the tail variables i in [from, to), v = values.
  std::vector<std::vector<uint64_t>> power_tables(std::span<const uint64_t> values, size_t from, size_t to) const;
  std::vector<FpPoly> split(std::vector<uint64_t> flat, size_t count) const;
  // Makes the kept part that of (y, anchor).
  void prepare(std::span<const uint64_t> y, std::span<const uint64_t> anchor) const;

  PrimeField f_;
  size_t tail_ = 0;       // variables after the first
  size_t length_ = 1;     // 1 + the largest exponent of x_0
  std::vector<uint32_t> first_;      // per term: its exponent of x_0
  std::vector<uint32_t> exponents_;  // per term: tail_ exponents
  std::vector<uint64_t> coeffs_;     // per term, scale applied
  std::vector<uint32_t> largest_;    // per tail variable: its largest exponent

  // The kept part: for j = anchor's length, each term's coefficient times
  // its monomial in the variables after x_j, and its step Π a_i^(e_i).
  mutable bool prepared_ = false;
  mutable std::vector<uint64_t> kept_anchor_, kept_rest_;
  mutable std::vector<uint64_t> partial_;
  mutable std::vector<ShoupMultiplier> step_;
};

}  // namespace quorvane
