/*
 * Adds, negates and multiplies divisor classes held as polynomial pairs (u, v). One shared routine
 * composes and reduces for plain addition, for addition that records its function, and through
 * plain addition for the double-and-add multiple, which also watches coefficient size. Composing
 * two reduced classes can leave u of degree up to 2g; the reduction loop brings it back to at most
 * g, relying on v staying reduced modulo the current u.
 */
#include "core/curves/mumford.hpp"

namespace quorvane {

namespace {

// A constant u has no roots, so v carries nothing; returning zero keeps the neutral class in the
// one form (1, 0).
template <Field F>
DensePoly<F> rem_or_zero(const F& field, const DensePoly<F>& v, const DensePoly<F>& u) {
  if (poly_degree(field, u) < 1) return {};
  return poly_rem(field, v, u);
}

// Every leading coefficient met here is a nonzero field element.
template <Field F>
DensePoly<F> monic(const F& field, const DensePoly<F>& p) {
  return std::move(*poly_try_monic(field, p));
}

template <Field F>
uint64_t class_bits(const F& field, const MumfordClass<F>& d) {
  uint64_t bits = 0;
  for (const DensePoly<F>* poly : {&d.u, &d.v}) {
    for (const FieldElement<F>& c : *poly) bits += field.size_bits(c);
  }
  return bits;
}

// Cantor's composition and reduction; the steps' functions go to
// `function` when one is given.
template <Field F>
MumfordClass<F> add_classes(const HyperellipticCurve<F>& curve, const MumfordClass<F>& a, const MumfordClass<F>& b,
                            MumfordStepFunction<F>* function) {
  const F& k = curve.field;
  // Composition: d = gcd(u1, u2, v1 + v2) = s1·u1 + s2·u2 + s3·(v1 + v2).
  const PolyXgcd<F> first = poly_xgcd(k, a.u, b.u);
  const PolyXgcd<F> second = poly_xgcd(k, first.g, poly_add(k, a.v, b.v));
  const DensePoly<F>& d = second.g;
  const DensePoly<F> s1 = poly_mul(k, second.s, first.s);
  const DensePoly<F> s2 = poly_mul(k, second.s, first.t);
  const DensePoly<F>& s3 = second.t;
  // Dividing by d² removes the shared part from both classes. For (x0, y0) plus (x0, −y0), v1 + v2
  // = 0 and the gcd is X − x0, so u = 1, the neutral class. Doubling a point with 2·y0 ≠ 0 has gcd
  // 1 and u = (X − x0)².
  DensePoly<F> u = monic(k, poly_divrem(k, poly_mul(k, a.u, b.u), poly_mul(k, d, d)).quotient);
  DensePoly<F> w = poly_add(k, poly_mul(k, s1, poly_mul(k, a.u, b.v)), poly_mul(k, s2, poly_mul(k, b.u, a.v)));
  w = poly_add(k, w, poly_mul(k, s3, poly_add(k, poly_mul(k, a.v, b.v), curve.f)));
  DensePoly<F> v = rem_or_zero(k, poly_divrem(k, w, d).quotient, u);
  // The cancelled pairs (α, β) + (α, −β) are the divisor of X − α each.
  if (function != nullptr && poly_degree(k, d) >= 1) function->num.push_back({d, {}});
  // Reduction: each step trades u for (f − v²)/u, of degree at least two lower;
  // div(Y − v) = D(u, v) + D(u′, v), and D(u′, v) + D(u′, −v) = div(u′).
  while (!u.empty() && static_cast<uint64_t>(poly_degree(k, u)) > curve.genus) {
    // The division is exact because v² ≡ f modulo u. In genus 2, u of degree 4 comes with v of
    // degree at most 3, so f − v² has degree at most 6 and the next u at most 2: one step is
    // enough.
    DensePoly<F> next = monic(k, poly_divrem(k, poly_sub(k, curve.f, poly_mul(k, v, v)), u).quotient);
    if (function != nullptr) {
      // Recorded before u and v are replaced, since the factor Y − v needs the v that belongs to
      // the old u.
      function->num.push_back({poly_neg(k, v), DensePoly<F>{k.one()}});
      function->den.push_back({next, {}});
    }
    u = std::move(next);
    v = rem_or_zero(k, poly_neg(k, v), u);
  }
  u = monic(k, u);
  v = rem_or_zero(k, v, u);
  return {std::move(u), std::move(v)};
}

}  // namespace

// Negation flips the sign of y at each point and leaves the x-coordinates, hence u, alone.
template <Field F>
MumfordClass<F> mumford_neg(const F& field, const MumfordClass<F>& d) {
  return {poly_trim(field, d.u), rem_or_zero(field, poly_neg(field, d.v), d.u)};
}

template <Field F>
MumfordClass<F> mumford_add(const HyperellipticCurve<F>& curve, const MumfordClass<F>& a, const MumfordClass<F>& b) {
  // The cast lets F be deduced; a bare nullptr would fail template deduction.
  return add_classes(curve, a, b, static_cast<MumfordStepFunction<F>*>(nullptr));
}

template <Field F>
MumfordClass<F> mumford_add_with_function(const HyperellipticCurve<F>& curve, const MumfordClass<F>& a,
                                          const MumfordClass<F>& b, MumfordStepFunction<F>& function) {
  return add_classes(curve, a, b, &function);
}

// Reads k from its lowest bit, with base holding D, 2D, 4D and so on. For k = 5, acc becomes D,
// base goes to 2D and then 4D, and acc becomes 5D, which charges four units.
template <Field F>
std::optional<MumfordClass<F>> mumford_try_mul(const HyperellipticCurve<F>& curve, uint64_t k,
                                               const MumfordClass<F>& d, uint64_t max_bits, Budget* budget) {
  const F& field = curve.field;
  MumfordClass<F> acc = mumford_neutral(field);
  MumfordClass<F> base = d;
  while (k > 0) {
    if (k & 1) {
      charge(budget);
      acc = mumford_add(curve, acc, base);
      if (class_bits(field, acc) > max_bits) return std::nullopt;
    }
    k >>= 1;
    // Stops before a doubling that no remaining bit would use, which could also pass max_bits and
    // lose a finished result.
    if (k == 0) break;
    charge(budget);
    base = mumford_add(curve, base, base);
    if (class_bits(field, base) > max_bits) return std::nullopt;
  }
  if (mumford_is_neutral(acc)) return mumford_neutral(field);
  return acc;
}

// The template bodies live here, so other source files can link only against the instantiations
// listed; a further field needs its own lines.
template MumfordFp mumford_neg(const PrimeField&, const MumfordFp&);
template MumfordQ mumford_neg(const RationalField&, const MumfordQ&);
template MumfordFp mumford_add(const HyperellipticFp&, const MumfordFp&, const MumfordFp&);
template MumfordQ mumford_add(const HyperellipticQ&, const MumfordQ&, const MumfordQ&);
template MumfordQ mumford_add_with_function(const HyperellipticQ&, const MumfordQ&, const MumfordQ&,
                                            MumfordStepFunction<RationalField>&);
template std::optional<MumfordFp> mumford_try_mul(const HyperellipticFp&, uint64_t, const MumfordFp&, uint64_t,
                                                   Budget*);
template std::optional<MumfordQ> mumford_try_mul(const HyperellipticQ&, uint64_t, const MumfordQ&, uint64_t,
                                                  Budget*);

}  // namespace quorvane
