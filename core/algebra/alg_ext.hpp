// Simple algebraic extensions F[y]/(m(y)) of any Field F, themselves a Field.
//
// Contract: the extension holds the base field and the modulus m, a dense
// polynomial over F stored trimmed; a zero modulus is a ContractViolation
// "division by the zero polynomial" when the extension is built. An element is
// a dense polynomial in y over F; every operation that makes an element
// returns it reduced modulo m and trimmed, so elements are canonical and eq
// and is_zero compare without reducing. The structure is a field when m is
// irreducible; nothing here checks that (NumberField does), and with a
// reducible m inv is absent for the zero divisors. A modulus of degree 0
// makes every element zero.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "core/algebra/dense_poly.hpp"
#include "core/algebra/field.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

template <Field F>
class AlgExt {
 public:
  using Element = DensePoly<F>;

  AlgExt(F base, DensePoly<F> modulus) : base_(std::move(base)), modulus_(poly_trim(base_, std::move(modulus))) {
    if (modulus_.empty()) contract_fail("division by the zero polynomial");
    if (!base_.eq(modulus_.back(), base_.one())) {
      lc_inv_ = base_.inv(modulus_.back());
      if (!lc_inv_) contract_fail("leading coefficient of a field element is invertible");
    }
  }

  const F& base() const noexcept { return base_; }
  const DensePoly<F>& modulus() const noexcept { return modulus_; }
  // deg m: the dimension of the extension over F.
  int64_t degree() const noexcept { return static_cast<int64_t>(modulus_.size()) - 1; }

  // The remainder of p modulo m.
  Element reduce(Element p) const {
    dense_detail::divide_in_place(base_, p, modulus_, lc_inv_, static_cast<Element*>(nullptr));
    return p;
  }
  Element from_base(FieldElement<F> c) const { return reduce(Element{std::move(c)}); }
  Element from_i64(int64_t n) const { return from_base(base_.from_i64(n)); }

  bool eq(const Element& a, const Element& b) const { return poly_eq(base_, a, b); }
  Element add(const Element& a, const Element& b) const { return reduce(poly_add(base_, a, b)); }
  Element sub(const Element& a, const Element& b) const { return reduce(poly_sub(base_, a, b)); }
  Element mul(const Element& a, const Element& b) const { return reduce(poly_mul(base_, a, b)); }
  Element neg(const Element& a) const { return reduce(poly_neg(base_, a)); }
  // 1/a through the extended Euclidean algorithm with m; absent unless
  // gcd(a, m) = 1 (a = 0 included).
  std::optional<Element> inv(const Element& a) const { return poly_inv_mod(base_, a, modulus_); }
  Element one() const { return from_i64(1); }
  Element zero() const { return Element{}; }
  bool is_zero(const Element& a) const { return poly_degree(base_, a) < 0; }
  // Fused updates for the dense algorithms' inner loops: the product is
  // accumulated into r coefficient by coefficient and r reduced once, with no
  // intermediate element. scratch[0] serves the base field's own fused forms.
  void add_to(Element& r, const Element& a) const {
    if (r.size() < a.size()) r.resize(a.size(), base_.zero());
    for (size_t i = 0; i < a.size(); ++i) field_add_to(base_, r[i], a[i]);
    r = reduce(std::move(r));
  }
  void sub_product(Element& r, const Element& a, const Element& b, Element& scratch) const {
    accumulate_product(r, a, b, scratch, true);
  }
  void add_product(Element& r, const Element& a, const Element& b, Element& scratch) const {
    accumulate_product(r, a, b, scratch, false);
  }

  uint64_t size_bits(const Element& a) const {
    uint64_t bits = 0;
    for (const auto& c : a) bits += base_.size_bits(c);
    return bits;
  }

 private:
  void accumulate_product(Element& r, const Element& a, const Element& b, Element& scratch, bool subtract) const {
    if (a.empty() || b.empty()) return;
    if (r.size() < a.size() + b.size() - 1) r.resize(a.size() + b.size() - 1, base_.zero());
    if (scratch.empty()) scratch.push_back(base_.zero());
    for (size_t i = 0; i < a.size(); ++i) {
      if (base_.is_zero(a[i])) continue;
      for (size_t j = 0; j < b.size(); ++j) {
        if (subtract) {
          field_sub_product(base_, r[i + j], a[i], b[j], scratch[0]);
        } else {
          field_add_product(base_, r[i + j], a[i], b[j], scratch[0]);
        }
      }
    }
    r = reduce(std::move(r));
  }

  F base_;
  DensePoly<F> modulus_;
  std::optional<FieldElement<F>> lc_inv_;  // absent for a monic modulus
};

}  // namespace quorvane
