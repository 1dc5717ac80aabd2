#include "core/flint/mpoly_array_mul.hpp"

#include <flint/fmpz.h>
#include <flint/fmpz_vec.h>
#include <flint/mpoly.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/budget.hpp"

namespace quorvane {

namespace {

// FLINT's bounds on its array method: the main variable's output degrees,
// the array over the others, and the dense sizes its product tries it at
// (fmpz_mpoly/mul.c, mul_array.c).
constexpr ulong kMostMainDegrees = 300;
constexpr slong kMostArraySize = 300000;
constexpr double kMostTriedDenseSize = 50000000.0;

// The exponents of the entry `off` of the array of output chunk `top`: the
// main variable's degree in the top field, the others in mixed radix.
ulong entry_exponent(slong off, ulong top, const std::vector<ulong>& mults, slong num, flint_bitcnt_t bits) {
  ulong exp = top << (bits * static_cast<ulong>(num));
  for (slong j = 0; j < num; ++j) {
    const ulong m = mults[static_cast<size_t>(j)];
    exp += (static_cast<ulong>(off) % m) << (bits * static_cast<ulong>(j));
    off = static_cast<slong>(static_cast<ulong>(off) / m);
  }
  return exp;
}

// Appends the nonzero entries of the array, greatest monomial first, to
// `out` from its term `length` on, leaving the array zero; returns the new
// length. `take(off, slot)` moves entry `off` into the coefficient `slot`
// and zeroes it where it is nonzero, and says whether it was.
template <class Take>
slong append_chunk(fmpz_mpoly_struct* out, slong length, slong array_size, ulong top,
                   const std::vector<ulong>& mults, slong num, flint_bitcnt_t bits,
                   const fmpz_mpoly_ctx_struct* ctx, Take take) {
  for (slong off = array_size - 1; off >= 0; --off) {
    if (length == out->alloc) fmpz_mpoly_fit_length(out, length + 1, ctx);
    if (!take(off, out->coeffs + length)) continue;
    out->exps[length] = entry_exponent(off, top, mults, num, bits);
    ++length;
  }
  return length;
}

// The chunks of p by the degree of the main variable: chunk i (degree
// chunks - 1 - i) holds terms [start[i], start[i + 1]), their exponents as
// array offsets in `offsets`, and the bits of the sum and the largest of
// its coefficients' magnitudes.
struct Chunks {
  slong count = 0;
  std::vector<slong> start;
  std::vector<ulong> offsets;
  std::vector<slong> sum_bits, max_bits;
  slong widest = 0;
};

Chunks split_chunks(const fmpz_mpoly_struct* p, const std::vector<ulong>& mults, slong num) {
  Chunks c;
  c.count = 1 + static_cast<slong>(p->exps[0] >> (p->bits * static_cast<ulong>(num)));
  c.start.resize(static_cast<size_t>(c.count) + 1);
  c.offsets.resize(static_cast<size_t>(p->length));
  mpoly_main_variable_split_LEX(c.start.data(), c.offsets.data(), p->exps, c.count, p->length, mults.data(), num,
                                static_cast<slong>(p->bits));
  c.sum_bits.resize(static_cast<size_t>(c.count));
  c.max_bits.resize(static_cast<size_t>(c.count));
  for (slong i = 0; i < c.count; ++i) {
    const size_t k = static_cast<size_t>(i);
    _fmpz_vec_sum_max_bits(&c.sum_bits[k], &c.max_bits[k], p->coeffs + c.start[k], c.start[k + 1] - c.start[k]);
    c.widest = std::max(c.widest, c.max_bits[k]);
  }
  return c;
}

// The array's accumulators where coefficients pass two words: fmpz entries,
// freed whatever ends the product.
struct FmpzArray {
  explicit FmpzArray(slong n) : entries(static_cast<size_t>(n), 0) {}
  ~FmpzArray() {
    for (fmpz& e : entries) fmpz_clear(&e);
  }
  FmpzArray(const FmpzArray&) = delete;
  FmpzArray& operator=(const FmpzArray&) = delete;
  std::vector<fmpz> entries;
};

// Runs kernel(a_from, a_count, b_from, b_count) over the pairs of a's terms
// [a0, a1) and b's [b0, b1) in runs of at most `poll_pairs` pairs, polling
// once `pending` pairs have run since the last poll.
template <class Kernel>
void run_pairs(slong a0, slong a1, slong b0, slong b1, uint64_t poll_pairs, uint64_t& pending, Kernel kernel) {
  const slong la = a1 - a0, lb = b1 - b0;
  if (la <= 0 || lb <= 0) return;
  const uint64_t run = std::clamp<uint64_t>(poll_pairs, 1, uint64_t(1) << 62);
  const slong ra = std::min<slong>(la, static_cast<slong>(run));
  const slong rb = std::max<slong>(1, static_cast<slong>(std::min<uint64_t>(run / static_cast<uint64_t>(ra),
                                                                            static_cast<uint64_t>(lb))));
  for (slong i = a0; i < a1; i += ra) {
    const slong na = std::min(ra, a1 - i);
    for (slong j = b0; j < b1; j += rb) {
      const slong nb = std::min(rb, b1 - j);
      kernel(i, na, j, nb);
      pending += static_cast<uint64_t>(na) * static_cast<uint64_t>(nb);
      if (pending >= poll_pairs) {
        poll(nullptr);
        pending = 0;
      }
    }
  }
}

// Whether the array of `shape` fits FLINT's bounds on its array method;
// where it does, its size and the product's exponent bits are set.
bool array_fits(ArrayProductShape& shape, ulong widest, const mpoly_ctx_struct* m) {
  if (shape.mults.back() > kMostMainDegrees) return false;
  slong size = 1;
  for (size_t i = 0; i + 1 < shape.mults.size(); ++i) {
    size *= static_cast<slong>(shape.mults[i]);
    if (size > kMostArraySize) return false;
  }
  const flint_bitcnt_t bits =
      mpoly_fix_bits(std::max<flint_bitcnt_t>(MPOLY_MIN_BITS, FLINT_BIT_COUNT(widest) + 1), m);
  if (mpoly_words_per_exp(bits, m) != 1) return false;
  shape.array_size = size;
  shape.bits = bits;
  return true;
}

// In one variable FLINT tries its univariate product (a Kronecker
// substitution) before anything else, whatever the operands' lengths: where
// the product's degree is at most the term pairs, at most a quarter of them
// where the operands' coefficient bits together pass a word. Otherwise its
// dense method is not tried either (it would ask for a degree under a 32nd
// of the pairs) and it takes its heap.
std::optional<ArrayProductShape> univariate_shape(const fmpz_mpoly_struct* a, const fmpz_mpoly_struct* b) {
  // The greatest exponent is the leading term's, its field at offset 0.
  auto degree = [](const fmpz_mpoly_struct* p) { return p->exps[0] & (~ulong(0) >> (FLINT_BITS - p->bits)); };
  ulong pairs = 0, product_degree = 0;
  if (__builtin_mul_overflow(static_cast<ulong>(a->length), static_cast<ulong>(b->length), &pairs) ||
      __builtin_add_overflow(degree(a), degree(b), &product_degree) || pairs > static_cast<ulong>(WORD_MAX) ||
      product_degree > static_cast<ulong>(WORD_MAX / FLINT_BITS) || product_degree > pairs) {
    return std::nullopt;
  }
  const slong coefficient_bits = std::labs(fmpz_mpoly_max_bits(a)) + std::labs(fmpz_mpoly_max_bits(b));
  if (coefficient_bits > FLINT_BITS && product_degree > pairs / 4) return std::nullopt;
  ArrayProductShape shape;
  shape.mults = {product_degree + 1};
  shape.dense = true;
  shape.dense_size = static_cast<double>(product_degree + 1);
  return shape;
}

}  // namespace

std::optional<ArrayProductShape> array_product_shape(const fmpz_mpoly_struct* a, const fmpz_mpoly_struct* b,
                                                     const fmpz_mpoly_ctx_struct* ctx) {
  const mpoly_ctx_struct* m = ctx->minfo;
  const slong nvars = m->nvars, nfields = m->nfields;
  // FLINT's product takes its product by a monomial for an operand of a
  // single term, and its heap for exponents past a word.
  if (a->length < 2 || b->length < 2) return std::nullopt;
  if (a->bits > FLINT_BITS || b->bits > FLINT_BITS || m->ord != ORD_LEX) return std::nullopt;
  if (nvars == 1) return univariate_shape(a, b);
  // Its heap for an operand of fewer than 20 terms or both under 50.
  const slong shortest = std::min(a->length, b->length), longest = std::max(a->length, b->length);
  if (shortest < 20 || longest < 50) return std::nullopt;
  std::vector<ulong> max_a(static_cast<size_t>(nfields)), max_b(static_cast<size_t>(nfields));
  mpoly_max_fields_ui_sp(max_a.data(), a->exps, a->length, a->bits, m);
  mpoly_max_fields_ui_sp(max_b.data(), b->exps, b->length, b->bits, m);
  ArrayProductShape shape;
  shape.mults.resize(static_cast<size_t>(nfields));
  double dense_size = 1.0;
  ulong widest = 0;
  for (size_t i = 0; i < shape.mults.size(); ++i) {
    shape.mults[i] = 1 + max_a[i] + max_b[i];
    dense_size *= static_cast<double>(shape.mults[i]);
    widest |= shape.mults[i];
  }
  shape.dense_size = dense_size;
  const double pairs = static_cast<double>(a->length) * static_cast<double>(b->length);
  // FLINT tries its array in up to seven variables of one exponent word
  // where the array would be a tenth full; its dense method before it where
  // the dense array holds fewer entries than a 128th of the pairs, a 32nd
  // where it would not try the array (its heap the alternative).
  const bool tried_array = nvars <= 7 && mpoly_words_per_exp(a->bits, m) == 1 &&
                           mpoly_words_per_exp(b->bits, m) == 1 && dense_size <= kMostTriedDenseSize &&
                           dense_size / pairs < 10.0;
  shape.dense = dense_size < std::ldexp(1.0, 37) && dense_size < pairs / (tried_array ? 128.0 : 32.0);
  shape.array = tried_array && array_fits(shape, widest, m);
  if (!shape.dense && !shape.array) return std::nullopt;
  return shape;
}

void array_product(fmpz_mpoly_struct* out, const fmpz_mpoly_struct* a, const fmpz_mpoly_struct* b,
                   const ArrayProductShape& shape, const fmpz_mpoly_ctx_struct* ctx, uint64_t poll_pairs) {
  const slong num = ctx->minfo->nfields - 1;
  const std::vector<ulong>& mults = shape.mults;
  const slong size = shape.array_size;
  const flint_bitcnt_t bits = shape.bits;
  const Chunks ca = split_chunks(a, mults, num), cb = split_chunks(b, mults, num);
  const slong chunks = ca.count + cb.count - 1;
  fmpz_mpoly_fit_length_reset_bits(out, a->length + b->length, bits, ctx);
  _fmpz_mpoly_set_length(out, 0, ctx);
  slong length = 0;
  uint64_t pending = 0;
  // Output chunk k (main degree chunks - 1 - k) sums the products of a's
  // chunk i by b's chunk k - i.
  auto each_pair_of_chunks = [&](slong k, auto&& visit) {
    for (slong i = std::max<slong>(0, k - cb.count + 1); i < ca.count && i <= k; ++i) visit(i, k - i);
  };
  if (ca.widest <= SMALL_FMPZ_BITCOUNT_MAX && cb.widest <= SMALL_FMPZ_BITCOUNT_MAX) {
    // Coefficients within a word: accumulators of one, two or three words,
    // the fewest each chunk's sums fit (FLINT's bound).
    std::vector<ulong> array(3 * static_cast<size_t>(size), 0);
    const slong* ac = reinterpret_cast<const slong*>(a->coeffs);
    const slong* bc = reinterpret_cast<const slong*>(b->coeffs);
    for (slong k = 0; k < chunks; ++k) {
      slong number = 0, sum_bits = 0;
      each_pair_of_chunks(k, [&](slong i, slong j) {
        const size_t x = static_cast<size_t>(i), y = static_cast<size_t>(j);
        sum_bits = std::max(sum_bits, std::min(ca.sum_bits[x] + cb.max_bits[y], ca.max_bits[x] + cb.sum_bits[y]));
        ++number;
      });
      sum_bits += static_cast<slong>(FLINT_BIT_COUNT(static_cast<ulong>(number))) + 1;
      const int words = sum_bits <= FLINT_BITS ? 1 : sum_bits <= 2 * FLINT_BITS ? 2 : 3;
      each_pair_of_chunks(k, [&](slong i, slong j) {
        const size_t x = static_cast<size_t>(i), y = static_cast<size_t>(j);
        run_pairs(ca.start[x], ca.start[x + 1], cb.start[y], cb.start[y + 1], poll_pairs, pending,
                  [&](slong ia, slong na, slong jb, slong nb) {
                    const ulong* ea = ca.offsets.data() + ia;
                    const ulong* eb = cb.offsets.data() + jb;
                    if (words == 1) {
                      _fmpz_mpoly_addmul_array1_slong1(array.data(), ac + ia, ea, na, bc + jb, eb, nb);
                    } else if (words == 2) {
                      _fmpz_mpoly_addmul_array1_slong2(array.data(), ac + ia, ea, na, bc + jb, eb, nb);
                    } else {
                      _fmpz_mpoly_addmul_array1_slong(array.data(), ac + ia, ea, na, bc + jb, eb, nb);
                    }
                  });
      });
      const ulong top = static_cast<ulong>(chunks - 1 - k);
      length = append_chunk(out, length, size, top, mults, num, bits, ctx, [&](slong off, fmpz* slot) {
        ulong* e = array.data() + static_cast<size_t>(words) * static_cast<size_t>(off);
        if (words == 1) {
          if (e[0] == 0) return false;
          fmpz_set_si(slot, static_cast<slong>(e[0]));
          e[0] = 0;
        } else if (words == 2) {
          if ((e[0] | e[1]) == 0) return false;
          fmpz_set_signed_uiui(slot, e[1], e[0]);
          e[0] = e[1] = 0;
        } else {
          if ((e[0] | e[1] | e[2]) == 0) return false;
          fmpz_set_signed_uiuiui(slot, e[2], e[1], e[0]);
          e[0] = e[1] = e[2] = 0;
        }
        return true;
      });
      _fmpz_mpoly_set_length(out, length, ctx);
    }
    return;
  }
  FmpzArray array(size);
  for (slong k = 0; k < chunks; ++k) {
    each_pair_of_chunks(k, [&](slong i, slong j) {
      const size_t x = static_cast<size_t>(i), y = static_cast<size_t>(j);
      run_pairs(ca.start[x], ca.start[x + 1], cb.start[y], cb.start[y + 1], poll_pairs, pending,
                [&](slong ia, slong na, slong jb, slong nb) {
                  _fmpz_mpoly_addmul_array1_fmpz(array.entries.data(), a->coeffs + ia, ca.offsets.data() + ia, na,
                                                 b->coeffs + jb, cb.offsets.data() + jb, nb);
                });
    });
    const ulong top = static_cast<ulong>(chunks - 1 - k);
    length = append_chunk(out, length, size, top, mults, num, bits, ctx, [&](slong off, fmpz* slot) {
      fmpz* e = array.entries.data() + off;
      if (fmpz_is_zero(e)) return false;
      fmpz_swap(slot, e);
      fmpz_zero(e);
      return true;
    });
    _fmpz_mpoly_set_length(out, length, ctx);
  }
}

}  // namespace quorvane
