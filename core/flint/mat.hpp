// Owning handle of a FLINT integer matrix.
//
// Contract: a FlintMat owns one initialised fmpz_mat of fixed shape, through
// the owner template (core/flint/owner.hpp); entries are read and written by
// copy. Indices out of range, shapes that do not fit an
// operation and parameters FLINT would abort on are ContractViolations, checked
// before FLINT is called.
#pragma once

#include <flint/fmpz_mat.h>
#include <flint/nmod_mat.h>
#include <gmp.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/flint/integer.hpp"
#include "core/flint/owner.hpp"

namespace quorvane {

// A rational read in place, so that a matrix is built without copying its
// entries first: numerator and positive denominator in lowest terms, GMP
// values the caller owns and keeps alive meanwhile; den is nullptr for an
// integer.
struct RationalRef {
  mpz_srcptr num;
  mpz_srcptr den;  // nullptr for an integer
};

// The number a reference reads, as a BigRat of its own (canonical already).
inline BigRat copied(const RationalRef& e) {
  BigRat q;
  mpz_set(mpq_numref(q.get_mutable()), e.num);
  if (e.den != nullptr) mpz_set(mpq_denref(q.get_mutable()), e.den);
  return q;
}


// FLINT's integer matrices, for the owner template: a copy or a move keeps
// the shape; they are not assigned.
struct FmpzMatOps {
  using Raw = fmpz_mat_struct;
  // rows and cols at most 2^63 - 1 (ContractViolation otherwise).
  static void init(Raw* v, uint64_t rows, uint64_t cols);
  static void clear(Raw* v) noexcept { fmpz_mat_clear(v); }
  static void init_copy(Raw* v, const Raw* o) noexcept { fmpz_mat_init_set(v, o); }
  static void init_moved(Raw* v, Raw* o) noexcept {
    fmpz_mat_init(v, 0, 0);
    fmpz_mat_swap(v, o);
  }
  static bool equal(const Raw* a, const Raw* b) noexcept {
    return fmpz_mat_nrows(a) == fmpz_mat_nrows(b) && fmpz_mat_ncols(a) == fmpz_mat_ncols(b) &&
           fmpz_mat_equal(a, b) != 0;
  }
};

// FLINT's matrices modulo a word (ranks modulo a prime).
struct NmodMatOps {
  using Raw = nmod_mat_struct;
  static void init(Raw* v, slong rows, slong cols, mp_limb_t modulus) noexcept {
    nmod_mat_init(v, rows, cols, modulus);
  }
  static void clear(Raw* v) noexcept { nmod_mat_clear(v); }
  static void init_moved(Raw* v, Raw* o) noexcept {
    nmod_mat_init(v, 0, 0, o->mod.n);
    nmod_mat_swap(v, o);
  }
};

class NmodMat : public FlintOwner<NmodMat, NmodMatOps> {
 public:
  NmodMat(slong rows, slong cols, mp_limb_t modulus) : FlintOwner(rows, cols, modulus) {}
  using FlintOwner::get;
  using FlintOwner::get_mutable;
};

class FlintMat : public FlintOwner<FlintMat, FmpzMatOps> {
 public:
  // rows and cols at most 2^63 - 1 (ContractViolation otherwise).
  FlintMat(uint64_t rows, uint64_t cols) : FlintOwner(rows, cols) {}

  uint64_t rows() const noexcept { return static_cast<uint64_t>(fmpz_mat_nrows(v_)); }
  uint64_t cols() const noexcept { return static_cast<uint64_t>(fmpz_mat_ncols(v_)); }
  FlintInteger entry(uint64_t i, uint64_t j) const;
  bool entry_is_zero(uint64_t i, uint64_t j) const;
  void set_entry(uint64_t i, uint64_t j, const FlintInteger& value);

  // The matrix whose rows are `rows`, each of length `cols` (ContractViolation
  // otherwise).
  static FlintMat from_rows(const std::vector<std::vector<BigInt>>& rows, uint64_t cols);
  std::vector<std::vector<BigInt>> to_rows() const;
  // The rows × cols matrix whose row i is row i of the rationals `entries`
  // (row-major, read in place) times the least common multiple of its
  // denominators: the same row space over Q, so the same rank and reduced
  // row echelon form. rows·cols entries (ContractViolation otherwise).
  static FlintMat from_rational_refs(uint64_t rows, uint64_t cols, const std::vector<RationalRef>& entries);
  // The image modulo the word p.
  NmodMat modulo(mp_limb_t p) const;

  // Whether the rows are linearly independent over Q: decided by the rank
  // modulo the prime 2^61 - 1 when that is full, else by the exact rank.
  bool rows_independent() const;
  // The rank modulo the prime 2^61 - 1: never above the rank over Q, so a
  // full one is the rank.
  uint64_t rank_modulo_prime() const;

  // The exact solution X of this * X = b over Q, for a square nonsingular
  // matrix, as numerators over one common positive denominator (X =
  // numerators / den); absent when the matrix is singular. FLINT's solvers
  // (p-adic lifting or multimodular) find it and check it by multiplying
  // back. b must have as many rows as this.
  struct RationalSolution;
  std::optional<RationalSolution> solve(const FlintMat& b) const;
  // The same modulo one word prime after another, the budget (or the
  // thread's current one) charged by each prime's work and polled between
  // them: a solve of thousands of bits that FLINT does in one call of
  // seconds stops at Ctrl-C within a prime.
  std::optional<RationalSolution> solve_polling(const FlintMat& b, Budget* budget = nullptr) const;

  // The reduced row echelon form over Q as integers over one positive
  // denominator (FLINT's fmpz_mat_rref): the first `rank` rows are nonzero,
  // each with its pivot, the first nonzero entry, equal to the denominator
  // and the only nonzero entry of its column; the other rows are zero.
  struct EchelonForm;
  EchelonForm rref() const;

  // Reduces the rows in place by FLINT's floating-point LLL for the factors
  // (delta, eta), which need 1/4 < delta < 1 and 1/2 <= eta < sqrt(delta), and
  // linearly independent rows (FLINT aborts on others): ContractViolation
  // otherwise. The rows keep spanning the same lattice; the reduction
  // conditions hold up to FLINT's floating-point tolerance only.
  void lll_in_place(double delta, double eta);

  // H = Hermite normal form of this matrix, U unimodular with H = U * this.
  // H must be rows x cols and U rows x rows.
  void hnf_transform(FlintMat& h, FlintMat& u) const;

  // == (shape and entries) comes with the owner.
};

struct FlintMat::RationalSolution {
  FlintMat numerators;
  FlintInteger denominator;
};

struct FlintMat::EchelonForm {
  FlintMat numerators;
  FlintInteger denominator;
  uint64_t rank = 0;
};

}  // namespace quorvane
