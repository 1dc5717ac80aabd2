// Differential elimination of a DAE in the Rosenfeld-Groebner style: the
// equations as polynomials in a finite jet of symbols, a Groebner basis for
// consistency, and prolongation (total time derivatives) round after round
// until the prolongations bring nothing new modulo the basis, the system
// proves inconsistent, or the round limit is reached.
//
// Contract:
// - The jet is a list of distinct ids, position i being variable i of every
//   GbPoly: the time variable, then each (variable, derivative) pair of the
//   paired DAE (dae/dae.hpp), then every other Symbol of the equations in
//   first-seen order (a node before its children). A round that promotes
//   derivatives or meets new symbols appends them at the end, so the
//   polynomials already built keep their positions and are only padded with
//   zero exponents (a jet that does not grow is padded by nothing).
// - A round differentiates every equation of the previous round (the input
//   equations first), promotes the derivatives it meets
//   (promote_derivatives) and keeps the prolongations whose normal form
//   modulo the current basis is not zero (the polynomial itself is kept).
//   No kept prolongation: saturated, truncated false, the rounds completed
//   before this one. A kept round that reaches max_rounds: truncated true,
//   prolongation_rounds = max_rounds. max_rounds 0 takes the basis of the
//   input equations alone (truncated true, rounds 0).
// - consistent is false exactly when the final basis holds a nonzero
//   constant; then there is no final basis and no component. working_dae has
//   the input equations and the variable lists the promotions extended.
// - Failures are RosenfeldGroebnerError (raised as DaeError, E-DAE-004 to
//   E-DAE-006): EmptySystem "empty equation system",
//   NotPolynomial "not a polynomial: {the conversion's own text}" (which
//   itself begins "not a polynomial: "), Differentiation "differentiation
//   error: {diff's text}". A Budget, when given, reaches every derivative,
//   simplification, conversion and Groebner run; the rounds are bounded by
//   max_rounds, itself at most kMaxProlongRounds (LimitExceeded beyond).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/dae/dae.hpp"
#include "core/groebner/groebner_basis.hpp"

namespace quorvane {

inline constexpr uint64_t kDefaultProlongRounds = 8;
// The most rounds a caller may ask for: each round differentiates every
// equation again and grows the jet, so a limit past this is LimitExceeded.
inline constexpr uint64_t kMaxProlongRounds = 64;

struct RosenfeldGroebnerResult {
  DAE working_dae;
  std::vector<GroebnerBasis> components;  // the final basis when consistent
  std::optional<GroebnerBasis> final_basis;
  uint64_t prolongation_rounds = 0;
  bool consistent = false;
  bool truncated = false;
};

// The jet of `equations` over the DAE's lists (their first min(len) pairs).
std::vector<ExprId> collect_jet_variables(const DAE& dae, const std::vector<ExprId>& equations,
                                          const ExprPool& pool);
// True when some element is a single nonzero constant term.
bool basis_has_nonzero_constant(const std::vector<GbPoly>& basis);
// [the basis] of the polynomials, or [] when it holds a nonzero constant;
// EmptySystem for no polynomials.
std::vector<GroebnerBasis> consistent_components(const std::vector<GbPoly>& polys, MonomialOrder order,
                                                 Budget* budget = nullptr);

RosenfeldGroebnerResult rosenfeld_groebner_eliminate(const DAE& dae, ExprPool& pool, MonomialOrder order,
                                                     uint64_t max_rounds, Budget* budget = nullptr);
// The same with kDefaultProlongRounds.
RosenfeldGroebnerResult rosenfeld_groebner_eliminate(const DAE& dae, ExprPool& pool, MonomialOrder order,
                                                     Budget* budget = nullptr);

}  // namespace quorvane
