// Towers of quadratic extensions Q(√d_1)(√d_2)…(√d_L) as a Field: the exact
// numbers that solving polynomials of degree at most 2 one after another
// produces, with a decision whether an element is a square there.
//
// Contract:
// - Level k (1-based) adjoins a square root g_k of its radicand d_k, an
//   element of level k − 1 that is neither zero nor a square there (the
//   caller's promise, checked by sqrt before adjoin), so every level is a
//   field of degree 2 over the one below and inv(a) exists for every a ≠ 0.
// - An element is a list of rationals, its coordinates on the products of
//   generators: index i stands for the product of the g_k whose bit k − 1 is
//   set in i. The list is canonical: empty for zero, else of length 2^j with
//   j the least level that holds the element (a rational is one entry).
//   Elements of a tower are elements of every tower adjoined to it, as they
//   stand; eq and is_zero compare lists.
// - sqrt(a) is a square root of a in the tower, absent when a is not a
//   square there (decided exactly, denesting included: 3 + 2·√2 is
//   (1 + √2)^2); the root of a rational square is its non-negative root.
// - Past kMaxTowerLevels levels adjoin throws LimitExceeded: an element of
//   level L holds 2^L rationals and a product costs 3^L rational products,
//   and back-substitution keeps one tower per branch (up to 2^L of them).
//   Nothing else fails; a tower is an immutable value, cheap to copy for
//   towers this short.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/algebra/field.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

inline constexpr size_t kMaxTowerLevels = 8;

class QuadraticTower {
 public:
  using Element = std::vector<BigRat>;

  QuadraticTower() = default;  // Q itself

  size_t levels() const noexcept { return radicands_.size(); }
  // d_k for k in 1..levels().
  const Element& radicand(size_t k) const { return radicands_.at(k - 1); }
  // The tower with a square root of d adjoined as level levels() + 1.
  QuadraticTower adjoin(Element d) const;
  // g_k as an element (k in 1..levels()).
  Element generator(size_t k) const;

  Element from_rational(const BigRat& q) const;
  // The rational value of an element of level 0 (empty or one entry).
  static std::optional<BigRat> rational_value(const Element& a);
  std::optional<Element> sqrt(const Element& a) const;

  // --- the Field operations -----------------------------------------------------------
  bool eq(const Element& a, const Element& b) const { return a == b; }
  bool is_zero(const Element& a) const { return a.empty(); }
  Element zero() const { return {}; }
  Element one() const { return from_i64(1); }
  Element from_i64(int64_t n) const { return from_rational(BigRat::from_i64(n)); }
  Element add(const Element& a, const Element& b) const;
  Element sub(const Element& a, const Element& b) const;
  Element neg(const Element& a) const;
  Element mul(const Element& a, const Element& b) const;
  std::optional<Element> inv(const Element& a) const;
  uint64_t size_bits(const Element& a) const;

  // a · q for a rational q.
  Element scale(const Element& a, const BigRat& q) const;

 private:
  using View = std::span<const BigRat>;
  Element mul_at(View a, View b) const;
  Element inv_at(View a) const;
  std::optional<Element> sqrt_at(View a, size_t level) const;

  std::vector<Element> radicands_;
};

static_assert(Field<QuadraticTower>);

}  // namespace quorvane
