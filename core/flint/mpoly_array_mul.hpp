// FLINT's array product of two polynomials in lex order, run here output
// chunk by output chunk so that a stop is heard inside it.
//
// FLINT multiplies dense operands in few variables (up to seven, exponents
// in one word) by accumulating the pairs of each degree of the main
// variable into a dense array over the other variables. Its call cannot be
// stopped inside, and a product cut into slices of one operand's terms
// loses what the array gives: each slice writes out nearly every monomial
// of the product, and merging those costs a third of the product again
// (3-variable operands of degree 58, 128-bit coefficients). Here the same
// loop runs with FLINT's own accumulation (its addmul kernels, the same
// coefficient widths chosen per chunk), each output chunk written once, and
// a poll of the current budget between runs of pairs: the result is
// FLINT's, its terms written in order, nothing merged.
//
// Contract:
// - array_product_shape(a, b, ctx) reads which method FLINT's own product
//   of a and b would take (the tests of its fmpz_mpoly_mul, FLINT 2.9 to
//   3.x): nullopt where that is its heap (many variables or sparse operands
//   unless dense enough for its dense method, wide exponents, too few terms
//   for FLINT to try anything but its heap). Otherwise `dense` says whether
//   it would take its dense method (in one variable its univariate product,
//   tried before any other), and `array` whether its array method applies
//   and the array fits FLINT's bounds (300 output degrees of the main
//   variable, 300,000 entries over the others); array_size and bits are
//   read only where `array` holds. A product whose array does not fit may
//   still be dense: FLINT's dense method has no such bounds, and a product
//   cut into slices would lose it.
// - array_product(out, a, b, shape, ctx, poll_pairs) writes a·b into `out`
//   (neither operand), calling poll(nullptr) after every poll_pairs term
//   pairs at most; Interrupted from a poll leaves `out` a valid polynomial
//   (the terms written so far) and the operands as they were.
// - The array holds ArrayProductShape::array_size entries of three words
//   (of an fmpz where coefficients pass two words): array_bytes().
//
// For core/flint's multivariate files only: the functions take FLINT's raw
// structures, which FlintMpoly does not hand out.
#pragma once

#include <flint/fmpz_mpoly.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvane {

struct ArrayProductShape {
  std::vector<ulong> mults;  // per exponent field: 1 + the product's degree
  slong array_size = 1;      // the product of mults past the main variable's
  flint_bitcnt_t bits = 0;   // the product's exponent fields
  // FLINT's array method applies and its array fits FLINT's bounds.
  bool array = false;
  // FLINT's own product would take its dense method (a Kronecker
  // substitution into one univariate product): dense_size entries.
  bool dense = false;
  double dense_size = 0.0;

  double array_bytes() const { return 24.0 * static_cast<double>(array_size); }
};

std::optional<ArrayProductShape> array_product_shape(const fmpz_mpoly_struct* a, const fmpz_mpoly_struct* b,
                                                     const fmpz_mpoly_ctx_struct* ctx);

void array_product(fmpz_mpoly_struct* out, const fmpz_mpoly_struct* a, const fmpz_mpoly_struct* b,
                   const ArrayProductShape& shape, const fmpz_mpoly_ctx_struct* ctx, uint64_t poll_pairs);

}  // namespace quorvane
