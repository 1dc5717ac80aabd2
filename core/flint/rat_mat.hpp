// Owning handle of a FLINT square matrix of rationals (fmpq_mat), for the
// determinant, the inverse and the characteristic and minimal polynomials of
// rational matrices: each is one value whatever the method, so FLINT's
// multimodular and p-adic routines compute it.
//
// Contract: a FlintRatMat owns one initialised fmpq_mat, released on
// destruction (the owner template, core/flint/owner.hpp); it is built from
// rows of BigRat or from rationals read in place (RationalRef) and never
// handed out. Non-square shapes and ragged rows are ContractViolations,
// checked before FLINT is called (FLINT aborts on them).
#pragma once

#include <flint/fmpq_mat.h>

#include <optional>
#include <utility>
#include <vector>

#include "core/flint/mat.hpp"
#include "core/flint/owner.hpp"
#include "core/flint/rat_poly.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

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

// The entries of square rows (ContractViolation for a ragged or non-square
// grid), row-major, read in place.
std::vector<RationalRef> square_row_refs(const std::vector<std::vector<BigRat>>& rows);

class FlintRatMat : public FlintOwner<FlintRatMat, FmpqMatOps> {
 public:
  // The n×n matrix of these rows (n = rows.size(); each row of length n).
  static FlintRatMat from_square_rows(const std::vector<std::vector<BigRat>>& rows);
  // The n×n matrix of these entries, row-major (n·n of them, ContractViolation
  // otherwise).
  static FlintRatMat from_square_refs(size_t n, const std::vector<RationalRef>& entries);

  // det of the n×n matrix of these entries (as from_square_refs; 1 for the
  // 0×0 matrix), without building it: each row scaled to integers by the lcm of its denominators,
  // then FLINT's integer determinant, which is what fmpq_mat_det does after a
  // copy more.
  static BigRat determinant(size_t n, const std::vector<RationalRef>& entries);

  // det(x·I − A), lowest degree first, for A = d·M, M the n×n matrix of these
  // entries (as from_square_refs) and d the least common multiple of their
  // denominators (`scale`): det(x·I − M) = Σ c_i·d^(i−n)·x^i. FLINT's integer
  // characteristic polynomial, by Berkowitz's recurrence or by images modulo
  // word primes, whichever is faster at this order and entry size.
  struct ScaledCharpoly {
    std::vector<BigInt> coefficients;
    BigInt scale;
  };
  static ScaledCharpoly integer_charpoly(size_t n, const std::vector<RationalRef>& entries);

  // Whether the minimal polynomial of that matrix modulo a word prime (one
  // dividing no denominator) has degree n: it divides the reduction of the
  // minimal polynomial over Q, which then has degree n too and is the
  // characteristic polynomial. True for every matrix with n distinct
  // eigenvalues but for a few primes; false says nothing.
  static bool nonderogatory_modulo_prime(size_t n, const std::vector<RationalRef>& entries);

  // M⁻¹ row by row, or absent when M is singular.
  std::optional<std::vector<std::vector<BigRat>>> inverse() const;

  // det(x·I − M), monic of degree n.
  FlintRatPoly charpoly() const;
  // The same polynomial by images modulo word primes, the budget charged
  // and polled between two of them (FLINT's own call hears no poll for
  // seconds on entries of thousands of bits): the entries over one common
  // denominator d are an integer matrix A, every coefficient of whose
  // characteristic polynomial is at most the product of (1 + each column's
  // norm) (Hadamard's bound on each principal minor), so primes whose
  // product passes twice that bound fix it; det(x·I − M) =
  // d^(−n)·det(d·x·I − A).
  FlintRatPoly polled_charpoly(Budget* budget) const;
  // The monic minimal polynomial (1 for the 0×0 matrix; x for a zero matrix,
  // where FLINT 2.9 answers 1).
  FlintRatPoly minpoly() const;

  // The image modulo the word prime p, absent when p divides a denominator.
  std::optional<NmodMat> modulo(mp_limb_t p) const;

  // The number of distinct solutions of a zero-dimensional ideal I, from
  // the matrices `generators` of multiplication by each variable in a basis
  // b_0 = 1, b_1, ..., b_{n−1} of Q[x]/I, where b_i = x_k·b_j for chain[i] =
  // (j, k) with j < i (chain[0] is not read). Proven between two bounds
  // modulo a prime (the trace form's rank below, the nilpotents that the
  // square-free parts of the characteristic polynomials give above);
  // absent when no prime tried makes them meet. Charges the budget about
  // n³ for each product.
  static std::optional<size_t> distinct_points(const std::vector<std::vector<std::vector<BigRat>>>& generators,
                                               const std::vector<std::pair<size_t, size_t>>& chain,
                                               Budget* budget);

 private:
  explicit FlintRatMat(slong n) : FlintOwner(n, n) {}
};

}  // namespace quorvane
