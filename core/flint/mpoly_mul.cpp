// FlintMpoly::mul: FLINT's product, in slices that hear a stop between them.
#include <flint/fmpz.h>
#include <flint/fmpz_mpoly.h>
#include <flint/mpoly.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/budget.hpp"
#include "core/flint/mpoly.hpp"
#include "core/flint/mpoly_room.hpp"

namespace quorvane {

namespace {

// FLINT's product cannot be stopped inside, so a product of more term pairs
// than this runs as products of the shorter operand by slices of the longer,
// with a poll of the current budget between them. A slice takes a few tenths
// of a second, and slicing costs nothing measurable (bench/python/multipoly.py:
// the Fateman product at n = 20 in 0.13 s either way; two 5-variable
// polynomials of degree 18, 33,649 terms each, in 6.7 s sliced, 8.4 s whole).
constexpr uint64_t kTermPairsPerSlice = uint64_t(1) << 26;
// That holds where the pairs collide into few terms. A product whose terms
// could be as many as its pairs (two minors of a matrix of symbols, 5040
// terms each: 25 million terms, 3 s in one call) writes every pair out, and
// takes a slice this much smaller to keep its polls as close.
constexpr uint64_t kSparseSliceDivisor = 8;
// And it holds for coefficients of one word (FLINT's small integers, up to
// 62 bits), about 1.5 ns a pair. A pair of wider ones costs about ten times
// that, and more with every word: 15 ns at 2 words each, 25 ns at 20, 70 ns
// at 52, 370 ns at 156 (5-variable dense products). A slice holds fewer of
// them by a quarter of 8 plus the words: a few tenths of a second each
// again (a product of 1.5·2^26 pairs of 40-digit coefficients was polled
// after 2.5 s). Smaller slices would cost more than they answer sooner: each
// writes out nearly all the product's terms, which the merges add up
// (bench/python/multipoly.py, wide coefficients, against FLINT's one call).
uint64_t pair_weight(const FlintMpoly& a, const FlintMpoly& b) {
  const uint64_t bits_a = a.max_bits(), bits_b = b.max_bits();
  if (bits_a <= SMALL_FMPZ_BITCOUNT_MAX && bits_b <= SMALL_FMPZ_BITCOUNT_MAX) return 1;
  auto words = [](uint64_t bits) { return (bits + FLINT_BITS - 1) / FLINT_BITS; };
  return (8 + words(bits_a) + words(bits_b)) / 4;
}

// log2 of a bound on the terms of a·b: the monomials within the sum of the
// degrees in each variable, and within the sum of the total degrees.
double log2_product_terms_bound(const FlintMpoly& a, const FlintMpoly& b) {
  const std::vector<uint64_t> da = a.degrees(), db = b.degrees();
  double box = 0.0;
  for (size_t v = 0; v < da.size() && v < db.size(); ++v) box += std::log2(static_cast<double>(da[v] + db[v]) + 1.0);
  const double n = static_cast<double>(da.size());
  const double total = static_cast<double>(a.total_degree() + b.total_degree());
  // log2 C(total + n, n).
  const double simplex = (std::lgamma(total + n + 1.0) - std::lgamma(total + 1.0) - std::lgamma(n + 1.0)) / std::log(2.0);
  return std::min(box, simplex);
}

// Terms [from, from + count) of p: a valid polynomial, since a run of sorted
// terms is sorted.
void copy_term_slice(fmpz_mpoly_struct* out, const fmpz_mpoly_struct* p, slong from, slong count,
                     const fmpz_mpoly_ctx_struct* ctx) {
  const slong words = mpoly_words_per_exp(p->bits, ctx->minfo);
  fmpz_mpoly_fit_length_reset_bits(out, count, p->bits, ctx);
  for (slong i = 0; i < count; ++i) fmpz_set(out->coeffs + i, p->coeffs + from + i);
  std::memcpy(out->exps, p->exps + words * from, sizeof(ulong) * static_cast<size_t>(words * count));
  _fmpz_mpoly_set_length(out, count, ctx);
}

}  // namespace

FlintMpoly FlintMpoly::mul(const FlintMpoly& a, const FlintMpoly& b) {
  check_same_count(a, b, "mul");
  const FlintMpoly& shorter = a.length() <= b.length() ? a : b;
  const FlintMpoly& longer = a.length() <= b.length() ? b : a;
  const uint64_t pairs = static_cast<uint64_t>(shorter.length()) * longer.length();
  FlintMpoly r(a.ctx_);
  // The weight scans the coefficients: a product too small to slice at any
  // weight skips it.
  const uint64_t weight = pairs <= kTermPairsPerSlice / kSparseSliceDivisor / 512 ? 1 : pair_weight(a, b);
  const uint64_t slice_pairs =
      pairs <= kTermPairsPerSlice / kSparseSliceDivisor / weight ? pairs
      : log2_product_terms_bound(a, b) + 3.0 >= std::log2(static_cast<double>(pairs))
          ? std::max<uint64_t>(1, kTermPairsPerSlice / kSparseSliceDivisor / weight)
          : std::max<uint64_t>(1, kTermPairsPerSlice / weight);
  // Each product FLINT writes is checked against the memory left first:
  // the whole, or each slice and each sum of the slices' products.
  const ProductRoom room(shorter.v_, longer.v_, r.c());
  if (pairs <= slice_pairs) {
    room.require(static_cast<uint64_t>(longer.length()));
    fmpz_mpoly_mul(r.v_, a.v_, b.v_, r.c());
    return r;
  }
  // The partial sums are merged like a binary counter (sums[k] holds 2^k
  // slices' products), so each term is added O(log slices) times, not once
  // per slice.
  const slong slice = static_cast<slong>(std::max<uint64_t>(1, slice_pairs / shorter.length()));
  const slong n = static_cast<slong>(longer.length());
  std::vector<FlintMpoly> sums;
  std::vector<bool> filled;
  FlintMpoly part(a.ctx_), product(a.ctx_);
  for (slong from = 0; from < n; from += slice) {
    poll(nullptr);
    const slong count = std::min(slice, n - from);
    room.require(static_cast<uint64_t>(count));
    copy_term_slice(part.v_, longer.v_, from, count, r.c());
    fmpz_mpoly_mul(product.v_, shorter.v_, part.v_, r.c());
    size_t level = 0;
    for (; level < sums.size() && filled[level]; ++level) {
      product.add_assign(sums[level]);
      filled[level] = false;
    }
    if (level == sums.size()) {
      sums.emplace_back(a.ctx_);
      filled.push_back(false);
    }
    fmpz_mpoly_swap(sums[level].v_, product.v_, r.c());
    filled[level] = true;
  }
  poll(nullptr);
  for (size_t level = 0; level < sums.size(); ++level) {
    if (!filled[level]) continue;
    r.add_assign(sums[level]);
  }
  return r;
}

}  // namespace quorvane
