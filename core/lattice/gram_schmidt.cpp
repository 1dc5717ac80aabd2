/*
 * Computes exact Gram–Schmidt data of a lattice basis, once in rationals and once in integers
 * alone, and answers the size and Lovász questions on it. Both builds go through the rows in
 * order, because each row is eliminated against the finished data of the rows before it. The
 * caller passes in the scratch numbers of the integer tests, which overwrite them.
 */
#include "core/lattice/gram_schmidt.hpp"

#include "core/base/contract.hpp"

namespace quorvane {

namespace {

// <a, b> over the rationals, into `out`.
void rational_dot(const std::vector<BigRat>& a, const std::vector<BigRat>& b, BigRat& out, BigRat& scratch) {
  out = BigRat();
  for (size_t i = 0; i < a.size(); ++i) out.add_product(a[i], b[i], scratch);
}

void integer_dot(const LatticeRow& a, const LatticeRow& b, BigInt& out) {
  out = BigInt();
  for (size_t i = 0; i < a.size(); ++i) out.add_mul(a[i], b[i]);
}

}  // namespace

GramSchmidt gram_schmidt(const LatticeBasis& rows) {
  const size_t n = rows.size();
  GramSchmidt gs;
  gs.mu.assign(n, std::vector<BigRat>(n));
  gs.orthogonal.reserve(n);
  gs.squared_lengths.resize(n);
  BigRat dot, scratch;
  for (size_t i = 0; i < n; ++i) {
    std::vector<BigRat> row;
    row.reserve(rows[i].size());
    for (const BigInt& entry : rows[i]) row.emplace_back(entry);
    std::vector<BigRat> v = row;
    for (size_t j = 0; j < i; ++j) {
      const BigRat& bj = gs.squared_lengths[j];
      // A dependent row is noticed only when a later row divides by its zero length; a dependent
      // last row therefore returns normally.
      if (bj.is_zero()) contract_fail("division by zero");
      rational_dot(row, gs.orthogonal[j], dot, scratch);
      BigRat& mu = gs.mu[i][j];
      mu = dot;
      mu /= bj;
      for (size_t c = 0; c < v.size(); ++c) v[c].sub_product(mu, gs.orthogonal[j][c], scratch);
    }
    rational_dot(v, v, gs.squared_lengths[i], scratch);
    gs.orthogonal.push_back(std::move(v));
  }
  return gs;
}

bool lovasz_condition(const std::vector<BigRat>& squared_lengths, const std::vector<std::vector<BigRat>>& mu,
                      const BigRat& delta, size_t k) {
  if (k == 0) return true;
  if (k >= squared_lengths.size() || k >= mu.size() || mu[k].size() < k) {
    contract_fail("lovasz_condition: index out of range");
  }
  BigRat bound = delta;
  BigRat scratch;
  bound.sub_product(mu[k][k - 1], mu[k][k - 1], scratch);
  bound *= squared_lengths[k - 1];
  return squared_lengths[k] >= bound;
}

bool IntegralGramSchmidt::exceeds_half(size_t k, size_t j, BigInt& scratch) const {
  scratch = lam(k, j);
  // Strict, so a tie does not count: lambda 2 with d[j+1] = 4 compares 4 with 4.
  return BigInt::compare_abs(scratch.mul_2exp(1), d[j + 1]) > 0;
}

bool IntegralGramSchmidt::lovasz_holds(size_t k, const BigRat& delta, BigInt& scratch1, BigInt& scratch2) const {
  const BigInt& l = lam(k, k - 1);
  // The rational condition multiplied by the positive d[k] d[k-1] den(delta), which keeps its
  // direction. For rows (2,0), (1,1) and delta 3/4, 4·(4·1 + 2²) = 32 is below 3·4² = 48, so it
  // fails.
  scratch1.assign_product(d[k + 1], d[k - 1]).add_mul(l, l);
  scratch1 *= delta.denominator();
  scratch2.assign_product(d[k], d[k]);
  scratch2 *= delta.numerator();
  return scratch1 >= scratch2;
}

IntegralGramSchmidt integral_gram_schmidt(const LatticeBasis& rows) {
  const size_t n = rows.size();
  IntegralGramSchmidt gs;
  gs.d.resize(n + 1);
  gs.lambda.resize(n == 0 ? 0 : n * (n - 1) / 2);
  gs.d[0] = BigInt(1);
  BigInt u, t;
  for (size_t k = 0; k < n; ++k) {
    for (size_t j = 0; j <= k; ++j) {
      integer_dot(rows[k], rows[j], u);
      // Fraction-free elimination: each quotient is exact.
      for (size_t i = 0; i < j; ++i) {
        // With the rows (2,0), (1,1) and k = j = 1, u goes from 2 to (4·2 - 2·2)/1 = 4, the Gram
        // determinant d[2].
        u *= gs.d[i + 1];
        u.sub_mul(gs.lam(k, i), gs.lam(j, i)).divexact_by(gs.d[i]);
      }
      if (j < k) {
        gs.lam(k, j).swap(u);
      } else {
        gs.d[k + 1].swap(u);
      }
    }
    // Going on would make this zero a divisor for later rows.
    if (gs.d[k + 1].is_zero()) {
      gs.rank = k;
      return gs;
    }
  }
  gs.rank = n;
  return gs;
}

}  // namespace quorvane
