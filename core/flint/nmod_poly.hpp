// Owning handles of FLINT polynomials modulo a word-size modulus and of their
// factor lists.
//
// Contract: an NmodPoly owns one initialised nmod_poly and its modulus n
// (n >= 1, fixed at creation; n = 0 is a ContractViolation), through the
// owner template (core/flint/owner.hpp): copied and moved, never assigned. Coefficients are
// residues in [0, n). Factorisation needs a prime modulus and a nonzero
// polynomial; both are checked before FLINT is called (ContractViolation).
#pragma once

#include <flint/nmod_poly.h>
#include <flint/nmod_poly_factor.h>

#include <cstdint>

#include "core/flint/owner.hpp"

namespace quorvane {

// FLINT's polynomials modulo a word, for the owner template: a copy or a move
// starts from the source's modulus; they are not assigned.
struct NmodPolyOps {
  using Raw = nmod_poly_struct;
  // n = 0 is a ContractViolation.
  static void init(Raw* v, uint64_t modulus);
  static void clear(Raw* v) noexcept { nmod_poly_clear(v); }
  static void init_copy(Raw* v, const Raw* o) noexcept {
    nmod_poly_init_preinv(v, o->mod.n, o->mod.ninv);
    nmod_poly_set(v, o);
  }
  static void init_moved(Raw* v, Raw* o) noexcept {
    nmod_poly_init_preinv(v, o->mod.n, o->mod.ninv);
    nmod_poly_swap(v, o);
  }
};

class NmodPoly : public FlintOwner<NmodPoly, NmodPolyOps> {
 public:
  explicit NmodPoly(uint64_t modulus) : FlintOwner(modulus) {}
  using FlintOwner::get;
  using FlintOwner::get_mutable;

  uint64_t modulus() const noexcept { return v_->mod.n; }
  int64_t degree() const noexcept { return nmod_poly_degree(v_); }
  bool is_zero() const noexcept { return nmod_poly_length(v_) == 0; }
  uint64_t coeff(uint64_t i) const noexcept { return nmod_poly_get_coeff_ui(v_, static_cast<slong>(i)); }
  // `value` is reduced modulo n first.
  void set_coeff(uint64_t i, uint64_t value);

};

struct NmodPolyFactorOps {
  using Raw = nmod_poly_factor_struct;
  QUORVANE_FLINT_LIFETIME(nmod_poly_factor)
};

class NmodPolyFactor : public FlintOwner<NmodPolyFactor, NmodPolyFactorOps> {
 public:
  NmodPolyFactor() noexcept = default;

  // Fills the list with the monic irreducible factors of `a`; returns its
  // leading coefficient. `a` nonzero with a prime modulus (ContractViolation).
  uint64_t factor(const NmodPoly& a);
  size_t count() const noexcept { return v_->num > 0 ? static_cast<size_t>(v_->num) : 0; }
  // Factor i modulo n (ContractViolation beyond count()).
  NmodPoly factor_poly(uint64_t modulus, size_t i) const;
  int32_t exponent(size_t i) const;
};

}  // namespace quorvane
