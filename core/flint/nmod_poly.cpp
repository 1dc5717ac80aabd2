/*
 * Guards FLINT's word-modulus polynomials and factor lists with checks that end in contract_fail;
 * factor() fills the list that factor_poly() and exponent() then read by index.
 */
#include "core/flint/nmod_poly.hpp"

#include "core/flint/word_prime.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

void NmodPolyOps::init(Raw* v, uint64_t modulus) {
  if (modulus == 0) contract_fail("NmodPoly: modulus must be at least 1");
  nmod_poly_init(v, modulus);
}

void NmodPoly::set_coeff(uint64_t i, uint64_t value) {
  // FLINT expects a residue already below n: with n = 7, a value of 10 is stored as 3.
  nmod_poly_set_coeff_ui(v_, static_cast<slong>(i), value % v_->mod.n);
}

uint64_t NmodPolyFactor::factor(const NmodPoly& a) {
  if (a.is_zero()) contract_fail("NmodPolyFactor::factor: the zero polynomial has no factorisation");
  // Modulo a composite some nonzero leading coefficients have no inverse, as 2 modulo 6.
  if (!is_prime_u64(a.modulus())) contract_fail("NmodPolyFactor::factor: the modulus must be prime");
  return nmod_poly_factor(v_, a.get());
}

NmodPoly NmodPolyFactor::factor_poly(uint64_t modulus, size_t i) const {
  if (i >= count()) contract_fail("NmodPolyFactor: index out of range");
  // Reads p[i], so the index check must come first.
  if (modulus != v_->p[i].mod.n) contract_fail("NmodPolyFactor: modulus differs from the factored polynomial's");
  NmodPoly p(modulus);
  nmod_poly_factor_get_poly(p.get_mutable(), v_, static_cast<slong>(i));
  return p;
}

int32_t NmodPolyFactor::exponent(size_t i) const {
  if (i >= count()) contract_fail("NmodPolyFactor: index out of range");
  // The multiplicity of factor i: 2 for x + 1 in (x + 1)^2.
  return static_cast<int32_t>(v_->exp[i]);
}

}  // namespace quorvane
