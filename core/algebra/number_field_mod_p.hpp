// Images of a number field K = Q[y]/(m) and of polynomials over it modulo a
// word prime p: the ring F_p[y]/(m mod p), a product of fields when m mod p
// is squarefree and not a field in general, so the algorithms run on it take
// the poly_try_ forms and treat a failed inverse as an unlucky prime.
//
// Contract: each function answers absent where the image does not exist or
// would lose information: p divides a denominator, the leading coefficient of
// m vanishes modulo p (the ring), or a polynomial's leading element vanishes
// modulo p (its degree would drop). Inputs are read, never changed.
#pragma once

#include <optional>
#include <vector>

#include "core/algebra/alg_ext.hpp"
#include "core/algebra/number_field.hpp"
#include "core/algebra/prime_field.hpp"

namespace quorvane {

using NfPolyModP = std::vector<FpPoly>;

std::optional<AlgExt<PrimeField>> nf_ring_mod_p(const NumberField& k, const PrimeField& f);
// The image of p over r, trimmed, of p's degree.
std::optional<NfPolyModP> nf_poly_mod_p(const AlgExt<PrimeField>& r, const NfPoly& p);

}  // namespace quorvane
