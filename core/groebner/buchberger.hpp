// Buchberger's algorithm: the reduced Groebner basis of the ideal a list of
// GbPolys generates, under one MonomialOrder.
//
// Contract:
// - buchberger returns the reduced basis: every element monic under the
//   order, no term of an element divisible by another element's leading
//   monomial, no zero element; the unit ideal gives [1], and an empty or
//   all-zero input gives []. All inputs must share one n_vars
//   (ContractViolation otherwise); the results have it too.
// - The list order is deterministic: the nonzero inputs in input order, then
//   the elements found in the order they were found, minus those the final
//   interreduction removes. Critical pairs leave the queue by smallest sugar,
//   then smallest lcm degree, then largest i, then largest j; pairs with
//   coprime leading monomials are never formed, the chain criterion removes
//   a new pair when another new pair's lcm properly divides its lcm (equal
//   lcms all stay), and Gebauer-Moeller's test removes old pairs the new
//   element makes redundant. Sugars and degrees are 64-bit.
// - Internally the computation is fraction-free over packed monomials
//   (reducer.hpp); the result is the same as the rational algorithm's.
// - No cap on steps of its own: Dickson's lemma ends every run. A Budget, when
//   given, is charged one unit per critical pair and per term a reduction
//   takes, and may stop the run (Interrupted, or LimitExceeded past its work
//   limit). An exponent past 2^32 - 1 is LimitExceeded.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/budget.hpp"
#include "core/groebner/gb_poly.hpp"
#include "core/groebner/groebner_stats.hpp"

namespace quorvane {

struct CriticalPair {
  std::vector<uint32_t> lcm;  // lcm of the two leading monomials
  size_t i;                   // the older element
  size_t j;                   // the newer element (i < j)
  uint64_t sugar;
  uint64_t lcm_degree;
};

// `stats`, when given, receives the run's counts.
std::vector<GbPoly> buchberger(std::vector<GbPoly> polys, MonomialOrder order, GroebnerStats* stats = nullptr,
                               Budget* budget = nullptr);

// The reduced basis from a Groebner basis under `order` (each element made
// monic, redundant elements removed: an element goes when another's leading
// monomial divides its own, of equal ones the last stays; tails reduced by the
// survivors). Zero elements are dropped. For a list that is not a Groebner
// basis the result is interreduced but need not generate the same ideal's
// reduced basis.
std::vector<GbPoly> interreduce(std::vector<GbPoly> basis, MonomialOrder order);

}  // namespace quorvane
