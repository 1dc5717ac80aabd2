// The Jordan form M = P·J·P⁻¹. For each eigenvalue λ of multiplicity k the
// block sizes come from the dimensions of the null spaces of (M − λ·I)^j,
// j ≤ k; the chains are generated largest block first, each generator a null
// vector of A^s (A = M − λ·I) that is independent modulo the null space of
// A^(s−1) and the chains already taken, so that the chains together are a
// basis and P is invertible (checked before P is returned).
//
// J has the eigenvalue node on its diagonal, the Integer 1 above it inside a
// block and the Integer 0 elsewhere; the matrix exponential reads the blocks
// off that layout.
#include <algorithm>
#include <utility>

#include "core/errors/area_error.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/matrix.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/matrix/nullspace.hpp"
#include "core/matrix/rational_grid.hpp"

namespace quorvane {

namespace {

Matrix jordan_block(size_t s, ExprId lambda, ExprPool& pool) {
  Matrix b = Matrix::zeros(s, s, pool);
  const ExprId one = pool.integer_i64(1);
  for (size_t i = 0; i < s; ++i) {
    b.entries[i * s + i] = lambda;
    if (i + 1 < s) b.entries[i * s + i + 1] = one;
  }
  return b;
}

// The rank of the columns side by side (0 for none).
size_t rank_of_columns(const std::vector<Matrix>& columns, ExprPool& pool, Budget* budget) {
  std::optional<Matrix> m = Matrix::from_columns(columns);
  return m ? staged_rank(*m, pool, budget) : 0;
}

LinearAlgebraError nullspace_failed() { return make_linear_algebra_error(LinearAlgebraErrorKind::NullspaceFailed); }

// The chains of one eigenvalue, each listed top vector first (A^(s−1)·v, …,
// v), and their block sizes, largest first.
struct EigenChains {
  std::vector<Matrix> columns;
  std::vector<size_t> sizes;
};

EigenChains chains_for(const Matrix& m, ExprId lambda, uint64_t k, ExprPool& pool, Budget* budget) {
  const size_t n = m.rows;
  const Matrix a = Matrix::sub_scalar_identity(m, lambda, pool);
  // kernels[j]: a basis of the null space of A^j, j = 0 … k.
  std::vector<std::vector<Matrix>> kernels(k + 1);
  // Beyond order 2 (where the null space has its closed form) the powers of
  // a rational A are taken exactly.
  std::optional<RationalGrid> exact = n > 2 ? rational_grid(a, pool) : std::nullopt;
  RationalGrid exact_power;
  Matrix power = Matrix::identity(n, pool);
  for (uint64_t j = 1; j <= k; ++j) {
    // The kernels grow strictly until they stop, at dimension k at the latest.
    if (j > 1 && (kernels[j - 1].size() == kernels[j - 2].size() || kernels[j - 1].size() >= k)) {
      kernels[j] = kernels[j - 1];
      continue;
    }
    if (exact) {
      exact_power = j == 1 ? *exact : grid_product(exact_power, *exact);
      kernels[j] = rational_vectors_as_columns(rational_nullspace(exact_power, n, budget), pool);
      continue;
    }
    power = Matrix::simplify(Matrix::matmul(power, a, pool), pool, budget);
    kernels[j] = Matrix::nullspace(power, pool, budget);
  }
  // d[j]: the number of blocks of size at least j.
  std::vector<size_t> d(k + 2, 0);
  for (uint64_t j = 1; j <= k; ++j) {
    if (kernels[j].size() < kernels[j - 1].size()) throw nullspace_failed();
    d[j] = kernels[j].size() - kernels[j - 1].size();
  }
  std::vector<size_t> sizes;
  for (uint64_t j = 1; j <= k; ++j) {
    // Inexact null spaces (the simplified-expression reading) could break the monotony.
    if (d[j] < d[j + 1]) throw nullspace_failed();
    sizes.insert(sizes.end(), d[j] - d[j + 1], j);
  }
  std::sort(sizes.begin(), sizes.end(), std::greater<>());

  EigenChains out;
  std::vector<Matrix> taken;  // every chain vector of this eigenvalue so far
  for (size_t s : sizes) {
    const std::vector<Matrix>& candidates = kernels[s];
    if (candidates.empty()) throw nullspace_failed();
    std::vector<Matrix> span = kernels[s - 1];
    span.insert(span.end(), taken.begin(), taken.end());
    const size_t base_rank = rank_of_columns(span, pool, budget);
    std::optional<Matrix> generator;
    for (auto it = candidates.rbegin(); it != candidates.rend() && !generator; ++it) {
      span.push_back(*it);
      if (rank_of_columns(span, pool, budget) > base_rank) generator = *it;
      span.pop_back();
    }
    if (!generator) throw nullspace_failed();
    std::vector<Matrix> chain{*generator};
    while (chain.size() < s) chain.push_back(Matrix::matmul(a, chain.back(), pool));
    out.columns.insert(out.columns.end(), chain.rbegin(), chain.rend());
    taken.insert(taken.end(), chain.begin(), chain.end());
    out.sizes.push_back(s);
  }
  return out;
}

}  // namespace

JordanDecomposition Matrix::jordan_form(const Matrix& m, ExprPool& pool, Budget* budget) {
  if (!m.is_square()) throw make_linear_algebra_error(LinearAlgebraErrorKind::NotSquare);
  const size_t n = m.rows;
  std::vector<Eigenvalue> values;
  try {
    values = eigenvals(m, pool, budget);
  } catch (const EigenError& e) {
    throw linear_algebra_error_from_eigen(e);
  }
  std::vector<Matrix> columns;
  std::vector<Matrix> blocks;
  for (const Eigenvalue& e : values) {
    EigenChains chains = chains_for(m, e.value, e.multiplicity, pool, budget);
    columns.insert(columns.end(), chains.columns.begin(), chains.columns.end());
    for (size_t s : chains.sizes) blocks.push_back(jordan_block(s, e.value, pool));
  }
  if (columns.size() != n) throw nullspace_failed();
  std::optional<Matrix> p = from_columns(columns);
  if (!p) throw nullspace_failed();
  if (staged_rank(*p, pool, budget) != n) {
    throw make_linear_algebra_error(LinearAlgebraErrorKind::SingularSimilarity);
  }
  return {std::move(*p), block_diagonal(blocks, pool)};
}

}  // namespace quorvane
