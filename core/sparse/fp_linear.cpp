/*
 * Solves linear systems modulo f.p along two routes. A general system, or one built from powers
 * with arbitrary exponents, becomes a full matrix of residues that goes through solve_mod_p to the
 * exact solver, under the size limit. The transposed Vandermonde and dense interpolation systems
 * form no matrix: they work on coefficient vectors, so the limit does not apply to them. In both
 * routes a system without a unique solution comes back as nullopt.
 */
#include "core/sparse/fp_linear.hpp"

#include <string>
#include <utility>

#include "core/algebra/linear_solve.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

namespace {

void check_system_size(uint64_t n) {
  if (n > kMaxFpSystem) {
    throw LimitExceeded("a linear system modulo p of " + std::to_string(n) + " unknowns exceeds the limit of " +
                        std::to_string(kMaxFpSystem));
  }
}

}  // namespace

std::optional<std::vector<uint64_t>> solve_mod_p(const PrimeField& f, std::vector<std::vector<uint64_t>> rows,
                                                 std::vector<uint64_t> rhs) {
  const size_t m = rows.size();
  check_system_size(m);
  if (rhs.size() != m) contract_fail("solve_mod_p: right-hand side length differs from the row count");
  // The first m columns (missing entries zero) and the right-hand side, as
  // residues.
  for (auto& row : rows) {
    row.resize(m, 0);
    for (uint64_t& e : row) e %= f.p;
  }
  for (uint64_t& v : rhs) v %= f.p;
  return solve_unique_linear_system(f, std::move(rows), std::move(rhs));
}

std::optional<std::vector<uint64_t>> solve_vandermonde_mod_p(const PrimeField& f, const std::vector<uint64_t>& x,
                                                             const std::vector<uint64_t>& e,
                                                             const std::vector<uint64_t>& v) {
  // solve_mod_p tests the size again, but the matrix is allocated before that call, so an
  // oversized system has to be stopped here.
  check_system_size(x.size());
  std::vector<std::vector<uint64_t>> rows(x.size(), std::vector<uint64_t>(e.size()));
  for (size_t j = 0; j < x.size(); ++j) {
    for (size_t i = 0; i < e.size(); ++i) rows[j][i] = f.pow(x[j] % f.p, e[i]);
  }
  return solve_mod_p(f, std::move(rows), v);
}

std::optional<std::vector<uint64_t>> solve_transposed_vandermonde(const PrimeField& f, const std::vector<uint64_t>& b,
                                                                  const std::vector<uint64_t>& s) {
  // The nodes in b go into the field operations as given and must already be residues, whereas s
  // is reduced when read; values of s past the first n are ignored.
  const size_t n = b.size();
  if (s.size() < n) contract_fail("solve_transposed_vandermonde: too few values");
  // M(z) = prod (z - b_i). For q_i = M / (z - b_i): sum_k q_i[k] s_k = c_i q_i(b_i).
  std::vector<uint64_t> m{f.one()};
  for (uint64_t node : b) {
    std::vector<uint64_t> next(m.size() + 1, 0);
    for (size_t k = 0; k < m.size(); ++k) {
      next[k + 1] = f.add(next[k + 1], m[k]);
      next[k] = f.sub(next[k], f.mul(node, m[k]));
    }
    m = std::move(next);
  }
  std::vector<uint64_t> c(n), q(n);
  for (size_t i = 0; i < n; ++i) {
    // Synthetic division of M by z - b_i from the top.
    uint64_t carry = 0;
    // For nodes 2 and 3, M = z^2 - 5z + 6, and dividing by z - 2 gives q = z - 3.
    for (size_t k = n; k-- > 0;) {
      carry = f.add(m[k + 1], f.mul(carry, b[i]));
      q[k] = carry;
    }
    uint64_t num = 0, den = 0;
    // Horner's rule gives q_i(b_i), the product of b_i - b_j over the other nodes, which is zero
    // exactly when b_i is repeated.
    for (size_t k = n; k-- > 0;) den = f.add(f.mul(den, b[i]), q[k]);
    for (size_t k = 0; k < n; ++k) num = f.add(num, f.mul(q[k], s[k] % f.p));
    auto inv = f.inv(den);
    if (!inv) return std::nullopt;
    c[i] = f.mul(num, *inv);
  }
  return c;
}

std::optional<std::vector<uint64_t>> interpolate_dense(const PrimeField& f, const std::vector<uint64_t>& x,
                                                       const std::vector<uint64_t>& v) {
  const size_t n = x.size();
  // Newton's divided differences, then the Newton form expanded from the top.
  std::vector<uint64_t> d(n);
  for (size_t i = 0; i < n; ++i) d[i] = v[i] % f.p;
  for (size_t level = 1; level < n; ++level) {
    // Going down keeps d[i - 1] at the previous level until it is used. Points 0, 1, 2 with values
    // 1, 2, 5 give d = 1, 1, 1.
    for (size_t i = n - 1; i >= level; --i) {
      auto inv = f.inv(f.sub(x[i] % f.p, x[i - level] % f.p));
      if (!inv) return std::nullopt;
      d[i] = f.mul(f.sub(d[i], d[i - 1]), *inv);
    }
  }
  std::vector<uint64_t> c(n, 0);
  for (size_t i = n; i-- > 0;) {
    // c <- c * (z - x_i) + d_i
    const uint64_t xi = x[i] % f.p;
    // Also downwards, since c[k] needs the old c[k - 1]; those three differences expand to z^2 +
    // 1.
    for (size_t k = n - 1; k > 0; --k) c[k] = f.sub(c[k - 1], f.mul(xi, c[k]));
    c[0] = f.sub(d[i], f.mul(xi, c[0]));
  }
  return c;
}

}  // namespace quorvane
