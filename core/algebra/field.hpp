// The Field interface: what a coefficient field offers the dense polynomial
// algorithms (core/algebra/dense_poly.hpp) and the linear solver
// (core/algebra/linear_solve.hpp), which are written once over it. A field
// is a Ring (core/algebra/ring.hpp) with equality, inverses and the integers.
//
// Contract: a field is a context value (empty for Q; the modulus for an
// algebraic extension) and an element type. Elements are plain values that
// own their parts; every operation reads its arguments and returns a new
// value, so elements are copied freely and never shared. The operations:
//   eq(a, b), add(a, b), inv(a) (absent exactly for zero), mul(a, b), neg(a),
//   one(), sub(a, b), zero(), is_zero(a), from_i64(n) (n · 1, −2^63 included),
//   size_bits(a): the storage the element needs, in bits, which the powers
//   compare against their caps before they grow.
// Nothing fails except inv on zero, which is absent rather than an error.
//
// A field may also offer fused updates (add_to, sub_product, add_product:
// r += a, r −= a·b, r += a·b with a reusable scratch element); the helpers
// below fall back to the plain operations when it does not.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/ring.hpp"

namespace quorvane {

template <class F>
concept Field = Ring<F> &&
                requires(const F& f, const typename F::Element& a, const typename F::Element& b, int64_t n) {
                  { f.eq(a, b) } -> std::same_as<bool>;
                  { f.inv(a) } -> std::same_as<std::optional<typename F::Element>>;
                  { f.from_i64(n) } -> std::same_as<typename F::Element>;
                  { f.size_bits(a) } -> std::same_as<uint64_t>;
                };

template <class F>
using FieldElement = typename F::Element;

// A dense polynomial over F: the coefficient of x^i at index i. Canonical
// arrays have no trailing zero coefficient, so zero is the empty array.
template <class F>
using DensePoly = std::vector<typename F::Element>;

// r += a.
template <Field F>
void field_add_to(const F& f, FieldElement<F>& r, const FieldElement<F>& a) {
  if constexpr (requires { f.add_to(r, a); }) {
    f.add_to(r, a);
  } else {
    r = f.add(r, a);
  }
}

// r −= a · b; `scratch` is the field's to reuse between calls.
template <Field F>
void field_sub_product(const F& f, FieldElement<F>& r, const FieldElement<F>& a, const FieldElement<F>& b,
                       FieldElement<F>& scratch) {
  if constexpr (requires { f.sub_product(r, a, b, scratch); }) {
    f.sub_product(r, a, b, scratch);
  } else {
    r = f.sub(r, f.mul(a, b));
  }
}

// r += a · b; `scratch` as above.
template <Field F>
void field_add_product(const F& f, FieldElement<F>& r, const FieldElement<F>& a, const FieldElement<F>& b,
                       FieldElement<F>& scratch) {
  if constexpr (requires { f.add_product(r, a, b, scratch); }) {
    f.add_product(r, a, b, scratch);
  } else {
    r = f.add(r, f.mul(a, b));
  }
}

}  // namespace quorvane
