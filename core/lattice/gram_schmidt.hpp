// Exact Gram–Schmidt data of a lattice basis, in two forms.
//
// Contract: both forms read rows that the caller has checked to be equally
// long; nothing is cached and the rows are not changed.
//   * GramSchmidt, the rational form: mu, the orthogonalised rows b* and their
//     squared lengths B, all exact rationals. Linearly dependent rows make some
//     B_j zero, and the next division by it is the ContractViolation
//     "division by zero".
//   * IntegralGramSchmidt, the fraction-free form the reduction works on:
//     d[0] = 1, d[i+1] = the Gram determinant of b_0..b_i (so B_i = d[i+1]/d[i])
//     and lambda(i, j) = d[j+1]·mu_ij for j < i, all integers. It stops at the
//     first row that depends linearly on the rows before it and records where.
#pragma once

#include <cstddef>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/lattice/basis.hpp"

namespace quorvane {

struct GramSchmidt {
  // n x n; mu[i][j] for j < i is the coefficient of b*_j in b_i, the rest 0.
  std::vector<std::vector<BigRat>> mu;
  std::vector<std::vector<BigRat>> orthogonal;  // b*_0 .. b*_{n-1}
  std::vector<BigRat> squared_lengths;          // B_i = <b*_i, b*_i>
};

// Classical Gram–Schmidt: mu_ij = <b_i, b*_j> / B_j, with the dot product taken
// with the row b_i itself.
GramSchmidt gram_schmidt(const LatticeBasis& rows);

// Whether B_k >= (delta - mu_{k,k-1}^2) * B_{k-1}; always true at k = 0.
// k must index the data (ContractViolation otherwise).
bool lovasz_condition(const std::vector<BigRat>& squared_lengths, const std::vector<std::vector<BigRat>>& mu,
                      const BigRat& delta, size_t k);

struct IntegralGramSchmidt {
  std::vector<BigInt> d;       // n + 1 entries, d[0] = 1
  std::vector<BigInt> lambda;  // the strict lower triangle, row by row
  // The number of leading linearly independent rows: n for a basis; else the
  // index of the first row in the span of those before it (d[rank + 1] = 0,
  // entries beyond it are left zero).
  size_t rank = 0;

  static size_t index(size_t i, size_t j) noexcept { return i * (i - 1) / 2 + j; }
  BigInt& lam(size_t i, size_t j) noexcept { return lambda[index(i, j)]; }
  const BigInt& lam(size_t i, size_t j) const noexcept { return lambda[index(i, j)]; }

  // |mu_kj| > 1/2 (j < k <= rank), i.e. 2|lambda_kj| > d[j+1].
  bool exceeds_half(size_t k, size_t j, BigInt& scratch) const;
  // The Lovász condition at 1 <= k <= rank, exactly:
  // den(delta)*(d[k+1] d[k-1] + lambda_{k,k-1}^2) >= num(delta)*d[k]^2.
  bool lovasz_holds(size_t k, const BigRat& delta, BigInt& scratch1, BigInt& scratch2) const;
};

IntegralGramSchmidt integral_gram_schmidt(const LatticeBasis& rows);

}  // namespace quorvane
