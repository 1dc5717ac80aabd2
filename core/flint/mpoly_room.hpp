// The memory FLINT takes for the multivariate operations of FlintMpoly
// (core/flint/mpoly.hpp), estimated from the operands before each call and
// checked against what the process has left (core/base/memory_room.hpp):
// FLINT ends the process when one of its allocations fails, so a call whose
// estimate does not fit is refused first with AllocationRefused (MemoryError
// in Python).
//
// Contract:
// - An estimate counts the term slots FLINT writes (grown by doubling where
//   their number is not known ahead), the GMP integers of coefficients past a
//   word, the operands' exponents repacked into wider fields, and the heap of
//   a product or division. Term counts are bounded by the monomials within
//   the degrees the result can have, and by the pairs of a product;
//   coefficients by the widest ones, and by the sum of their sizes where a
//   few wide ones stand among many small ones.
// - Estimates are read from kCheckedMpolyBytes on, far below memory_room's
//   own threshold: an elimination makes these values one after another, each
//   tens of megabytes and together gigabytes (an 8x8 determinant of symbols),
//   and under a tight address-space limit the one that fails is small. The
//   room must hold kMpolyScratchBytes beside each estimate, for FLINT's chunk
//   arrays and the steps too small to be read that follow. Reading the room
//   costs a few microseconds, against a tenth of a millisecond at least of
//   FLINT writing a megabyte.
// - Bounds that cost a pass over many terms (total degrees) are read only
//   where the cheaper estimate does not fit the room.
//
// For core/flint's multivariate files only: the functions take FLINT's raw
// structures, which FlintMpoly does not hand out.
#pragma once

#include <flint/fmpz_mpoly.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace quorvane {

inline constexpr double kCheckedMpolyBytes = double(uint64_t(1) << 20);
inline constexpr double kMpolyScratchBytes = double(uint64_t(8) << 20);

// The bytes of the term slots of `terms` terms: exponents packed into fields
// of `exp_bits` bits, and a coefficient slot.
double slot_bytes(double terms, flint_bitcnt_t exp_bits, const fmpz_mpoly_ctx_struct* ctx);
// The bytes of a coefficient of `bits` bits past its slot: none within a
// word, else a GMP integer of its own.
double coefficient_bytes(double bits);

// The sizes of p's coefficients, read in one pass.
struct CoefficientSizes {
  double max_bits = 0.0;    // the widest
  double small_bits = 0.0;  // the widest of those within a word
  double big_count = 0.0;   // how many are past a word
  double big_bytes = 0.0;   // and their coefficient_bytes
  double log2_norm = -INFINITY;  // log2 of the sum of their magnitudes
};
CoefficientSizes coefficient_sizes(const fmpz_mpoly_struct* p);

// The bytes of the coefficients of `terms` terms, each a sum of coefficients
// of the operands read into `sizes` (`spread` bits wider at most): the
// widest for each of those that can pass a word (their magnitudes sum to at
// most the operands' sums), or where few are wide, the wide ones grown by a
// word and the rest by `spread` bits.
double sum_coefficient_bytes(const std::vector<CoefficientSizes>& sizes, double terms, double spread);

// log2 of the number of monomials whose degree in variable v is at most
// degrees[v] and whose total degree is at most `total` (UINT64_MAX: no
// bound): the box, or the monomials of bounded total degree in the
// variables of positive degree, whichever is smaller.
double log2_monomials_within(const std::vector<uint64_t>& degrees, uint64_t total);

// Refuses (AllocationRefused naming `what`) an estimate of `bytes` from
// kCheckedMpolyBytes on that does not fit, with the scratch, in the room left.
void require_room_for_mpoly(double bytes, const char* what);

// a + b or a − b.
void require_room_for_sum(const fmpz_mpoly_struct* a, const fmpz_mpoly_struct* b, const fmpz_mpoly_ctx_struct* ctx);

// A value with p's terms whose coefficients are at most `extra_bits` wider
// than p's: a negation, a multiple, a derivative.
void require_room_for_copy(const fmpz_mpoly_struct* p, double extra_bits, const fmpz_mpoly_ctx_struct* ctx,
                           const char* what);

// The quotient of a by b (exact, or with `remainder`). Its terms are bounded
// by the monomials within the differences of the degrees, and estimated by
// the dividend's where that bound is larger: an exact quotient has more
// terms than its dividend only where its product with b cancels down, as
// (x^n − 1)/(x − 1) does, which the degree bound holds in few variables.
void require_room_for_quotient(const fmpz_mpoly_struct* a, const fmpz_mpoly_struct* b, bool remainder,
                               const fmpz_mpoly_ctx_struct* ctx);

// a^e, e >= 2.
void require_room_for_power(const fmpz_mpoly_struct* a, uint64_t e, const fmpz_mpoly_ctx_struct* ctx);

// The products of `shorter` by runs of `longer`'s terms (the slices of one
// product, or the whole of it): what one term of the product takes and the
// bounds on its terms are read once.
class ProductRoom {
 public:
  ProductRoom(const fmpz_mpoly_struct* shorter, const fmpz_mpoly_struct* longer, const fmpz_mpoly_ctx_struct* ctx);
  // Refuses the product of `shorter` by `count` terms of `longer`.
  void require(uint64_t count) const;
  // The bytes of the whole product made on copies of both operands (as a
  // helper thread makes it): 0 where the product is too small to be read.
  double copied_whole_bytes() const;
  // A bound on the terms of the whole product: its pairs, and the monomials
  // within its degrees (and its total degree, where the shorter operand has
  // as many terms as the context has variables, so reading it costs less
  // than the product).
  double most_terms() const;

 private:
  // log2 of the monomials within the product's degrees and total degree;
  // the total degrees are read on the first call.
  double log2_terms() const;
  // The bytes of the product by `count` terms of `longer`, its terms bounded
  // by 2^log2_terms.
  double bytes(uint64_t count, double log2_terms) const;

  const fmpz_mpoly_struct* shorter_;
  const fmpz_mpoly_struct* longer_;
  const fmpz_mpoly_ctx_struct* ctx_;
  double pairs_;
  bool read_ = false;                 // false: no product of these operands is read
  CoefficientSizes shorter_sizes_, longer_sizes_;
  double spread_bits_ = 0.0;          // a product coefficient sums this many bits more
  double slot_bytes_ = 0.0;           // a term slot of the product
  std::vector<uint64_t> degrees_;     // the product's degrees (empty: not read)
  double log2_box_terms_ = INFINITY;  // the monomials within those degrees
  mutable double log2_terms_ = NAN;   // and within the total degree: NAN until read
  double fixed_bytes_ = 0.0;          // the heap, and the shorter operand repacked
  double repack_bytes_ = 0.0;         // a term of the longer operand repacked
};

}  // namespace quorvane
