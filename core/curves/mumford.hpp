// Divisor classes on the Jacobian of y^2 = f(x) (f monic of degree 2g + 1)
// in Mumford form, with the group law of Cantor's algorithm: composition by
// two extended gcds, then reduction to deg u ≤ g. Written once over a Field;
// the torsion decision uses it over F_p (PrimeField, word residues) to step
// multiples of a reduced class, and over Q to confirm an order exactly.
//
// Contract: a class (u, v) stands for the affine points (α, v(α)) at the
// roots α of u, minus deg u times the point at infinity. Every result has u
// monic, deg u ≤ g and v reduced modulo u (v = 0 when deg u = 0); arguments
// are read and never changed. Inputs are not validated: the caller hands
// classes of points that lie on the curve. The neutral class is u = 1, v = 0,
// and a class is neutral exactly when deg u = 0.
// - mumford_add_with_function also gives the function of the steps: D_a +
//   D_b = D_sum + div(h), h the product of its factors p(X) + q(X)·Y over
//   the denominators' (composition: the gcd d(X) of the cancelled pairs;
//   each reduction to (u′, −v mod u′): Y − v(X) over u′(X)). Added to an
//   integrand's log argument, these are the logarithm of a divisor built from
//   conjugate points.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/dense_poly.hpp"
#include "core/algebra/prime_field.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

template <Field F>
struct HyperellipticCurve {
  F field;
  DensePoly<F> f;  // monic, of degree 2·genus + 1
  uint64_t genus = 0;
};

template <Field F>
struct MumfordClass {
  DensePoly<F> u;
  DensePoly<F> v;
};

using HyperellipticFp = HyperellipticCurve<PrimeField>;
using HyperellipticQ = HyperellipticCurve<RationalField>;
using MumfordFp = MumfordClass<PrimeField>;
using MumfordQ = MumfordClass<RationalField>;

template <Field F>
MumfordClass<F> mumford_neutral(const F& field) {
  return {DensePoly<F>{field.one()}, {}};
}

template <Field F>
bool mumford_is_neutral(const MumfordClass<F>& d) {
  return d.u.size() <= 1;
}

// The class of the affine point (x, y): u = X − x, v = y.
template <Field F>
MumfordClass<F> mumford_point(const F& field, const FieldElement<F>& x, const FieldElement<F>& y) {
  MumfordClass<F> d{DensePoly<F>{field.neg(x), field.one()}, {}};
  if (!field.is_zero(y)) d.v.push_back(y);
  return d;
}

// −D = (u, −v mod u).
template <Field F>
MumfordClass<F> mumford_neg(const F& field, const MumfordClass<F>& d);

template <Field F>
MumfordClass<F> mumford_add(const HyperellipticCurve<F>& curve, const MumfordClass<F>& a, const MumfordClass<F>& b);

// p(X) + q(X)·Y.
template <Field F>
struct CurveLinearForm {
  DensePoly<F> p;
  DensePoly<F> q;
};

template <Field F>
struct MumfordStepFunction {
  std::vector<CurveLinearForm<F>> num;
  std::vector<CurveLinearForm<F>> den;
};

// mumford_add whose steps' function is appended to `function`.
template <Field F>
MumfordClass<F> mumford_add_with_function(const HyperellipticCurve<F>& curve, const MumfordClass<F>& a,
                                          const MumfordClass<F>& b, MumfordStepFunction<F>& function);

// k·D by double-and-add (k = 0 gives the neutral class). Absent when a
// partial result's coefficients pass `max_bits` in total (their size_bits,
// so only fields whose elements grow, such as Q, ever stop). The budget is
// charged one unit per addition.
template <Field F>
std::optional<MumfordClass<F>> mumford_try_mul(const HyperellipticCurve<F>& curve, uint64_t k,
                                               const MumfordClass<F>& d, uint64_t max_bits,
                                               Budget* budget = nullptr);

template <Field F>
MumfordClass<F> mumford_mul(const HyperellipticCurve<F>& curve, uint64_t k, const MumfordClass<F>& d,
                            Budget* budget = nullptr) {
  return std::move(*mumford_try_mul(curve, k, d, ~uint64_t(0), budget));
}

// The forms over F_p and over Q under their own names.
inline MumfordFp mumford_point_fp(uint64_t p, uint64_t x, uint64_t y) {
  const PrimeField field{p};
  return mumford_point(field, field.from_u64(x), field.from_u64(y));
}
inline MumfordFp mumford_neg_fp(uint64_t p, const MumfordFp& d) { return mumford_neg(PrimeField{p}, d); }
inline MumfordFp mumford_add_fp(const HyperellipticFp& curve, const MumfordFp& a, const MumfordFp& b) {
  return mumford_add(curve, a, b);
}
inline MumfordFp mumford_mul_fp(const HyperellipticFp& curve, uint64_t k, const MumfordFp& d) {
  return mumford_mul(curve, k, d);
}
inline MumfordQ mumford_add_q(const HyperellipticQ& curve, const MumfordQ& a, const MumfordQ& b) {
  return mumford_add(curve, a, b);
}
inline MumfordQ mumford_mul_q(const HyperellipticQ& curve, uint64_t k, const MumfordQ& d) {
  return mumford_mul(curve, k, d);
}

extern template MumfordFp mumford_neg(const PrimeField&, const MumfordFp&);
extern template MumfordQ mumford_neg(const RationalField&, const MumfordQ&);
extern template MumfordFp mumford_add(const HyperellipticFp&, const MumfordFp&, const MumfordFp&);
extern template MumfordQ mumford_add(const HyperellipticQ&, const MumfordQ&, const MumfordQ&);
extern template MumfordQ mumford_add_with_function(const HyperellipticQ&, const MumfordQ&, const MumfordQ&,
                                                   MumfordStepFunction<RationalField>&);
extern template std::optional<MumfordFp> mumford_try_mul(const HyperellipticFp&, uint64_t, const MumfordFp&,
                                                          uint64_t, Budget*);
extern template std::optional<MumfordQ> mumford_try_mul(const HyperellipticQ&, uint64_t, const MumfordQ&, uint64_t,
                                                         Budget*);

}  // namespace quorvane
