/*
 * Integrates an expression whose radicals are all one n-th root y of a polynomial p, by writing it
 * as a sum of a_k·y^k and treating the powers of y separately. collect_radical finds the root and
 * read_in_radical_field turns the integrand into its components. simple_radical_risch then solves
 * one first-order equation over Q(x) for each nonzero component with k ≥ 1 and hands k = 0 to the
 * general integrator. An integrand outside this form gives IntegrationNotApplicable, while one
 * component that fails ends the whole attempt.
 */
#include "core/integrate/algebraic/simple_radical.hpp"

#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/algebra/alg_field.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/field_reading.hpp"
#include "core/algebra/squarefree_factorization.hpp"
#include "core/integrate/algebraic/bottom_up.hpp"
#include "core/integrate/algebraic/radical_queries.hpp"
#include "core/integrate/integrate.hpp"
#include "core/integrate/radical_reader.hpp"
#include "core/kernel/queries.hpp"
#include "core/risch/rational_rde.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

struct Radical {
  int64_t index;
  QPoly radicand;
  // Every radical a cbrt call: the answer's powers of the root are written
  // with the real cube root of this radicand node.
  bool real_cube_root = false;
  // Radicand node of the first radical found, kept unexpanded; the answer uses it only when
  // real_cube_root is set.
  ExprId written{};
};

// A radical node's (index, polynomial, exponent numerator): b^(k/d) or
// sqrt/cbrt of a polynomial of positive degree.
struct RadicalNode {
  int64_t index;
  int64_t numerator;
  QPoly radicand;
};
// The degree test keeps roots of constants, such as 2^(1/3), from counting as the field's radical.
std::optional<RadicalNode> radical_node(const ExprPool& pool, ExprId id, ExprId x, Budget* budget) {
  const std::optional<RadicalRead> r = read_radical(pool, id);
  if (!r) return std::nullopt;
  std::optional<QPoly> p = polynomial_over_q(pool, r->radicand, x, budget);
  if (!p || qpoly_degree(*p) < 1) return std::nullopt;
  return RadicalNode{r->index, r->numerator, std::move(*p)};
}

// Radicals are compared by index and expanded radicand, so cbrt(x·(x + 1)) and cbrt(x² + x) count
// as one, but a square root and a cube root of the same polynomial count as two and are rejected.
std::optional<Radical> collect_radical(const ExprPool& pool, ExprId f, ExprId x, Budget* budget) {
  std::vector<Radical> found;
  auto is_radical = [&](ExprId id) { return radical_node(pool, id, x, budget).has_value(); };
  const std::vector<ExprId> radicals = radical_nodes(pool, f, is_radical, budget);
  for (ExprId id : radicals) {
    // The dereference relies on each id having passed is_radical, which makes the same call.
    RadicalNode r = *radical_node(pool, id, x, budget);
    bool seen = false;
    for (const Radical& s : found) seen = seen || (s.index == r.index && qpoly_eq(s.radicand, r.radicand));
    if (!seen) found.push_back(Radical{r.index, std::move(r.radicand), false, read_radical(pool, id)->radicand});
  }
  const RootBranch branch = root_branch(pool, radicals);
  if (found.size() != 1 || branch == RootBranch::Mixed) return std::nullopt;
  found[0].real_cube_root = branch == RootBranch::RealCubeRoot;
  return std::move(found[0]);
}

// The components a_0 … a_(n−1) of f in Q(x)(y), y^n = p; absent when f is
// no element of that field.
std::optional<AlgField::Element> read_in_radical_field(const ExprPool& pool, ExprId f, const Radical& rad,
                                                       const AlgField& K, ExprId x, Budget* budget) {
  ReadingRules rules;
  rules.min_exponent = std::numeric_limits<int64_t>::min();
  FieldReading<AlgField>::Atoms atoms;
  for (ExprId atom : reading_atoms(pool, f, rules)) {
    if (atom == x) {
      atoms.emplace(atom, K.from_ratfn(RatFn::from_poly(QPoly{BigRat(BigInt(0)), BigRat(BigInt(1))})));
      continue;
    }
    std::optional<RadicalNode> r = radical_node(pool, atom, x, budget);
    // Only the radicand is compared here; a differing index is settled by the divisibility test
    // below.
    if (!r || !qpoly_eq(r->radicand, rad.radicand)) return std::nullopt;
    // b^(k/d) = y^(k·n/d).
    const __int128 m = __int128(r->numerator) * rad.index;
    // For (x² + 1)^(4/3) with n = 3, m = 12 and 12/3 = 4, so the atom is y^4, which reduces to (x²
    // + 1)·y. A remainder would mean a fractional power of y, which is no element of the field.
    if (m % r->index != 0) return std::nullopt;
    std::optional<AlgField::Element> power = K.pow(AlgField::gen(), int64_t(m / r->index));
    if (!power) return std::nullopt;
    atoms.emplace(atom, K.reduce(std::move(*power)));
  }
  return read_in_field(pool, f, K, rules, &atoms, budget);
}

ExprId ratfn_to_expr(ExprPool& pool, const QPoly& num, const QPoly& den, ExprId x) {
  const ExprId top = qpoly_to_expr(pool, num, x);
  // Only a denominator of exactly 1 is dropped; a constant such as 2 is still written as a power
  // −1.
  if (den.size() == 1 && den[0] == BigRat(BigInt(1))) return top;
  return pool.mul({top, pool.pow(qpoly_to_expr(pool, den, x), pool.integer_i64(-1))});
}

// The factors are borrowed by pointer, so the lists they come from must outlive the call.
QPoly product_of_powers(const std::vector<std::pair<const QPoly*, uint64_t>>& parts, Budget* budget) {
  QPoly acc = qpoly_one();
  for (const auto& [r, e] : parts) {
    if (e == 0) continue;
    acc = qpoly_mul(acc, qpoly_pow(*r, uint32_t(e), budget));
  }
  return acc;
}

}  // namespace

IntegrationAttempt simple_radical_risch(ExprPool& pool, ExprId f, ExprId x, Budget* budget, IntegrationRun* run) {
  std::optional<Radical> rad = collect_radical(pool, f, x, budget);
  if (!rad || rad->index <= 2 || rad->index > kMaxSimpleRadicalIndex) return IntegrationNotApplicable{};
  const int64_t n = rad->index;
  const QPoly& p = rad->radicand;
  const QPoly dp = qpoly_derivative(p);
  const bool squarefree = qpoly_degree(qpoly_gcd(p, dp, budget)) < 1;
  // A and B are rebuilt from the factors and multiplicities alone, with no leading coefficient
  // carried along, so p = A^n·B needs a monic p here.
  if (!squarefree && !(p.back() == BigRat(BigInt(1)))) return IntegrationNotApplicable{};
  // p = A^n·B; E_k from B's squarefree factors.
  QPoly A = qpoly_one(), B = p;
  std::vector<SquarefreeFactor> decB;
  if (!squarefree) {
    std::optional<std::vector<SquarefreeFactor>> dec = squarefree_factorization(p, budget);
    if (!dec) return IntegrationNotApplicable{};
    std::vector<std::pair<const QPoly*, uint64_t>> a_parts, b_parts;
    for (const SquarefreeFactor& s : *dec) {
      // Each multiplicity is split by n: for n = 3 and p = x^5, 5/3 = 1 gives A = x and 5 % 3 = 2
      // gives B = x².
      a_parts.emplace_back(&s.factor, s.multiplicity / uint64_t(n));
      b_parts.emplace_back(&s.factor, s.multiplicity % uint64_t(n));
    }
    A = product_of_powers(a_parts, budget);
    B = product_of_powers(b_parts, budget);
    // B is factored anew because its multiplicities are the remainders, and distinct factors of p
    // may now share one.
    std::optional<std::vector<SquarefreeFactor>> db = squarefree_factorization(B, budget);
    if (!db) return IntegrationNotApplicable{};
    decB = std::move(*db);
  }
  const AlgField K = AlgField::radical(uint32_t(n), p);
  std::optional<AlgField::Element> comps = read_in_radical_field(pool, f, *rad, K, x, budget);
  if (!comps) return IntegrationNotApplicable{};
  const ExprId p_expr = qpoly_to_expr(pool, p, x);
  const QPoly dB = qpoly_derivative(B);
  DerivationLog log;
  std::vector<ExprId> terms;
  for (int64_t k = 0; k < n && size_t(k) < comps->size(); ++k) {
    const RatFn& a = (*comps)[size_t(k)];
    if (a.is_zero()) continue;
    if (k == 0) {
      try {
        DerivedResult r = integrate(pool, ratfn_to_expr(pool, a.numerator(), a.denominator(), x), x, budget, run);
        log.extend(std::move(r.log));
        terms.push_back(r.value);
      } catch (IntegrationError& e) {
        return IntegrationFailed{std::move(e)};
      }
      continue;
    }
    std::vector<std::pair<const QPoly*, uint64_t>> e_parts;
    // With n = 3 and B = x², k = 1 gives km = 2 and E = 1, while k = 2 gives km = 4 and E = x. For
    // a squarefree p decB is empty, so E stays 1.
    for (const SquarefreeFactor& s : decB) {
      const uint64_t km = uint64_t(k) * s.multiplicity;
      if (km >= uint64_t(n)) e_parts.emplace_back(&s.factor, km / uint64_t(n));
    }
    const QPoly E = product_of_powers(e_parts, budget);
    const QPoly AkE = qpoly_mul(qpoly_pow(A, uint32_t(k), budget), E);
    const QPoly G = qpoly_mul(a.numerator(), AkE);
    // f_num/f_den is (k/n)·B′/B − E′/E over the common denominator n·B·E, the logarithmic
    // derivative of B^(k/n)/E. For n = 3, B = x², k = 2, E = x it is (4x² − 3x²)/(3x³) = 1/(3x),
    // matching x^(4/3)/x = x^(1/3).
    const QPoly f_num = qpoly_sub(qpoly_scale(qpoly_mul(dB, E), BigRat(BigInt(k))),
                                  qpoly_scale(qpoly_mul(B, qpoly_derivative(E)), BigRat(BigInt(n))));
    const QPoly f_den = qpoly_scale(qpoly_mul(B, E), BigRat(BigInt(n)));
    RdeResult<PolyFraction<QPoly>> v = solve_rational_rde_general(f_num, f_den, G, a.denominator(), budget);
    if (!v.is_solved()) {
      return IntegrationFailed{integration_not_implemented(
          "∫ " + message_text(pool, f) +
          " dx: the Risch differential equation over ℚ(x) for a simple-radical component has no rational solution")};
    }
    const PolyFraction<QPoly>& y = v.value();
    if (qpoly_is_zero(y.numerator)) continue;
    // Dividing by A^k·E undoes the scaling of the right-hand side, since p^(k/n) already contains
    // A^k.
    const ExprId vr = ratfn_to_expr(pool, y.numerator, qpoly_mul(y.denominator, AkE), x);
    terms.push_back(pool.mul({vr, root_power(pool, rad->real_cube_root ? rad->written : p_expr, k, n,
                                             rad->real_cube_root)}));
  }
  // The list is empty when every component is zero, and the integral is then 0.
  const ExprId answer = terms.empty() ? pool.integer_i64(0) : terms.size() == 1 ? terms[0] : pool.add(terms);
  DerivedResult s = simplify(answer, pool, budget);
  log.extend(std::move(s.log));
  log.push(DerivationStep{{}, squarefree ? "simple_radical_risch" : "simple_radical_risch_general", f, s.value});
  return IntegrationDone{DerivedResult{std::move(log), s.value}};
}

}  // namespace quorvane
