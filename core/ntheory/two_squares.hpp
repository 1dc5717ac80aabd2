// Sums of two squares: every representation n = a² + b² with a, b ≥ 0, from
// the factorisation of n in the Gaussian integers.
//
// Contract:
// - n = 2^k·∏p^e·∏q^(2f) (p ≡ 1, q ≡ 3 mod 4) is a sum of two squares
//   exactly when no q has an odd exponent; then each Gaussian integer of norm
//   n is, up to a unit, (1 + i)^k·∏q^f·∏π^j·π̄^(e−j) (π = s + w·i the
//   Gaussian prime over p, 0 ≤ j ≤ e), so there are ∏(e + 1) representations
//   with a > 0, b ≥ 0, and one more, (0, √n), when n is a square. All are
//   listed, for every size of n: the pair of ∏π^e·(1 + i)^k·∏q^f first, in
//   the order `pair_both_orders` gives it, then the others ordered by their
//   smaller coordinate, (a, b) before (b, a) for a < b. No pair repeats.
// - The answer is absent, claiming nothing, when n cannot be factored within
//   `limits.factor`, has more representations than
//   `limits.max_representations`, or their count times the bits of n (the
//   size of the answer: each coordinate has about half of them) passes
//   `limits.max_answer_bits`; the check comes before any is built. An empty list proves n is no sum of two
//   squares. A Budget, when given, reaches the factorisation and is charged a
//   unit per representation built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/ntheory/integer_factor.hpp"
#include "core/ntheory/integer_pair.hpp"

namespace quorvane {

struct TwoSquareLimits {
  size_t max_representations;
  FactorLimits factor;
  // A few representations of a huge n, or many of a large one, cost time
  // and memory in proportion to this.
  uint64_t max_answer_bits = ~uint64_t{0};
};

// n < 0 gives the empty list, n = 0 the single pair (0, 0).
std::optional<std::vector<IntegerPair>> two_square_representations(const BigInt& n, const TwoSquareLimits& limits,
                                                                   Budget* budget = nullptr);

// The Gaussian prime over a prime p ≡ 1 (mod 4): (s, w) with s² + w² = p,
// from the square root t ≤ p/2 of −1 modulo p by the Euclidean descent
// (remainders of p and t until the first below √p, which is s). Absent when
// the construction fails, which it does only for a p that is not such a prime.
std::optional<IntegerPair> gaussian_prime(const BigInt& p);

// With α = |re| and β = |im|: [(α, β)] when α = β, else both orders, the
// smaller coordinate first in the first pair.
std::vector<IntegerPair> pair_both_orders(const BigInt& re, const BigInt& im);

}  // namespace quorvane
