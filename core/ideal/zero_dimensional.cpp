#include "core/ideal/zero_dimensional.hpp"

#include "core/algebra/factor_q.hpp"
#include "core/flint/integer.hpp"
#include "core/flint/rat_mat.hpp"
#include "core/ideal/ideal_error.hpp"
#include "core/ideal/ideal_ops.hpp"
#include "core/ideal/univariate_model.hpp"
#include "core/base/contract.hpp"
#include "core/groebner/buchberger.hpp"
#include "core/groebner/reduce.hpp"

#include <algorithm>
#include <numeric>

namespace quorvane {

std::optional<QuotientRing> QuotientRing::of(const std::vector<GbPoly>& I, Budget* budget) {
  if (I.empty()) return std::nullopt;
  size_t n = I.front().n_vars();
  QuotientRing R;
  R.n_vars = n;
  R.grevlex = buchberger(I, MonomialOrder::Grevlex, nullptr, budget);
  if (is_unit_ideal(R.grevlex) || !is_zero_dimensional(R.grevlex, n)) return std::nullopt;
  auto basis = normal_set(R.grevlex, n);
  if (!basis) return std::nullopt;
  R.dimension = basis->size();
  for (size_t k = 0; k < basis->size(); ++k) R.index.emplace((*basis)[k], k);
  return R;
}

FlintPoly minimal_polynomial(const QuotientRing& R, const GbPoly& p, Budget* budget) {
  FglmElimination state(R.dimension);
  GbPoly power = GbPoly::constant(BigRat(BigInt(1)), R.n_vars);
  GbPoly reduced_p = normal_form(p, R.grevlex, MonomialOrder::Grevlex, budget);
  // The powers 1, p, p^2, ... in normal form until one depends on those before.
  for (size_t k = 0; k <= R.dimension; ++k) {
    // An elimination against k stored vectors of D entries whose digits
    // grow with the powers (10^5 bits by the 40th power for squares of lines
    // of degree 8, seconds a step), with products that cost more than their
    // length: charged so that a bounded caller stops it.
    const uint64_t words = 1 + state.delta.bits() / 64;
    charge(budget, static_cast<uint64_t>(R.dimension) * (k + 1) * words * (1 + words / 64));
    auto dependency = fglm_dependency(state, fglm_coordinates(power, R.index, R.dimension));
    if (dependency) {
      // p^k = sum a_j p^j, so T^k - sum a_j T^j.
      std::vector<BigRat> coeffs(k + 1);
      for (size_t j = 0; j < dependency->size(); ++j) coeffs[j] = -(*dependency)[j];
      coeffs[k] = BigRat(BigInt(1));
      return *to_flint_integer_poly(coeffs);
    }
    power = normal_form(GbPoly::mul(power, reduced_p), R.grevlex, MonomialOrder::Grevlex, budget);
  }
  contract_fail("minimal_polynomial: no dependency within the quotient's dimension");
}

GbPoly compose(const FlintPoly& f, const GbPoly& p) {
  size_t n = p.n_vars();
  GbPoly out(n);
  for (int64_t k = f.degree(); k >= 0; --k) {
    out = GbPoly::mul(out, p);
    BigInt c = integer_from_fmpz(f.coeff(static_cast<uint64_t>(k)));
    if (!c.is_zero()) out = GbPoly::add(out, GbPoly::constant(BigRat(c), n));
  }
  return out;
}

GroebnerBasis zero_dimensional_radical(const QuotientRing& R, MonomialOrder order, Budget* budget) {
  std::vector<GbPoly> G = R.grevlex;
  for (size_t i = 0; i < R.n_vars; ++i) {
    FlintPoly m = minimal_polynomial(R, GbPoly::variable(R.n_vars, i), budget);
    FlintPoly s = squarefree_part(m);
    // The eliminant itself lies in the ideal, so adjoining it squarefree
    // leaves a squarefree univariate element in every variable.
    G.push_back(gbpoly_from_univariate(s, R.n_vars, i));
  }
  return {buchberger(std::move(G), order, nullptr, budget), order};
}

namespace {

// The linear form of attempt a: x_{n-1} alone first (a Lex basis in shape
// position is separated by it), then sum (i+1)^a x_i.
GbPoly linear_form(size_t n, size_t attempt) {
  GbPoly t(n);
  for (size_t i = 0; i < n; ++i) {
    BigInt c = attempt == 0 ? BigInt(i + 1 == n ? 1 : 0) : BigInt::pow(BigInt(static_cast<int64_t>(i + 1)), attempt);
    if (!c.is_zero()) t = GbPoly::add(t, GbPoly::scale(GbPoly::variable(n, i), BigRat(c)));
  }
  return t;
}

void split_by_forms(const QuotientRing& R, MonomialOrder order, size_t attempt, Budget* budget,
                    std::vector<std::pair<GroebnerBasis, GroebnerBasis>>& out) {
  if (attempt >= kLinearFormAttempts) {
    throw IdealError::not_certified("primary decomposition",
                                    "no linear form among the ones tried separates the points of a zero-dimensional "
                                    "component");
  }
  GbPoly t = linear_form(R.n_vars, attempt);
  FlintPoly mu = minimal_polynomial(R, t, budget);
  auto factored = factor_integer_poly(mu, budget);
  if (!factored) contract_fail("zero_dimensional_primary: a minimal polynomial is never zero");
  for (const auto& [f, e] : factored->factors) {
    std::vector<GbPoly> part = R.grevlex;
    part.push_back(compose(f.pow(e), t));
    auto ring = QuotientRing::of(part, budget);
    if (!ring) continue;  // cannot happen for a factor of the minimal polynomial; nothing to add
    GroebnerBasis prime = zero_dimensional_radical(*ring, MonomialOrder::Grevlex, budget);
    auto prime_ring = QuotientRing::of(prime.generators, budget);
    if (prime_ring && static_cast<int64_t>(prime_ring->dimension) == f.degree()) {
      out.emplace_back(GroebnerBasis{buchberger(ring->grevlex, order, nullptr, budget), order},
                       GroebnerBasis{buchberger(prime.generators, order, nullptr, budget), order});
    } else {
      split_by_forms(*ring, order, attempt + 1, budget, out);
    }
  }
}

}  // namespace

std::vector<std::pair<GroebnerBasis, GroebnerBasis>> zero_dimensional_primary(const QuotientRing& R,
                                                                             MonomialOrder order, Budget* budget) {
  std::vector<std::pair<GroebnerBasis, GroebnerBasis>> out;
  split_by_forms(R, order, 0, budget, out);
  return out;
}

std::optional<QuotientMultiplications> quotient_multiplications(const std::vector<GbPoly>& grevlex, size_t n,
                                                                Budget* budget) {
  std::optional<std::vector<std::vector<uint32_t>>> standard = normal_set(grevlex, n);
  if (!standard || standard->empty()) return std::nullopt;
  // By degree, so that each monomial's divisor by one variable (standard,
  // the normal set being closed under division) comes before it.
  std::stable_sort(standard->begin(), standard->end(), [](const auto& a, const auto& b) {
    return std::accumulate(a.begin(), a.end(), uint64_t{0}) < std::accumulate(b.begin(), b.end(), uint64_t{0});
  });
  const size_t D = standard->size();
  QuotientMultiplications out;
  PositionIndex index;
  for (size_t k = 0; k < D; ++k) index.emplace((*standard)[k], k);
  const BigRat one(BigInt(int64_t{1}));
  // Multiplication by each variable: column j holds x_k·b_j in normal form.
  out.by_variable.assign(n, std::vector<std::vector<BigRat>>(D, std::vector<BigRat>(D)));
  for (size_t k = 0; k < n; ++k) {
    for (size_t j = 0; j < D; ++j) {
      std::vector<uint32_t> times = (*standard)[j];
      ++times[k];
      const std::vector<BigRat> column =
          fglm_coordinates(normal_form(GbPoly::monomial(times, one), grevlex, MonomialOrder::Grevlex, budget), index, D);
      for (size_t r = 0; r < D; ++r) out.by_variable[k][r][j] = column[r];
    }
  }
  out.chain.assign(D, {0, 0});
  for (size_t i = 1; i < D; ++i) {
    std::vector<uint32_t> divisor = (*standard)[i];
    size_t k = 0;
    while (k < n && divisor[k] == 0) ++k;
    if (k == n) contract_fail("quotient_multiplications: the constant is not first among the standard monomials");
    --divisor[k];
    out.chain[i] = {index.at(divisor), k};
  }
  out.standard = std::move(*standard);
  return out;
}

std::optional<size_t> distinct_solution_count(const std::vector<GbPoly>& grevlex, size_t n, Budget* budget) {
  const std::optional<QuotientMultiplications> m = quotient_multiplications(grevlex, n, budget);
  if (!m) return std::nullopt;
  return distinct_solution_count(*m, budget);
}

std::optional<size_t> distinct_solution_count(const QuotientMultiplications& m, Budget* budget) {
  return FlintRatMat::distinct_points(m.by_variable, m.chain, budget);
}

}  // namespace quorvane
