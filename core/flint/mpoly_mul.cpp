// FlintMpoly::mul: FLINT's product, made so that a stop is heard during it.
//
// FLINT's product cannot be stopped inside. A product of few pairs (those
// the slowest products take a fifth of a second over, fewer the wider the
// coefficients) is one FLINT call. A larger one takes the first of:
// - Where FLINT would take its dense method (a Kronecker substitution into
//   one univariate product; in one variable its univariate product),
//   within the array's bounds or past them (the dense method has none),
//   and that should take less time than its array method would (slices
//   take longer): one FLINT call, here when it is short, else on a helper
//   thread (core/flint/heard_call.hpp) on plain copies of the operands while
//   this thread polls, where the current budget has a helper and the room
//   left holds it and the helper's mappings. Sliced, such a product lost
//   what the method gives: 3-variable operands of degree 58, 27,000 terms of
//   128 bits each, took 20 s in slices against 1.5 s in one call.
// - Where FLINT would take its array method and the array fits FLINT's
//   bounds (or its dense one, past the above): the array method run here
//   output chunk by output chunk (core/flint/mpoly_array_mul.hpp), polled
//   between runs of pairs.
// - Otherwise FLINT's heap (sparse operands, many variables, wide
//   exponents; dense products past the array's bounds whose dense method
//   would not pay). One call where it should take under kHeapHereSeconds (a
//   pair's time bounded from the words of the widest coefficients); else
//   one call on a helper thread, as the dense method's, where its
//   coefficients are words, it should take under kHeapHelperSeconds and
//   there is room. Past that, or without a
//   helper or room: products of the shorter operand by runs (slices) of the
//   longer one's terms, with a poll between them, and the slices' products
//   merged (polled as they are). The work of a heap pair varies tenfold with
//   what FLINT makes of it, and nothing read from the operands tells it
//   within a factor of ten (FLINT 2.9): 8 ns on dense operands (two 14th
//   powers of a sum of five variables), 30 to 90 ns on sparse ones (two
//   random polynomials of degree 18 in five variables, 10^4 terms each: 52
//   ns), and more with each word of the coefficients (130 ns at 7 words, 1.1
//   µs at 47). So the slices are sized by the work measured: the first holds
//   the pairs the slowest of those take kSliceSeconds over, each next one
//   the pairs the last one's product did in that much of this thread's CPU
//   time, up to kMostSliceGrowth times as many.
// The result is the same whatever the route.
#include <flint/fmpz.h>
#include <flint/fmpz_mpoly.h>
#include <flint/mpoly.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/base/memory_room.hpp"
#include "core/base/polled_call.hpp"
#include "core/flint/heard_call.hpp"
#include "core/flint/mpoly.hpp"
#include "core/flint/mpoly_array_mul.hpp"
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
//
// That bounds the time of any pair, dense or sparse. The pairs of FLINT's
// heap, which takes sparse operands, cost less past a word (sparse random
// operands in 2 to 30 variables, 1 to 4 million pairs: 80 to 115 ns a
// one-word pair, 120 at 5 words, 250 at 16, 570 at 32, 1.9 µs at 63): some
// kHeapPairSeconds and kHeapPairSecondsPerWords for the product of the
// words, up to the weight's bound, which GMP's faster products keep below.
constexpr double kHeapPairSeconds = 1.5e-7;
constexpr double kHeapPairSecondsPerWords = 6e-10;

struct PairWeight {
  uint64_t weight = 1;
  double heap_seconds = kHeapPairSeconds;  // a heap pair's time at most
};

PairWeight pair_weight(const fmpz_mpoly_struct* a, const fmpz_mpoly_struct* b) {
  const slong bits_a = std::labs(fmpz_mpoly_max_bits(a)), bits_b = std::labs(fmpz_mpoly_max_bits(b));
  if (bits_a <= SMALL_FMPZ_BITCOUNT_MAX && bits_b <= SMALL_FMPZ_BITCOUNT_MAX) return {};
  auto words = [](slong bits) { return static_cast<uint64_t>((bits + FLINT_BITS - 1) / FLINT_BITS); };
  const uint64_t both = words(bits_a) + words(bits_b);
  const uint64_t doublings = both > 64 ? static_cast<uint64_t>(std::bit_width(both / 64)) : 0;
  const uint64_t weight = std::max<uint64_t>(1, (8 + both) / 4 * std::max<uint64_t>(1, doublings));
  const double bound = kSliceSeconds * static_cast<double>(weight) / static_cast<double>(kFirstSlicePairs);
  const double heap = kHeapPairSeconds + kHeapPairSecondsPerWords * static_cast<double>(words(bits_a) * words(bits_b));
  return {weight, std::min(heap, std::max(kHeapPairSeconds, bound))};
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

// The sum of the slices' products. A merge (a heap of cursors picks the
// greatest monomial, a poll every 65,536 terms) copies the coefficients of
// a few words into integers taken in the sum's order, so the next merge and
// FLINT's next products read and write memory in order (moved as they lay,
// scattered over the slices' products, they made the products of degree 18
// in five variables two fifths slower). A wider coefficient is moved (its
// word: the GMP integer stays where it is, wide enough to be read in order)
// and added in place, so a sum of very wide terms takes no memory past its
// slots beyond what the products held. The products are merged as they
// come while the sum and they are few terms, which costs little beside a
// slice's tenths of a second: a product of few terms of very wide
// coefficients then holds its sum and one slice's product, no more (45 by
// 45 terms of 260,000 bits: 100 MiB of sum, half a gigabyte of slices'
// products in all). Past that a merge waits until the products held have
// as many terms as the sum, so each term is merged a bounded number of
// times (a product whose terms are as many as its pairs, two minors of a
// matrix of symbols, merges O(log slices) times), or until their wide
// coefficients take a quarter of the sum's bytes.
class FlintMpoly::SliceSums {
 public:
  // `most_terms` bounds the terms of the whole sum.
  SliceSums(const MpolyCtxRef& ctx, double most_terms) : ctx_(ctx), most_terms_(most_terms) {}

  // Takes `product`'s terms.
  void push(FlintMpoly& product) {
    held_ += static_cast<double>(product.length());
    held_bytes_ += integer_bytes(product.v_);
    parts_.push_back(std::move(product));  // a move swaps: product is now empty
    const double terms = held_ - sum_terms_, moved = held_bytes_.moved - sum_bytes_.moved;
    if (held_ <= kMergeEveryTerms || terms >= sum_terms_ || moved >= std::max(kMergeBytes, 0.25 * sum_bytes_.moved)) {
      merge();
      return;
    }
    // Held until a later merge: FLINT leaves up to as many slots again free
    // as it filled.
    const fmpz_mpoly_struct* p = parts_.back().v_;
    if (p->alloc > p->length) fmpz_mpoly_realloc(parts_.back().v_, p->length, ctx_->get());
  }

  // The whole sum.
  FlintMpoly total() {
    merge();
    return parts_.empty() ? FlintMpoly(ctx_) : std::move(parts_.front());
  }

 private:
  static constexpr double kMergeEveryTerms = double(uint64_t(1) << 16);
  static constexpr double kMergeBytes = double(uint64_t(16) << 20);
  // A coefficient of more limbs than this moves; one of fewer is copied.
  static constexpr size_t kCopiedLimbs = 8;

  static bool moves(fmpz c) { return COEFF_IS_MPZ(c) && mpz_size(COEFF_TO_PTR(c)) > kCopiedLimbs; }

  // The bytes of the GMP integers of a polynomial: those a merge copies,
  // and those it moves.
  struct Bytes {
    double copied = 0.0;
    double moved = 0.0;
    Bytes& operator+=(const Bytes& b) {
      copied += b.copied;
      moved += b.moved;
      return *this;
    }
  };
  static Bytes integer_bytes(const fmpz_mpoly_struct* p) {
    Bytes bytes;
    for (slong i = 0; i < p->length; ++i) {
      const fmpz c = p->coeffs[i];
      if (!COEFF_IS_MPZ(c)) continue;
      (moves(c) ? bytes.moved : bytes.copied) += 32.0 + 8.0 * static_cast<double>(COEFF_TO_PTR(c)->_mp_alloc);
    }
    return bytes;
  }

  void merge();

  MpolyCtxRef ctx_;
  double most_terms_;
  double held_ = 0.0;   // the terms of parts_
  Bytes held_bytes_;    // and the bytes of their GMP integers
  double sum_terms_ = 0.0;  // those of parts_[0], the sum of the merged ones
  Bytes sum_bytes_;
  std::vector<FlintMpoly> parts_;
};

void FlintMpoly::SliceSums::merge() {
  if (parts_.size() <= 1) {
    sum_terms_ = held_;
    sum_bytes_ = held_bytes_;
    return;
  }
  const fmpz_mpoly_ctx_struct* ctx = ctx_->get();
  flint_bitcnt_t bits = MPOLY_MIN_BITS;
  for (const FlintMpoly& p : parts_) bits = std::max(bits, p.v_->bits);
  // The sum has no more terms than the whole product can have. That bound
  // comes through logarithms and can fall a rounding short of a count it
  // meets exactly (the monomials of a dense product's total degree), so it
  // is rounded up, and the loop below never writes past the slots it has.
  // The slots are new, and the copies of the coefficients of few words (a
  // sum of two no wider than a limb more than the wider).
  const double terms = std::min(held_, std::ceil(most_terms_ * (1.0 + 1e-9)));
  require_room_for_mpoly(slot_bytes(terms, bits, ctx) + held_bytes_.copied + 8.0 * terms, "a sum of polynomials");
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
  constexpr slong kAhead = 16;
  for (uint64_t step = 1; !heap.empty(); ++step) {
    const size_t k = heap.front();
    const ulong* exp = monomial(k);
    fmpz* coeff = parts_[k].v_->coeffs + at[k];
    if (length > 0 && mpoly_monomial_equal(out.v_->exps + words * (length - 1), exp, words)) {
      fmpz_add(out.v_->coeffs + length - 1, out.v_->coeffs + length - 1, coeff);
      if (moves(*coeff)) fmpz_zero(coeff);  // its memory back at once
    } else {
      if (length > 0 && fmpz_is_zero(out.v_->coeffs + length - 1)) --length;  // a sum cancelled
      if (length == out.v_->alloc) fmpz_mpoly_fit_length(out.v_, length + 1, ctx);
      mpoly_monomial_set(out.v_->exps + words * length, exp, words);
      if (moves(*coeff)) {
        fmpz_swap(out.v_->coeffs + length, coeff);  // the slot holds 0
      } else {
        fmpz_set(out.v_->coeffs + length, coeff);
      }
      ++length;
    }
    // The GMP integers of a slice's product lie scattered (FLINT hands out
    // those the last merge freed): fetching the ones a few terms on halves
    // a merge (degree 18 in five variables: 2.8 s of 11 in merges, 1.3 s).
    if (at[k] + kAhead < parts_[k].v_->length) {
      const fmpz ahead = parts_[k].v_->coeffs[at[k] + kAhead];
      if (COEFF_IS_MPZ(ahead)) __builtin_prefetch(COEFF_TO_PTR(ahead));
      const fmpz near = parts_[k].v_->coeffs[at[k] + kAhead / 2];
      if (COEFF_IS_MPZ(near)) __builtin_prefetch(COEFF_TO_PTR(near)->_mp_d);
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
  held_ = sum_terms_ = static_cast<double>(length);
  held_bytes_ = sum_bytes_ = integer_bytes(out.v_);
  parts_.push_back(std::move(out));
}

namespace {

// Plain terms of an operand, which may cross to a helper thread: packed
// exponents, and coefficients as words, or as GMP integers where they pass
// one (`small` 0: the next of `big`). FLINT's own integers stay on the
// thread that made them (core/flint/heard_call.hpp).
struct PlainTerms {
  flint_bitcnt_t bits = MPOLY_MIN_BITS;
  slong length = 0;
  std::vector<ulong> exps;
  std::vector<slong> small;
  std::vector<BigInt> big;
};

// p's terms, its GMP integers copied.
PlainTerms plain_terms(const fmpz_mpoly_struct* p, const fmpz_mpoly_ctx_struct* ctx) {
  PlainTerms t;
  t.bits = p->bits;
  t.length = p->length;
  const size_t words = static_cast<size_t>(mpoly_words_per_exp(p->bits, ctx->minfo));
  t.exps.assign(p->exps, p->exps + words * static_cast<size_t>(p->length));
  t.small.resize(static_cast<size_t>(p->length));
  for (slong i = 0; i < p->length; ++i) {
    const fmpz c = p->coeffs[i];
    if (!COEFF_IS_MPZ(c)) {
      t.small[static_cast<size_t>(i)] = c;
    } else {
      mpz_set(t.big.emplace_back().get_mutable(), COEFF_TO_PTR(c));
    }
  }
  return t;
}

// Writes t's terms into out, moving its GMP integers' limbs.
void set_from_plain(fmpz_mpoly_struct* out, PlainTerms& t, const fmpz_mpoly_ctx_struct* ctx) {
  fmpz_mpoly_fit_length_reset_bits(out, t.length, t.bits, ctx);
  std::copy(t.exps.begin(), t.exps.end(), out->exps);
  size_t next = 0;
  for (slong i = 0; i < t.length; ++i) {
    const slong c = t.small[static_cast<size_t>(i)];
    if (c != 0) {
      fmpz_set_si(out->coeffs + i, c);
    } else {
      mpz_swap(_fmpz_promote(out->coeffs + i), t.big[next++].get_mutable());
    }
  }
  _fmpz_mpoly_set_length(out, t.length, ctx);
}

// FLINT's dense method (a Kronecker substitution into one product of
// univariate polynomials, their coefficients packed into one GMP product)
// does a term of its dense array in some 230 ns a word of the product's
// coefficients; the array method a term pair in some 1.5 ns within a word,
// 8 ns a unit of pair_weight past it (bench/python/multipoly.py). Where
// FLINT would take the dense method, it is taken where it should take less
// time than the array: with coefficients past a word it takes a tenth
// (3-variable operands of degree 58, 27,000 terms of 128 bits each: 1.5 s,
// against 20 s), with sums of a word three fifths (coefficients of 20 bits),
// with sums of three words half as long again (62 bits: 0.28 s, against
// 0.18 s for 11,000 terms of degree 40).
constexpr double kDenseSecondsPerEntryWord = 2.3e-7;
constexpr double kSmallPairSeconds = 1.5e-9;
constexpr double kWidePairSecondsPerWeight = 8e-9;
// A dense product estimated shorter than this runs here; a longer one on a
// helper thread while this one polls, the stop heard at once (the helper
// ends the product alone).
constexpr double kDenseHereSeconds = 0.1;

// A heap product estimated shorter than this runs here, as one shorter
// than the first slice does; one of coefficients within a word estimated
// shorter than kHeapHelperSeconds on a helper thread while this one polls,
// where there is one and room for it: in slices, those products took a
// quarter longer (merges of their slices' products, each copying every term
// once more, where sparse operands make as many terms as pairs). A stop
// leaves such a product to the helper, a few seconds at most. Wider
// coefficients cost a helper thread twice what they cost here (each of
// FLINT's integers made anew on a fresh thread, and handed back one by one:
// 4 million pairs of 64 bits, 1.15 s against 0.53 here and 0.86 in slices),
// so past this time such products take slices.
constexpr double kHeapHereSeconds = 0.25;
constexpr double kHeapHelperSeconds = 4.0;

struct DenseEstimate {
  double seconds = 0.0;
  double bytes = 0.0;
};

// What FLINT's dense product of a and b takes: its time, and the bytes of
// its dense arrays (both operands and the product, a word an entry), of its
// packed product (the operands and the product packed, and GMP's scratch of
// some three times the product: 370 MiB at its peak for the operands of 27,000
// terms above) and of the copies that cross to a helper.
DenseEstimate dense_estimate(const fmpz_mpoly_struct* a, const fmpz_mpoly_struct* b, const ArrayProductShape& shape) {
  const double bits = static_cast<double>(std::labs(fmpz_mpoly_max_bits(a)) + std::labs(fmpz_mpoly_max_bits(b))) +
                      std::log2(static_cast<double>(std::min(a->length, b->length))) + 1.0;
  const double words = std::max(1.0, std::ceil(bits / FLINT_BITS));
  return {kDenseSecondsPerEntryWord * shape.dense_size * words, shape.dense_size * (24.0 + 6.0 * 8.0 * words)};
}

double array_seconds(double pairs, uint64_t weight) {
  return pairs * (weight <= 1 ? kSmallPairSeconds : kWidePairSecondsPerWeight * static_cast<double>(weight));
}

// Whether the room left holds `bytes` beside the scratch (estimates below
// kCheckedMpolyBytes are not read).
bool room_holds(double bytes) {
  return bytes < kCheckedMpolyBytes || static_cast<double>(allocatable_bytes()) >= bytes + kMpolyScratchBytes;
}

// Where a FLINT call that cannot be stopped inside and takes `bytes` may
// run: Here where no stop can come (the current budget does not poll), on
// a Helper thread where the budget has one and the room left holds the call
// and, until a helper has run, the mappings of its thread (an abandoned
// call is waited for first, polling, so the room read counts what it
// held); else Nowhere, and the product takes a route that polls.
enum class CallPlace { Here, Helper, Nowhere };

// A product made in one call where the route chose the heap takes the heap:
// FLINT's own choice takes its dense method for sparse operands of one
// variable whose degree passes their pairs (1,500 terms 750 apart: 0.8 s
// dense against 0.01 s on the heap), which the route weighed and declined.
void multiply_whole(fmpz_mpoly_struct* r, const fmpz_mpoly_struct* a, const fmpz_mpoly_struct* b,
                    FlintMpoly::WholeMethod method, const fmpz_mpoly_ctx_struct* ctx) {
  if (method == FlintMpoly::WholeMethod::Heap) {
    fmpz_mpoly_mul_johnson(r, a, b, ctx);
  } else {
    fmpz_mpoly_mul(r, a, b, ctx);
  }
}

CallPlace place_for_call(double bytes) {
  Budget* b = budget_or_current(nullptr);
  if (b == nullptr || !b->polls()) return room_holds(bytes) ? CallPlace::Here : CallPlace::Nowhere;
  if (b->helper() == nullptr) return CallPlace::Nowhere;
  await_helper(nullptr);
  const double share = helper_thread_ran() ? 0.0 : helper_thread_mappings();
  return room_holds(bytes + share) ? CallPlace::Helper : CallPlace::Nowhere;
}

}  // namespace

FlintMpoly FlintMpoly::mul_on_helper(const FlintMpoly& a, const FlintMpoly& b, WholeMethod method) {
  // The product comes back without FLINT's integers, which live in caches of
  // the thread that made them (freed as the helper ends): each coefficient
  // past a word leaves as a GMP integer, its slot 0, and is put back here.
  // The slots and exponents are plain allocations and cross whole: copied
  // out and in, they took a fifth more than the product of 8 million sparse
  // pairs.
  struct Handed {
    FlintMpoly product;
    std::vector<slong> wide_at;
    std::vector<BigInt> wide;
  };
  Handed handed = heard_flint_call(
      nullptr, kLargeOperandBits + 1,
      [ctx = a.ctx_, pa = plain_terms(a.v_, a.c()), pb = plain_terms(b.v_, b.c()), method]() mutable {
        FlintMpoly x(ctx), y(ctx);
        set_from_plain(x.v_, pa, ctx->get());
        set_from_plain(y.v_, pb, ctx->get());
        Handed h{FlintMpoly(ctx), {}, {}};
        fmpz_mpoly_struct* p = h.product.v_;
        multiply_whole(p, x.v_, y.v_, method, ctx->get());
        const size_t wide = static_cast<size_t>(
            std::count_if(p->coeffs, p->coeffs + p->length, [](fmpz c) { return COEFF_IS_MPZ(c); }));
        h.wide_at.reserve(wide);
        h.wide.reserve(wide);
        // FLINT may leave integers in the slots past the length too.
        for (slong i = 0; i < p->alloc; ++i) {
          if (!COEFF_IS_MPZ(p->coeffs[i])) continue;
          if (i < p->length) {
            h.wide_at.push_back(i);
            mpz_swap(h.wide.emplace_back().get_mutable(), COEFF_TO_PTR(p->coeffs[i]));
          }
          _fmpz_demote(p->coeffs + i);
        }
        return h;
      });
  fmpz* coeffs = handed.product.v_->coeffs;
  for (size_t k = 0; k < handed.wide.size(); ++k) {
    mpz_swap(_fmpz_promote(coeffs + handed.wide_at[k]), handed.wide[k].get_mutable());
  }
  return std::move(handed.product);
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
  const PairWeight pair = pair_weight(a.v_, b.v_);
  const uint64_t weight = pair.weight;
  const uint64_t first_pairs = kFirstSlicePairs / weight;
  if (pairs <= first_pairs) {
    room.require(static_cast<uint64_t>(n));
    fmpz_mpoly_mul(r.v_, a.v_, b.v_, r.c());
    return r;
  }
  if (const std::optional<ArrayProductShape> shape = array_product_shape(shorter.v_, longer.v_, r.c())) {
    room.require(static_cast<uint64_t>(n));
    if (shape->dense) {
      const DenseEstimate dense = dense_estimate(a.v_, b.v_, *shape);
      // Past the array's bounds the array's time is a floor on the slices'.
      if (dense.seconds < array_seconds(static_cast<double>(pairs), weight)) {
        const CallPlace place = dense.seconds <= kDenseHereSeconds && room_holds(dense.bytes)
                                    ? CallPlace::Here
                                    : place_for_call(dense.bytes);
        if (place == CallPlace::Here) {
          poll(nullptr);
          fmpz_mpoly_mul(r.v_, a.v_, b.v_, r.c());
          return r;
        }
        if (place == CallPlace::Helper) return mul_on_helper(a, b, WholeMethod::FlintsChoice);
        // Nowhere: the array, polled and small, or the slices.
      }
    }
    if (shape->array) {
      require_room_for_mpoly(shape->array_bytes(), "a product of polynomials");
      array_product(r.v_, shorter.v_, longer.v_, *shape, r.c(), first_pairs);
      return r;
    }
  }
  // FLINT's heap: whole where it cannot keep a stop waiting long, here or on
  // a helper thread.
  const double seconds = static_cast<double>(pairs) * pair.heap_seconds;
  if (seconds <= kHeapHereSeconds || (seconds <= kHeapHelperSeconds && weight == 1)) {
    const double bytes = room.copied_whole_bytes();
    const CallPlace place =
        seconds <= kHeapHereSeconds && room_holds(bytes) ? CallPlace::Here : place_for_call(bytes);
    if (place == CallPlace::Here) {
      room.require(static_cast<uint64_t>(n));
      poll(nullptr);
      multiply_whole(r.v_, a.v_, b.v_, WholeMethod::Heap, r.c());
      return r;
    }
    if (place == CallPlace::Helper) return mul_on_helper(a, b, WholeMethod::Heap);
    // Nowhere: slices, polled and small.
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
