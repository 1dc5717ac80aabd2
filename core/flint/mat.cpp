#include "core/flint/mat.hpp"

#include <flint/fmpz_lll.h>
#include <flint/fmpq.h>
#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>
#include <flint/nmod_mat.h>
#include <flint/ulong_extras.h>

#include <cmath>
#include <limits>

#include "core/base/contract.hpp"
#include "core/flint/rat_mat.hpp"

namespace quorvane {

namespace {

// A rational matrix of any shape, for a solution.
class RatMatrix : public FlintOwner<RatMatrix, FmpqMatOps> {
 public:
  RatMatrix(slong rows, slong cols) : FlintOwner(rows, cols) {}
  using FlintOwner::get_mutable;
};

}  // namespace

void FmpzMatOps::init(Raw* v, uint64_t rows, uint64_t cols) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (rows > kMax || cols > kMax) contract_fail("FlintMat::new: dimension exceeds 2^63 - 1");
  fmpz_mat_init(v, static_cast<slong>(rows), static_cast<slong>(cols));
}

FlintInteger FlintMat::entry(uint64_t i, uint64_t j) const {
  if (i >= rows() || j >= cols()) contract_fail("FlintMat::entry: index out of range");
  FlintInteger r;
  fmpz_set(r.get_mutable(), fmpz_mat_entry(v_, static_cast<slong>(i), static_cast<slong>(j)));
  return r;
}

bool FlintMat::entry_is_zero(uint64_t i, uint64_t j) const {
  if (i >= rows() || j >= cols()) contract_fail("FlintMat::entry_is_zero: index out of range");
  return fmpz_is_zero(fmpz_mat_entry(v_, static_cast<slong>(i), static_cast<slong>(j))) != 0;
}

void FlintMat::set_entry(uint64_t i, uint64_t j, const FlintInteger& value) {
  if (i >= rows() || j >= cols()) contract_fail("FlintMat::set_entry: index out of range");
  fmpz_set(fmpz_mat_entry(v_, static_cast<slong>(i), static_cast<slong>(j)), value.get());
}

FlintMat FlintMat::from_rows(const std::vector<std::vector<BigInt>>& rows, uint64_t cols) {
  FlintMat m(rows.size(), cols);
  for (uint64_t i = 0; i < rows.size(); ++i) {
    if (rows[i].size() != cols) contract_fail("FlintMat::from_rows: rows differ in length");
    for (uint64_t j = 0; j < cols; ++j) m.set_entry(i, j, fmpz_from_integer(rows[i][j]));
  }
  return m;
}

FlintMat FlintMat::from_rational_refs(uint64_t rows, uint64_t cols, const std::vector<RationalRef>& entries) {
  if (entries.size() != rows * cols) contract_fail("FlintMat::from_rational_refs: need rows * cols entries");
  FlintMat m(rows, cols);
  FlintInteger scale, term;
  for (uint64_t i = 0; i < rows; ++i) {
    const RationalRef* row = entries.data() + i * cols;
    fmpz_one(scale.get_mutable());
    for (uint64_t j = 0; j < cols; ++j) {
      if (row[j].den == nullptr || mpz_cmp_ui(row[j].den, 1) == 0) continue;
      fmpz_set_mpz(term.get_mutable(), row[j].den);
      fmpz_lcm(scale.get_mutable(), scale.get(), term.get());
    }
    const bool integral = fmpz_is_one(scale.get()) != 0;
    for (uint64_t j = 0; j < cols; ++j) {
      if (mpz_sgn(row[j].num) == 0) continue;
      fmpz* entry = fmpz_mat_entry(m.v_, static_cast<slong>(i), static_cast<slong>(j));
      fmpz_set_mpz(entry, row[j].num);
      if (integral) continue;
      if (row[j].den == nullptr) {
        fmpz_mul(entry, entry, scale.get());
      } else {
        fmpz_set_mpz(term.get_mutable(), row[j].den);
        fmpz_divexact(term.get_mutable(), scale.get(), term.get());
        fmpz_mul(entry, entry, term.get());
      }
    }
  }
  return m;
}

NmodMat FlintMat::modulo(mp_limb_t p) const {
  NmodMat out(fmpz_mat_nrows(v_), fmpz_mat_ncols(v_), p);
  fmpz_mat_get_nmod_mat(out.get_mutable(), v_);
  return out;
}

std::vector<std::vector<BigInt>> FlintMat::to_rows() const {
  std::vector<std::vector<BigInt>> out(rows());
  for (uint64_t i = 0; i < rows(); ++i) {
    out[i].reserve(cols());
    for (uint64_t j = 0; j < cols(); ++j) {
      out[i].push_back(integer_from_fmpz(fmpz_mat_entry(v_, static_cast<slong>(i), static_cast<slong>(j))));
    }
  }
  return out;
}

uint64_t FlintMat::rank_modulo_prime() const {
  if (rows() == 0 || cols() == 0) return 0;
  constexpr mp_limb_t kPrime = (mp_limb_t(1) << 61) - 1;
  NmodMat reduced(fmpz_mat_nrows(v_), fmpz_mat_ncols(v_), kPrime);
  fmpz_mat_get_nmod_mat(reduced.get_mutable(), v_);
  return static_cast<uint64_t>(nmod_mat_rank(reduced.get_mutable()));
}

bool FlintMat::rows_independent() const {
  if (rows() > cols()) return false;
  if (rows() == 0) return true;
  // A rank modulo p never exceeds the rank over Q, so a full one settles it.
  if (rank_modulo_prime() == rows()) return true;
  return static_cast<uint64_t>(fmpz_mat_rank(v_)) == rows();
}

std::optional<FlintMat::RationalSolution> FlintMat::solve(const FlintMat& b) const {
  if (rows() != cols() || b.rows() != rows()) contract_fail("FlintMat::solve: need a square matrix and b with as many rows");
  RationalSolution out{FlintMat(rows(), b.cols()), FlintInteger::from_i64(1)};
  if (rows() == 0 || b.cols() == 0) return out;
  RatMatrix x(fmpz_mat_nrows(v_), fmpz_mat_ncols(b.v_));
  if (fmpq_mat_solve_fmpz_mat(x.get_mutable(), v_, b.v_) == 0) return std::nullopt;
  fmpq_mat_get_fmpz_mat_matwise(out.numerators.v_, out.denominator.get_mutable(), x.get_mutable());
  return out;
}

FlintMat::EchelonForm FlintMat::rref() const {
  EchelonForm out{FlintMat(rows(), cols()), FlintInteger::from_i64(1), 0};
  if (rows() == 0 || cols() == 0) return out;
  // Independent columns modulo a prime are independent over Q: then every
  // column has a pivot and the form is the identity over zero rows. FLINT
  // 2.9 eliminates fraction-free below 25 rows, ten times the cost.
  if (cols() <= rows()) {
    constexpr mp_limb_t kPrime = (mp_limb_t(1) << 61) - 1;
    NmodMat reduced(fmpz_mat_nrows(v_), fmpz_mat_ncols(v_), kPrime);
    fmpz_mat_get_nmod_mat(reduced.get_mutable(), v_);
    if (static_cast<uint64_t>(nmod_mat_rank(reduced.get_mutable())) == cols()) {
      for (uint64_t k = 0; k < cols(); ++k) fmpz_one(fmpz_mat_entry(out.numerators.v_, static_cast<slong>(k), static_cast<slong>(k)));
      out.rank = cols();
      return out;
    }
  }
  out.rank = static_cast<uint64_t>(fmpz_mat_rref(out.numerators.v_, out.denominator.get_mutable(), v_));
  if (out.rank == 0) {
    out.denominator.set_si(1);
  } else if (out.denominator.sign() < 0) {
    out.denominator.neg_assign();
    fmpz_mat_neg(out.numerators.v_, out.numerators.v_);
  }
  return out;
}

namespace {

// Primes between the first looks at the solution.
constexpr uint64_t kLookEvery = 8;

// log2 of the Hadamard bound of the columns: the product of their
// Euclidean lengths bounds every minor of the matrix.
double column_hadamard_log2(const fmpz_mat_struct* a) {
  double total = 0.0;
  for (slong j = 0; j < fmpz_mat_ncols(a); ++j) {
    double largest = 0.0;  // log2 of the largest entry, against which the others are summed
    for (slong i = 0; i < fmpz_mat_nrows(a); ++i) {
      largest = std::max(largest, static_cast<double>(fmpz_bits(fmpz_mat_entry(a, i, j))));
    }
    total += largest + 0.5 * std::log2(static_cast<double>(fmpz_mat_nrows(a)) + 1.0);
  }
  return total;
}

uint64_t largest_entry_bits(const fmpz_mat_struct* a) {
  const slong bits = fmpz_mat_max_bits(a);  // negative when some entry is
  return static_cast<uint64_t>(bits < 0 ? -bits : bits);
}

// Numerators over one denominator congruent to x times it modulo `modulus`,
// each small beside the modulus: the denominator found so far brings most
// entries within reach, and only the others need a rational
// reconstruction, which widens it. False when some entry cannot be read.
bool read_modular_solution(const fmpz_mat_struct* x, const fmpz* modulus, fmpz_mat_struct* numerators, fmpz* denominator,
                           Budget* budget) {
  const slong n = fmpz_mat_nrows(x), m = fmpz_mat_ncols(x);
  const uint64_t half_bits = fmpz_bits(modulus) / 2;
  const uint64_t words = 1 + fmpz_bits(modulus) / 64;
  FlintInteger y, half, num, den, common;
  fmpz_fdiv_q_2exp(half.get_mutable(), modulus, 1);
  fmpz_one(denominator);
  for (slong i = 0; i < n; ++i) {
    for (slong j = 0; j < m; ++j) {
      charge(budget, words);
      fmpz_mul(y.get_mutable(), fmpz_mat_entry(x, i, j), denominator);
      fmpz_mod(y.get_mutable(), y.get(), modulus);
      if (fmpz_cmp(y.get(), half.get()) > 0) fmpz_sub(y.get_mutable(), y.get(), modulus);
      if (fmpz_bits(y.get()) < half_bits) {
        fmpz_set(fmpz_mat_entry(numerators, i, j), y.get());
        continue;
      }
      fmpz_mod(y.get_mutable(), y.get(), modulus);
      if (_fmpq_reconstruct_fmpz(num.get_mutable(), den.get_mutable(), y.get(), modulus) == 0) return false;
      // num/den ≡ denominator·x: the entries so far gain the factor den.
      for (slong k = 0; k <= i; ++k) {
        charge(budget, static_cast<uint64_t>(m) * words);
        for (slong l = 0; l < (k < i ? m : j); ++l) fmpz_mul(fmpz_mat_entry(numerators, k, l), fmpz_mat_entry(numerators, k, l), den.get());
      }
      fmpz_set(fmpz_mat_entry(numerators, i, j), num.get());
      fmpz_mul(denominator, denominator, den.get());
    }
  }
  // The least common denominator.
  fmpz_set(common.get_mutable(), denominator);
  for (slong i = 0; i < n && !fmpz_is_one(common.get()); ++i) {
    charge(budget, static_cast<uint64_t>(m) * words);
    for (slong j = 0; j < m && !fmpz_is_one(common.get()); ++j) fmpz_gcd(common.get_mutable(), common.get(), fmpz_mat_entry(numerators, i, j));
  }
  if (!fmpz_is_one(common.get())) {
    fmpz_mat_scalar_divexact_fmpz(numerators, numerators, common.get());
    fmpz_divexact(denominator, denominator, common.get());
  }
  return true;
}

}  // namespace

std::optional<FlintMat::RationalSolution> FlintMat::solve_polling(const FlintMat& b, Budget* budget) const {
  if (rows() != cols() || b.rows() != rows()) contract_fail("FlintMat::solve_polling: need a square matrix and b with as many rows");
  const slong n = fmpz_mat_nrows(v_), m = fmpz_mat_ncols(b.v_);
  RationalSolution out{FlintMat(rows(), b.cols()), FlintInteger::from_i64(1)};
  if (n == 0 || m == 0) return out;
  // The solution modulo one word prime after another, joined by the
  // Chinese remainder theorem: first in a short chunk of primes, which
  // joins x at each look and so keeps x's growth linear. A look reads x by
  // rational reconstruction once a fixed combination of its entries has
  // read the same at two looks; by Cramer's rule numerators and
  // denominator are minors of [A | b], so past twice their Hadamard bound
  // a reading has to have come.
  double limit_bits = 0.0;
  {
    FlintMat augmented(rows(), cols() + 1);
    for (slong i = 0; i < n; ++i) {
      for (slong k = 0; k < n; ++k) fmpz_set(fmpz_mat_entry(augmented.v_, i, k), fmpz_mat_entry(v_, i, k));
    }
    for (slong j = 0; j < m; ++j) {
      for (slong i = 0; i < n; ++i) fmpz_set(fmpz_mat_entry(augmented.v_, i, n), fmpz_mat_entry(b.v_, i, j));
      limit_bits = std::max(limit_bits, column_hadamard_log2(augmented.v_));
    }
  }
  limit_bits = 2 * limit_bits + 64;
  const uint64_t a_bits = largest_entry_bits(v_), b_bits = largest_entry_bits(b.v_);
  const uint64_t n_bits = FLINT_BIT_COUNT(static_cast<mp_limb_t>(n));
  const uint64_t un = static_cast<uint64_t>(n), um = static_cast<uint64_t>(m);
  const uint64_t prime_work = un * un * (1 + a_bits / 64 + un) + un * um * (1 + b_bits / 64);
  FlintMat x(rows(), b.cols()), chunk(rows(), b.cols());
  FlintInteger modulus = FlintInteger::from_i64(1), chunk_modulus = FlintInteger::from_i64(1);
  FlintInteger inverse, difference, watched, watched_num, watched_den, last_num, last_den;
  bool have_watched = false;
  uint64_t next_reading = 0;  // doubles after a reading that fails, to bound their cost
  uint64_t primes = 0, unlucky = 0, next_look = kLookEvery;
  // Primes small enough for FLINT's dot products to gather n products in
  // two words.
  mp_limb_t p = mp_limb_t(1) << std::min<uint64_t>(62, (127 - n_bits) / 2);
  for (;;) {
    charge(budget, prime_work);
    p = n_nextprime(p, 1);
    NmodMat a_mod(n, n, p), b_mod(n, m, p), x_mod(n, m, p);
    fmpz_mat_get_nmod_mat(a_mod.get_mutable(), v_);
    fmpz_mat_get_nmod_mat(b_mod.get_mutable(), b.v_);
    if (nmod_mat_solve(x_mod.get_mutable(), a_mod.get_mutable(), b_mod.get_mutable()) == 0) {
      // Singular modulo p: over Q too when no prime has served yet (FLINT
      // decides), else p divides the determinant and is passed over.
      if (primes == 0 && ++unlucky == 4) return solve(b);
      continue;
    }
    fmpz_mat_CRT_ui(chunk.v_, chunk.v_, chunk_modulus.get(), x_mod.get_mutable(), 0);
    fmpz_mul_ui(chunk_modulus.get_mutable(), chunk_modulus.get(), p);
    ++primes;
    const bool past_limit = static_cast<double>(fmpz_bits(modulus.get()) + fmpz_bits(chunk_modulus.get())) > limit_bits;
    if (primes < next_look && !past_limit) continue;
    // Looks grow apart with x, as joining the chunk costs x's size: the
    // primes taken past the reading stay within a sixteenth.
    next_look = primes + std::max<uint64_t>(kLookEvery, primes / 16);
    // x ← x + M·((chunk − x)·M⁻¹ mod C), reduced modulo M·C.
    fmpz_invmod(inverse.get_mutable(), modulus.get(), chunk_modulus.get());
    for (slong i = 0; i < n; ++i) {
      for (slong j = 0; j < m; ++j) {
        fmpz* entry = fmpz_mat_entry(x.v_, i, j);
        fmpz_sub(difference.get_mutable(), fmpz_mat_entry(chunk.v_, i, j), entry);
        fmpz_mul(difference.get_mutable(), difference.get(), inverse.get());
        fmpz_mod(difference.get_mutable(), difference.get(), chunk_modulus.get());
        fmpz_addmul(entry, difference.get(), modulus.get());
      }
    }
    fmpz_mul(modulus.get_mutable(), modulus.get(), chunk_modulus.get());
    fmpz_mat_zero(chunk.v_);
    fmpz_one(chunk_modulus.get_mutable());
    poll(budget);
    // The watch is a fixed pseudo-random combination of all entries: one
    // entry may be small and read early, a combination of them reads only
    // when they all nearly do.
    fmpz_zero(watched.get_mutable());
    uint64_t weight = 0x9e3779b97f4a7c15ULL;
    for (slong i = 0; i < n; ++i) {
      for (slong j = 0; j < m; ++j) {
        weight = weight * 6364136223846793005ULL + 1442695040888963407ULL;
        fmpz_addmul_ui(watched.get_mutable(), fmpz_mat_entry(x.v_, i, j), 1 + (weight >> 48));
      }
    }
    fmpz_mod(watched.get_mutable(), watched.get(), modulus.get());
    const bool read_one = _fmpq_reconstruct_fmpz(watched_num.get_mutable(), watched_den.get_mutable(),
                                                 watched.get(), modulus.get()) != 0;
    const bool held = read_one && have_watched && watched_num == last_num && watched_den == last_den;
    have_watched = read_one;
    if (read_one) {
      last_num.set(watched_num);
      last_den.set(watched_den);
    }
    if ((held && primes >= next_reading) || past_limit) {
      next_reading = 2 * primes;
      if (read_modular_solution(x.v_, modulus.get(), out.numerators.v_, out.denominator.get_mutable(), budget)) {
        // A·num ≡ den·b modulo M, so where both sides are too small to
        // differ by a multiple of M they are equal, and no product is
        // needed to prove the reading.
        const uint64_t side_bits = std::max(n_bits + a_bits + largest_entry_bits(out.numerators.v_),
                                            fmpz_bits(out.denominator.get()) + b_bits);
        if (side_bits + 2 <= fmpz_bits(modulus.get())) return out;
        charge(budget, prime_work * (1 + fmpz_bits(modulus.get()) / 64));
        FlintMat left(rows(), b.cols()), right(rows(), b.cols());
        fmpz_mat_mul(left.v_, v_, out.numerators.v_);
        fmpz_mat_scalar_mul_fmpz(right.v_, b.v_, out.denominator.get());
        if (fmpz_mat_equal(left.v_, right.v_)) return out;
      }
    }
    if (past_limit) return std::nullopt;
  }
}

void FlintMat::lll_in_place(double delta, double eta) {
  if (!(delta > 0.25 && delta < 1.0 && eta >= 0.5 && eta < std::sqrt(delta))) {
    contract_fail("FlintMat::lll_in_place: need 1/4 < delta < 1 and 1/2 <= eta < sqrt(delta)");
  }
  if (!rows_independent()) contract_fail("FlintMat::lll_in_place: the rows are linearly dependent");
  if (rows() == 0) return;
  fmpz_lll_t context;
  fmpz_lll_context_init(context, delta, eta, Z_BASIS, APPROX);
  fmpz_lll(v_, nullptr, context);
}

void FlintMat::hnf_transform(FlintMat& h, FlintMat& u) const {
  if (h.rows() != rows() || h.cols() != cols() || u.rows() != rows() || u.cols() != rows()) {
    contract_fail("FlintMat::hnf_transform: H must be rows x cols and U rows x rows");
  }
  if (&h == this || &u == this || &h == &u) contract_fail("FlintMat::hnf_transform: outputs may not alias");
  fmpz_mat_hnf_transform(h.v_, u.v_, v_);
}

}  // namespace quorvane
