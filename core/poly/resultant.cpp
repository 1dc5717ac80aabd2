#include "core/poly/resultant.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "core/algebra/subresultant.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/queries.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/multipoly_domain.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/poly/unipoly.hpp"

namespace quorvane {

namespace {

[[noreturn]] void refuse(const std::string& why) {
  throw ResultantError(ResultantErrorKind::TooLarge, "resultant: " + why + " (E-RES-002)");
}

void check_degree_sum(uint64_t m, uint64_t l) {
  if (m + l > kMaxResultantDegree) {
    refuse("the degrees in the eliminated variable sum to " + std::to_string(m + l) + ", above the cap of " +
           std::to_string(kMaxResultantDegree));
  }
}

double log2_count(size_t n) { return n > 1 ? std::log2(static_cast<double>(n)) : 0.0; }

// The number of distinct monomials of p once variable k is dropped: the
// coefficients of p as a polynomial in x_k are built from these.
uint64_t monomials_without(const FlintMpoly& p, size_t k) {
  std::set<std::vector<uint64_t>> seen;
  std::vector<uint64_t> e;
  for (size_t i = 0; i < p.length(); ++i) {
    p.term_exponents(i, e);
    e[k] = 0;
    seen.insert(e);
  }
  return seen.size();
}

// C(n + r - 1, r), the number of multisets of r elements from n, saturated
// at UINT64_MAX.
uint64_t multisets(uint64_t n, uint64_t r) {
  if (n == 0) return r == 0 ? 1 : 0;
  constexpr unsigned __int128 kSaturated = UINT64_MAX;
  unsigned __int128 c = 1;
  const uint64_t small = std::min(r, n - 1);
  for (uint64_t i = 1; i <= small && c <= kSaturated; ++i) c = c * (n - 1 + r - small + i) / i;
  return c > kSaturated ? UINT64_MAX : static_cast<uint64_t>(c);
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  const unsigned __int128 c = static_cast<unsigned __int128>(a) * b;
  return c > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(c);
}

// Refuses `terms` coefficients of a minor of the Sylvester matrix of a (degree
// m in the eliminated variable, coefficients of a_bits bits, a_length terms)
// and b (degree l, ...): each term of the minor multiplies l coefficients of a
// and m of b, and there are at most (m + l)! terms.
void check_sylvester_minor_size(uint64_t terms, uint64_t m, uint64_t a_bits, uint64_t a_length, uint64_t l,
                                uint64_t b_bits, uint64_t b_length) {
  const double bits = static_cast<double>(l) * (static_cast<double>(a_bits) + log2_count(a_length)) +
                      static_cast<double>(m) * (static_cast<double>(b_bits) + log2_count(b_length)) +
                      std::lgamma(static_cast<double>(m + l) + 1.0) / std::log(2.0);
  try {
    check_product_size(terms, bits);
  } catch (const ConversionError& e) {
    refuse(e.message());
  }
}

// Bounds the resultant of a and b in variable k before FLINT computes it:
// its degree in every other variable j is at most l*deg_j(a) + m*deg_j(b)
// (m, l the degrees in k), its total degree at most both l*tdeg(a) +
// m*tdeg(b) and the Bezout bound tdeg(a)*tdeg(b), and its coefficients have at
// most about l*log2|a|_1 + m*log2|b|_1 + log2((m+l)!) bits. Each term of the
// Sylvester determinant multiplies l coefficients of a and m of b, so the
// result's monomials are products of a multiset of l monomials of a and one
// of m monomials of b (in the other variables): sparse inputs have few.
void check_resultant_size(const FlintMpoly& a, const FlintMpoly& b, size_t k) {
  std::vector<uint64_t> da = a.degrees(), db = b.degrees();
  const uint64_t m = da[k], l = db[k];
  check_degree_sum(m, l);
  std::vector<uint64_t> bound;
  for (size_t j = 0; j < da.size(); ++j) {
    if (j == k) continue;
    const uint64_t d = l * da[j] + m * db[j];
    if (d > kMaxExponent) refuse("the result's degree in one variable would pass 2^32 - 1");
    bound.push_back(d);
  }
  const uint64_t total = std::min(saturating_mul(l, a.total_degree()) + saturating_mul(m, b.total_degree()),
                                  saturating_mul(a.total_degree(), b.total_degree()));
  const uint64_t terms =
      std::min(monomial_count_bound(bound.data(), bound.size(), total),
               saturating_mul(multisets(monomials_without(a, k), l), multisets(monomials_without(b, k), m)));
  check_sylvester_minor_size(terms, m, a.max_bits(), a.length(), l, b.max_bits(), b.length());
}

// The subresultants of a and b (univariate) are minors of their Sylvester
// matrix, so the resultant's coefficient bound serves for each, and the
// pseudo-remainders between them stay within a few times it: checked before
// FLINT builds the first (x^2 + 2^(10^9) and x + 2^(10^9) stopped the
// process under a 2 GiB limit).
void check_subresultant_size(const FlintPoly& a, const FlintPoly& b) {
  const uint64_t m = static_cast<uint64_t>(std::max<int64_t>(a.degree(), 0));
  const uint64_t l = static_cast<uint64_t>(std::max<int64_t>(b.degree(), 0));
  check_degree_sum(m, l);
  check_sylvester_minor_size(m + 1, m, a.max_bits(), a.length(), l, b.max_bits(), b.length());
}

MultiPoly convert(ExprPool& pool, ExprId e, const std::vector<ExprId>& vars, Budget* budget) {
  try {
    return MultiPoly::from_symbolic(e, vars, pool, budget);
  } catch (const ConversionError& c) {
    throw ResultantConversionError(c);
  }
}

UniPoly convert_univariate(ExprPool& pool, ExprId e, ExprId var, Budget* budget) {
  try {
    return UniPoly::from_symbolic(e, var, pool, budget);
  } catch (const ConversionError& c) {
    throw ResultantConversionError(c);
  }
}


// p as a polynomial in variable k: its coefficients, index = degree, each in
// the remaining variables.
std::vector<MultiPoly> coefficients_in(const MultiPoly& p, size_t k, const std::vector<ExprId>& rest) {
  std::vector<std::vector<std::pair<ExponentKey, BigInt>>> by_degree;
  for (auto& [key, c] : p.terms()) {
    const size_t degree = k < key.size() ? key[k] : 0;
    ExponentKey without = key;
    if (k < without.size()) without.erase(without.begin() + static_cast<std::ptrdiff_t>(k));
    if (by_degree.size() <= degree) by_degree.resize(degree + 1);
    by_degree[degree].emplace_back(trim_exponent_key(std::move(without)), c);
  }
  std::vector<MultiPoly> out;
  out.reserve(by_degree.size());
  for (const auto& terms : by_degree) out.push_back(MultiPoly::from_terms(rest, terms));
  return out;
}

}  // namespace

std::vector<ExprId> sorted_symbols(const ExprPool& pool, ExprId expr) {
  std::set<ExprId> symbols;
  collect_symbols(pool, expr, symbols);
  return {symbols.begin(), symbols.end()};
}

DerivedResult resultant(ExprPool& pool, ExprId p, ExprId q, ExprId var, Budget* budget) {
  std::set<ExprId> symbols{var};
  collect_symbols(pool, p, symbols);
  collect_symbols(pool, q, symbols);
  std::vector<ExprId> vars(symbols.begin(), symbols.end());
  const size_t k = static_cast<size_t>(std::find(vars.begin(), vars.end(), var) - vars.begin());
  if (vars.size() > kMaxPackedVariables) {
    refuse("the inputs hold " + std::to_string(vars.size()) + " symbols, above the cap of " +
           std::to_string(kMaxPackedVariables) + " variables of a packed term map");
  }
  MultiPoly a = convert(pool, p, vars, budget);
  MultiPoly b = convert(pool, q, vars, budget);
  check_resultant_size(a.flint(), b.flint(), k);
  poll(budget);
  if (vars.size() == 1) {
    // In the variable alone: a univariate resultant modulo one prime at a
    // time, under the budget, where the multivariate one would cost seconds
    // at degree 500.
    if (std::optional<FlintPoly> ua = a.to_univariate_flint()) {
      if (std::optional<FlintPoly> ub = b.to_univariate_flint()) {
        const ExprId value = pool.integer(integer_from_fmpz(FlintPoly::resultant(*ua, *ub, budget)));
        return DerivedResult::with_step(value, DerivationStep{{}, "Resultant", p, value});
      }
    }
  }
  // In the other symbols: the subresultant algorithm over their polynomials,
  // one FLINT product or division at a time under the budget (FLINT's own
  // multivariate resultant is one call that Ctrl-C cannot reach).
  std::vector<ExprId> rest = vars;
  rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
  const MultiPolyDomain ring{rest};
  MultiPoly r = subresultant_resultant(ring, coefficients_in(a, k, rest), coefficients_in(b, k, rest), budget);
  ExprId value = r.to_expr(pool);
  return DerivedResult::with_step(value, DerivationStep{{}, "Resultant", p, value});
}

std::pair<std::vector<ExprId>, DerivationLog> subresultant_prs(ExprPool& pool, ExprId p, ExprId q, ExprId var,
                                                               Budget* budget) {
  UniPoly a = convert_univariate(pool, p, var, budget);
  UniPoly b = convert_univariate(pool, q, var, budget);
  if (a.degree() < b.degree()) std::swap(a, b);
  check_subresultant_size(a.poly(), b.poly());
  std::vector<FlintPoly> sequence{a.poly(), b.poly()};
  if (!b.is_zero()) {
    const int64_t delta = a.degree() - b.degree();
    FlintInteger beta = FlintInteger::from_i64(delta % 2 == 0 ? -1 : 1);  // (-1)^(delta+1)
    FlintInteger psi = FlintInteger::from_i64(-1);
    FlintPoly prev = a.poly();
    FlintPoly cur = b.poly();
    while (true) {
      // A step costs a pseudo-division: charged by the degree it works on.
      charge(budget, static_cast<uint64_t>(prev.degree()) + 1);
      const int64_t d = prev.degree() - cur.degree();
      const FlintInteger c = cur.leading_coeff();
      FlintPoly::PseudoDivRem qr = FlintPoly::pseudo_divrem(prev, cur);
      const uint64_t full = static_cast<uint64_t>(d + 1);
      FlintPoly r = qr.d < full ? qr.remainder.scalar_mul(FlintInteger::pow(c, full - qr.d)) : qr.remainder;
      if (r.is_zero()) break;
      FlintPoly s = r.scalar_divexact(beta);
      FlintInteger next_psi = psi;
      if (d >= 1) next_psi = FlintInteger::pow(-c, static_cast<uint64_t>(d)) / FlintInteger::pow(psi, static_cast<uint64_t>(d - 1));
      FlintInteger next_beta = -c * FlintInteger::pow(next_psi, static_cast<uint64_t>(cur.degree() - s.degree()));
      sequence.push_back(s);
      prev = std::move(cur);
      cur = std::move(s);
      psi = std::move(next_psi);
      beta = std::move(next_beta);
    }
  }
  std::vector<ExprId> out;
  out.reserve(sequence.size());
  for (FlintPoly& f : sequence) out.push_back(UniPoly(std::move(f), var).to_expr(pool));
  DerivationLog log;
  log.push(DerivationStep{{}, "SubresultantPRS", out.front(), out.back()});
  return {std::move(out), std::move(log)};
}

}  // namespace quorvane
