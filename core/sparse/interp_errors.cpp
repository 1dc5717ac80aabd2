/*
 * Builds the interpolation errors, pairing a kind with its message; the functions return the error
 * and leave throwing to the caller.
 */
#include "core/sparse/interp_errors.hpp"

#include <string>

#include "core/base/bignum.hpp"

namespace quorvane {

SparseInterpError invalid_prime_error(uint64_t p) {
  return SparseInterpError(SparseInterpErrorKind::InvalidPrime,
                           "invalid prime " + std::to_string(p) + ": must be a prime \xE2\x89\xA5 3");
}

SparseInterpError prime_too_small_error(uint64_t p, uint64_t t) {
  // Doubling in 64 bits would wrap for t of 2^63 or more and print a wrong bound, so the product
  // is formed as a BigInt.
  BigInt twice = BigInt::from_u64(t);
  twice *= uint64_t{2};
  return SparseInterpError(SparseInterpErrorKind::PrimeTooSmall,
                           "prime " + std::to_string(p) + " is too small for term_bound " + std::to_string(t) +
                               ": need prime > 2\xC2\xB7T = " + twice.to_string(10));
}

SparseInterpError roots_not_found_error() {
  return SparseInterpError(SparseInterpErrorKind::RootsNotFound,
                           "could not find the expected number of roots in F_p; the prime may be too small or the "
                           "oracle is inconsistent");
}

SparseInterpError singular_vandermonde_error() {
  return SparseInterpError(SparseInterpErrorKind::SingularVandermonde,
                           "Vandermonde system is singular; try a different seed or a larger prime");
}

// Exponents that differ by p - 1 cannot be told apart: with p = 11, degrees 0 and 10 coincide, so
// the largest usable degree_bound is 9, matching the strict inequality in the text.
SparseInterpError prime_below_degree_error(uint64_t p, uint64_t degree_bound) {
  return SparseInterpError(SparseInterpErrorKind::PrimeBelowDegree,
                           "prime " + std::to_string(p) + " is too small for degree_bound " +
                               std::to_string(degree_bound) + ": exponents are found modulo p - 1, need prime > " +
                               "degree_bound + 1");
}

}  // namespace quorvane
