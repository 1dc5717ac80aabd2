// Lazy truncated Laurent series over a coefficient field: a graph of series
// whose coefficients are computed on demand, each once, in increasing order.
//
// Contract:
// - A node is a Laurent series Σ_i c_i·h^(v + i) with its valuation v (the
//   exponent of index 0; its leading coefficients may be zero) and the
//   coefficients computed so far. The kinds: a finite polynomial (constants,
//   the variable), a sum (children aligned by their valuations), a product
//   (the Cauchy product), a power B^q of a series whose index-0 coefficient
//   is nonzero (J. C. P. Miller's recurrence, q any field element), a shift
//   (the first s coefficients of a child dropped), an integral
//   value + ∫ G dh of an integrand G set after the node is made (so a
//   function's integrand f′(u)·u′ may hold the function itself: exp, sin and
//   cos, tan), the derivative of a series, and an opaque function whose value
//   is known and whose derivative is not (a coefficient past the first raises
//   the DiffError given for it), a function bounded near the point but not
//   known there times a series s (its coefficients below s's first nonzero
//   one are 0 exactly, every other raises the DiffError given for it), and
//   a truncated series whose coefficients
//   are known below a length only (a coefficient at or past it raises
//   TruncatedPast, for a caller that expands again without it).
// - Every coefficient of index j depends on coefficients of index ≤ j of its
//   children (an integral's on index j − 1 of its integrand, a shift's and a
//   derivative's on later ones of their child): coefficient() computes what
//   it needs with an explicit stack, so neither the depth of the graph nor the
//   order costs C++ stack. A coefficient that would need itself (an
//   expansion that does not determine its own leading terms) is refused with
//   SeriesError::NotExpandable; none of the built-in functions' integrands
//   does that. A coefficient refused (an opaque function's, a truncated
//   series' past its length) leaves the graph as it was before the request:
//   a caller that catches the refusal may read other coefficients.
// - Work per coefficient is linear in its index (products, powers), so n
//   coefficients of a graph of m nodes cost O(m·n²) field operations; each
//   coefficient charges the budget, when one is given, its index plus one.
// - Over Q the products and powers take their sums of products on integers:
//   each node keeps its known coefficients as numerators over one common
//   denominator (kept up to date as coefficients arrive, one lcm each), so a
//   coefficient costs one dot product of integers and one reduction to
//   lowest terms, where rational arithmetic would reduce every term (the
//   gcds of ever longer denominators made expansions cost order³). The
//   coefficients are the same exact rationals either way. Those integer
//   operations, and the field's own, on operands past kLargeOperandBits
//   (the coefficients at a point of 10^7 bits hold powers of it) check the
//   memory they take first and hear Ctrl-C during them
//   (polled_arithmetic.hpp; RationalFunctionField does the same for its
//   own): MemoryError where one does not fit, never GMP's end of the
//   process.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/algebra/field.hpp"
#include "core/algebra/polled_arithmetic.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/base/budget.hpp"
#include "core/base/contract.hpp"
#include "core/base/memory_room.hpp"
#include "core/series/series_error.hpp"

namespace quorvane {

using SeriesNodeId = uint32_t;

// A coefficient of a truncated node at or past its length was asked for.
struct TruncatedPast {};

template <Field F>
class LazySeries {
 public:
  using Element = FieldElement<F>;

  LazySeries(const F& field, Budget* budget) : f_(field), budget_(budget) {}

  // --- nodes ------------------------------------------------------------------
  SeriesNodeId polynomial(int64_t valuation, std::vector<Element> coefficients) {
    Node n = make(Kind::Polynomial, valuation);
    n.coefs = std::move(coefficients);
    return push(std::move(n));
  }
  SeriesNodeId constant(Element c) { return polynomial(0, {std::move(c)}); }
  // Zero up to every order: a node whose coefficients are all zero.
  SeriesNodeId zero(int64_t valuation = 0) { return polynomial(valuation, {}); }

  SeriesNodeId sum(const std::vector<SeriesNodeId>& terms) {
    if (terms.size() == 1) return terms[0];
    int64_t v = terms.empty() ? 0 : nodes_[terms[0]].valuation;
    for (SeriesNodeId t : terms) v = std::min(v, nodes_[t].valuation);
    Node n = make(Kind::Sum, v);
    n.children = terms;
    for (SeriesNodeId t : terms) n.offsets.push_back(nodes_[t].valuation - v);
    return push(std::move(n));
  }

  SeriesNodeId product(SeriesNodeId a, SeriesNodeId b) {
    Node n = make(Kind::Product, nodes_[a].valuation + nodes_[b].valuation);
    n.children = {a, b};
    return push(std::move(n));
  }

  // base^q; the base's index-0 coefficient must be nonzero, `first` is
  // its q-th power and `valuation` the result's.
  SeriesNodeId power(SeriesNodeId base, Element q, Element first, int64_t valuation) {
    std::optional<Element> inverse = f_.inv(coefficient(base, 0));
    if (!inverse) contract_fail("LazySeries::power: the base's leading coefficient is zero");
    Node n = make(Kind::Power, valuation);
    n.children = {base};
    n.q = std::move(q);
    n.aux = std::move(*inverse);
    n.coefs.push_back(std::move(first));
    return push(std::move(n));
  }

  // The child with its first s coefficients dropped.
  SeriesNodeId shift(SeriesNodeId child, int64_t s) {
    if (s == 0) return child;
    Node n = make(Kind::Shift, nodes_[child].valuation + s);
    n.children = {child};
    n.offsets = {s};
    return push(std::move(n));
  }

  // value + ∫ G dh at valuation 0; the integrand is set later.
  SeriesNodeId integral(Element value) {
    Node n = make(Kind::Integral, 0);
    n.coefs.push_back(std::move(value));
    return push(std::move(n));
  }
  void set_integrand(SeriesNodeId integral, SeriesNodeId integrand) {
    nodes_[integral].children = {integrand};
  }

  SeriesNodeId derivative(SeriesNodeId u) {
    const int64_t v = nodes_[u].valuation;
    const int64_t s = v == 0 ? 1 : 0;  // the constant term derives to nothing
    Node n = make(Kind::Derivative, v - 1 + s);
    n.children = {u};
    n.offsets = {s};
    return push(std::move(n));
  }

  // The constant c where id is a polynomial node whose only term is c·h^0
  // (no term: 0); polynomial nodes are exact, so id is then c exactly.
  std::optional<Element> exact_constant(SeriesNodeId id) const {
    const Node& n = nodes_[id];
    if (n.kind != Kind::Polynomial) return std::nullopt;
    Element c = f_.zero();
    for (size_t i = 0; i < n.coefs.size(); ++i) {
      if (n.valuation + static_cast<int64_t>(i) == 0) {
        c = n.coefs[i];
      } else if (!f_.is_zero(n.coefs[i])) {
        return std::nullopt;
      }
    }
    return c;
  }

  // A series known below coefficients.size() only.
  SeriesNodeId truncated(std::vector<Element> coefficients) {
    Node n = make(Kind::Truncated, 0);
    n.coefs = std::move(coefficients);
    return push(std::move(n));
  }

  // A function of known value and no derivative: `name` for the DiffError.
  SeriesNodeId opaque(Element value, std::string name) {
    Node n = make(Kind::Opaque, 0);
    n.coefs.push_back(std::move(value));
    n.name = std::move(name);
    return push(std::move(n));
  }

  // u·s for a function u bounded near the point but not known there (a
  // step function beside a step whose side is not found), `name` its
  // function: u·s is O(h^k) where s's first nonzero coefficient is that of
  // h^k, so its coefficients below are 0 exactly and every other raises the
  // DiffError for `name` (floor(u)·sin(h)^2 is O(h^2) whichever value u
  // takes).
  SeriesNodeId unknown_times(SeriesNodeId s, std::string name) {
    Node n = make(Kind::Unknown, nodes_[s].valuation);
    n.children = {s};
    n.name = std::move(name);
    return push(std::move(n));
  }
  // The s and the name of a node made by unknown_times; absent for others.
  std::optional<std::pair<SeriesNodeId, std::string>> unknown_factor(SeriesNodeId id) const {
    const Node& n = nodes_[id];
    if (n.kind != Kind::Unknown) return std::nullopt;
    return std::pair{n.children[0], n.name};
  }

  // --- reading ----------------------------------------------------------------
  int64_t valuation(SeriesNodeId id) const { return nodes_[id].valuation; }
  // True for a polynomial node all of whose coefficients are known.
  bool is_polynomial(SeriesNodeId id) const { return nodes_[id].kind == Kind::Polynomial; }

  // Coefficient `index` (of h^(valuation + index)).
  const Element& coefficient(SeriesNodeId id, size_t index) {
    if (const Element* c = known(id, index)) return *c;
    evaluate(id, index);
    return *known(id, index);
  }
  // The coefficient of h^e: zero below the valuation.
  Element at_exponent(SeriesNodeId id, int64_t e) {
    const int64_t i = e - nodes_[id].valuation;
    if (i < 0) return f_.zero();
    return coefficient(id, static_cast<size_t>(i));
  }

  const F& field() const noexcept { return f_; }

 private:
  enum class Kind : uint8_t { Polynomial, Sum, Product, Power, Shift, Integral, Derivative, Opaque, Unknown, Truncated };

  struct Node {
    Kind kind;
    int64_t valuation;
    std::vector<Element> coefs;
    std::vector<SeriesNodeId> children;
    std::vector<int64_t> offsets;
    Element q;    // Power: the exponent
    Element aux;  // Power: the inverse of the base's first coefficient
    std::string name;  // Opaque, Unknown: the function
    int64_t in_progress = -1;  // the index being computed, while its inputs are
  };

  Node make(Kind kind, int64_t valuation) {
    Node n{kind, valuation, {}, {}, {}, f_.zero(), f_.zero(), {}, -1};
    return n;
  }
  SeriesNodeId push(Node n) {
    nodes_.push_back(std::move(n));
    if constexpr (kRational) scaled_.emplace_back();
    return static_cast<SeriesNodeId>(nodes_.size() - 1);
  }

  static constexpr bool kRational = std::derived_from<F, RationalField>;

  // A node's known coefficients c_i = numerators[i] / denominator (Q only).
  struct Scaled {
    BigInt denominator{int64_t{1}};
    std::vector<BigInt> numerators;
  };

  // Refuses (LimitExceeded) a product of integers of these sizes past
  // kMaxPowerBits before GMP builds it: at a fixed order the coefficients
  // still grow with the input's numbers (exp(2^(10^9)·x) to order 40 needs
  // 4·10^10 bits), and GMP stops the process when an allocation fails.
  static void check_product_bits(size_t a_bits, size_t b_bits) {
    const uint64_t bits = static_cast<uint64_t>(a_bits) + b_bits;
    if (bits > kMaxPowerBits) {
      throw LimitExceeded("series: a coefficient would need about " + std::to_string(bits) +
                          " bits, above the cap of " + std::to_string(kMaxPowerBits) + " bits");
    }
  }

  // acc += a·b and r = a·b over Z, refused past kMaxPowerBits: fused in
  // place, or past kLargeOperandBits heard and their room checked (z_).
  static bool fused_product(const BigInt& a, const BigInt& b) {
    const size_t bits_a = a.bit_length(), bits_b = b.bit_length();
    check_product_bits(bits_a, bits_b);
    return bits_a + bits_b <= kLargeOperandBits;
  }
  void add_product(BigInt& acc, const BigInt& a, const BigInt& b) const {
    if (fused_product(a, b)) {
      acc.add_mul(a, b);
    } else {
      acc += z_.mul(a, b);
    }
  }
  void assign_product(BigInt& r, const BigInt& a, const BigInt& b) const {
    if (fused_product(a, b)) {
      r.assign_product(a, b);
    } else {
      r = z_.mul(a, b);
    }
  }

  // The integer view of coefficients 0..last of `id` (all known).
  const Scaled& scaled(SeriesNodeId id, size_t last) {
    Scaled& s = scaled_[id];
    while (s.numerators.size() <= last) {
      const BigRat& c = *known(id, s.numerators.size());
      const BigInt q = c.denominator();
      if (!z_.divisible(s.denominator, q)) {
        check_product_bits(s.denominator.bit_length(), q.bit_length());
        const BigInt common = z_.lcm(s.denominator, q);
        const BigInt factor = z_.divexact(common, s.denominator);
        for (BigInt& a : s.numerators) {
          if (fused_product(a, factor)) {
            a *= factor;
          } else {
            a = z_.mul(a, factor);
          }
        }
        s.denominator = common;
      }
      check_product_bits(c.numerator_bits(), s.denominator.bit_length());
      s.numerators.push_back(z_.mul(c.numerator(), z_.divexact(s.denominator, q)));
    }
    return s;
  }

  // Σ_{i=lo..hi} a_i·b_(j−i) over Q by integers.
  BigRat rational_convolution(SeriesNodeId a, SeriesNodeId b, size_t lo, size_t hi, size_t j) {
    const Scaled& sa = scaled(a, hi);
    const Scaled& sb = scaled(b, j - lo);
    BigInt acc;
    for (size_t i = lo; i <= hi; ++i) add_product(acc, sa.numerators[i], sb.numerators[j - i]);
    check_product_bits(sa.denominator.bit_length(), sb.denominator.bit_length());
    return z_.fraction(acc, z_.mul(sa.denominator, sb.denominator));
  }

  // Miller's P_j over Q: (1/(j·B_0))·Σ_{i=1..j} (q·i − (j − i))·B_i·P_{j−i}
  // with q = qn/qd, as (Σ (qn·i − qd·(j − i))·B_i·P_{j−i}) / (qd·j·B_0).
  BigRat rational_power_step(SeriesNodeId id, SeriesNodeId base, const BigRat& q, const BigRat& inverse_b0,
                             size_t j) {
    const Scaled& sb = scaled(base, j);
    const Scaled& sp = scaled(id, j - 1);
    const BigInt qn = q.numerator();
    const BigInt qd = q.denominator();
    // Word-sized exponents (all but contrived ones) weigh the terms with
    // machine integers: the positive and negative weights summed apart.
    const bool small = qn.fits_i64() && qd.fits_i64() && qn.to_i64() > -(int64_t{1} << 30) && qn.to_i64() < (int64_t{1} << 30) &&
                       qd.to_i64() < (int64_t{1} << 30) && j < (size_t{1} << 30);
    BigInt acc, negative, weight, term;
    for (size_t i = 1; i <= j; ++i) {
      if (small) {
        const int64_t w = qn.to_i64() * static_cast<int64_t>(i) - qd.to_i64() * static_cast<int64_t>(j - i);
        if (w == 0) continue;
        assign_product(term, sb.numerators[i], sp.numerators[j - i]);
        if (w > 0) acc.add_mul(term, static_cast<uint64_t>(w));
        else negative.add_mul(term, static_cast<uint64_t>(-w));
        continue;
      }
      weight.assign_product(qn, BigInt::from_u64(i));
      weight.sub_mul(qd, BigInt::from_u64(j - i));
      if (weight.is_zero()) continue;
      assign_product(term, sb.numerators[i], sp.numerators[j - i]);
      add_product(acc, term, weight);
    }
    acc -= negative;
    check_product_bits(sb.denominator.bit_length(), sp.denominator.bit_length() + qd.bit_length() + 64);
    BigInt den = z_.mul(z_.mul(sb.denominator, sp.denominator), qd);
    den *= static_cast<uint64_t>(j);
    const BigRat sum = z_.fraction(acc, den);
    check_product_bits(std::max(sum.numerator_bits(), sum.denominator_bits()),
                       std::max(inverse_b0.numerator_bits(), inverse_b0.denominator_bits()));
    return q_.mul(sum, inverse_b0);
  }

  const Element* known(SeriesNodeId id, size_t index) {
    const Node& n = nodes_[id];
    if (index < n.coefs.size()) return &n.coefs[index];
    if (n.kind == Kind::Polynomial) return &zero_;
    return nullptr;
  }
  bool has(SeriesNodeId id, size_t index) { return known(id, index) != nullptr; }

  // The first input coefficient that index j of node id still needs.
  std::optional<std::pair<SeriesNodeId, size_t>> missing_input(SeriesNodeId id, size_t j) {
    const Node& n = nodes_[id];
    switch (n.kind) {
      case Kind::Polynomial:
      case Kind::Opaque:
      case Kind::Truncated:
        return std::nullopt;
      case Kind::Sum:
        for (size_t c = 0; c < n.children.size(); ++c) {
          const int64_t i = static_cast<int64_t>(j) - n.offsets[c];
          if (i >= 0 && !has(n.children[c], static_cast<size_t>(i))) return std::pair{n.children[c], size_t(i)};
        }
        return std::nullopt;
      case Kind::Product:
      case Kind::Power:
        for (SeriesNodeId c : n.children) {
          if (!has(c, j)) return std::pair{c, j};
        }
        return std::nullopt;
      case Kind::Unknown:
        if (!has(n.children[0], j)) return std::pair{n.children[0], j};
        return std::nullopt;
      case Kind::Shift:
      case Kind::Derivative: {
        const size_t i = j + static_cast<size_t>(n.offsets[0]);
        if (!has(n.children[0], i)) return std::pair{n.children[0], i};
        return std::nullopt;
      }
      case Kind::Integral: {
        if (j == 0) return std::nullopt;
        if (n.children.empty()) contract_fail("LazySeries: an integral without its integrand");
        const SeriesNodeId g = n.children[0];
        const int64_t i = static_cast<int64_t>(j) - 1 - nodes_[g].valuation;
        if (i >= 0 && !has(g, static_cast<size_t>(i))) return std::pair{g, size_t(i)};
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  Element compute(SeriesNodeId id, size_t j) {
    Node& n = nodes_[id];
    charge(budget_, j + 1);
    switch (n.kind) {
      case Kind::Polynomial:
        return f_.zero();
      case Kind::Sum: {
        Element acc = f_.zero();
        for (size_t c = 0; c < n.children.size(); ++c) {
          const int64_t i = static_cast<int64_t>(j) - n.offsets[c];
          if (i >= 0) field_add_to(f_, acc, *known(n.children[c], static_cast<size_t>(i)));
        }
        return acc;
      }
      case Kind::Product: {
        const SeriesNodeId a = n.children[0], b = n.children[1];
        // The indices i of a whose term a_i·b_(j−i) may be nonzero: a finite
        // factor bounds them.
        size_t lo = 0, hi = j;
        if (nodes_[a].kind == Kind::Polynomial) {
          const size_t len = nodes_[a].coefs.size();
          if (len == 0) return f_.zero();
          hi = std::min(hi, len - 1);
        }
        if (nodes_[b].kind == Kind::Polynomial) {
          const size_t len = nodes_[b].coefs.size();
          if (len == 0) return f_.zero();
          if (j + 1 > len) lo = j + 1 - len;
        }
        if (lo > hi) return f_.zero();
        if constexpr (kRational) return rational_convolution(a, b, lo, hi, j);
        Element acc = f_.zero(), scratch = f_.zero();
        for (size_t i = lo; i <= hi; ++i) field_add_product(f_, acc, *known(a, i), *known(b, j - i), scratch);
        return acc;
      }
      case Kind::Power: {
        // P_j = (1/(j·B_0))·Σ_{i=1..j} (q·i − (j − i))·B_i·P_{j−i}.
        const SeriesNodeId b = n.children[0];
        if constexpr (kRational) return rational_power_step(id, b, n.q, n.aux, j);
        Element acc = f_.zero(), scratch = f_.zero();
        for (size_t i = 1; i <= j; ++i) {
          const Element weight =
              f_.sub(f_.mul(n.q, f_.from_i64(static_cast<int64_t>(i))), f_.from_i64(static_cast<int64_t>(j - i)));
          if (f_.is_zero(weight)) continue;
          field_add_product(f_, acc, f_.mul(weight, *known(b, i)), n.coefs[j - i], scratch);
        }
        return f_.mul(f_.mul(acc, n.aux), *f_.inv(f_.from_i64(static_cast<int64_t>(j))));
      }
      case Kind::Shift:
        return *known(n.children[0], j + static_cast<size_t>(n.offsets[0]));
      case Kind::Derivative: {
        const size_t i = j + static_cast<size_t>(n.offsets[0]);
        const int64_t e = nodes_[n.children[0]].valuation + static_cast<int64_t>(i);
        if constexpr (kRational) {
          const BigRat& c = *known(n.children[0], i);
          return z_.fraction(c.numerator() * BigInt(e), c.denominator());
        }
        return f_.mul(f_.from_i64(e), *known(n.children[0], i));
      }
      case Kind::Integral: {
        const SeriesNodeId g = n.children[0];
        const int64_t i = static_cast<int64_t>(j) - 1 - nodes_[g].valuation;
        if (i < 0) return f_.zero();
        if constexpr (kRational) {
          const BigRat& c = *known(g, static_cast<size_t>(i));
          BigInt den = c.denominator();
          den *= static_cast<uint64_t>(j);
          return z_.fraction(c.numerator(), den);
        }
        return f_.mul(*known(g, static_cast<size_t>(i)), *f_.inv(f_.from_i64(static_cast<int64_t>(j))));
      }
      case Kind::Truncated:
        throw TruncatedPast{};
      case Kind::Opaque:
        throw_no_derivative(n.name);
      case Kind::Unknown:
        // Index j is reached only after s's coefficients below it were 0.
        if (!f_.is_zero(*known(n.children[0], j))) throw_no_derivative(n.name);
        return f_.zero();
    }
    return f_.zero();
  }

  // Computes coefficients of `id` up to `index`, inputs first.
  void evaluate(SeriesNodeId id, size_t index) {
    std::vector<std::pair<SeriesNodeId, size_t>> stack{{id, index}};
    try {
      evaluate_stack(stack);
    } catch (...) {
      // The nodes waiting on the refused input are no longer in progress: a
      // later request must not read them as a loop of their own terms.
      for (const auto& [waiting, target] : stack) nodes_[waiting].in_progress = -1;
      throw;
    }
  }

  void evaluate_stack(std::vector<std::pair<SeriesNodeId, size_t>>& stack) {
    while (!stack.empty()) {
      const auto [top, target] = stack.back();
      Node& n = nodes_[top];
      const size_t j = n.coefs.size();
      if (j > target) {
        stack.pop_back();
        continue;
      }
      if (std::optional<std::pair<SeriesNodeId, size_t>> input = missing_input(top, j)) {
        const Node& in = nodes_[input->first];
        if (in.in_progress >= 0 && static_cast<size_t>(in.in_progress) <= input->second) {
          throw_not_expandable("the expansion does not determine its own leading terms");
        }
        n.in_progress = static_cast<int64_t>(j);
        stack.push_back(*input);
        continue;
      }
      Element c = compute(top, j);
      note_stored(c);
      Node& done = nodes_[top];  // compute may not add nodes, but keep the reference fresh
      done.coefs.push_back(std::move(c));
      done.in_progress = -1;
    }
  }

  // Every node keeps the coefficients it has computed, so a graph holds its
  // depth times their length (a chain of 10^4 sums in 50 symbols, 10^4
  // coefficients each longer than the last). Past kUncheckedAllocationBytes
  // the room left is read at each doubling of what is kept: a graph that
  // could not keep twice as much again is refused with MemoryError
  // (memory_room.hpp) before GMP or FLINT stops the process on an
  // allocation that fails.
  void note_stored(const Element& c) {
    uint64_t bits = 0;
    if constexpr (requires { f_.storage_bits(c); }) {
      bits = f_.storage_bits(c);
    } else {
      bits = f_.size_bits(c);
    }
    stored_bytes_ += static_cast<double>(bits) / 8.0 + static_cast<double>(sizeof(Element));
    if (stored_bytes_ < next_room_check_) return;
    next_room_check_ = 2.0 * stored_bytes_;
    require_allocatable(2.0 * stored_bytes_, "the coefficients a series keeps");
  }

  const F& f_;
  Budget* budget_;
  // Over Q: the products, quotients and gcds of the integer views, heard
  // and their room checked past kLargeOperandBits (polled_arithmetic.hpp):
  // at a point of 10^7 bits each coefficient holds a power of it.
  PolledIntegerRing z_{budget_};
  PolledRationalField q_{budget_};
  double stored_bytes_ = 0;
  double next_room_check_ = kUncheckedAllocationBytes;
  std::vector<Node> nodes_;
  std::vector<Scaled> scaled_;  // Q only: one per node
  Element zero_ = f_.zero();
};

}  // namespace quorvane
