// Clearing denominators: rational polynomials and matrices to integer ones,
// and polynomials in t over Q(x) to Z[t, x]. The one home of these passages.
//
// Contract: inputs are read, never changed; rational inputs are canonical
// GMP rationals. denominator_lcm is the least common multiple of the
// denominators (1 for none or all integers); a multiplier handed to
// scaled_numerators must be a multiple of every denominator (the caller's
// promise: the divisions are exact). Nothing fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/algebra/ratfn.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/flint/mat.hpp"
#include "core/flint/mpoly.hpp"
#include "core/flint/poly.hpp"

namespace quorvane {

BigInt denominator_lcm(std::span<const BigRat> q);
// m·q_i for each i, exact integers for an m that every denominator divides.
std::vector<BigInt> scaled_numerators(std::span<const BigRat> q, const BigInt& m);
// L·q with L = denominator_lcm(q), every entry kept (zeros included).
std::vector<BigInt> integer_multiple(std::span<const BigRat> q);
// The same, each lcm, exact quotient and product of large numbers polled and
// checked for room (PolledIntegerRing). For a monic q (a characteristic or
// minimal polynomial) L·q is primitive: a prime dividing L divides no
// numerator of a coefficient whose denominator holds its full power.
std::vector<BigInt> integer_multiple(std::span<const BigRat> q, Budget* budget);
// The primitive integer multiple of a rational polynomial: trailing zeros
// dropped, denominators cleared, divided by the gcd of the coefficients (the
// sign kept). Absent for the zero polynomial.
std::optional<std::vector<BigInt>> primitive_integer_multiple(std::span<const BigRat> q);
// The same as a FLINT integer polynomial.
std::optional<FlintPoly> to_flint_integer_poly(const std::vector<BigRat>& q);

// p = y^low_degree · (Σ coefficients[i]·y^i) / L, where L is the least common
// multiple of the denominators of the coefficients from low_degree up: the
// integer coefficients t_0 … t_d have t_0 and t_d nonzero.
struct ClearedPolynomial {
  uint64_t low_degree = 0;
  std::vector<BigInt> coefficients;
};
// Absent for the zero polynomial; zeros at the top are allowed.
std::optional<ClearedPolynomial> clear_denominators(std::span<const BigRat> coeffs);

// Row i of a rational matrix times the least common denominator d_i of the
// row: the integer rows and the multipliers (rows = diag(d)⁻¹ · cleared), the
// one home of rows cleared of denominators (fraction-free elimination, LU
// and the pivots of matrices with entries of millions of bits). Each lcm,
// exact quotient and product of large numbers is polled and checked for
// room (PolledIntegerRing): Ctrl-C stops it during it, and one that does not
// fit in memory is refused with MemoryError; a row of integers is not
// multiplied (its multiplier is 1). The matrix is rows × cols rationals,
// row-major, read in place and copied, or a grid taken over (its rows of
// integers moved, not copied); a row of a grid may be empty.
struct ClearedRows {
  std::vector<std::vector<BigInt>> rows;
  std::vector<BigInt> multipliers;
};
ClearedRows clear_row_denominators(size_t rows, size_t cols, std::span<const RationalRef> entries,
                                   Budget* budget = nullptr);
ClearedRows clear_row_denominators(std::vector<std::vector<BigRat>> rows, Budget* budget = nullptr);

// A polynomial p in t over Q(x) (an array of RatFn, lowest power of t first)
// as p = poly / scale exactly, with poly in Z[t, x] and scale a nonzero
// polynomial of Z[x]: both FlintMpolys on a two-variable context, t variable
// 0 and x variable 1 (scale has degree 0 in t).
struct ClearedPoly {
  FlintMpoly poly;   // in Z[t, x]
  FlintMpoly scale;  // in Z[x], nonzero
};
ClearedPoly clear_denominators(const std::vector<RatFn>& p, const MpolyCtxRef& ctx);

}  // namespace quorvane
