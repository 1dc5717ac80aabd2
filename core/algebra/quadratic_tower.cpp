#include "core/algebra/quadratic_tower.hpp"

#include <algorithm>
#include <bit>
#include <string>

#include "core/algebra/expr_exact.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

namespace {

using View = std::span<const BigRat>;

// Drops the coordinates of levels the element does not use: the list
// becomes empty or of the least length 2^j that holds every nonzero entry.
void trim(QuadraticTower::Element& a) {
  size_t end = a.size();
  while (end > 0 && a[end - 1].is_zero()) --end;
  a.resize(end == 0 ? 0 : std::bit_ceil(end));
}

// The view without the coordinates of levels it does not use (halves of a
// canonical element need not be canonical themselves).
View trim_view(View a) {
  size_t end = a.size();
  while (end > 0 && a[end - 1].is_zero()) --end;
  return a.first(end == 0 ? 0 : std::bit_ceil(end));
}

// The least level that holds an element: log2 of its length.
size_t level_of(View a) { return a.size() <= 1 ? 0 : static_cast<size_t>(std::countr_zero(a.size())); }

// The two halves of an element of level `level` ≥ 1: a = lower + upper·g_level.
View lower_half(View a, size_t level) { return a.first(std::min(a.size(), size_t(1) << (level - 1))); }
View upper_half(View a, size_t level) {
  const size_t half = size_t(1) << (level - 1);
  return a.size() > half ? a.subspan(half) : View{};
}

// lower + upper·g_level as one canonical element.
QuadraticTower::Element join(QuadraticTower::Element lower, const QuadraticTower::Element& upper, size_t level) {
  if (upper.empty()) return lower;
  const size_t half = size_t(1) << (level - 1);
  lower.resize(half);
  lower.insert(lower.end(), upper.begin(), upper.end());
  lower.resize(2 * half);
  trim(lower);
  return lower;
}

QuadraticTower::Element add_views(View a, View b, bool subtract) {
  QuadraticTower::Element r(std::max(a.size(), b.size()));
  for (size_t i = 0; i < r.size(); ++i) {
    if (i < a.size()) r[i] = a[i];
    if (i < b.size()) r[i] = subtract ? r[i] - b[i] : r[i] + b[i];
  }
  trim(r);
  return r;
}

}  // namespace

QuadraticTower QuadraticTower::adjoin(Element d) const {
  if (levels() >= kMaxTowerLevels) {
    throw LimitExceeded("quadratic tower: more than " + std::to_string(kMaxTowerLevels) + " square roots");
  }
  if (d.empty() || level_of(d) > levels()) contract_fail("quadratic tower: a radicand outside the tower, or zero");
  QuadraticTower t = *this;
  t.radicands_.push_back(std::move(d));
  return t;
}

QuadraticTower::Element QuadraticTower::generator(size_t k) const {
  if (k == 0 || k > levels()) contract_fail("quadratic tower: no such level");
  Element g(size_t(1) << k);
  g[size_t(1) << (k - 1)] = BigRat::from_i64(1);
  return g;
}

QuadraticTower::Element QuadraticTower::from_rational(const BigRat& q) const {
  if (q.is_zero()) return {};
  return {q};
}

std::optional<BigRat> QuadraticTower::rational_value(const Element& a) {
  if (a.empty()) return BigRat();
  if (a.size() == 1) return a[0];
  return std::nullopt;
}

QuadraticTower::Element QuadraticTower::add(const Element& a, const Element& b) const { return add_views(a, b, false); }
QuadraticTower::Element QuadraticTower::sub(const Element& a, const Element& b) const { return add_views(a, b, true); }

QuadraticTower::Element QuadraticTower::neg(const Element& a) const {
  Element r = a;
  for (BigRat& c : r) c.negate();
  return r;
}

QuadraticTower::Element QuadraticTower::scale(const Element& a, const BigRat& q) const {
  if (q.is_zero()) return {};
  Element r = a;
  for (BigRat& c : r) c *= q;
  return r;
}

QuadraticTower::Element QuadraticTower::mul(const Element& a, const Element& b) const { return mul_at(a, b); }

// (a0 + a1·g)(b0 + b1·g) = a0·b0 + a1·b1·d + ((a0 + a1)(b0 + b1) − a0·b0 − a1·b1)·g:
// three products a level down where the upper halves are both present, at
// the least level that holds both operands.
QuadraticTower::Element QuadraticTower::mul_at(View a, View b) const {
  a = trim_view(a);
  b = trim_view(b);
  if (a.empty() || b.empty()) return {};
  const size_t level = std::max(level_of(a), level_of(b));
  if (level == 0) return {a[0] * b[0]};
  View a0 = lower_half(a, level), a1 = upper_half(a, level);
  View b0 = lower_half(b, level), b1 = upper_half(b, level);
  if (a1.empty() && b1.empty()) return mul_at(a0, b0);
  if (a1.empty()) return join(mul_at(a0, b0), mul_at(a0, b1), level);
  if (b1.empty()) return join(mul_at(a0, b0), mul_at(a1, b0), level);
  Element p0 = mul_at(a0, b0);
  Element p1 = mul_at(a1, b1);
  Element cross = mul_at(add_views(a0, a1, false), add_views(b0, b1, false));
  cross = sub(sub(cross, p0), p1);
  Element lower = add(p0, mul_at(p1, radicands_[level - 1]));
  return join(std::move(lower), cross, level);
}

std::optional<QuadraticTower::Element> QuadraticTower::inv(const Element& a) const {
  if (a.empty()) return std::nullopt;
  return inv_at(a);
}

// 1/(a0 + a1·g) = (a0 − a1·g)/(a0² − d·a1²); the norm is nonzero because d is
// not a square a level down.
QuadraticTower::Element QuadraticTower::inv_at(View a) const {
  a = trim_view(a);
  if (a.empty()) contract_fail("quadratic tower: the inverse of zero");
  const size_t level = level_of(a);
  if (level == 0) {
    BigRat r = a[0];
    return {std::move(r.invert())};
  }
  // Trimmed, so the upper half is nonzero.
  View a0 = lower_half(a, level), a1 = upper_half(a, level);
  Element norm = sub(mul_at(a0, a0), mul_at(mul_at(a1, a1), radicands_[level - 1]));
  if (norm.empty()) contract_fail("quadratic tower: a radicand that is a square a level down");
  Element norm_inv = inv_at(norm);
  return join(mul_at(a0, norm_inv), neg(mul_at(a1, norm_inv)), level);
}

std::optional<QuadraticTower::Element> QuadraticTower::sqrt(const Element& a) const {
  std::optional<Element> r = sqrt_at(a, levels());
  if (r && mul(*r, *r) != a) contract_fail("quadratic tower: a square root that does not square back");
  return r;
}

// A square root of a in the tower up to `level`. For a = a0 + a1·g with
// a1 ≠ 0, a root u + v·g has u² + d·v² = a0 and 2·u·v = a1, so the norm
// a0² − d·a1² is the square of u² − d·v² and one of (a0 ± √norm)/2 is u²
// (the other is d·v², not a square); u ≠ 0 then gives v = a1/(2u). For a in
// the level below, a root is a root there or √(a/d)·g.
std::optional<QuadraticTower::Element> QuadraticTower::sqrt_at(View a, size_t level) const {
  a = trim_view(a);
  if (a.empty()) return Element{};
  if (level == 0) {
    std::optional<BigRat> r = exact_rational_sqrt(a[0]);
    if (!r) return std::nullopt;
    return Element{std::move(*r)};
  }
  const size_t down = level - 1;
  const Element& d = radicands_[down];
  View a0 = lower_half(a, level), a1 = upper_half(a, level);
  if (a1.empty()) {
    if (std::optional<Element> r = sqrt_at(a0, down)) return r;
    Element quotient = mul_at(a0, inv_at(d));
    if (std::optional<Element> t = sqrt_at(quotient, down)) return join({}, *t, level);
    return std::nullopt;
  }
  Element norm = sub(mul_at(a0, a0), mul_at(mul_at(a1, a1), d));
  std::optional<Element> n = sqrt_at(norm, down);
  if (!n) return std::nullopt;
  const BigRat half(BigInt(1), BigInt(2));
  for (bool plus : {true, false}) {
    Element c = scale(plus ? add_views(a0, *n, false) : add_views(a0, *n, true), half);
    std::optional<Element> u = sqrt_at(c, down);
    if (!u || u->empty()) continue;
    Element v = mul_at(a1, inv_at(scale(*u, BigRat::from_i64(2))));
    return join(std::move(*u), v, level);
  }
  return std::nullopt;
}

uint64_t QuadraticTower::size_bits(const Element& a) const {
  uint64_t bits = 0;
  for (const BigRat& c : a) bits += c.numerator_bits() + c.denominator_bits();
  return bits;
}

}  // namespace quorvane
