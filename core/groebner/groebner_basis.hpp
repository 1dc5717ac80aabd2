// GroebnerBasis: a computed basis with the order it is a Groebner basis for,
// and the entry points that choose the algorithm.
//
// Contract:
// - compute runs buchberger in the given order; compute_f5 the
//   signature-based variant; compute_lex gives the Lex basis through Grevlex
//   Buchberger and FGLM when the ideal is zero-dimensional (and FGLM does not
//   give up), through Lex Buchberger otherwise. Every result is the reduced
//   basis of its order (monic, interreduced, [1] for the unit ideal, [] for
//   no nonzero generator) and `order` is the order it is reduced in. The
//   generators of one call must share one n_vars (ContractViolation
//   otherwise).
// - reduce is the normal form by the generators in their list order and the
//   basis order; contains tests it for zero. A polynomial with another n_vars
//   is its own normal form (no generator divides it). Both charge the budget
//   (the current one when none is given) per term step.
// - eliminate keeps, in list order, the generators that involve none of the
//   given variable positions.
// - A Budget, when given, is charged by every algorithm a computation runs
//   and may stop it (Interrupted; LimitExceeded past its work limit).
//   compute_f5 gives the signature-based run its own work limit,
//   kSignatureWorkLimit, with the budget's poll (the given budget's own work
//   limit does not apply); past that limit the basis comes from Buchberger,
//   still polled.
#pragma once

#include <vector>

#include "core/groebner/f5.hpp"
#include "core/groebner/gb_poly.hpp"
#include "core/groebner/groebner_stats.hpp"

namespace quorvane {

struct GroebnerBasis {
  std::vector<GbPoly> generators;
  MonomialOrder order = MonomialOrder::Lex;

  static GroebnerBasis compute(std::vector<GbPoly> polys, MonomialOrder order, GroebnerStats* stats = nullptr,
                               Budget* budget = nullptr);
  static GroebnerBasis compute_lex(std::vector<GbPoly> polys, GroebnerStats* stats = nullptr,
                                   Budget* budget = nullptr);
  static GroebnerBasis compute_f5(std::vector<GbPoly> polys, MonomialOrder order, GroebnerStats* stats = nullptr,
                                  Budget* budget = nullptr);

  GbPoly reduce(const GbPoly& p, Budget* budget = nullptr) const;
  bool contains(const GbPoly& p, Budget* budget = nullptr) const;
  GroebnerBasis eliminate(const std::vector<size_t>& positions) const;
};

}  // namespace quorvane
