// Exact row operations the LLL engines share: the size-reduction step
// f -= q g on FLINT integers, and the independence test of the input rows.
#pragma once

#include <vector>

#include "core/flint/integer.hpp"
#include "core/lattice/basis.hpp"

namespace quorvane {

using FlintRow = std::vector<FlintInteger>;

// A size-reduction multiple q, with its magnitude as a word when it has one.
struct ReductionMultiple {
  const fmpz* value;
  bool word;  // |q| fits an unsigned word
  bool negative;
  ulong magnitude;

  explicit ReductionMultiple(const FlintInteger& q)
      : value(q.get()), word(fmpz_abs_fits_ui(q.get()) != 0), negative(fmpz_sgn(q.get()) < 0), magnitude(0) {
    if (word) {
      FlintInteger absolute;
      fmpz_abs(absolute.get_mutable(), q.get());
      magnitude = fmpz_get_ui(absolute.get());
    }
  }

  // f -= q g, the common multiples +-1 as a plain subtraction or addition.
  // The unsigned forms, since FLINT 2.9's fmpz_submul_si can leave a result
  // that fits a word in the large form, which its comparisons misread.
  void submul(fmpz* f, const fmpz* g) const {
    if (!word) {
      fmpz_submul(f, value, g);
    } else if (magnitude == 1) {
      negative ? fmpz_add(f, f, g) : fmpz_sub(f, f, g);
    } else {
      negative ? fmpz_addmul_ui(f, g, magnitude) : fmpz_submul_ui(f, g, magnitude);
    }
  }
};

// A basis as FLINT integers and back (rows of the same shape).
std::vector<FlintRow> flint_rows(const LatticeBasis& rows);
void write_flint_rows(const std::vector<FlintRow>& from, LatticeBasis& rows);

// Whether the equally long rows are linearly independent over Q.
bool flint_rows_independent(const std::vector<FlintRow>& rows);

}  // namespace quorvane
