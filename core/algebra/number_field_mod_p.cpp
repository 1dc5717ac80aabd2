/*
 * Carries the modulus m and polynomials over K to residues modulo a prime, one coefficient at a
 * time, and answers absent as soon as one cannot be carried over or the degree would drop.
 */
#include "core/algebra/number_field_mod_p.hpp"

#include <utility>

namespace quorvane {

std::optional<AlgExt<PrimeField>> nf_ring_mod_p(const NumberField& k, const PrimeField& f) {
  std::optional<FpPoly> m = reduce_rationals(f, k.modulus());
  if (!m || m->back() == 0) return std::nullopt;
  return AlgExt<PrimeField>(f, std::move(*m));
}

std::optional<NfPolyModP> nf_poly_mod_p(const AlgExt<PrimeField>& r, const NfPoly& p) {
  NfPolyModP out;
  out.reserve(p.size());
  for (const QPoly& element : p) {
    std::optional<FpPoly> e = reduce_rationals(r.base(), element);
    if (!e) return std::nullopt;
    out.push_back(r.reduce(std::move(*e)));
  }
  // Zeros at the end of p itself are no loss of degree, so the length expected is counted without
  // them. Modulo 7, [1, 7y] has length 2 but its image trims to 1: absent.
  size_t length = p.size();
  while (length > 0 && qpoly_is_zero(p[length - 1])) --length;
  out = poly_trim(r, std::move(out));
  if (out.size() != length) return std::nullopt;
  return out;
}

}  // namespace quorvane
