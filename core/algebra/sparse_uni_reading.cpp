#include "core/algebra/sparse_uni_reading.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "core/algebra/poly_walk.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/errors/area_error.hpp"
#include "core/flint/poly.hpp"

namespace quorvane {

namespace {

// Coefficient arithmetic of the integer pass.
struct IntegerCoeffs {
  using T = BigInt;
  static T one() { return BigInt(int64_t{1}); }
  static std::optional<T> from_node(const ExprNode& node) {
    if (auto* n = node.get_if<IntegerNode>()) return n->value;
    throw_non_integer_coefficient();
  }
  static void add_to(T& acc, const T& c) { acc += c; }
  static T mul(const T& a, const T& b) { return a * b; }
  static T pow(const T& a, uint64_t n) { return BigInt::pow(a, n); }
  static bool is_zero(const T& c) { return c.is_zero(); }
  static double log2_abs(const T& c) { return c.log2_abs(); }
};

// Coefficient arithmetic of the rational pass.
struct RationalCoeffs {
  using T = BigRat;
  static T one() { return BigRat(BigInt(int64_t{1}), BigInt(int64_t{1})); }
  static std::optional<T> from_node(const ExprNode& node) {
    if (auto* n = node.get_if<IntegerNode>()) return BigRat(n->value, BigInt(int64_t{1}));
    if (auto* r = node.get_if<RationalNode>()) return r->value;
    throw_non_integer_coefficient();
  }
  static void add_to(T& acc, const T& c) { acc += c; }
  static T mul(const T& a, const T& b) {
    T r;
    r.assign_product(a, b);
    return r;
  }
  static T pow(const T& a, uint64_t n) { return BigRat::pow(a, n); }
  static T div(const T& a, const T& b) { return a / b; }
  static bool is_zero(const T& c) { return c.is_zero(); }
  // Numerator and denominator both grow under powering: count both.
  static double log2_abs(const T& c) { return c.numerator_log2_abs() + c.denominator_log2(); }
};

template <class C>
using CoeffMap = std::map<uint32_t, typename C::T>;

template <class C>
void add_map(CoeffMap<C>& acc, CoeffMap<C>&& other) {
  if (other.size() > acc.size()) std::swap(acc, other);
  for (auto& [e, c] : other) {
    auto [it, inserted] = acc.try_emplace(e, std::move(c));
    if (inserted) continue;
    C::add_to(it->second, c);
    if (C::is_zero(it->second)) acc.erase(it);
  }
}

FlintPoly flint_of_map(const CoeffMap<IntegerCoeffs>& m) {
  FlintPoly p;
  for (const auto& [e, c] : m) p.set_coeff(e, c);
  return p;
}

CoeffMap<IntegerCoeffs> map_of_flint(const FlintPoly& p) {
  CoeffMap<IntegerCoeffs> out;
  for (uint64_t i = 0; i < p.length(); ++i) {
    FlintInteger c = p.coeff(i);
    if (!c.is_zero()) out.emplace_hint(out.end(), static_cast<uint32_t>(i), integer_from_fmpz(c));
  }
  return out;
}

// Mostly dense: at least a quarter of the coefficients up to the degree are set.
template <class Map>
bool is_mostly_dense(const Map& m) {
  return uint64_t(m.rbegin()->first) + 1 <= 4 * uint64_t(m.size());
}

template <class C>
CoeffMap<C> mul_map(const CoeffMap<C>& a, const CoeffMap<C>& b) {
  CoeffMap<C> out;
  if (a.empty() || b.empty()) return out;
  const uint64_t degree = uint64_t(a.rbegin()->first) + uint64_t(b.rbegin()->first);
  check_dense_degree(degree);
  {
    // Each coefficient sums at most min(|a|, |b|) products of two coefficients.
    double largest_a = 0.0, largest_b = 0.0;
    for (const auto& [e, c] : a) largest_a = std::max(largest_a, C::log2_abs(c));
    for (const auto& [e, c] : b) largest_b = std::max(largest_b, C::log2_abs(c));
    const uint64_t pairs = uint64_t(a.size()) * uint64_t(b.size());
    check_product_size(std::min<uint64_t>(degree + 1, pairs),
                       largest_a + largest_b + std::log2(static_cast<double>(std::min(a.size(), b.size()))));
  }
  if constexpr (std::is_same_v<C, IntegerCoeffs>) {
    // The double loop is quadratic in the terms: a product squared level by
    // level in a shared DAG reaches degree 8192 in 13 levels. Dense operands
    // go to FLINT; sparse ones stay sparse.
    if (a.size() > 1 && b.size() > 1 && is_mostly_dense(a) && is_mostly_dense(b)) {
      return map_of_flint(flint_of_map(a) * flint_of_map(b));
    }
  }
  for (const auto& [e1, c1] : a) {
    for (const auto& [e2, c2] : b) {
      auto c = C::mul(c1, c2);
      if (C::is_zero(c)) continue;
      uint32_t e = e1 + e2;  // below the degree cap, checked above
      auto [it, inserted] = out.try_emplace(e, std::move(c));
      if (inserted) continue;
      C::add_to(it->second, c);
      if (C::is_zero(it->second)) out.erase(it);
    }
  }
  return out;
}

template <class C>
CoeffMap<C> pow_map_binary(const CoeffMap<C>& base, uint64_t n) {
  if (n == 0) return CoeffMap<C>{{0u, C::one()}};
  if (n == 1) return base;
  CoeffMap<C> half = pow_map_binary<C>(base, n / 2);  // depth log2(n) <= 32
  CoeffMap<C> sq = mul_map<C>(half, half);
  if (n % 2 == 1) return mul_map<C>(sq, base);
  return sq;
}

CoeffMap<IntegerCoeffs> dense_pow(const CoeffMap<IntegerCoeffs>& base, uint32_t n) {
  return map_of_flint(flint_of_map(base).pow(n));
}

template <class C>
CoeffMap<C> pow_map(const CoeffMap<C>& base, uint32_t n) {
  if (n == 0) return CoeffMap<C>{{0u, C::one()}};
  if (base.empty()) return {};
  double norm = 0.0;
  {
    // log2 of the 1-norm, bounded by the largest term plus log2 of the count.
    double largest = 0.0;
    for (const auto& [e, c] : base) largest = std::max(largest, C::log2_abs(c));
    norm = largest + (base.size() > 1 ? std::log2(static_cast<double>(base.size())) : 0.0);
  }
  uint64_t degree = base.rbegin()->first;
  check_power_size(degree, base.size(), norm, n);
  if (base.size() == 1) {
    const auto& [e, c] = *base.begin();
    return CoeffMap<C>{{static_cast<uint32_t>(uint64_t(e) * n), C::pow(c, n)}};
  }
  if constexpr (std::is_same_v<C, IntegerCoeffs>) {
    // A base that is mostly dense is powered by FLINT; a sparse one stays
    // sparse so (x^1000 + 1)^2 never fills the gaps.
    if (is_mostly_dense(base)) return dense_pow(base, n);
  }
  return pow_map_binary<C>(base, n);
}

// A polynomial with a pending power of the variable: the value is
// x^shift * sum c_k x^k, where a key k may be negative (k + shift >= 0).
// Multiplying by a monomial moves the shift and adding a low term keys it
// below zero, so a Horner chain ((x + 1) x + 1) x ... costs a map insertion
// per level instead of a copy of the whole polynomial.
template <class C>
struct ShiftedMap {
  std::map<int64_t, typename C::T> terms;
  int64_t shift = 0;
};

// The keys brought to exponents: k + shift, as a plain coefficient map.
template <class C>
CoeffMap<C> settle(ShiftedMap<C>&& v) {
  CoeffMap<C> out;
  for (auto& [k, c] : v.terms) out.emplace_hint(out.end(), static_cast<uint32_t>(k + v.shift), std::move(c));
  return out;
}

template <class C>
ShiftedMap<C> unsettled(CoeffMap<C>&& m) {
  ShiftedMap<C> out;
  for (auto& [e, c] : m) out.terms.emplace_hint(out.terms.end(), int64_t{e}, std::move(c));
  return out;
}

// The univariate algebra of the conversion walk: sparse coefficient maps in
// the one variable `var`.
template <class C>
class UniAlgebra {
 public:
  using Value = ShiftedMap<C>;
  UniAlgebra(const ExprPool& pool, ExprId var, SparseProducts products, Budget* budget)
      : pool_(pool), var_(var), products_(products), budget_(budget) {}

  // A negative power of anything but a number is refused whole, its
  // exponent judged before its base; a number's negative power (x/2 holds
  // 2^-1, 1/3^2 is (3^2)^-1) is the number it is, formed by pow: the
  // rational pass takes it, the integer pass refuses it as a non-integer
  // coefficient (so that the rational pass runs). A power to an exponent
  // that is no Integer is refused whole, as a node its refusal keeps.
  bool is_leaf(ExprId, const ExprNode& node) const {
    return refused_reciprocal(node) != nullptr || is_noninteger_power(pool_, node);
  }

  Value leaf(ExprId id, const ExprNode& node) const {
    if (refused_reciprocal(node) != nullptr) {
      throw_conversion_error(ConversionErrorKind::NegativeExponent,
                             "negative exponent yields a rational function, not a polynomial");
    }
    switch (node.kind()) {
      case NodeKind::Symbol: {
        if (id == var_) return Value{{{0, C::one()}}, 1};
        throw_unexpected_symbol(node.as<SymbolNode>().name);
      }
      case NodeKind::Integer:
      case NodeKind::Rational:
      case NodeKind::Float: {
        auto c = C::from_node(node);
        if (C::is_zero(*c)) return {};
        return Value{{{0, std::move(*c)}}, 0};
      }
      case NodeKind::Func:
      case NodeKind::Pow:
        refuse_node(pool_, id, node);
      case NodeKind::Piecewise:
        throw_unsupported_function("Piecewise");
      case NodeKind::Predicate:
        throw_unsupported_function("Predicate");
      case NodeKind::Forall:
      case NodeKind::Exists:
        throw_unsupported_function("quantifier");
      case NodeKind::BigO:
        throw_unsupported_function("BigO");
      case NodeKind::RootSum:
        throw_unsupported_function("RootSum");
      default:
        break;
    }
    contract_fail("UniPoly conversion: composite node reached the leaf rule");
  }
  static Value zero() { return {}; }
  static Value one() { return Value{{{0, C::one()}}, 0}; }
  static bool is_one(const Value& m) {
    return m.terms.size() == 1 && m.terms.begin()->first + m.shift == 0 && m.terms.begin()->second == C::one();
  }
  // The smaller map goes into the larger, its keys moved to the larger's shift.
  static void add_into(Value& acc, Value&& term) {
    if (term.terms.size() > acc.terms.size()) std::swap(acc, term);
    const int64_t delta = term.shift - acc.shift;
    for (auto& [k, c] : term.terms) {
      auto [it, inserted] = acc.terms.try_emplace(k + delta, std::move(c));
      if (inserted) continue;
      C::add_to(it->second, c);
      if (C::is_zero(it->second)) acc.terms.erase(it);
    }
  }
  static void finish_add(Value&) {}
  // A monomial factor moves the other's shift (and scales it unless its
  // coefficient is one); anything else multiplies the settled maps.
  void mul_into(Value& acc, Value&& v) const {
    if (acc.terms.empty() || v.terms.empty()) {
      acc = {};
      return;
    }
    if (acc.terms.size() == 1 && v.terms.size() > 1) std::swap(acc, v);
    if (v.terms.size() == 1) {
      auto& [k, c] = *v.terms.begin();
      const int64_t exponent = k + v.shift;
      check_dense_degree(uint64_t(acc.terms.rbegin()->first + acc.shift) + uint64_t(exponent));
      acc.shift += exponent;
      if (c == C::one()) return;
      for (auto it = acc.terms.begin(); it != acc.terms.end();) {
        it->second = C::mul(it->second, c);
        it = C::is_zero(it->second) ? acc.terms.erase(it) : std::next(it);
      }
      return;
    }
    if (products_ == SparseProducts::MonomialOnly) refuse_product();
    acc = unsettled<C>(mul_map<C>(settle<C>(std::move(acc)), settle<C>(std::move(v))));
  }
  SignedExponent exponent(ExprId e) const { return signed_pow_exponent(pool_, e); }

  Value pow(const Value& a, const SignedExponent& k) const {
    if (k.negative) return reciprocal_power(a, k.magnitude);
    const auto e = static_cast<uint32_t>(k.magnitude);  // below 2^32: signed_pow_exponent
    const bool unit_monomial = a.terms.size() == 1 && a.terms.begin()->second == C::one();
    if (products_ == SparseProducts::MonomialOnly && e > 1 && !unit_monomial && !a.terms.empty()) refuse_product();
    return unsettled<C>(pow_map<C>(settle<C>(Value(a)), e));
  }

 private:
  [[noreturn]] static void refuse_product() {
    throw_conversion_error(ConversionErrorKind::UnsupportedFunction, "a product of sums, outside monomial products");
  }

  const PowNode* refused_reciprocal(const ExprNode& node) const {
    const PowNode* p = negative_integer_power(pool_, node);
    if (p == nullptr) return nullptr;
    const auto listed = [this](ExprId id) { return id == var_; };
    return is_number_expression(pool_, p->base, listed, not_numbers_, budget_) ? nullptr : p;
  }

  // c^-n for the number c a base's value is: (1/c)^n in the rational pass;
  // the integer pass takes only c = ±1.
  Value reciprocal_power(const Value& base, uint64_t n) const {
    if (base.terms.empty()) {
      throw_conversion_error(ConversionErrorKind::ZeroDenominator, "division by zero in polynomial");
    }
    const typename C::T& c = base.terms.begin()->second;
    const bool unit = c == C::one() || -c == C::one();
    if constexpr (!std::is_same_v<C, RationalCoeffs>) {
      if (!unit) throw_non_integer_coefficient();
    }
    check_exponent(unit ? n % 2 : n);
    CoeffMap<C> inverse;
    if constexpr (std::is_same_v<C, RationalCoeffs>) {
      inverse.emplace(0u, C::div(C::one(), c));
    } else {
      inverse.emplace(0u, c);
    }
    return unsettled<C>(pow_map<C>(inverse, static_cast<uint32_t>(unit ? n % 2 : n)));
  }

  const ExprPool& pool_;
  ExprId var_;
  SparseProducts products_;
  Budget* budget_;
  // Bases searched for whether they are numbers (true where one is not).
  mutable std::unordered_map<ExprId, bool> not_numbers_;
};

template <class C>
CoeffMap<C> convert(const ExprPool& pool, ExprId expr, ExprId var, Budget* budget,
                    SparseProducts products = SparseProducts::Any) {
  UniAlgebra<C> algebra(pool, var, products, budget);
  return settle<C>(PolyWalk<UniAlgebra<C>>(pool, algebra, budget).run(expr));
}

}  // namespace

std::map<uint32_t, BigInt> integer_terms_in(const ExprPool& pool, ExprId expr, ExprId var, Budget* budget) {
  return convert<IntegerCoeffs>(pool, expr, var, budget);
}

std::map<uint32_t, BigRat> rational_terms_in(const ExprPool& pool, ExprId expr, ExprId var, Budget* budget,
                                             SparseProducts products) {
  return convert<RationalCoeffs>(pool, expr, var, budget, products);
}

}  // namespace quorvane
