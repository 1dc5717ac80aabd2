// The walk that converts an expression into an element of an algebra: the one
// conversion from expressions to polynomials, rational functions, numbers
// and field elements.
//
// One walk serves every conversion; what the target is comes from an Algebra:
//   using Value = ...;                          the element type
//   Value leaf(ExprId id, const ExprNode& n);   a node the walk does not take
//                                               apart: every kind but Add, Mul
//                                               and Pow, and those is_leaf names
//   Value zero(); Value one();
//   void add_into(Value& acc, Value&& term);    a sum, built term by term
//   void finish_add(Value& acc);                after the last term of a sum
//   Value mul(const Value&, const Value&);      or, instead, mul_into below
//   Value pow(const Value& base, E exponent);   E is what exponent() returns
// and, optionally:
//   bool is_one(const Value&);                  a product whose value so far is
//                                               one takes the next factor as it is
//   void mul_into(Value& acc, Value&& v);       acc = acc·v in place (a product
//                                               built factor by factor); it may
//                                               take the factor whole, or read
//                                               it through a const Value&
//   bool is_leaf(ExprId id, const ExprNode& n); an Add, Mul or Pow the algebra
//                                               takes whole (a listed
//                                               indeterminate, a generator, a
//                                               node its rules refuse)
//   E exponent(ExprId exponent_id);             judges a Pow's exponent
//                                               (default: pow_node_exponent,
//                                               E = uint32_t); a field may take
//                                               negative ones
//   void check_leaf(ExprId id, const ExprNode& n);  refuses a leaf without
//                                               converting it; an algebra that
//                                               offers it has every leaf and
//                                               exponent judged in the first
//                                               pass, so a refusal of the
//                                               expression's shape comes before
//                                               any arithmetic (and any size cap)
//
// Failures: the one convention of every conversion. The walk and the algebra
// refuse an expression by throwing ConversionError (throw_conversion_error
// and the helpers below); an algebra that throws an error of its own gets it
// back unchanged. try_run and try_run_all turn a ConversionError into an
// absent result for the readers whose contract is "absent when the
// expression has no such form"; size caps (LimitExceeded) and the budget's
// stops (Interrupted, LimitExceeded) always propagate.
//
// The conversion is a walk of the kernel (core/kernel/walk.hpp), so a sum
// nested 10^5 levels deep converts without deep recursion. Each Add, Mul and
// Pow node is converted once; a result is kept only while some parent still
// has to read it (a per-node count of parent edges, the first pass), and the
// last reader takes it by move, so a chain of nested sums is not copied level
// by level. Operands are read in order and, in a Pow, the exponent is judged
// before the base, so the first failure in operand order is the one reported.
// A Budget, when given, is charged one unit per node converted and may stop
// the conversion (Interrupted, LimitExceeded).
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/budget.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

[[noreturn]] void throw_conversion_error(ConversionErrorKind kind, std::string message);
[[noreturn]] void throw_non_integer_coefficient();
[[noreturn]] void throw_unexpected_symbol(const std::string& name);
[[noreturn]] void throw_unsupported_function(const std::string& name);

// The refusal of one node a reading takes whole, a call or a power to an
// exponent that is no Integer, which keeps the node: the polynomial layer,
// which can write an expression, names the node where it is a constant
// (core/poly/refused_constant.hpp), since sqrt(2) is refused as a coefficient
// the reading does not hold, not as a function of the variables.
class RefusedNode : public ConversionError {
 public:
  RefusedNode(ConversionErrorKind kind, std::string message, ExprId node)
      : ConversionError(kind, std::move(message)), node_(node) {}
  ExprId node() const noexcept { return node_; }

 private:
  ExprId node_;
};

// Whether `node` is a power to an exponent that is no Integer node: no
// reading takes it, and one that takes it whole refuses it by refuse_node.
bool is_noninteger_power(const ExprPool& pool, const ExprNode& node);

// Refuses a call (UnsupportedFunction, "function '{name}' cannot appear in a
// polynomial") or a power to an exponent that is no Integer
// (NonConstantExponent, "exponent is not a constant integer") as a
// RefusedNode keeping `id`.
[[noreturn]] void refuse_node(const ExprPool& pool, ExprId id, const ExprNode& node);

// The exponent of a Pow node as an unsigned 32-bit value, or the conversion
// error: NonConstantExponent, NegativeExponent or ExponentTooLarge. A
// negative power of a number is a number: of 1 or -1 the same as the
// positive power (its magnitude is returned), of 0 ZeroDenominator, of any
// other number NonIntegerCoefficient (x/2 is x·2^-1: its coefficient 1/2 is
// what no integer polynomial holds).
uint32_t pow_node_exponent(const ExprPool& pool, ExprId base, ExprId exponent);

// A power's Integer exponent with its sign, for an algebra that reads a
// negative power of a number as the number it is. `node` is the exponent's
// node (its exact value for a message); a magnitude past 64 bits saturates.
struct SignedExponent {
  uint64_t magnitude = 0;
  bool negative = false;
  ExprId node{};
};

// The exponent of a Pow node with its sign, or the conversion error:
// NonConstantExponent, or ExponentTooLarge for a positive one past
// kMaxExponent. A negative one is the caller's to judge.
SignedExponent signed_pow_exponent(const ExprPool& pool, ExprId exponent);

// The Pow node when `node` is a power to a negative Integer.
const PowNode* negative_integer_power(const ExprPool& pool, const ExprNode& node);

// Whether e is a number however it is written: Integer, Rational and finite
// Float nodes under sums, products and powers to Integer exponents (3^2,
// 2·3, (2^52)^-1, nested), no node `listed` names (a conversion's
// indeterminates). A negative power of such a base is a number, not a
// rational function. The answers of one conversion are kept by id in
// `answers`, so a shared subexpression is searched once; the budget is
// charged per node searched.
template <class Listed>
bool is_number_expression(const ExprPool& pool, ExprId e, const Listed& listed,
                          std::unordered_map<ExprId, bool>& answers, Budget* budget) {
  const auto not_a_number = [&](ExprId id, const ExprNode& n) {
    if (listed(id)) return SearchAnswer::Found;
    switch (n.kind()) {
      case NodeKind::Integer:
      case NodeKind::Rational:
        return SearchAnswer::Absent;
      case NodeKind::Float:
        return n.as<FloatNode>().value.is_finite() ? SearchAnswer::Absent : SearchAnswer::Found;
      case NodeKind::Add:
      case NodeKind::Mul:
        return SearchAnswer::Look;
      case NodeKind::Pow:
        return pool.kind(n.as<PowNode>().exponent) == NodeKind::Integer ? SearchAnswer::LookFirst
                                                                         : SearchAnswer::Found;
      default:
        return SearchAnswer::Found;
    }
  };
  return !search_dag(pool, e, not_a_number, answers, budget);
}

// What an algebra's pow takes: what its exponent() returns, else uint32_t.
template <class Algebra>
struct PolyWalkExponent {
  using type = uint32_t;
};
template <class Algebra>
  requires requires(Algebra& a, ExprId e) { a.exponent(e); }
struct PolyWalkExponent<Algebra> {
  using type = decltype(std::declval<Algebra&>().exponent(ExprId{}));
};

template <class Algebra>
class PolyWalk {
 public:
  using Value = typename Algebra::Value;

  PolyWalk(const ExprPool& pool, Algebra& algebra, Budget* budget = nullptr)
      : pool_(pool), alg_(algebra), budget_(budget) {}

  Value run(ExprId root) {
    const ExprNode& node = pool_.node(root);
    if (!is_composite(root, node)) return alg_.leaf(root, node);
    count_parents(root);
    IdMemo<Value> memo(results_);
    return std::move(walk(*this, memo, WalkKey{root}, budget_));
  }

  // The values of several roots, each distinct node converted once across
  // all of them (roots that share sub-expressions: the entries of a matrix).
  // The first failure, in root order, ends the conversion.
  std::vector<Value> run_all(const std::vector<ExprId>& roots) {
    // A root holds one use of its own, so its value outlives its parents.
    for (ExprId r : roots) {
      const ExprNode& node = pool_.node(r);
      if (is_composite(r, node)) {
        if (uses_[r]++ == 0) count_parents(r);
      } else if constexpr (kChecksShape) {
        alg_.check_leaf(r, node);
      }
    }
    std::vector<Value> out;
    out.reserve(roots.size());
    IdMemo<Value> memo(results_);
    for (ExprId r : roots) {
      const ExprNode& node = pool_.node(r);
      if (!is_composite(r, node)) {
        out.push_back(alg_.leaf(r, node));
        continue;
      }
      Value& v = walk(*this, memo, WalkKey{r}, budget_);
      out.push_back(--uses_[r] == 0 ? std::move(v) : Value(v));
    }
    return out;
  }

  // run and run_all, with a refusal (ConversionError) as an absent result.
  std::optional<Value> try_run(ExprId root) {
    try {
      return run(root);
    } catch (const ConversionError&) {
      return std::nullopt;
    }
  }
  std::optional<std::vector<Value>> try_run_all(const std::vector<ExprId>& roots) {
    try {
      return run_all(roots);
    } catch (const ConversionError&) {
      return std::nullopt;
    }
  }

  // --- the walk's visitor: the value of every composite node, children first;
  // leaves are converted where their parent reads them.
  using Result = Value;
  struct Frame {
    const ExprNode* node;
    size_t next;  // next operand to read
    std::optional<typename PolyWalkExponent<Algebra>::type> exponent;
    std::optional<Value> acc;  // a Value need not be default-constructible
  };

  WalkStep<Value> enter(Frame& f, WalkKey key) {
    f.node = &pool_.node(key.id);
    f.next = 0;
    if (f.acc) f.acc.reset();  // tested first: GCC 12 takes a disengaged value for a read one
    if (const auto* p = f.node->template get_if<PowNode>()) {
      f.exponent.emplace(exponent_of(*p));
      const ExprNode& base = pool_.node(p->base);
      if (is_composite(p->base, base)) return WalkStep<Value>::visit(p->base);
      return WalkStep<Value>::finish(alg_.pow(alg_.leaf(p->base, base), *f.exponent));
    }
    if (f.node->kind() == NodeKind::Add) f.acc.emplace(alg_.zero());
    return advance(f);
  }

  WalkStep<Value> resume(Frame& f, Value& child) {
    if (const auto* p = f.node->template get_if<PowNode>()) {
      --uses_[p->base];
      return WalkStep<Value>::finish(alg_.pow(child, *f.exponent));
    }
    const ExprId c = operands_of(*f.node)[f.next++];
    if (--uses_[c] == 0) {
      combine(f, std::move(child));
    } else {
      combine(f, Value(child));
    }
    return advance(f);
  }

 private:
  static constexpr bool kChecksShape =
      requires(Algebra& a, ExprId id, const ExprNode& n) { a.check_leaf(id, n); };

  bool is_composite(ExprId id, const ExprNode& n) const {
    const NodeKind k = n.kind();
    if (k != NodeKind::Add && k != NodeKind::Mul && k != NodeKind::Pow) return false;
    if constexpr (requires { alg_.is_leaf(id, n); }) return !alg_.is_leaf(id, n);
    return true;
  }

  typename PolyWalkExponent<Algebra>::type exponent_of(const PowNode& p) {
    if constexpr (requires { alg_.exponent(p.exponent); }) {
      return alg_.exponent(p.exponent);
    } else {
      return pow_node_exponent(pool_, p.base, p.exponent);
    }
  }

  static const std::vector<ExprId>& operands_of(const ExprNode& n) {
    return n.kind() == NodeKind::Add ? n.template as<AddNode>().terms : n.template as<MulNode>().factors;
  }

  // Folds the leaf operands in place up to the next composite one.
  WalkStep<Value> advance(Frame& f) {
    const std::vector<ExprId>& ops = operands_of(*f.node);
    while (f.next < ops.size()) {
      const ExprId c = ops[f.next];
      const ExprNode& n = pool_.node(c);
      if (is_composite(c, n)) return WalkStep<Value>::visit(c);
      ++f.next;
      combine(f, alg_.leaf(c, n));
    }
    if (f.node->kind() == NodeKind::Add) {
      alg_.finish_add(*f.acc);
    } else if (!f.acc) {
      f.acc.emplace(alg_.one());
    }
    return WalkStep<Value>::finish(std::move(*f.acc));
  }

  // An operand's value is spent here: whatever the algebra does not take is
  // released on return, so a chain keeps no level's value past its parent.
  void combine(Frame& f, Value&& v) {
    if (f.node->kind() != NodeKind::Mul) {
      alg_.add_into(*f.acc, std::move(v));
    } else if (!f.acc) {
      f.acc.emplace(std::move(v));  // the first factor
    } else if (is_one(*f.acc)) {
      *f.acc = std::move(v);
    } else if constexpr (requires { alg_.mul_into(*f.acc, std::move(v)); }) {
      // An algebra may take the factor whole (a large one times a monomial).
      alg_.mul_into(*f.acc, std::move(v));
    } else {
      *f.acc = alg_.mul(*f.acc, v);
    }
    [[maybe_unused]] Value spent(std::move(v));
  }

  bool is_one(const Value& v) const {
    if constexpr (requires { alg_.is_one(v); }) {
      return alg_.is_one(v);
    } else {
      return false;
    }
  }

  // The first pass: counts, for every composite node below a root, the
  // parent edges that will read its value (and, for an algebra that checks
  // its shape, judges every leaf and exponent on the way). The count is also
  // the memo: a node is entered when its first edge is seen.
  struct ParentCounter {
    using Result = Unit;
    struct Frame {
      const ExprNode* node;
      size_t next;
    };
    PolyWalk& walk;

    WalkStep<Unit> enter(Frame& f, WalkKey key) {
      f.node = &walk.pool_.node(key.id);
      f.next = 0;
      if constexpr (kChecksShape) {
        if (const auto* p = f.node->template get_if<PowNode>()) (void)walk.exponent_of(*p);
      }
      return advance(f);
    }
    WalkStep<Unit> resume(Frame& f, Unit&) { return advance(f); }
    WalkStep<Unit> advance(Frame& f) {
      const auto* p = f.node->template get_if<PowNode>();
      const size_t count = p != nullptr ? 1 : operands_of(*f.node).size();
      while (f.next < count) {
        const ExprId c = p != nullptr ? p->base : operands_of(*f.node)[f.next];
        ++f.next;
        const ExprNode& n = walk.pool_.node(c);
        if (!walk.is_composite(c, n)) {
          if constexpr (kChecksShape) walk.alg_.check_leaf(c, n);
          continue;
        }
        if (walk.uses_[c]++ == 0) return WalkStep<Unit>::visit(c);
      }
      return WalkStep<Unit>::finish({});
    }
  };

  void count_parents(ExprId root) {
    ParentCounter counter{*this};
    NoMemo<Unit> memo;
    walk(counter, memo, WalkKey{root}, budget_);
  }

  const ExprPool& pool_;
  Algebra& alg_;
  Budget* budget_;
  std::unordered_map<ExprId, Value> results_;
  std::unordered_map<ExprId, uint32_t> uses_;
};

}  // namespace quorvane
