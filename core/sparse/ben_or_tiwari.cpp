/*
 * Recovers a sparse polynomial over F_p from its values at successive powers of a generator. Those
 * values satisfy a linear recurrence whose connection polynomial has one root per term, so finding
 * the roots gives the exponents and a linear solve then gives the coefficients. The public entry
 * checks its arguments, builds the group and seeds the random state, the middle layer samples the
 * oracle, and the last works from values alone. The two inner layers do not repeat the checks, so
 * their callers must have made them.
 */
#include "core/sparse/ben_or_tiwari.hpp"

#include <algorithm>
#include <string>

#include "core/flint/word_prime.hpp"
#include "core/base/contract.hpp"
#include "core/sparse/fp_linear.hpp"
#include "core/sparse/fp_poly.hpp"
#include "core/sparse/interp_errors.hpp"

namespace quorvane {

void check_interp_prime(uint64_t p, uint64_t t, bool needs_logs) {
  if (!is_prime_u64(p)) throw invalid_prime_error(p);
  // For p = 7 the limit is 3 + 1 = 4: T = 4 is refused (8 >= 7) and T = 3 passes (6 < 7).
  if (t >= p / 2 + (p % 2)) {
    // 2T >= p without forming 2T: T >= ceil(p / 2).
    throw prime_too_small_error(p, t);
  }
  if (t > kMaxSparseTerms) {
    throw LimitExceeded("term_bound " + std::to_string(t) + " exceeds the limit of " +
                        std::to_string(kMaxSparseTerms) + " terms");
  }
  if (needs_logs && t > 0 && !unit_group(p).logs_feasible()) {
    throw LimitExceeded("prime " + std::to_string(p) +
                        ": p - 1 has a prime factor above 2^40, too large for discrete logarithms");
  }
}

namespace {

// The connection polynomial of s by Berlekamp-Massey (never trimmed).
std::vector<uint64_t> berlekamp_massey(const PrimeField& f, const std::vector<uint64_t>& s) {
  // c is the current recurrence, with c[0] = 1, and b the one held before the last length change.
  // For p = 7 and values 2, 6 (2x at 1 and 3), c goes from {1} to {1, 5} to {1, 4}, whose root 5
  // is the inverse of 3.
  std::vector<uint64_t> c{1}, b{1};
  size_t l = 0, m = 1;
  uint64_t last = 1;
  for (size_t k = 0; k < s.size(); ++k) {
    uint64_t delta = s[k];
    // The discrepancy is how far c misses s[k]. Since l never exceeds k here, k - j cannot wrap.
    for (size_t j = 1; j < c.size() && j <= l; ++j) delta = f.add(delta, f.mul(c[j], s[k - j]));
    if (delta == 0) {
      ++m;
      continue;
    }
    const uint64_t factor = f.mul(delta, *f.inv(last));
    // Copied before c changes in place, because b must become the old recurrence if the length
    // grows.
    std::vector<uint64_t> saved = c;
    if (c.size() < b.size() + m) c.resize(b.size() + m, 0);
    for (size_t j = 0; j < b.size(); ++j) c[j + m] = f.sub(c[j + m], f.mul(factor, b[j]));
    // The length grows only in this case; b, last and m must then be reset together, as the next
    // correction combines all three.
    if (2 * l <= k) {
      l = k + 1 - l;
      b = std::move(saved);
      last = delta;
      m = 1;
    } else {
      ++m;
    }
  }
  return c;
}

}  // namespace

std::vector<SparseTerm> ben_or_tiwari_from_values(const std::vector<uint64_t>& s, const UnitGroup& group,
                                                  RandomState& state) {
  const PrimeField f{group.p};
  if (s.empty()) return {};
  const std::vector<uint64_t> c = berlekamp_massey(f, s);
  const size_t n = c.size() - 1;
  if (n == 0) return {};
  // Fewer than 2n values do not determine a recurrence of length n.
  if (2 * n > s.size()) throw roots_not_found_error();
  // The distinct roots of the connection polynomial in F_p: those of its gcd
  // with x^p - x.
  FpPoly lambda = make_monic_mod_p(f, c);
  FpPoly xp = poly_powmod_mod_p(f, FpPoly{0, 1}, f.p, lambda);
  // The remainder can be a lone constant, as when lambda has degree 1, so a slot for the x
  // coefficient is ensured before the subtraction.
  xp.resize(std::max<size_t>(xp.size(), 2), 0);
  xp[1] = f.sub(xp[1], 1);
  FpPoly split = poly_gcd_mod_p(f, lambda, xp);
  if (split.empty()) split = lambda;
  std::vector<uint64_t> roots;
  roots_mod_p(f, split, state, roots);
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  // A repeated root, or one outside F_p, leaves fewer than n distinct roots, so the values fit no
  // sum of n terms.
  if (roots.size() < n) throw roots_not_found_error();
  roots.resize(n);
  std::vector<uint64_t> nodes, exponents;
  nodes.reserve(n);
  exponents.reserve(n);
  for (uint64_t t : roots) {
    // Zero has no inverse, so this must precede the dereference below.
    if (t == 0) throw roots_not_found_error();
    const uint64_t b = *f.inv(t);
    auto e = discrete_log(group, b);
    if (!e) throw roots_not_found_error();
    // Nodes and exponents grow in step, so coefficient i of the solve belongs to exponent i.
    nodes.push_back(b);
    exponents.push_back(*e);
  }
  auto coeffs = solve_transposed_vandermonde(f, nodes, s);
  if (!coeffs) throw singular_vandermonde_error();
  std::vector<SparseTerm> out;
  for (size_t i = 0; i < n; ++i) {
    // Dropping zero coefficients keeps each returned coeff in [1, p).
    if ((*coeffs)[i] != 0) out.push_back({(*coeffs)[i], exponents[i]});
  }
  return out;
}

std::vector<SparseTerm> ben_or_tiwari(const UnivariateOracle& oracle, uint64_t t, const UnitGroup& group,
                                      RandomState& state) {
  if (t == 0) return {};
  std::vector<uint64_t> s;
  s.reserve(2 * t);
  uint64_t point = 1;
  for (uint64_t k = 0; k < 2 * t; ++k) {
    s.push_back(oracle(point) % group.p);
    point = mul_mod_u64(point, group.generator, group.p);
  }
  return ben_or_tiwari_from_values(s, group, state);
}

std::vector<SparseTerm> sparse_interp_univariate(const UnivariateOracle& oracle, uint64_t t, uint64_t p) {
  check_interp_prime(p, t, true);
  if (t == 0) return {};
  const UnitGroup group = unit_group(p);
  // The seed depends only on p, so repeated calls with one prime start from the same random state.
  RandomState state{p * 0x5851F42D4C957F2DULL};
  if (state.x == 0) state.x = kDefaultSparseSeed;
  return ben_or_tiwari(oracle, t, group, state);
}

}  // namespace quorvane
