// Owning handle of a FLINT square matrix of rationals (fmpq_mat), for the
// determinant, the inverse and the characteristic and minimal polynomials of
// rational matrices: each is one value whatever the method, so FLINT's
// multimodular routines compute it.
//
// Contract: a FlintRatMat owns one initialised fmpq_mat, released on
// destruction (the owner template, core/flint/owner.hpp); it is built from
// rows of BigRat and never handed out. Non-square shapes and ragged rows are ContractViolations, checked before
// FLINT is called (FLINT aborts on them).
#pragma once

#include <flint/fmpq_mat.h>

#include <optional>
#include <vector>

#include "core/flint/owner.hpp"
#include "core/flint/rat_poly.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

// FLINT's rational matrices, for the owner template: moved, never copied.
struct FmpqMatOps {
  using Raw = fmpq_mat_struct;
  static void init(Raw* v, slong rows, slong cols) noexcept { fmpq_mat_init(v, rows, cols); }
  static void clear(Raw* v) noexcept { fmpq_mat_clear(v); }
  static void init_moved(Raw* v, Raw* o) noexcept {
    fmpq_mat_init(v, 0, 0);
    fmpq_mat_swap(v, o);
  }
};

class FlintRatMat : public FlintOwner<FlintRatMat, FmpqMatOps> {
 public:
  // The n×n matrix of these rows (n = rows.size(); each row of length n).
  static FlintRatMat from_square_rows(const std::vector<std::vector<BigRat>>& rows);

  // det M (1 for the 0×0 matrix).
  BigRat det() const;
  // M⁻¹ row by row, or absent when M is singular.
  std::optional<std::vector<std::vector<BigRat>>> inverse() const;

  // det(x·I − M), monic of degree n.
  FlintRatPoly charpoly() const;
  // The monic minimal polynomial (1 for the 0×0 matrix; x for a zero matrix,
  // where FLINT 2.9 answers 1).
  FlintRatPoly minpoly() const;

 private:
  explicit FlintRatMat(slong n) : FlintOwner(n, n) {}
};

}  // namespace quorvane
