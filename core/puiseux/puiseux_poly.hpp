// Polynomials in rational powers of x and integer powers of y over a field,
// the working form of the Newton–Puiseux recursion, with the substitutions it
// makes: y → y + c (shift_y), y → x^s·(c + y) followed by division by the
// lowest power of x (puiseux_substitute), and that division alone
// (strip_x_power). Written once over any Field of characteristic zero; the
// rational instance is PuiseuxPoly, the number-field one lives with the
// algebraic expansions.
//
// Contract: a polynomial is a value whose keys (SupportPoint) are strictly
// increasing and whose coefficients are nonzero: every operation that builds
// one adds the coefficients of equal keys and drops zero sums. Operations
// read their arguments and return new values. A substitution whose estimated
// result passes kMaxPowerBits is refused before it is built, and a dense
// polynomial in y above the dense degree cap likewise (LimitExceeded).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/base/contract.hpp"
#include "core/puiseux/binomial_expansion.hpp"
#include "core/puiseux/newton_polygon.hpp"

namespace quorvane {

template <class E>
struct PuiseuxEntry {
  SupportPoint key;
  E coefficient;
};

template <Field F>
class PuiseuxPolyOver {
 public:
  using Element = FieldElement<F>;
  using Entry = PuiseuxEntry<Element>;

  PuiseuxPolyOver() = default;

  // The polynomial Σ coefficient·x^v·y^j of entries in any order; equal keys
  // add up and zero sums are dropped.
  static PuiseuxPolyOver collect(const F& field, std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    PuiseuxPolyOver out;
    out.keys_.reserve(entries.size());
    out.coefficients_.reserve(entries.size());
    for (Entry& e : entries) {
      if (!out.keys_.empty() && out.keys_.back() == e.key) {
        field_add_to(field, out.coefficients_.back(), e.coefficient);
        continue;
      }
      out.drop_zero_tail(field);
      out.keys_.push_back(std::move(e.key));
      out.coefficients_.push_back(std::move(e.coefficient));
    }
    out.drop_zero_tail(field);
    return out;
  }

  bool empty() const noexcept { return keys_.empty(); }
  size_t size() const noexcept { return keys_.size(); }
  // Keys ascending, and the coefficient of keys()[i] at coefficients()[i].
  std::span<const SupportPoint> keys() const noexcept { return keys_; }
  std::span<const Element> coefficients() const noexcept { return coefficients_; }

  // The coefficient of `key`, or null when the key is absent.
  const Element* find(const SupportPoint& key) const {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    if (it == keys_.end() || !(*it == key)) return nullptr;
    return &coefficients_[static_cast<size_t>(it - keys_.begin())];
  }

  uint32_t lowest_y_degree() const noexcept {
    uint32_t m = UINT32_MAX;
    for (const SupportPoint& k : keys_) m = std::min(m, k.y_degree);
    return keys_.empty() ? 0 : m;
  }
  uint32_t highest_y_degree() const noexcept {
    uint32_t m = 0;
    for (const SupportPoint& k : keys_) m = std::max(m, k.y_degree);
    return m;
  }

  // Division by y^m, m at most the lowest y-degree; the key order stays.
  void divide_by_y_power(uint32_t m) {
    if (m > lowest_y_degree()) contract_fail("PuiseuxPoly: division by a power of y that does not divide");
    for (SupportPoint& k : keys_) k.y_degree -= m;
  }
  // Division by x^μ, μ the smallest x-exponent (that of the first key); the
  // key order stays.
  void strip_x_power() {
    if (keys_.empty() || keys_.front().x_exponent.is_zero()) return;
    const BigRat mu = keys_.front().x_exponent;
    for (SupportPoint& k : keys_) k.x_exponent -= mu;
  }

  // Coefficients are canonical, so equal values are equal element by element.
  friend bool operator==(const PuiseuxPolyOver& a, const PuiseuxPolyOver& b) {
    return a.keys_ == b.keys_ && a.coefficients_ == b.coefficients_;
  }

 private:
  void drop_zero_tail(const F& field) {
    if (!coefficients_.empty() && field.is_zero(coefficients_.back())) {
      keys_.pop_back();
      coefficients_.pop_back();
    }
  }

  std::vector<SupportPoint> keys_;
  std::vector<Element> coefficients_;
};

using PuiseuxPoly = PuiseuxPolyOver<RationalField>;

// f(x, x^s·(c + y)) without dividing out any power of x: every entry
// ((v, j), a) gives ((v + j·s, k), C(j, k)·c^(j−k)·a) for k = 0 … j.
template <Field F>
PuiseuxPolyOver<F> expand_substitution(const F& field, const PuiseuxPolyOver<F>& f, const BigRat& s,
                                        const FieldElement<F>& c) {
  const bool c_is_zero = field.is_zero(c);
  const uint32_t top = f.highest_y_degree();
  const uint64_t c_bits = field.size_bits(c);
  double bits = c_is_zero ? 0.0 : power_table_bits(top, c_bits);
  size_t count = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    const uint32_t j = f.keys()[i].y_degree;
    const uint64_t a_bits = field.size_bits(f.coefficients()[i]);
    bits += c_is_zero ? binomial_expansion_bits(0, 0, a_bits) : binomial_expansion_bits(j, c_bits, a_bits);
    count += c_is_zero ? 1 : static_cast<size_t>(j) + 1;
  }
  check_binomial_expansion_bits(bits);
  const std::vector<FieldElement<F>> powers = c_is_zero ? std::vector<FieldElement<F>>{} : power_table(field, c, top);
  std::vector<PuiseuxEntry<FieldElement<F>>> entries;
  entries.reserve(count);
  const bool shifts_x = !s.is_zero();
  for (size_t i = 0; i < f.size(); ++i) {
    const SupportPoint& key = f.keys()[i];
    BigRat v = key.x_exponent;
    if (shifts_x) v += s * BigRat::from_i64(static_cast<int64_t>(key.y_degree));
    for_each_binomial_term(field, key.y_degree, f.coefficients()[i], powers, c_is_zero,
                           [&](uint32_t k, FieldElement<F> t) {
                             entries.push_back({SupportPoint{v, k}, std::move(t)});
                           });
  }
  return PuiseuxPolyOver<F>::collect(field, std::move(entries));
}

// f(x, x^s·(c + y)) divided by the lowest power of x in it.
template <Field F>
PuiseuxPolyOver<F> substitute_branch(const F& field, const PuiseuxPolyOver<F>& f, const BigRat& s,
                                     const FieldElement<F>& c) {
  PuiseuxPolyOver<F> g = expand_substitution(field, f, s, c);
  g.strip_x_power();
  return g;
}

// The polynomial in y of the edge's points, divided by the power of y at the
// edge's left end: y-degree − lowest → the sum of the coefficients there.
// Every edge point must be a key of f.
template <Field F>
std::map<uint32_t, FieldElement<F>> edge_coefficients(const F& field, const PuiseuxPolyOver<F>& f,
                                                      const NewtonEdge& edge) {
  uint32_t low = UINT32_MAX;
  for (const SupportPoint& p : edge.points) low = std::min(low, p.y_degree);
  std::map<uint32_t, FieldElement<F>> out;
  for (const SupportPoint& p : edge.points) {
    const FieldElement<F>* a = f.find(p);
    if (a == nullptr) contract_fail("PuiseuxPoly: an edge point is a term of the polynomial");
    auto [it, fresh] = out.try_emplace(p.y_degree - low, *a);
    if (!fresh) field_add_to(field, it->second, *a);
  }
  return out;
}

// The dense list of a map y-degree → coefficient: length largest key + 1,
// zeros between; empty for the empty map. A largest key above the dense
// degree cap is refused (LimitExceeded).
template <Field F>
DensePoly<F> dense_polynomial(const F& field, const std::map<uint32_t, FieldElement<F>>& coefficients) {
  if (coefficients.empty()) return {};
  const uint32_t top = coefficients.rbegin()->first;
  check_field_poly_degree(top);
  DensePoly<F> dense(static_cast<size_t>(top) + 1, field.zero());
  for (const auto& [j, a] : coefficients) dense[j] = a;
  return dense;
}

// --- the rational instance ------------------------------------------------------

// f(x, y + c); c = 0 gives an equal copy.
PuiseuxPoly shift_y(const PuiseuxPoly& f, const BigRat& c);
// f(x, x^s·(c + y)) divided by the lowest power of x in it.
PuiseuxPoly puiseux_substitute(const PuiseuxPoly& f, const BigRat& s, const BigRat& c);
// f divided by x^μ, μ its smallest x-exponent.
PuiseuxPoly strip_x_power(PuiseuxPoly f);
// dense_polynomial over Q.
QPoly dense_coefficients(const std::map<uint32_t, BigRat>& coefficients);
// f(0, y) as a dense list: the terms of x-exponent 0.
QPoly y_polynomial_at_zero(const PuiseuxPoly& f);

}  // namespace quorvane
