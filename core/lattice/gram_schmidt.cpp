#include "core/lattice/gram_schmidt.hpp"

#include "core/kernel/contract.hpp"

namespace quorvane {

namespace {

// <a, b> over the rationals, into `out`.
void rational_dot(const std::vector<BigRat>& a, const std::vector<BigRat>& b, BigRat& out, BigRat& scratch) {
  mpq_set_ui(out.get_mutable(), 0, 1);
  for (size_t i = 0; i < a.size(); ++i) {
    mpq_mul(scratch.get_mutable(), a[i].get(), b[i].get());
    mpq_add(out.get_mutable(), out.get(), scratch.get());
  }
}

void integer_dot(const LatticeRow& a, const LatticeRow& b, BigInt& out) {
  mpz_set_ui(out.get_mutable(), 0);
  for (size_t i = 0; i < a.size(); ++i) mpz_addmul(out.get_mutable(), a[i].get(), b[i].get());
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
    std::vector<BigRat> row(rows[i].size());
    for (size_t c = 0; c < row.size(); ++c) mpq_set_z(row[c].get_mutable(), rows[i][c].get());
    std::vector<BigRat> v = row;
    for (size_t j = 0; j < i; ++j) {
      const BigRat& bj = gs.squared_lengths[j];
      if (bj.is_zero()) contract_fail("division by zero");
      rational_dot(row, gs.orthogonal[j], dot, scratch);
      BigRat& mu = gs.mu[i][j];
      mpq_div(mu.get_mutable(), dot.get(), bj.get());
      for (size_t c = 0; c < v.size(); ++c) {
        mpq_mul(scratch.get_mutable(), mu.get(), gs.orthogonal[j][c].get());
        mpq_sub(v[c].get_mutable(), v[c].get(), scratch.get());
      }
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
  BigRat bound;
  mpq_mul(bound.get_mutable(), mu[k][k - 1].get(), mu[k][k - 1].get());
  mpq_sub(bound.get_mutable(), delta.get(), bound.get());
  mpq_mul(bound.get_mutable(), bound.get(), squared_lengths[k - 1].get());
  return mpq_cmp(squared_lengths[k].get(), bound.get()) >= 0;
}

bool IntegralGramSchmidt::exceeds_half(size_t k, size_t j, BigInt& scratch) const {
  mpz_mul_2exp(scratch.get_mutable(), lam(k, j).get(), 1);
  return mpz_cmpabs(scratch.get(), d[j + 1].get()) > 0;
}

bool IntegralGramSchmidt::lovasz_holds(size_t k, const BigRat& delta, BigInt& scratch1, BigInt& scratch2) const {
  const BigInt& l = lam(k, k - 1);
  mpz_mul(scratch1.get_mutable(), d[k + 1].get(), d[k - 1].get());
  mpz_addmul(scratch1.get_mutable(), l.get(), l.get());
  mpz_mul(scratch1.get_mutable(), scratch1.get(), mpq_denref(delta.get()));
  mpz_mul(scratch2.get_mutable(), d[k].get(), d[k].get());
  mpz_mul(scratch2.get_mutable(), scratch2.get(), mpq_numref(delta.get()));
  return mpz_cmp(scratch1.get(), scratch2.get()) >= 0;
}

IntegralGramSchmidt integral_gram_schmidt(const LatticeBasis& rows) {
  const size_t n = rows.size();
  IntegralGramSchmidt gs;
  gs.d.resize(n + 1);
  gs.lambda.resize(n == 0 ? 0 : n * (n - 1) / 2);
  mpz_set_ui(gs.d[0].get_mutable(), 1);
  BigInt u, t;
  for (size_t k = 0; k < n; ++k) {
    for (size_t j = 0; j <= k; ++j) {
      integer_dot(rows[k], rows[j], u);
      // Fraction-free elimination: each quotient is exact.
      for (size_t i = 0; i < j; ++i) {
        mpz_mul(u.get_mutable(), u.get(), gs.d[i + 1].get());
        mpz_mul(t.get_mutable(), gs.lam(k, i).get(), gs.lam(j, i).get());
        mpz_sub(u.get_mutable(), u.get(), t.get());
        mpz_divexact(u.get_mutable(), u.get(), gs.d[i].get());
      }
      if (j < k) {
        mpz_swap(gs.lam(k, j).get_mutable(), u.get_mutable());
      } else {
        mpz_swap(gs.d[k + 1].get_mutable(), u.get_mutable());
      }
    }
    if (gs.d[k + 1].is_zero()) {
      gs.rank = k;
      return gs;
    }
  }
  gs.rank = n;
  return gs;
}

}  // namespace quorvane
