// FlintMpoly::mul: FLINT's product, in slices that hear a stop between them.
//
// FLINT's product cannot be stopped inside, so a product that could take
// more than a fifth of a second runs as products of the shorter operand by
// runs (slices) of the longer one's terms, with a poll of the current budget
// between them, and the slices' products are merged (polled as they are).
// The work of a term pair varies a hundredfold with what FLINT makes of it,
// and nothing read from the operands tells it within a factor of ten (FLINT
// 2.9): about 1 ns where the product is dense and its terms few (its array
// method: the Fateman product), 8 ns in its heap on dense operands (two 14th
// powers of a sum of five variables), 30 to 90 ns in its heap on sparse ones
// (two random polynomials of degree 18 in five variables, 10^4 terms each:
// 52 ns), and more with each word of the coefficients (130 ns at 7 words,
// 1.1 µs at 47). So the slices are sized by the work measured: the first
// holds the pairs the slowest of those take kSliceSeconds over, each next
// one the pairs the last one's product did in that much of this thread's CPU
// time, up to kMostSliceGrowth times as many. The result is the same
// whatever the slices.
#include <flint/fmpz.h>
#include <flint/fmpz_mpoly.h>
#include <flint/mpoly.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/base/budget.hpp"
#include "core/flint/mpoly.hpp"
#include "core/flint/mpoly_room.hpp"

namespace quorvane {

namespace {

// The CPU time of one slice's product: a poll every fifth of a second, a few
// tenths on a loaded machine. Smaller slices cost more than they answer
// sooner: each writes out its terms, which the merges read again, and FLINT's
// heap does less per pair on longer runs (bench/python/multipoly.py, degree
// 18: slices of a tenth of a second made that product a seventh slower).
constexpr double kSliceSeconds = 0.2;
// The term pairs of one-word coefficients the slowest products take
// kSliceSeconds over (FLINT's heap on sparse operands: 90 ns a pair). A
// product of fewer runs in one call.
constexpr uint64_t kFirstSlicePairs = uint64_t(1) << 21;
// A pair's work grows with the slice (FLINT's heap holds more of the shorter
// operand's terms; the array method pays its arrays less often), so a slice
// holds at most this many times the pairs of the one before.
constexpr double kMostSliceGrowth = 16.0;

// A pair of coefficients wider than a word costs FLINT about 15 ns at 2 words
// each, 25 ns at 20, 70 ns at 52, 370 ns at 156 on dense operands (up to
// three times that on sparse ones): the first slice holds fewer pairs by a
// quarter of 8 plus the words. Past a few hundred words GMP's products grow
// faster than their words (a pair of 4,000-word coefficients: 0.7 ms, four
// times that share), so the weight also grows by the words' doublings past
// 64.
uint64_t pair_weight(const fmpz_mpoly_struct* a, const fmpz_mpoly_struct* b) {
  const slong bits_a = std::labs(fmpz_mpoly_max_bits(a)), bits_b = std::labs(fmpz_mpoly_max_bits(b));
  if (bits_a <= SMALL_FMPZ_BITCOUNT_MAX && bits_b <= SMALL_FMPZ_BITCOUNT_MAX) return 1;
  auto words = [](slong bits) { return static_cast<uint64_t>((bits + FLINT_BITS - 1) / FLINT_BITS); };
  const uint64_t both = words(bits_a) + words(bits_b);
  const uint64_t doublings = both > 64 ? static_cast<uint64_t>(std::bit_width(both / 64)) : 0;
  return std::max<uint64_t>(1, (8 + both) / 4 * std::max<uint64_t>(1, doublings));
}

// Seconds of CPU time this thread has run; 0 where the clock cannot be read
// (every slice then holds the first slice's pairs).
double thread_cpu_seconds() {
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0.0;
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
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

// The terms of the longer operand the next slice holds, from the last
// slice's `count` terms and its `seconds`.
slong next_slice_count(slong count, double seconds) {
  const double most = kMostSliceGrowth * static_cast<double>(count);
  if (seconds <= 0.0) return count;
  return static_cast<slong>(std::clamp(static_cast<double>(count) * kSliceSeconds / seconds, 1.0, most));
}

}  // namespace

// The sum of the slices' products. They are kept apart and merged all at
// once, each term copied once (a heap of cursors picks the greatest
// monomial, a poll every 65,536 terms), when they hold twice the terms the
// whole product can have: a product whose terms fill the same monomials
// slice after slice (two powers of one sum) is merged every few slices, one
// whose terms are as many as its pairs (two minors of a matrix of symbols)
// only at the end. Added two at a time as they came, the latter's terms were
// copied O(log slices) times each, more than the products themselves took.
class FlintMpoly::SliceSums {
 public:
  // `most_terms` bounds the terms of the whole sum.
  SliceSums(const MpolyCtxRef& ctx, double most_terms) : ctx_(ctx), most_terms_(most_terms) {}

  // Takes `product`'s terms.
  void push(FlintMpoly& product) {
    held_ += static_cast<double>(product.length());
    // FLINT leaves up to as many slots again free as it filled.
    if (product.v_->alloc > product.v_->length) fmpz_mpoly_realloc(product.v_, product.v_->length, ctx_->get());
    parts_.push_back(std::move(product));  // a move swaps: product is now empty
    if (held_ >= 2.0 * most_terms_) merge();
  }

  // The whole sum.
  FlintMpoly total() {
    merge();
    return parts_.empty() ? FlintMpoly(ctx_) : std::move(parts_.front());
  }

 private:
  void merge();

  MpolyCtxRef ctx_;
  double most_terms_;
  double held_ = 0.0;
  std::vector<FlintMpoly> parts_;
};

void FlintMpoly::SliceSums::merge() {
  if (parts_.size() <= 1) return;
  const fmpz_mpoly_ctx_struct* ctx = ctx_->get();
  flint_bitcnt_t bits = MPOLY_MIN_BITS;
  std::vector<CoefficientSizes> sizes;
  for (const FlintMpoly& p : parts_) {
    bits = std::max(bits, p.v_->bits);
    sizes.push_back(coefficient_sizes(p.v_));
  }
  // The sum has no more terms than the whole product can have. That bound
  // comes through logarithms and can fall a rounding short of a count it
  // meets exactly (the monomials of a dense product's total degree), so it
  // is rounded up, and the loop below never writes past the slots it has.
  const double terms = std::min(held_, std::ceil(most_terms_ * (1.0 + 1e-9)));
  require_room_for_mpoly(slot_bytes(terms, bits, ctx) +
                             sum_coefficient_bytes(sizes, terms, std::log2(static_cast<double>(parts_.size()))),
                         "a sum of polynomials");
  for (FlintMpoly& p : parts_) {
    if (p.v_->bits != bits) fmpz_mpoly_repack_bits_inplace(p.v_, bits, ctx);
  }
  const slong words = mpoly_words_per_exp(bits, ctx->minfo);
  std::vector<ulong> cmpmask(static_cast<size_t>(words));
  mpoly_get_cmpmask(cmpmask.data(), words, bits, ctx->minfo);
  // A max-heap of the parts by the monomial at their cursor.
  std::vector<slong> at(parts_.size(), 0);
  auto monomial = [&](size_t k) { return parts_[k].v_->exps + words * at[k]; };
  auto above = [&](size_t k, size_t l) { return mpoly_monomial_gt(monomial(k), monomial(l), words, cmpmask.data()); };
  std::vector<size_t> heap;
  auto sift_down = [&](size_t i) {
    for (;;) {
      size_t top = i;
      for (size_t c = 2 * i + 1; c <= 2 * i + 2 && c < heap.size(); ++c) {
        if (above(heap[c], heap[top])) top = c;
      }
      if (top == i) return;
      std::swap(heap[i], heap[top]);
      i = top;
    }
  };
  for (size_t k = 0; k < parts_.size(); ++k) {
    if (parts_[k].length() > 0) heap.push_back(k);
  }
  for (size_t i = heap.size(); i-- > 0;) sift_down(i);
  FlintMpoly out(ctx_);
  fmpz_mpoly_fit_length_reset_bits(out.v_, static_cast<slong>(terms), bits, ctx);
  slong length = 0;
  for (uint64_t step = 1; !heap.empty(); ++step) {
    const size_t k = heap.front();
    const ulong* exp = monomial(k);
    const fmpz* coeff = parts_[k].v_->coeffs + at[k];
    if (length > 0 && mpoly_monomial_equal(out.v_->exps + words * (length - 1), exp, words)) {
      fmpz_add(out.v_->coeffs + length - 1, out.v_->coeffs + length - 1, coeff);
    } else {
      if (length > 0 && fmpz_is_zero(out.v_->coeffs + length - 1)) --length;  // a sum cancelled
      if (length == out.v_->alloc) fmpz_mpoly_fit_length(out.v_, length + 1, ctx);
      mpoly_monomial_set(out.v_->exps + words * length, exp, words);
      fmpz_set(out.v_->coeffs + length, coeff);
      ++length;
    }
    if (++at[k] == parts_[k].v_->length) {
      heap.front() = heap.back();
      heap.pop_back();
    }
    if (!heap.empty()) sift_down(0);
    if (step % (uint64_t(1) << 16) == 0) poll(nullptr);
  }
  if (length > 0 && fmpz_is_zero(out.v_->coeffs + length - 1)) --length;
  _fmpz_mpoly_set_length(out.v_, length, ctx);
  parts_.clear();
  held_ = static_cast<double>(length);
  parts_.push_back(std::move(out));
}

FlintMpoly FlintMpoly::mul(const FlintMpoly& a, const FlintMpoly& b) {
  check_same_count(a, b, "mul");
  const FlintMpoly& shorter = a.length() <= b.length() ? a : b;
  const FlintMpoly& longer = a.length() <= b.length() ? b : a;
  const uint64_t pairs = static_cast<uint64_t>(shorter.length()) * longer.length();
  FlintMpoly r(a.ctx_);
  if (pairs == 0) return r;
  const ProductRoom room(shorter.v_, longer.v_, r.c());
  const slong n = static_cast<slong>(longer.length());
  // Few pairs of wide coefficients can take seconds (45 by 45 terms of
  // 260,000 bits: 1.4 s), so every product reads its weight.
  const uint64_t first_pairs = kFirstSlicePairs / pair_weight(a.v_, b.v_);
  if (pairs <= first_pairs) {
    room.require(static_cast<uint64_t>(n));
    fmpz_mpoly_mul(r.v_, a.v_, b.v_, r.c());
    return r;
  }
  SliceSums sums(a.ctx_, room.most_terms());
  FlintMpoly part(a.ctx_);
  slong count = static_cast<slong>(std::max<uint64_t>(1, first_pairs / shorter.length()));
  for (slong from = 0; from < n;) {
    poll(nullptr);
    const double started = thread_cpu_seconds();
    count = std::min(count, n - from);
    room.require(static_cast<uint64_t>(count));
    copy_term_slice(part.v_, longer.v_, from, count, r.c());
    fmpz_mpoly_mul(r.v_, shorter.v_, part.v_, r.c());
    from += count;
    count = next_slice_count(count, thread_cpu_seconds() - started);
    sums.push(r);
  }
  return sums.total();
}

}  // namespace quorvane
