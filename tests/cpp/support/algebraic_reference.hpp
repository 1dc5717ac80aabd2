// Independent references for number-field arithmetic: Antic's number fields
// and Calcium's exact algebraic numbers, each value held by a small owner that
// clears it. Only tests use them.
#pragma once

#include <span>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/flint/companions.hpp"
#include "core/flint/rat_poly.hpp"

#include <flint/fmpq.h>
#include <flint/fmpz.h>
#include <flint/fmpz_poly.h>

namespace quorvane::test {

// The numerator and denominator are copied into the result's own GMP integers, so the caller may
// clear q straight afterwards, as reduce_to_rational does.
inline BigRat rational_from_fmpq(const fmpq_t q) {
  BigRat r;
  fmpz_get_mpz(mpq_numref(r.get_mutable()), fmpq_numref(q));
  fmpz_get_mpz(mpq_denref(r.get_mutable()), fmpq_denref(q));
  mpq_canonicalize(r.get_mutable());
  return r;
}

// Owns one nf_t from nf_init to nf_clear. Copying is deleted because two owners would clear the
// same storage.
class AnticField {
 public:
  explicit AnticField(const QPoly& modulus) {
    FlintRatPoly m = FlintRatPoly::from_rationals(std::span<const BigRat>(modulus));
    nf_init(nf_, m.get());
  }
  AnticField(const AnticField&) = delete;
  AnticField& operator=(const AnticField&) = delete;
  ~AnticField() { nf_clear(nf_); }
  const nf_struct* get() const { return nf_; }

 private:
  nf_t nf_;
};

class AnticElement {
 public:
  AnticElement(const AnticField& k, const QPoly& coords) : k_(k) {
    nf_elem_init(a_, k_.get());
    FlintRatPoly p = FlintRatPoly::from_rationals(std::span<const BigRat>(coords));
    nf_elem_set_fmpq_poly(a_, p.get(), k_.get());
  }
  AnticElement(const AnticElement&) = delete;
  AnticElement& operator=(const AnticElement&) = delete;
  ~AnticElement() { nf_elem_clear(a_, k_.get()); }

  QPoly coordinates() const {
    FlintRatPoly p;
    nf_elem_get_fmpq_poly(p.get_mutable(), a_, k_.get());
    return p.to_rationals();
  }
  QPoly inverse() const {
    // The empty coordinate list only gives r an initialised element over the same field;
    // nf_elem_inv overwrites it. The element being inverted must be nonzero.
    AnticElement r(k_, QPoly{});
    nf_elem_inv(r.a_, a_, k_.get());
    return r.coordinates();
  }
  BigRat norm() const { return reduce_to_rational(nf_elem_norm); }
  BigRat trace() const { return reduce_to_rational(nf_elem_trace); }

 private:
  // Norm and trace share the signature (result, element, field), so one helper handles the
  // temporary fmpq_t for both.
  template <class Op>
  BigRat reduce_to_rational(Op op) const {
    fmpq_t q;
    fmpq_init(q);
    op(q, a_, k_.get());
    BigRat r = rational_from_fmpq(q);
    fmpq_clear(q);
    return r;
  }

  // Held by reference and needed again by nf_elem_clear, so the field must outlive each of its
  // elements.
  const AnticField& k_;
  nf_elem_t a_;
};

// The minimal polynomial over Z (primitive, positive leading coefficient) of
// the element with these coordinates at one root of the modulus.
inline std::vector<BigInt> minimal_polynomial(const QPoly& modulus, const QPoly& coords) {
  FlintRatPoly m = FlintRatPoly::from_rationals(std::span<const BigRat>(modulus));
  fmpz_poly_t integral;
  fmpz_poly_init(integral);
  // Dropping the common denominator keeps the roots: x^2 - 1/2 becomes 2x^2 - 1.
  fmpq_poly_get_numerator(integral, m.get());
  const slong n = fmpz_poly_degree(integral);
  qqbar_ptr roots = _qqbar_vec_init(n);
  qqbar_roots_fmpz_poly(roots, integral, 0);
  qqbar_t value;
  qqbar_init(value);
  FlintRatPoly p = FlintRatPoly::from_rationals(std::span<const BigRat>(coords));
  // Evaluates at the first root, so the modulus needs degree at least 1. With an irreducible
  // modulus, any root gives the same minimal polynomial, since the values are conjugates.
  qqbar_evaluate_fmpq_poly(value, p.get(), roots);
  // Degree d needs d + 1 coefficients, constant term first: the element x modulo x^2 - 2 gives
  // {-2, 0, 1}.
  std::vector<BigInt> out(static_cast<size_t>(qqbar_degree(value) + 1));
  for (size_t i = 0; i < out.size(); ++i) {
    fmpz_get_mpz(out[i].get_mutable(), QQBAR_COEFFS(value) + i);
  }
  qqbar_clear(value);
  _qqbar_vec_clear(roots, n);
  fmpz_poly_clear(integral);
  return out;
}

}  // namespace quorvane::test
