// The ring interfaces generic algorithms are written over: a ring, an
// integral domain with exact division, and a Euclidean domain. The field
// (core/algebra/field.hpp) refines the ring.
//
// Contract: as for a field, a ring is a context value (empty for Z and Q[x],
// the variables of a polynomial ring) and an element type. Elements are plain
// values that own their parts; every operation reads its arguments and
// returns a new value. The operations:
// - Ring: zero(), one(), is_zero(a), add(a, b), sub(a, b), mul(a, b), neg(a).
// - IntegralDomain: divexact(a, b), the quotient of a by a nonzero b that
//   divides it (the caller's promise: fraction-free elimination divides only
//   where Sylvester's identity says the division is exact).
// - EuclideanDomain: elements compare with ==; quotient_if_divides(a, p), a/p
//   when the nonzero p divides a, else absent; xgcd(a, b) → {g, s, t} with
//   s·a + t·b = g, g the normalised gcd; exquo(a, g), the exact quotient
//   (checked: a remainder is a broken contract); normalizing_unit(a) for a
//   nonzero a, the unit whose product with a is the normalised associate
//   (non-negative integers, monic polynomials), absent when a is normalised.
#pragma once

#include <concepts>
#include <optional>

namespace quorvane {

template <class R>
concept Ring = std::copyable<typename R::Element> &&
               requires(const R& r, const typename R::Element& a, const typename R::Element& b) {
                 { r.zero() } -> std::same_as<typename R::Element>;
                 { r.one() } -> std::same_as<typename R::Element>;
                 { r.is_zero(a) } -> std::same_as<bool>;
                 { r.add(a, b) } -> std::same_as<typename R::Element>;
                 { r.sub(a, b) } -> std::same_as<typename R::Element>;
                 { r.mul(a, b) } -> std::same_as<typename R::Element>;
                 { r.neg(a) } -> std::same_as<typename R::Element>;
               };

template <class R>
using RingElement = typename R::Element;

template <class R>
concept IntegralDomain = Ring<R> && requires(const R& r, const typename R::Element& a, const typename R::Element& b) {
  { r.divexact(a, b) } -> std::same_as<typename R::Element>;
};

template <class R>
concept EuclideanDomain =
    Ring<R> && std::equality_comparable<typename R::Element> &&
    requires(const R& r, const typename R::Element& a, const typename R::Element& b) {
      { r.quotient_if_divides(a, b) } -> std::same_as<std::optional<typename R::Element>>;
      { r.xgcd(a, b).g } -> std::convertible_to<typename R::Element>;
      { r.xgcd(a, b).s } -> std::convertible_to<typename R::Element>;
      { r.xgcd(a, b).t } -> std::convertible_to<typename R::Element>;
      { r.exquo(a, b) } -> std::same_as<typename R::Element>;
      { r.normalizing_unit(a) } -> std::same_as<std::optional<typename R::Element>>;
    };

}  // namespace quorvane
