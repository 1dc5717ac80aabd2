// The rational canonical (Frobenius) form A·P = P·C of a rational matrix.
//
// The invariant factors f_1 | f_2 | … (the non-constant diagonal entries of
// the Smith form of x·I − A over Q[x]) are assembled from the elementary
// divisors p^e, read off exact ranks: for an irreducible factor p of the
// characteristic polynomial, rank p(A)^(j−1) − rank p(A)^j is deg p times
// the number of divisors p^e with e ≥ j. The largest invariant factor takes
// the largest power of every p, the next one the next largest, and so on.
// (Eliminating x·I − A itself grows its coefficients so fast that order 20
// takes seconds and order 40 hours.) C holds their companion blocks in that
// order. Column block i of P is a Krylov chain v, A·v, …, A^(d−1)·v with
// f_i(A)·v = 0, so that A maps the chain as the companion block says. The
// generators are chosen largest factor first, each one accepted only when its
// chain is independent of every column taken so far: a vector whose chain is
// independent modulo the cyclic subspaces already taken, and which f_i
// annihilates, always leaves an invariant complement with the remaining
// invariant factors, so the choice never gets stuck and P is invertible.
// Candidates are the unit vectors, sums of two of them, a basis of the null
// space of f_i(A), and then pseudo-random combinations of that basis (a
// generic combination works; the random stream is fixed, so results are
// reproducible).
#include "core/matrix/rational_canonical_form.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "core/algebra/factor_q.hpp"
#include "core/algebra/fraction_free.hpp"
#include "core/algebra/linear_solve.hpp"
#include "core/algebra/rat_uni_poly.hpp"
#include "core/errors/area_error.hpp"
#include "core/flint/rat_mat.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/matrix/nullspace.hpp"
#include "core/matrix/rational_grid.hpp"

namespace quorvane {

namespace {

using RationalVector = std::vector<BigRat>;

using RationalEchelon = EchelonBasis<RationalField>;

RationalVector grid_times_vector(const RationalGrid& a, const RationalVector& v) {
  const size_t n = v.size();
  RationalVector out(n);
  BigRat scratch;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      if (!v[j].is_zero()) out[i].add_product(a[i][j], v[j], scratch);
    }
  }
  return out;
}

// f(A) by Horner's rule, f of degree at least 0.
RationalGrid evaluate_at(const RatUniPoly& f, const RationalGrid& a) {
  const size_t n = a.size();
  const std::vector<BigRat>& c = f.coeffs();
  RationalGrid r(n, RationalVector(n));
  for (size_t i = c.size(); i-- > 0;) {
    r = grid_product(r, a);
    for (size_t t = 0; t < n; ++t) r[t][t] += c[i];
  }
  return r;
}

LinearAlgebraError nullspace_failed() { return make_linear_algebra_error(LinearAlgebraErrorKind::NullspaceFailed); }

bool is_zero_vector(const RationalVector& v) {
  return std::all_of(v.begin(), v.end(), [](const BigRat& e) { return e.is_zero(); });
}

size_t grid_rank(const RationalGrid& g, Budget* budget) {
  return g.size() - rational_nullspace(g, g.size(), budget).size();
}

// The invariant factors of the n×n rational matrix a, n ≥ 1, monic, each
// dividing the next.
std::vector<RatUniPoly> invariant_factors(const RationalGrid& a, Budget* budget) {
  const size_t n = a.size();
  const std::vector<BigRat> charpoly = rational_charpoly(n, square_row_refs(a), budget);
  std::optional<FlintPoly::Factored> factored = factor_over_q(charpoly, budget);
  if (!factored) throw nullspace_failed();

  // Per irreducible p: the exponents of its elementary divisors, largest first.
  std::vector<std::pair<RatUniPoly, std::vector<uint32_t>>> divisors;
  size_t count = 0;
  for (const auto& [f, multiplicity] : factored->factors) {
    RatUniPoly p = RatUniPoly::normalize(monic_over_q(f));
    const size_t deg = static_cast<size_t>(p.degree());
    std::vector<uint32_t> exponents;
    if (multiplicity == 1) {
      exponents.push_back(1);
    } else {
      // at_least[j − 1]: the number of divisors p^e with e ≥ j.
      const RationalGrid pa = evaluate_at(p, a);
      RationalGrid power = pa;
      std::vector<size_t> at_least;
      size_t previous = n, covered = 0;
      for (uint32_t j = 1; j <= multiplicity && covered < multiplicity; ++j) {
        if (j > 1) {
          charge(budget, n * n);
          power = grid_product(power, pa);
        }
        const size_t rank = grid_rank(power, budget);
        if (previous < rank || (previous - rank) % deg != 0) throw nullspace_failed();
        at_least.push_back((previous - rank) / deg);
        covered += at_least.back();
        previous = rank;
      }
      for (size_t j = at_least.size(); j >= 1; --j) {
        const size_t exactly = at_least[j - 1] - (j < at_least.size() ? at_least[j] : 0);
        exponents.insert(exponents.end(), exactly, static_cast<uint32_t>(j));
      }
    }
    count = std::max(count, exponents.size());
    divisors.emplace_back(std::move(p), std::move(exponents));
  }
  std::vector<RatUniPoly> out(count, RatUniPoly::one());
  for (const auto& [p, exponents] : divisors) {
    for (size_t t = 0; t < exponents.size(); ++t) {
      RatUniPoly& f = out[count - 1 - t];
      for (uint32_t k = 0; k < exponents[t]; ++k) f = RatUniPoly::mul(f, p);
    }
  }
  size_t total = 0;
  for (const RatUniPoly& f : out) total += static_cast<size_t>(f.degree());
  if (total != n) throw nullspace_failed();
  return out;
}

// A generator candidate: its exact value and its column of pool nodes.
struct Candidate {
  RationalVector value;
  Matrix column;
};

// The candidates for one invariant factor, in the order they are tried.
class CandidateStream {
 public:
  CandidateStream(size_t n, RationalGrid kernel, ExprPool& pool) : n_(n), kernel_(std::move(kernel)), pool_(pool) {}

  std::optional<Candidate> next() {
    // Unit vectors e_i, then e_i + e_j (Integer nodes), as the columns read best.
    if (unit_ < n_) return integer_candidate({unit_++});
    while (pair_i_ + 1 < n_) {
      if (pair_j_ <= pair_i_) pair_j_ = pair_i_ + 1;
      if (pair_j_ < n_) return integer_candidate({pair_i_, pair_j_++});
      ++pair_i_;
    }
    if (kernel_next_ < kernel_.size()) return rational_candidate(kernel_[kernel_next_++]);
    if (random_done_ < kRandomCandidates && !kernel_.empty()) {
      ++random_done_;
      RationalVector v(n_);
      BigRat scratch;
      for (const RationalVector& b : kernel_) {
        const BigRat c = BigRat::from_i64(static_cast<int64_t>(next_random() % (2 * kRandomRange + 1)) -
                                          static_cast<int64_t>(kRandomRange));
        for (size_t t = 0; t < n_; ++t) v[t].add_product(c, b[t], scratch);
      }
      return rational_candidate(std::move(v));
    }
    return std::nullopt;
  }

 private:
  // Enough random tries that a failure of all of them is beyond belief: each
  // fails with probability at most n / (2·kRandomRange + 1).
  static constexpr size_t kRandomCandidates = 64;
  static constexpr uint64_t kRandomRange = uint64_t(1) << 20;

  Candidate integer_candidate(std::initializer_list<size_t> ones) {
    RationalVector v(n_);
    std::vector<ExprId> ids(n_, pool_.integer_i64(0));
    for (size_t i : ones) {
      v[i] = BigRat::from_i64(1);
      ids[i] = pool_.integer_i64(1);
    }
    return {std::move(v), Matrix::from_columns({ids}, n_)};
  }
  Candidate rational_candidate(RationalVector v) {
    std::vector<ExprId> ids;
    ids.reserve(n_);
    for (const BigRat& q : v) ids.push_back(rational_node(q, pool_));
    return {std::move(v), Matrix::from_columns({ids}, n_)};
  }
  uint64_t next_random() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

  size_t n_;
  RationalGrid kernel_;
  ExprPool& pool_;
  size_t unit_ = 0;
  size_t pair_i_ = 0;
  size_t pair_j_ = 1;
  size_t kernel_next_ = 0;
  size_t random_done_ = 0;
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// The companion block of a monic f = x^d + a_(d−1)·x^(d−1) + … + a_0.
Matrix companion_block(const RatUniPoly& f, ExprPool& pool, Budget* budget) {
  const size_t d = static_cast<size_t>(f.degree());
  Matrix b = Matrix::zeros(d, d, pool);
  const ExprId one = pool.integer_i64(1);
  const ExprId minus_one = pool.integer_i64(-1);
  for (size_t t = 1; t < d; ++t) b.entries[t * d + t - 1] = one;
  for (size_t t = 0; t < d; ++t) {
    b.entries[t * d + d - 1] = simplified(pool.mul({minus_one, rational_node(f.coeffs()[t], pool)}), pool, budget);
  }
  return b;
}

// The Krylov chain of one invariant factor: the chain's columns and values.
struct Chain {
  std::vector<Matrix> columns;
  std::vector<RationalVector> values;
};

Chain chain_for(const RatUniPoly& f, const Matrix& a, const RationalGrid& grid, RationalEchelon& taken, ExprPool& pool,
                Budget* budget) {
  const size_t n = grid.size();
  const size_t d = static_cast<size_t>(f.degree());
  const RationalGrid f_of_a = evaluate_at(f, grid);
  CandidateStream candidates(n, rational_nullspace(f_of_a, n, budget), pool);
  while (std::optional<Candidate> c = candidates.next()) {
    charge(budget, n * d);
    if (!is_zero_vector(grid_times_vector(f_of_a, c->value))) continue;
    Chain chain{{c->column}, {c->value}};
    RationalEchelon trial = taken;
    bool independent = trial.insert(c->value);
    while (independent && chain.values.size() < d) {
      chain.values.push_back(grid_times_vector(grid, chain.values.back()));
      chain.columns.push_back(Matrix::matmul(a, chain.columns.back(), pool));
      independent = trial.insert(chain.values.back());
    }
    if (!independent) continue;
    taken = std::move(trial);
    return chain;
  }
  throw nullspace_failed();
}

}  // namespace

RationalCanonicalForm Matrix::rational_canonical_form(const Matrix& a, ExprPool& pool, Budget* budget) {
  if (!a.is_square()) throw make_linear_algebra_error(LinearAlgebraErrorKind::NotSquare);
  const size_t n = a.rows;
  // Read as every exact elimination reads its matrix: a matrix of numbers is
  // measured before its entries are copied.
  std::optional<RationalGrid> read = rational_grid(a, pool);
  if (!read) throw make_linear_algebra_error(LinearAlgebraErrorKind::NonRationalEntry);
  const RationalGrid& grid = *read;
  const std::vector<RatUniPoly> factors = n == 0 ? std::vector<RatUniPoly>{} : invariant_factors(grid, budget);
  std::vector<Matrix> blocks;
  for (const RatUniPoly& f : factors) blocks.push_back(companion_block(f, pool, budget));

  // Largest factor first; equal ones (equal degrees, since each divides the
  // next) in diagonal order.
  std::vector<size_t> order(factors.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return factors[x].degree() > factors[y].degree(); });
  std::vector<Chain> chains(factors.size());
  RationalEchelon taken(RationalField{}, n);
  for (size_t i : order) chains[i] = chain_for(factors[i], a, grid, taken, pool, budget);

  std::vector<Matrix> columns;
  for (Chain& c : chains) columns.insert(columns.end(), c.columns.begin(), c.columns.end());
  if (columns.size() != n) throw nullspace_failed();
  std::optional<Matrix> p = from_columns(columns);
  if (!p) throw nullspace_failed();
  if (taken.size() != n) throw make_linear_algebra_error(LinearAlgebraErrorKind::SingularSimilarity);
  return {std::move(*p), block_diagonal(blocks, pool)};
}

}  // namespace quorvane
