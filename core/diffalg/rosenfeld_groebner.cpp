/*
 * Turns the equations of a DAE into polynomials over a growing list of symbols and computes
 * Groebner bases of them, adding time derivatives round by round. The Jet fixes the position of
 * each symbol in the exponent vectors; because it only appends, older polynomials stay usable once
 * padded. A round differentiates the results of the round before, tests them against the current
 * basis and either stops or recomputes the basis with the new ones. The elimination returns its
 * results through finish, which reads consistency off the basis.
 */
#include "core/diffalg/rosenfeld_groebner.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"
#include "core/groebner/buchberger.hpp"
#include "core/groebner/reduce.hpp"
#include "core/kernel/queries.hpp"
#include "core/solver/poly_system.hpp"

namespace quorvane {

namespace {

// The jet as it grows: ids keep their positions, new ones go to the end.
class Jet {
 public:
  // Appends the ids of `jet` not present yet, in its order.
  void extend(const std::vector<ExprId>& jet) {
    for (ExprId id : jet) {
      // The set answers whether an id is new, the vector keeps its position; both hold the same
      // ids.
      if (seen_.insert(id).second) ids_.push_back(id);
    }
  }
  const std::vector<ExprId>& ids() const { return ids_; }

 private:
  std::vector<ExprId> ids_;
  std::unordered_set<ExprId> seen_;
};

GbPoly to_polynomial(const ExprPool& pool, ExprId equation, const Jet& jet, Budget* budget) {
  try {
    return expr_to_gbpoly(pool, equation, jet.ids(), budget);
  } catch (const SolverError& e) {
    // Rethrown under this area's error type, so that callers need not know the solver's.
    throw RosenfeldGroebnerError(RosenfeldGroebnerErrorKind::NotPolynomial, "not a polynomial: " + e.message());
  }
}

// p in n >= p.n_vars() variables, the new ones of exponent 0.
GbPoly pad_variables(const GbPoly& p, size_t n) {
  if (n < p.n_vars()) contract_fail("pad_variables: the jet cannot shrink");
  if (n == p.n_vars()) return p;
  std::vector<uint32_t> exponents;
  exponents.reserve(p.term_count() * n);
  std::vector<BigRat> coefficients;
  coefficients.reserve(p.term_count());
  for (size_t k = 0; k < p.term_count(); ++k) {
    const ExponentView e = p.exponents(k);
    exponents.insert(exponents.end(), e.begin(), e.end());
    // Exponents lie in one flat array, n per term: a term (1, 2) padded to four variables becomes
    // 1, 2, 0, 0.
    exponents.resize(exponents.size() + (n - p.n_vars()), 0);
    coefficients.push_back(p.coefficient(k));
  }
  return GbPoly::from_terms(n, std::move(exponents), std::move(coefficients));
}

void pad_all(std::vector<GbPoly>& polys, size_t n) {
  for (GbPoly& p : polys) p = pad_variables(p, n);
}

RosenfeldGroebnerResult finish(DAE work, std::vector<GbPoly> basis, MonomialOrder order, uint64_t rounds,
                               bool truncated) {
  RosenfeldGroebnerResult out;
  out.working_dae = std::move(work);
  out.prolongation_rounds = rounds;
  out.truncated = truncated;
  // The basis is tested before it is moved below; an inconsistent one is dropped, leaving
  // components and final_basis empty.
  out.consistent = !basis_has_nonzero_constant(basis);
  if (out.consistent) {
    GroebnerBasis b{std::move(basis), order};
    out.components.push_back(b);
    out.final_basis = std::move(b);
  }
  return out;
}

}  // namespace

std::vector<ExprId> collect_jet_variables(const DAE& dae, const std::vector<ExprId>& equations,
                                          const ExprPool& pool) {
  std::vector<ExprId> jet;
  std::unordered_set<ExprId> seen;
  auto take = [&](ExprId id) {
    if (seen.insert(id).second) jet.push_back(id);
  };
  take(dae.time_var);
  // With lists of unequal length, a variable without a partner enters the jet at most through an
  // equation that mentions it.
  const size_t pairs = std::min(dae.variables.size(), dae.derivatives.size());
  for (size_t k = 0; k < pairs; ++k) {
    take(dae.variables[k]);
    take(dae.derivatives[k]);
  }
  // Sharing seen keeps the symbols taken above from being listed a second time.
  for (ExprId e : equations) collect_symbols_in_order(pool, e, jet, seen);
  return jet;
}

bool basis_has_nonzero_constant(const std::vector<GbPoly>& basis) {
  for (const GbPoly& p : basis) {
    if (p.term_count() != 1) continue;
    const ExponentView e = p.exponents(0);
    // The coefficient is not looked at, so this relies on GbPoly storing no zero terms. With no
    // variables at all, all_of is true on the empty range and a single term counts as a constant,
    // as it must.
    if (std::all_of(e.begin(), e.end(), [](uint32_t x) { return x == 0; })) return true;
  }
  return false;
}

std::vector<GroebnerBasis> consistent_components(const std::vector<GbPoly>& polys, MonomialOrder order,
                                                 Budget* budget) {
  if (polys.empty()) throw RosenfeldGroebnerError(RosenfeldGroebnerErrorKind::EmptySystem, "empty equation system");
  std::vector<GbPoly> basis = buchberger(polys, order, nullptr, budget);
  // An ideal with a nonzero constant is the whole ring, so the polynomials have no common zero.
  if (basis_has_nonzero_constant(basis)) return {};
  return {GroebnerBasis{std::move(basis), order}};
}

RosenfeldGroebnerResult rosenfeld_groebner_eliminate(const DAE& dae, ExprPool& pool, MonomialOrder order,
                                                     Budget* budget) {
  return rosenfeld_groebner_eliminate(dae, pool, order, kDefaultProlongRounds, budget);
}

RosenfeldGroebnerResult rosenfeld_groebner_eliminate(const DAE& dae, ExprPool& pool, MonomialOrder order,
                                                     uint64_t max_rounds, Budget* budget) {
  if (max_rounds > kMaxProlongRounds) {
    throw LimitExceeded("rosenfeld_groebner: " + std::to_string(max_rounds) + " prolongation rounds exceed the limit of " +
                        std::to_string(kMaxProlongRounds));
  }
  if (dae.equations.empty()) {
    throw RosenfeldGroebnerError(RosenfeldGroebnerErrorKind::EmptySystem, "empty equation system");
  }
  DAE work = paired_variables(dae, pool);
  // A reference into work: the promotions below are handed only the variable and derivative lists,
  // and work is moved from only on return.
  const std::vector<ExprId>& input = work.equations;
  Jet jet;
  jet.extend(collect_jet_variables(work, input, pool));
  std::vector<GbPoly> polys;
  polys.reserve(input.size());
  for (ExprId e : input) polys.push_back(to_polynomial(pool, e, jet, budget));
  std::vector<GbPoly> basis = buchberger(polys, order, nullptr, budget);
  // Zero must leave here, because the limit test at the end of the loop compares round + 1 and
  // would never match it.
  if (max_rounds == 0) return finish(std::move(work), std::move(basis), order, 0, true);

  std::vector<ExprId> current = input;
  std::vector<ExprId> prolonged;
  PairIndex pairs;
  for (uint64_t round = 0;; ++round) {
    // Tests the basis of the round before, so round is the number of rounds completed.
    if (basis_has_nonzero_constant(basis)) return finish(std::move(work), std::move(basis), order, round, false);
    prolonged.clear();
    for (ExprId e : current) {
      ExprId d;
      try {
        d = total_time_derivative(e, work.variables, work.derivatives, pairs, work.time_var, pool, budget);
      } catch (const DiffError& err) {
        throw RosenfeldGroebnerError(RosenfeldGroebnerErrorKind::Differentiation,
                                     "differentiation error: " + err.message());
      }
      // Promotion comes right after each derivative, so the next equation of the same round is
      // already differentiated with the extended lists.
      promote_derivatives(work.variables, work.derivatives, pairs, e, d, pool);
      prolonged.push_back(d);
    }
    // Symbols of earlier rounds are in the jet already, so the input and this round's derivatives
    // are enough to extend it.
    std::vector<ExprId> all = input;
    all.insert(all.end(), prolonged.begin(), prolonged.end());
    jet.extend(collect_jet_variables(work, all, pool));
    const size_t n = jet.ids().size();
    pad_all(polys, n);
    // The basis must have as many variables as the new polynomials before normal_form compares
    // them.
    pad_all(basis, n);
    std::vector<GbPoly> kept;
    for (ExprId d : prolonged) {
      GbPoly p = to_polynomial(pool, d, jet, budget);
      // The basis does not change within this loop, so two derivatives that follow from each other
      // are both kept; buchberger removes the redundancy.
      if (!normal_form(p, basis, order).is_zero()) kept.push_back(std::move(p));
    }
    // The round that brings nothing is not counted: saturation on the first pass reports 0 rounds.
    if (kept.empty()) return finish(std::move(work), std::move(basis), order, round, false);
    // The reduced basis of an ideal is unique: it is reached as well from the
    // current basis and the new elements as from every generator again.
    basis.insert(basis.end(), kept.begin(), kept.end());
    for (GbPoly& p : kept) polys.push_back(std::move(p));
    basis = buchberger(std::move(basis), order, nullptr, budget);
    // With max_rounds = 1, a first round that keeps something ends here with 1 round and truncated
    // set, even if the new basis is inconsistent.
    if (round + 1 == max_rounds) return finish(std::move(work), std::move(basis), order, max_rounds, true);
    // All derivatives go on to the next round, including those that reduced to zero.
    current = prolonged;
  }
}

}  // namespace quorvane
