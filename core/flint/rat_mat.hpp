// Owning handle of a FLINT square matrix of rationals (fmpq_mat), for the
// characteristic and minimal polynomials of rational matrices.
//
// Contract: a FlintRatMat owns one initialised fmpq_mat, released on
// destruction; it is built from rows of BigRat and never handed out.
// Non-square shapes and ragged rows are ContractViolations, checked before
// FLINT is called (FLINT aborts on them).
#pragma once

#include <flint/fmpq_mat.h>

#include <vector>

#include "core/flint/rat_poly.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

class FlintRatMat {
 public:
  // The n×n matrix of these rows (n = rows.size(); each row of length n).
  static FlintRatMat from_square_rows(const std::vector<std::vector<BigRat>>& rows);
  FlintRatMat(const FlintRatMat&) = delete;
  FlintRatMat& operator=(const FlintRatMat&) = delete;
  FlintRatMat(FlintRatMat&& other) noexcept;
  FlintRatMat& operator=(FlintRatMat&&) = delete;
  ~FlintRatMat() { fmpq_mat_clear(v_); }

  // det(x·I − M), monic of degree n.
  FlintRatPoly charpoly() const;
  // The monic minimal polynomial (1 for the 0×0 matrix).
  FlintRatPoly minpoly() const;

 private:
  explicit FlintRatMat(slong n);
  fmpq_mat_t v_;
};

}  // namespace quorvane
