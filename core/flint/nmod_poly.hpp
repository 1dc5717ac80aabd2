// Owning handles of FLINT polynomials modulo a word-size modulus and of their
// factor lists.
//
// Contract: an NmodPoly owns one initialised nmod_poly and its modulus n
// (n >= 1, fixed at creation; n = 0 is a ContractViolation). Coefficients are
// residues in [0, n). Factorisation needs a prime modulus and a nonzero
// polynomial; both are checked before FLINT is called (ContractViolation).
#pragma once

#include <flint/nmod_poly.h>
#include <flint/nmod_poly_factor.h>

#include <cstdint>

namespace quorvane {

class NmodPoly {
 public:
  explicit NmodPoly(uint64_t modulus);
  NmodPoly(const NmodPoly& other);
  NmodPoly(NmodPoly&& other) noexcept;
  NmodPoly& operator=(const NmodPoly&) = delete;
  NmodPoly& operator=(NmodPoly&&) = delete;
  ~NmodPoly() { nmod_poly_clear(v_); }

  uint64_t modulus() const noexcept { return v_->mod.n; }
  int64_t degree() const noexcept { return nmod_poly_degree(v_); }
  bool is_zero() const noexcept { return nmod_poly_length(v_) == 0; }
  uint64_t coeff(uint64_t i) const noexcept { return nmod_poly_get_coeff_ui(v_, static_cast<slong>(i)); }
  // `value` is reduced modulo n first.
  void set_coeff(uint64_t i, uint64_t value);

  const nmod_poly_struct* get() const noexcept { return v_; }
  nmod_poly_struct* get_mutable() noexcept { return v_; }

 private:
  nmod_poly_t v_;
};

class NmodPolyFactor {
 public:
  NmodPolyFactor() noexcept { nmod_poly_factor_init(f_); }
  NmodPolyFactor(const NmodPolyFactor&) = delete;
  NmodPolyFactor& operator=(const NmodPolyFactor&) = delete;
  ~NmodPolyFactor() { nmod_poly_factor_clear(f_); }

  // Fills the list with the monic irreducible factors of `a`; returns its
  // leading coefficient. `a` nonzero with a prime modulus (ContractViolation).
  uint64_t factor(const NmodPoly& a);
  size_t count() const noexcept { return f_->num > 0 ? static_cast<size_t>(f_->num) : 0; }
  // Factor i modulo n (ContractViolation beyond count()).
  NmodPoly factor_poly(uint64_t modulus, size_t i) const;
  int32_t exponent(size_t i) const;

 private:
  nmod_poly_factor_t f_;
};

}  // namespace quorvane
