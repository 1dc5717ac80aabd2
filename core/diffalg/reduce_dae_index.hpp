// DAE index reduction with a fallback: Pantelides first, differential
// elimination when the structural reduction runs out of rounds.
//
// Contract:
// - reduce_dae_index runs DAE::pantelides; its success is the Pantelides
//   variant. Only DaeError::IndexTooHigh and StructurallySingular (the
//   rounds ran out) turn to
//   rosenfeld_groebner_eliminate with kDefaultProlongRounds rounds in the
//   given order (the order matters for nothing else); its success is the
//   RosenfeldGroebner variant.
// - Failures are DaeError: the fallback's Differentiation and NotPolynomial
//   become Differentiation carrying the text they carry ("differentiation
//   error: " and diff's text, or the conversion's own "not a polynomial:
//   ..."), its EmptySystem becomes StructurallyInconsistent; any other
//   Pantelides failure is passed on unchanged.
#pragma once

#include <variant>

#include "core/dae/pantelides.hpp"
#include "core/diffalg/rosenfeld_groebner.hpp"

namespace quorvane {

using DaeIndexReduction = std::variant<PantelidesResult, RosenfeldGroebnerResult>;

DaeIndexReduction reduce_dae_index(const DAE& dae, ExprPool& pool, MonomialOrder order, Budget* budget = nullptr);

}  // namespace quorvane
