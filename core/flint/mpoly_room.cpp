#include "core/flint/mpoly_room.hpp"

#include <flint/fmpz.h>
#include <flint/mpoly.h>

#include <algorithm>
#include <cmath>

#include "core/base/memory_room.hpp"

namespace quorvane {

namespace {

// The bytes of one heap entry of FLINT's products and divisions, past the
// exponent words it copies: the entry, its chain link, its store slot.
constexpr double kHeapEntryBytes = 72.0;
// FLINT keeps a coefficient within a word in its slot.
constexpr double kSmallBits = SMALL_FMPZ_BITCOUNT_MAX;

double length_of(const fmpz_mpoly_struct* p) { return static_cast<double>(p->length); }

double words_per_exp(flint_bitcnt_t bits, const fmpz_mpoly_ctx_struct* ctx) {
  return static_cast<double>(mpoly_words_per_exp(bits, ctx->minfo));
}

// The exponent fields of a value whose degrees reach `degree` in some
// variable, and never narrower than `operand_bits` (FLINT keeps the wider).
flint_bitcnt_t result_bits(uint64_t degree, flint_bitcnt_t operand_bits, const fmpz_mpoly_ctx_struct* ctx) {
  const flint_bitcnt_t bits = std::max<flint_bitcnt_t>(MPOLY_MIN_BITS, FLINT_BIT_COUNT(degree) + 1);
  return mpoly_fix_bits(std::max(bits, operand_bits), ctx->minfo);
}

// The operand's exponents repacked into fields of `bits` bits, where theirs
// are narrower.
double repack_bytes(const fmpz_mpoly_struct* p, flint_bitcnt_t bits, const fmpz_mpoly_ctx_struct* ctx) {
  return p->bits < bits ? 8.0 * length_of(p) * words_per_exp(bits, ctx) : 0.0;
}

// p's degree in each variable (a scan of the packed exponents, a word
// operation a term); false where one does not fit a word.
bool degrees_of(const fmpz_mpoly_struct* p, const fmpz_mpoly_ctx_struct* ctx, std::vector<uint64_t>& degrees) {
  const size_t n = static_cast<size_t>(ctx->minfo->nvars);
  degrees.assign(n, 0);
  if (p->length == 0) return true;
  if (fmpz_mpoly_degrees_fit_si(p, ctx) == 0) return false;
  std::vector<slong> d(n, 0);
  fmpz_mpoly_degrees_si(d.data(), p, ctx);
  for (size_t v = 0; v < n; ++v) degrees[v] = static_cast<uint64_t>(d[v]);
  return true;
}

// p's total degree (UINT64_MAX where it passes a word), summed from its
// packed fields a chunk of terms at a time: FLINT's own sums each term's
// exponents in big integers, a second on tens of millions of terms.
uint64_t total_degree_of(const fmpz_mpoly_struct* p, const fmpz_mpoly_ctx_struct* ctx) {
  if (p->length == 0) return 0;
  if (p->bits > FLINT_BITS) return UINT64_MAX;
  constexpr slong kChunk = 256;
  const slong fields = ctx->minfo->nfields, words = mpoly_words_per_exp(p->bits, ctx->minfo);
  std::vector<ulong> unpacked(static_cast<size_t>(kChunk * fields));
  uint64_t most = 0;
  for (slong from = 0; from < p->length; from += kChunk) {
    const slong count = std::min(kChunk, p->length - from);
    mpoly_unpack_vec_ui(unpacked.data(), p->exps + words * from, p->bits, fields, count);
    for (slong i = 0; i < count; ++i) {
      uint64_t sum = 0;
      for (slong f = 0; f < fields; ++f) {
        const uint64_t e = unpacked[static_cast<size_t>(i * fields + f)];
        sum = sum > UINT64_MAX - e ? UINT64_MAX : sum + e;
      }
      most = std::max(most, sum);
    }
  }
  return most;
}

// Refuses `what` unless the `first` estimate, or where it does not fit the
// `tighter()` one (which reads more of the operands), fits in the room with
// the scratch.
template <class Tighter>
void require_room_either(double first, Tighter&& tighter, const char* what) {
  if (first < kCheckedMpolyBytes) return;
  const uint64_t room = allocatable_bytes();
  if (room == UINT64_MAX || first + kMpolyScratchBytes <= static_cast<double>(room)) return;
  require_room_for_mpoly(std::min(first, tighter()), what);
}

// The bytes of the coefficients past a word among `terms` terms whose
// magnitudes sum to at most 2^log2_norm, none of more than `bits` bits: at
// most 2^(log2_norm - 62) of them pass a word.
double wide_coefficient_bytes(double terms, double log2_norm, double bits) {
  return std::min(terms, std::exp2(log2_norm - kSmallBits)) * coefficient_bytes(std::min(bits, log2_norm + 1.0));
}

}  // namespace

double slot_bytes(double terms, flint_bitcnt_t exp_bits, const fmpz_mpoly_ctx_struct* ctx) {
  // Many variables make the exponents the bulk: 64 symbols take eight words
  // a term.
  return terms * (8.0 * words_per_exp(exp_bits, ctx) + 8.0);
}

double coefficient_bytes(double bits) {
  return bits > kSmallBits ? 32.0 + 8.0 * std::ceil(bits / FLINT_BITS) : 0.0;
}

CoefficientSizes coefficient_sizes(const fmpz_mpoly_struct* p) {
  CoefficientSizes out;
  fmpz_t norm;
  fmpz_init(norm);
  for (slong i = 0; i < p->length; ++i) {
    const fmpz* c = p->coeffs + i;
    const double bits = static_cast<double>(fmpz_bits(c));
    out.max_bits = std::max(out.max_bits, bits);
    if (COEFF_IS_MPZ(*c)) {
      out.big_count += 1.0;
      out.big_bytes += coefficient_bytes(bits);
    } else {
      out.small_bits = std::max(out.small_bits, bits);
    }
    if (fmpz_sgn(c) < 0) {
      fmpz_sub(norm, norm, c);
    } else {
      fmpz_add(norm, norm, c);
    }
  }
  if (!fmpz_is_zero(norm)) out.log2_norm = fmpz_dlog(norm) / std::log(2.0);
  fmpz_clear(norm);
  return out;
}

double sum_coefficient_bytes(const std::vector<CoefficientSizes>& sizes, double terms, double spread) {
  double widest = 0.0, small = 0.0, wide = 0.0, norm = 0.0;
  for (const CoefficientSizes& s : sizes) {
    widest = std::max(widest, s.max_bits);
    small = std::max(small, s.small_bits);
    wide += s.big_bytes + s.big_count * 8.0 * std::ceil(spread / FLINT_BITS);
    norm += std::exp2(s.log2_norm - kSmallBits);
  }
  const double log2_norm = std::log2(norm) + kSmallBits;
  return std::min(wide_coefficient_bytes(terms, log2_norm, widest + spread),
                  wide + terms * coefficient_bytes(small + spread));
}

double log2_monomials_within(const std::vector<uint64_t>& degrees, uint64_t total) {
  double box = 0.0;
  double k = 0.0;
  for (uint64_t d : degrees) {
    if (d == 0) continue;
    box += std::log2(static_cast<double>(d) + 1.0);
    k += 1.0;
  }
  if (total == UINT64_MAX) return box;
  const double t = static_cast<double>(total);
  // log2 C(t + k, k).
  const double simplex = (std::lgamma(t + k + 1.0) - std::lgamma(t + 1.0) - std::lgamma(k + 1.0)) / std::log(2.0);
  return std::min(box, simplex);
}

void require_room_for_mpoly(double bytes, const char* what) {
  if (bytes < kCheckedMpolyBytes) return;
  require_allocatable(bytes + kMpolyScratchBytes, what, 0.0);
}

void require_room_for_sum(const fmpz_mpoly_struct* a, const fmpz_mpoly_struct* b, const fmpz_mpoly_ctx_struct* ctx) {
  // FLINT reserves the terms of both operands at the wider packing, and
  // repacks the narrower operand's exponents. The coefficients are scanned
  // only for sums whose slots alone take a good part of the threshold.
  const double terms = length_of(a) + length_of(b);
  const flint_bitcnt_t bits = std::max(a->bits, b->bits);
  const double slots = slot_bytes(terms, bits, ctx) + repack_bytes(a, bits, ctx) + repack_bytes(b, bits, ctx);
  if (slots < kCheckedMpolyBytes / 8) return;
  require_room_for_mpoly(slots + sum_coefficient_bytes({coefficient_sizes(a), coefficient_sizes(b)}, terms, 1.0),
                         "a sum of polynomials");
}

void require_room_for_copy(const fmpz_mpoly_struct* p, double extra_bits, const fmpz_mpoly_ctx_struct* ctx,
                           const char* what) {
  const double slots = slot_bytes(length_of(p), p->bits, ctx);
  if (slots < kCheckedMpolyBytes / 8) return;
  require_room_for_mpoly(slots + sum_coefficient_bytes({coefficient_sizes(p)}, length_of(p), extra_bits), what);
}

void require_room_for_quotient(const fmpz_mpoly_struct* a, const fmpz_mpoly_struct* b, bool remainder,
                               const fmpz_mpoly_ctx_struct* ctx) {
  const flint_bitcnt_t bits = std::max(a->bits, b->bits);
  // The divisor's heap and both operands repacked into the wider fields.
  const double fixed = length_of(b) * (kHeapEntryBytes + 8.0 * words_per_exp(bits, ctx)) +
                       repack_bytes(a, bits, ctx) + repack_bytes(b, bits, ctx);
  // A remainder takes at most the dividend's terms, grown by doubling.
  const double remainder_terms = remainder ? 2.0 * length_of(a) : 0.0;
  if (fixed + slot_bytes(length_of(a) + 1.0 + remainder_terms, bits, ctx) < kCheckedMpolyBytes / 8) return;
  const std::vector<CoefficientSizes> sizes{coefficient_sizes(a)};
  // `slots` term slots, and coefficients like the dividend's for `terms`.
  auto bytes = [&](double slots, double terms) {
    return fixed + slot_bytes(slots + remainder_terms, bits, ctx) +
           sum_coefficient_bytes(sizes, terms + remainder_terms, 0.0);
  };
  const double dividend = bytes(length_of(a) + 1.0, length_of(a) + 1.0);
  require_room_either(
      dividend,
      [&] {
        // The monomials within the differences of the degrees and of the
        // total degrees, their slots twice over (FLINT doubles them as they
        // fill).
        std::vector<uint64_t> da, db;
        if (!degrees_of(a, ctx, da) || !degrees_of(b, ctx, db)) return dividend;
        const uint64_t ta = total_degree_of(a, ctx), tb = total_degree_of(b, ctx);
        if (ta != UINT64_MAX && ta < tb) return fixed;  // no quotient: FLINT sees it at the first term
        for (size_t v = 0; v < da.size(); ++v) da[v] = da[v] > db[v] ? da[v] - db[v] : 0;
        const double terms = std::exp2(log2_monomials_within(da, ta == UINT64_MAX ? ta : ta - tb));
        return bytes(2.0 * terms, terms);
      },
      remainder ? "a division of polynomials" : "an exact division of polynomials");
}

void require_room_for_power(const fmpz_mpoly_struct* a, uint64_t e, const fmpz_mpoly_ctx_struct* ctx) {
  std::vector<uint64_t> degrees;
  if (!degrees_of(a, ctx, degrees)) return;  // past the caller's caps, which refuse it first
  uint64_t degree = 0;
  for (uint64_t& d : degrees) {
    d *= e;
    degree = std::max(degree, d);
  }
  const double n = length_of(a), t = static_cast<double>(e);
  // Besides the monomials: at most C(e + n − 1, n − 1) products of e terms.
  const double log2_multisets = (std::lgamma(t + n) - std::lgamma(t + 1.0) - std::lgamma(n)) / std::log(2.0);
  // The magnitudes of a^e's coefficients sum to at most the e-th power of
  // a's: none is wider, and few of them pass a word where that power passes
  // it by little (a 30th power of a sum of six variables: 78 bits, and a few
  // thousandths of its 324,632 coefficients past a word).
  const double log2_sum = t * coefficient_sizes(a).log2_norm;
  const flint_bitcnt_t bits = result_bits(degree, a->bits, ctx);
  const double fixed = n * (kHeapEntryBytes + 8.0 * words_per_exp(bits, ctx)) + repack_bytes(a, bits, ctx);
  auto bytes = [&](uint64_t total) {
    const double terms = std::exp2(std::min(log2_monomials_within(degrees, total), log2_multisets));
    return fixed + 2.0 * slot_bytes(terms, bits, ctx) + wide_coefficient_bytes(terms, log2_sum, log2_sum + 1.0);
  };
  require_room_either(
      bytes(UINT64_MAX),
      [&] {
        const uint64_t total = total_degree_of(a, ctx);
        return bytes(total == UINT64_MAX || total > UINT64_MAX / e ? UINT64_MAX : total * e);
      },
      "a power of a polynomial");
}

ProductRoom::ProductRoom(const fmpz_mpoly_struct* shorter, const fmpz_mpoly_struct* longer,
                         const fmpz_mpoly_ctx_struct* ctx)
    : shorter_(shorter), longer_(longer), ctx_(ctx), pairs_(length_of(shorter) * length_of(longer)) {
  // The fields of the product are at most a bit wider than the operands'
  // (each degree a sum of two): the whole product's slots at that width, with
  // coefficients as wide as the widest two, bound what any part of it takes,
  // and below the threshold nothing more is read.
  if (pairs_ < 64) return;
  const flint_bitcnt_t operand_bits = std::max(shorter->bits, longer->bits);
  const flint_bitcnt_t widest = mpoly_fix_bits(operand_bits + 1, ctx->minfo);
  const double heap_bytes = length_of(shorter) * (kHeapEntryBytes + 8.0 * words_per_exp(widest, ctx));
  shorter_sizes_ = coefficient_sizes(shorter);
  longer_sizes_ = coefficient_sizes(longer);
  spread_bits_ = std::log2(length_of(shorter) + 1.0);
  const double widest_coefficient =
      coefficient_bytes(shorter_sizes_.max_bits + longer_sizes_.max_bits + spread_bits_);
  if (2.0 * (slot_bytes(pairs_, widest, ctx) + pairs_ * widest_coefficient) + heap_bytes < kCheckedMpolyBytes) return;
  read_ = true;
  flint_bitcnt_t bits = widest;
  std::vector<uint64_t> longer_degrees;
  if (degrees_of(shorter, ctx, degrees_) && degrees_of(longer, ctx, longer_degrees)) {
    uint64_t degree = 0;
    for (size_t v = 0; v < degrees_.size(); ++v) {
      degrees_[v] += longer_degrees[v];
      degree = std::max(degree, degrees_[v]);
    }
    log2_box_terms_ = log2_monomials_within(degrees_, UINT64_MAX);
    bits = result_bits(degree, operand_bits, ctx);
  } else {
    degrees_.clear();
  }
  slot_bytes_ = slot_bytes(1.0, bits, ctx);
  fixed_bytes_ = heap_bytes + repack_bytes(shorter, bits, ctx);
  repack_bytes_ = longer->bits < bits ? 8.0 * words_per_exp(bits, ctx) : 0.0;
}

double ProductRoom::log2_terms() const {
  if (degrees_.empty()) return log2_box_terms_;
  if (std::isnan(log2_terms_)) {
    const uint64_t ts = total_degree_of(shorter_, ctx_), tl = total_degree_of(longer_, ctx_);
    log2_terms_ = log2_monomials_within(degrees_, ts == UINT64_MAX || tl == UINT64_MAX ? UINT64_MAX : ts + tl);
  }
  return log2_terms_;
}

double ProductRoom::most_terms() const {
  const bool total_is_cheap = shorter_->length >= ctx_->minfo->nfields;
  return std::min(pairs_, std::exp2(total_is_cheap ? log2_terms() : log2_box_terms_));
}

double ProductRoom::bytes(uint64_t count, double log2_terms) const {
  const double n = static_cast<double>(count), m = length_of(shorter_);
  const CoefficientSizes& s = shorter_sizes_;
  const CoefficientSizes& l = longer_sizes_;
  // A coefficient of the product sums products of two: at most the widest
  // two and the spread bits wide; or, where few are wide, the wide ones
  // grown by the other's widest and the rest small.
  const double skewed = m * n * coefficient_bytes(s.small_bits + l.small_bits + spread_bits_) +
                        n * (s.big_bytes + s.big_count * 8.0 * std::ceil((l.max_bits + spread_bits_) / FLINT_BITS)) +
                        m * (l.big_bytes + l.big_count * 8.0 * std::ceil((s.max_bits + spread_bits_) / FLINT_BITS));
  // FLINT doubles the product's slots as they fill: twice its bound on
  // terms, and a GMP integer for each wide coefficient written.
  const double terms = std::min(m * n, std::exp2(log2_terms));
  const double coefficients =
      std::min(wide_coefficient_bytes(terms, s.log2_norm + l.log2_norm, s.max_bits + l.max_bits + spread_bits_),
               skewed);
  return 2.0 * terms * slot_bytes_ + coefficients + fixed_bytes_ + n * repack_bytes_;
}

void ProductRoom::require(uint64_t count) const {
  if (!read_) return;
  require_room_either(bytes(count, log2_box_terms_), [&] { return bytes(count, log2_terms()); },
                      "a product of polynomials");
}

double ProductRoom::copied_whole_bytes() const {
  if (!read_) return 0.0;
  auto operand = [&](const fmpz_mpoly_struct* p, const CoefficientSizes& sizes) {
    return slot_bytes(length_of(p), p->bits, ctx_) + sizes.big_bytes;
  };
  // The operands twice: their plain copies, and the polynomials the helper
  // makes of those.
  return bytes(static_cast<uint64_t>(length_of(longer_)), log2_terms()) +
         2.0 * (operand(shorter_, shorter_sizes_) + operand(longer_, longer_sizes_));
}

}  // namespace quorvane
