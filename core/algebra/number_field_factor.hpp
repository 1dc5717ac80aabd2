// Factorisation of polynomials over a number field K = Q(α) = Q[y]/(m), and
// the extension of K by a root of an irreducible factor, again as one number
// field Q(γ).
//
// Method (the norm of a shifted polynomial): for p squarefree over K and an
// integer s, N_s(z) = Res_y(m(y), P(y, z − s·y)), P being p with α read as y,
// is the product of the conjugates of p(z − s·α) up to a constant. For all but
// finitely many s it is squarefree; then each irreducible factor N_i of N_s
// over Q gives one irreducible factor p_i(z) = gcd(p(z − s·α), N_i)(z + s·α)
// of p over K, and N_i is the minimal polynomial of γ = β + s·α for a root β
// of p_i, so K(β) = Q(γ). In Q(γ), α is the one common root of m(y) and
// P_i(y, γ − s·y), and β = γ − s·α.
//
// Contract: inputs are read, never changed; K is a field (NumberField). A
// factor comes with its norm N_i (monic, irreducible over Q) and the shift s,
// which the extension needs. The shifts are tried in the order 0, 1, −1, 2,
// −2, …; fewer than (n·deg p)² + 1 of them can fail, so the search ends (a
// longer one is a ContractViolation). Norms of degree above the dense degree
// cap are refused (LimitExceeded) before they are computed. A budget, when
// given, is charged for every shift tried, and polled around each FLINT
// resultant and factorisation.
#pragma once

#include <cstdint>
#include <vector>

#include "core/algebra/number_field.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

struct NfIrreducibleFactor {
  NfPoly factor;  // monic, irreducible over K, degree ≥ 1
  QPoly norm;     // monic, irreducible over Q: the minimal polynomial of β + shift·α
  int64_t shift = 0;
};

// The distinct monic irreducible factors over K of a nonzero p, each once
// (multiplicities and the leading coefficient dropped), in the order of the
// factors of the norm over Q (core/algebra/factor_q.hpp); none for a constant.
std::vector<NfIrreducibleFactor> nf_poly_factor(const NumberField& k, const NfPoly& p, Budget* budget = nullptr);

// K(β) for a root β of an irreducible factor, as L = Q[w]/(norm): the images
// in L of K's generator α and of β.
struct NfExtension {
  NumberField field;
  QPoly alpha;
  QPoly beta;
};
NfExtension nf_extension_by_root(const NumberField& k, const NfIrreducibleFactor& factor, Budget* budget = nullptr);

// The image in L of an element e(α) of K, α ↦ alpha (an element of L).
QPoly nf_embed(const NumberField& l, const QPoly& alpha, const QPoly& element);

// p(z + c) for c in K.
NfPoly nf_poly_shift(const NumberField& k, const NfPoly& p, const QPoly& c);

}  // namespace quorvane
