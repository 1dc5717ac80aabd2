// A signature-based Groebner basis: the alternative to buchberger that
// processes critical pairs by increasing signature and reduces the leading
// term of an S-polynomial only by multiples of smaller signature.
//
// Contract:
// - f5_basis returns the reduced Groebner basis (the same set buchberger
//   returns for the order): zero inputs skipped (their positions still count
//   as signature indices), an empty or all-zero input gives [].
// - Signatures are compared under Lex whatever the basis order: the monomial
//   first, then the index (larger is larger). Pairs leave the queue by total
//   degree of the signature monomial, then that monomial under Lex, then the
//   index, then (i, j); only coprime leading monomials are skipped at pair
//   creation, so redundant elements can appear and the final interreduction
//   removes them. The list order is that of the labelled list (nonzero inputs,
//   then new elements as found) minus what interreduction removes.
// - Without a syzygy or rewrite criterion nothing bounds the labelled list,
//   so the run is charged to a Budget: one unit per pair taken, per term a
//   top reduction takes and kLabelledPolyCost per labelled polynomial. When
//   the budget's work limit is passed the run stops and the result is
//   buchberger's on the same input, polled by the same budget's poll without
//   a limit (stats->budget_exhausted says so). The result is therefore always
//   the reduced basis. A poll that stops the run (Interrupted) stops it for
//   good, fallback included.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/groebner/gb_poly.hpp"
#include "core/groebner/groebner_stats.hpp"

namespace quorvane {

struct Signature {
  std::vector<uint32_t> monomial;  // the monomial multiplier
  size_t index;                    // position of the generator in the input list
};

// a < b in the signature order.
bool signature_less(const Signature& a, const Signature& b);

struct LabelledPoly {
  Signature signature;
  GbPoly poly;  // monic under the basis order
};

struct SignaturePair {
  Signature signature;
  size_t i;         // the older labelled polynomial
  size_t j;         // the newer one (i < j)
  uint64_t degree;  // total degree of signature.monomial
};

// What one labelled polynomial costs the run's budget: its memory stays for
// the whole run, so the list is bounded well before the pairs are.
inline constexpr uint64_t kLabelledPolyCost = 100;
// The work GroebnerBasis::compute_f5 allows the signature-based run before it
// falls back: cyclic-4 and katsura-4 finish well inside it, cyclic-5 passes
// it (bench/cpp/bench_groebner.cpp).
inline constexpr uint64_t kSignatureWorkLimit = 200000;

std::vector<GbPoly> f5_basis(std::vector<GbPoly> polys, MonomialOrder order, Budget& budget,
                             GroebnerStats* stats = nullptr);
// The same under a budget of kSignatureWorkLimit units and no poll.
std::vector<GbPoly> f5_basis(std::vector<GbPoly> polys, MonomialOrder order);

// The signature of the S-pair of A (older) and B (newer): the larger of
// (lcm/LM(A) * sig(A)) and (lcm/LM(B) * sig(B)), A's on a tie; absent when
// either polynomial is zero.
std::optional<Signature> s_pair_signature(const LabelledPoly& a, const LabelledPoly& b, MonomialOrder order);
// The same from the signatures and leading monomials.
Signature s_pair_signature_of(const Signature& sig_a, ExponentView lm_a, const Signature& sig_b, ExponentView lm_b);
// (all-zero vector of length n, k).
Signature unit_signature(size_t n, size_t k);

}  // namespace quorvane
