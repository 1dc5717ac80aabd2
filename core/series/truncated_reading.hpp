// Polynomial shapes in the expansion variable read as polynomials in
// h = x − a truncated below an order, by the conversion walk (PolyWalk), and
// the search for the largest such subexpressions of an expression.
//
// Contract:
// - TruncatedPolynomialReading<F> is a PolyWalk algebra over the coefficient
//   field F: x is h + a, a constant its value in F, sums, commuting products
//   and powers to Integer exponents 0 … kMaxTruncatedPower of x and of
//   constants are truncated below `order`; anything else (a call, a root, a
//   negative power of x, a non-commuting product) is refused with a
//   ConversionError, for the lazy graph to expand. Each level's value is
//   released once its parent has read it: a chain 10^5 deep holds about one
//   level at a time.
// - PolynomialDegree is the walk of a node's degree in x where it is such a
//   shape (kNotPolynomial otherwise, found without entering what lies below
//   a call or a power it refuses); PolynomialRoots collects the largest
//   shapes of degree at most a bound.
// - polynomial_parts reads those largest shapes of degree at most
//   max_degree together (every coefficient: nothing is truncated away), each
//   distinct node once; the lazy graph takes each as one finite node. A
//   reading that fails leaves the map empty.
// - series_shapes finds the largest sums, products and small powers over
//   other nodes in x (calls, roots, negative powers: their leaves), each
//   shape node counted in one; set_series_leaves lets the reading take those
//   leaves as the truncated series given for them, each of valuation ≥ 0,
//   so the value is exact below the reading's length (and only there).
// - Walks iterative, charged to the budget; multiplications charged by their
//   products' sizes.
#pragma once

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/algebra/poly_walk.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/children.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/id_map.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/walk.hpp"
#include "core/series/coefficient_domain.hpp"

namespace quorvane {

inline uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The frame of the degree walks: a node, its next child and the degree so far.
struct DegreeFrame {
  ExprId id = 0;
  size_t next = 0;
  uint64_t acc = 0;
};

inline WalkStep<uint64_t> next_degree_child(DegreeFrame& f, const ExprNode& n) {
  const ChildList children(n);
  if (f.next < children.size()) return WalkStep<uint64_t>::visit(children[f.next++]);
  return WalkStep<uint64_t>::finish(f.acc);
}

// The largest exponent the truncated reading raises a polynomial to; a
// larger one is the lazy graph's (Miller's recurrence).
inline constexpr int64_t kMaxTruncatedPower = int64_t(1) << 16;

// A polynomial shape in x (sums, commuting products and powers to small
// non-negative Integer exponents of x and of constants) read by the
// conversion walk as polynomials in h = x − a truncated below the order.
// Each level's value is released once its parent has read it, so a chain
// 10^5 deep holds about one level at a time; the lazy graph keeps every
// node's coefficients, which for a chain with symbolic levels (e + s_i,
// e·k) grew with the square of its depth. Anything else (a call, a root or
// a negative power of x) is refused, and the lazy graph expands it.
template <Field F>
class TruncatedPolynomialReading {
 public:
  using Element = FieldElement<F>;
  using Value = std::vector<Element>;  // coefficients of h^0, h^1, … below the order

  TruncatedPolynomialReading(const CoefficientDomain<F>& dom, ExprId x, const Element& point, size_t order,
                             Budget* budget)
      : dom_(dom), pool_(dom.pool()), f_(dom.field()), x_(x), depends_(dom.pool(), x), order_(order),
        budget_(budget) {
    variable_ = f_.is_zero(point) ? Value{f_.zero(), f_.one()} : Value{point, f_.one()};
    if (variable_.size() > order_) variable_.erase(variable_.begin() + static_cast<std::ptrdiff_t>(order_), variable_.end());
  }

  // Nodes read as the truncated series given for them (their expansions,
  // each of valuation ≥ 0, so truncation commutes with sums and products).
  void set_series_leaves(const std::unordered_map<ExprId, Value>* leaves) { series_leaves_ = leaves; }

  bool is_leaf(ExprId id, const ExprNode& n) const {
    // A non-commuting product is the lazy graph's to refuse.
    return id == x_ || !depends_.depends(id) || !pool_.is_commutative(id) ||
           (n.kind() != NodeKind::Add && n.kind() != NodeKind::Mul && n.kind() != NodeKind::Pow) ||
           (series_leaves_ != nullptr && series_leaves_->count(id) != 0);
  }
  Value leaf(ExprId id, const ExprNode&) const {
    if (id == x_) return variable_;
    if (series_leaves_ != nullptr) {
      if (auto it = series_leaves_->find(id); it != series_leaves_->end()) {
        Value v(it->second.begin(), it->second.begin() + static_cast<std::ptrdiff_t>(std::min(order_, it->second.size())));
        return v;
      }
    }
    if (depends_.depends(id)) throw_conversion_error(ConversionErrorKind::UnsupportedFunction, "no polynomial in x");
    return {dom_.read(id)};
  }
  int64_t exponent(ExprId e) const {
    const std::optional<int64_t> k = as_i64(pool_, e);
    if (!k || *k < 0 || *k > kMaxTruncatedPower) {
      throw_conversion_error(ConversionErrorKind::NonConstantExponent, "no small power of a polynomial in x");
    }
    return *k;
  }
  Value zero() const { return {}; }
  Value one() const { return {f_.one()}; }
  // A sum's first term is taken whole, and a coefficient is set where the
  // other is zero: a chain level copies no coefficient it need not.
  void add_into(Value& acc, Value&& term) const {
    if (acc.empty()) {
      acc = std::move(term);
      return;
    }
    if (acc.size() < term.size()) acc.resize(term.size(), f_.zero());
    for (size_t i = 0; i < term.size(); ++i) {
      if (f_.is_zero(acc[i])) {
        acc[i] = std::move(term[i]);
      } else if (!f_.is_zero(term[i])) {
        field_add_to(f_, acc[i], term[i]);
      }
    }
  }
  void finish_add(Value&) const {}
  Value mul(const Value& a, const Value& b) const {
    if (a.empty() || b.empty()) return {};
    const size_t length = std::min(order_, a.size() + b.size() - 1);
    charge(budget_, a.size() * b.size());
    Value out(length, f_.zero());
    Element scratch = f_.zero();
    for (size_t i = 0; i < a.size() && i < length; ++i) {
      if (f_.is_zero(a[i])) continue;
      for (size_t j = 0; j < b.size() && i + j < length; ++j) {
        if (f_.is_zero(b[j])) continue;
        if (f_.is_zero(out[i + j])) {
          out[i + j] = f_.mul(a[i], b[j]);
        } else {
          field_add_product(f_, out[i + j], a[i], b[j], scratch);
        }
      }
    }
    return out;
  }
  Value pow(const Value& base, int64_t e) const {
    Value result = one(), square = base;
    for (uint64_t k = static_cast<uint64_t>(e);;) {
      if (k & 1) result = mul(result, square);
      k >>= 1;
      if (k == 0) return result;
      square = mul(square, square);
    }
  }

 private:
  const CoefficientDomain<F>& dom_;
  ExprPool& pool_;
  const F& f_;
  ExprId x_;
  mutable Dependence depends_;
  size_t order_;
  Budget* budget_;
  Value variable_;
  const std::unordered_map<ExprId, Value>* series_leaves_ = nullptr;
};

inline constexpr uint64_t kNotPolynomial = UINT64_MAX;

// The walk of polynomial_parts' first pass: a node's degree in x when it is
// a polynomial shape the truncated reading takes (kNotPolynomial otherwise,
// found without visiting what lies below a call or a power it refuses).
class PolynomialDegree {
 public:
  using Result = uint64_t;
  using Frame = DegreeFrame;

  PolynomialDegree(const ExprPool& pool, ExprId x, Dependence& depends)
      : pool_(pool), x_(x), depends_(depends) {}

  WalkStep<uint64_t> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.next = 0;
    f.acc = 0;
    if (key.id == x_) return WalkStep<uint64_t>::finish(1);
    if (!depends_.depends(key.id)) return WalkStep<uint64_t>::finish(0);
    const ExprNode& n = pool_.node(key.id);
    if (!pool_.is_commutative(key.id)) return WalkStep<uint64_t>::finish(kNotPolynomial);
    if (const auto* p = n.get_if<PowNode>()) {
      const std::optional<int64_t> k = as_i64(pool_, p->exponent);
      if (!k || *k < 0 || *k > kMaxTruncatedPower) return WalkStep<uint64_t>::finish(kNotPolynomial);
      f.acc = static_cast<uint64_t>(*k);
      return WalkStep<uint64_t>::visit(p->base);
    }
    if (n.kind() != NodeKind::Add && n.kind() != NodeKind::Mul) return WalkStep<uint64_t>::finish(kNotPolynomial);
    return next_degree_child(f, n);
  }

  WalkStep<uint64_t> resume(Frame& f, uint64_t& child) {
    if (child == kNotPolynomial) return WalkStep<uint64_t>::finish(kNotPolynomial);
    const ExprNode& n = pool_.node(f.id);
    if (n.kind() == NodeKind::Pow) {
      const uint64_t k = f.acc;
      return WalkStep<uint64_t>::finish(k != 0 && child > (kNotPolynomial - 1) / k ? kNotPolynomial - 1 : child * k);
    }
    f.acc = n.kind() == NodeKind::Add ? std::max(f.acc, child) : std::min(kNotPolynomial - 1, saturating_add(f.acc, child));
    return next_degree_child(f, n);
  }

 private:
  const ExprPool& pool_;
  ExprId x_;
  Dependence& depends_;
};

// The walk of polynomial_parts' second pass: from the root down through
// what is no polynomial, collecting the largest polynomial subexpressions
// of degree at most `max_degree` in x (sums, products and powers only: x
// and constants the lazy graph takes as they are).
class PolynomialRoots {
 public:
  using Result = char;
  struct Frame {
    ExprId id = 0;
    size_t next = 0;
  };

  PolynomialRoots(const ExprPool& pool, ExprId x, uint64_t max_degree, Budget* budget)
      : pool_(pool), x_(x), max_degree_(max_degree), depends_(pool, x), degree_(pool, x, depends_),
        budget_(budget) {}

  WalkStep<char> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.next = 0;
    if (key.id == x_ || !depends_.depends(key.id)) return WalkStep<char>::finish(0);
    const NodeKind kind = pool_.node(key.id).kind();
    if (kind == NodeKind::Add || kind == NodeKind::Mul || kind == NodeKind::Pow) {
      IdMemo<uint64_t> memo(degrees_);
      if (walk(degree_, memo, WalkKey{key.id}, budget_) <= max_degree_) {
        roots_.push_back(key.id);
        return WalkStep<char>::finish(0);
      }
    }
    return next_child(f);
  }
  WalkStep<char> resume(Frame& f, char&) { return next_child(f); }

  std::vector<ExprId>& roots() { return roots_; }

 private:
  WalkStep<char> next_child(Frame& f) {
    const ChildList children(pool_.node(f.id));
    if (f.next < children.size()) return WalkStep<char>::visit(children[f.next++]);
    return WalkStep<char>::finish(0);
  }

  const ExprPool& pool_;
  ExprId x_;
  uint64_t max_degree_;
  Dependence depends_;
  PolynomialDegree degree_;
  std::unordered_map<ExprId, uint64_t> degrees_;
  Budget* budget_;
  std::vector<ExprId> roots_;
};

// The largest polynomial subexpressions of `expr` in h = x − point of degree
// at most `max_degree` (every coefficient: the reading truncates past the
// degree, so nothing is lost), read together before the lazy graph is built,
// each distinct node once and each level released once read. In the graph
// every node keeps its coefficients; a chain 10^5 deep with symbolic levels
// under a division or a call took memory growing with the square of its
// depth there, and is one finite node of a few coefficients here.
template <Field F>
std::unordered_map<ExprId, std::vector<FieldElement<F>>> polynomial_parts(const CoefficientDomain<F>& dom,
                                                                          ExprId expr, ExprId x,
                                                                          const FieldElement<F>& point,
                                                                          uint64_t max_degree, Budget* budget) {
  std::unordered_map<ExprId, std::vector<FieldElement<F>>> parts;
  PolynomialRoots finder(dom.pool(), x, max_degree, budget);
  {
    std::unordered_map<ExprId, char> seen;
    IdMemo<char> memo(seen);
    walk(finder, memo, WalkKey{expr}, budget);
  }
  if (finder.roots().empty()) return parts;
  TruncatedPolynomialReading<F> algebra(dom, x, point, static_cast<size_t>(max_degree) + 1, budget);
  std::optional<std::vector<std::vector<FieldElement<F>>>> values =
      PolyWalk<TruncatedPolynomialReading<F>>(dom.pool(), algebra, budget).try_run_all(finder.roots());
  if (!values) return parts;
  for (size_t i = 0; i < values->size(); ++i) parts.emplace(finder.roots()[i], std::move((*values)[i]));
  return parts;
}

// A sum, product or small power of series (a shape the truncated reading
// takes once its other nodes are read as truncated series): the root, the
// nodes in x below it that are no such shape (its leaves: calls, roots,
// negative powers), and its number of distinct shape nodes.
struct SeriesShape {
  ExprId root;
  std::vector<ExprId> leaves;
  size_t size = 0;
};

// The largest such shapes of expr with at least min_size shape nodes and
// one leaf, each shape node counted in one of them; one walk of the
// expression, iterative.
inline std::vector<SeriesShape> series_shapes(const ExprPool& pool, ExprId expr, ExprId x, size_t min_size,
                                              Budget* budget) {
  Dependence depends(pool, x, budget);
  auto is_shape = [&](ExprId id) {
    const ExprNode& n = pool.node(id);
    if (!pool.is_commutative(id)) return false;
    if (n.kind() == NodeKind::Add || n.kind() == NodeKind::Mul) return true;
    if (const auto* p = n.get_if<PowNode>()) {
      const std::optional<int64_t> k = as_i64(pool, p->exponent);
      return k && *k >= 0 && *k <= kMaxTruncatedPower;
    }
    return false;
  };
  std::vector<SeriesShape> shapes;
  std::unordered_set<ExprId> seen, in_shape;
  std::vector<ExprId> outer{expr};
  while (!outer.empty()) {
    const ExprId e = outer.back();
    outer.pop_back();
    charge(budget);
    if (e == x || !depends.depends(e) || !seen.insert(e).second) continue;
    if (!is_shape(e)) {
      const ChildList kids(pool.node(e));
      for (size_t i = 0; i < kids.size(); ++i) outer.push_back(kids[i]);
      continue;
    }
    SeriesShape shape{e, {}, 0};
    std::unordered_set<ExprId> leaves;
    std::vector<ExprId> region{e};
    while (!region.empty()) {
      const ExprId n = region.back();
      region.pop_back();
      charge(budget);
      if (n == x || !depends.depends(n)) continue;
      if (!is_shape(n)) {
        if (leaves.insert(n).second) {
          shape.leaves.push_back(n);
          outer.push_back(n);
        }
        continue;
      }
      if (!in_shape.insert(n).second) continue;
      ++shape.size;
      const ChildList kids(pool.node(n));
      for (size_t i = 0; i < kids.size(); ++i) region.push_back(kids[i]);
    }
    if (shape.size >= min_size && !shape.leaves.empty()) shapes.push_back(std::move(shape));
  }
  return shapes;
}

}  // namespace quorvane
