// The walk that converts an expression into a polynomial of any kind.
//
// One walk serves every conversion of the polynomial layer; what a
// polynomial is comes from an Algebra:
//   using Value = ...;                          the polynomial type
//   Value leaf(ExprId id, const ExprNode& n);   any node but Add, Mul and Pow
//   Value zero(); Value one(); bool is_one(const Value&);
//   void add_into(Value& acc, Value&& term);    a sum, built term by term
//   void finish_add(Value& acc);                after the last term of a sum
//   Value mul(const Value&, const Value&);
//   Value pow(const Value&, uint32_t e);
// and, optionally:
//   bool is_indeterminate(ExprId id);           a listed id of any kind: a leaf
//   uint32_t exponent(ExprId exponent_id);      judges a Pow's exponent node
//                                               (default: pow_node_exponent)
// Failures are ConversionErrors thrown by the algebra or by the walk (an
// algebra that throws its own error type gets it back unchanged).
//
// The conversion is a walk of the kernel (core/kernel/walk.hpp), so a sum
// nested 10^5 levels deep converts without deep recursion. Each Add, Mul and
// Pow node is converted once; a result is kept only while some parent still
// has to read it (a per-node count of parent edges), and the last reader
// takes it by move, so a chain of nested sums is not copied level by level.
// Operands are read in order and, in a Pow, the exponent is judged before
// the base, so the first failure in operand order is the one reported. A
// Budget, when given, is charged one unit per node converted and may stop
// the conversion (Interrupted, LimitExceeded).
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors/area_error.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

[[noreturn]] void throw_conversion_error(ConversionErrorKind kind, std::string message);
[[noreturn]] void throw_non_integer_coefficient();
[[noreturn]] void throw_unexpected_symbol(const std::string& name);
[[noreturn]] void throw_unsupported_function(const std::string& name);

// The exponent of a Pow node as an unsigned 32-bit value, or the conversion
// error: NonConstantExponent, NegativeExponent or ExponentTooLarge.
uint32_t pow_node_exponent(const ExprPool& pool, ExprId exponent);

template <class Algebra>
class PolyWalk {
 public:
  using Value = typename Algebra::Value;

  PolyWalk(const ExprPool& pool, Algebra& algebra, Budget* budget = nullptr)
      : pool_(pool), alg_(algebra), budget_(budget) {}

  Value run(ExprId root) {
    const ExprNode& node = pool_.node(root);
    if (!is_composite(root, node.kind())) return alg_.leaf(root, node);
    {
      ParentCounter counter{pool_, uses_, *this};
      NoMemo<Unit> memo;
      walk(counter, memo, WalkKey{root}, budget_);
    }
    IdMemo<Value> memo(results_);
    return std::move(walk(*this, memo, WalkKey{root}, budget_));
  }

  // --- the walk's visitor: the value of every composite node, children first;
  // leaves are converted where their parent reads them.
  using Result = Value;
  struct Frame {
    const ExprNode* node;
    size_t next;  // next operand to read
    uint32_t exponent;
    std::optional<Value> acc;  // a Value need not be default-constructible
  };

  WalkStep<Value> enter(Frame& f, WalkKey key) {
    f.node = &pool_.node(key.id);
    f.next = 0;
    if (const auto* p = f.node->template get_if<PowNode>()) {
      f.exponent = exponent_of(p->exponent);
      const ExprNode& base = pool_.node(p->base);
      if (is_composite(p->base, base.kind())) return WalkStep<Value>::visit(p->base);
      return WalkStep<Value>::finish(alg_.pow(alg_.leaf(p->base, base), f.exponent));
    }
    f.acc = f.node->kind() == NodeKind::Mul ? alg_.one() : alg_.zero();
    return advance(f);
  }

  WalkStep<Value> resume(Frame& f, Value& child) {
    if (const auto* p = f.node->template get_if<PowNode>()) {
      --uses_[p->base];
      return WalkStep<Value>::finish(alg_.pow(child, f.exponent));
    }
    const ExprId c = operands_of(f)[f.next++];
    if (--uses_[c] == 0) {
      combine(f, std::move(child));
    } else {
      combine(f, Value(child));
    }
    return advance(f);
  }

 private:
  bool is_composite(ExprId id, NodeKind k) const {
    if (k != NodeKind::Add && k != NodeKind::Mul && k != NodeKind::Pow) return false;
    if constexpr (requires { alg_.is_indeterminate(id); }) return !alg_.is_indeterminate(id);
    return true;
  }

  uint32_t exponent_of(ExprId exponent) {
    if constexpr (requires { alg_.exponent(exponent); }) {
      return alg_.exponent(exponent);
    } else {
      return pow_node_exponent(pool_, exponent);
    }
  }

  static const std::vector<ExprId>& operands_of(const Frame& f) {
    return f.node->kind() == NodeKind::Add ? f.node->template as<AddNode>().terms
                                           : f.node->template as<MulNode>().factors;
  }

  // Folds the leaf operands in place up to the next composite one.
  WalkStep<Value> advance(Frame& f) {
    const std::vector<ExprId>& ops = operands_of(f);
    while (f.next < ops.size()) {
      const ExprId c = ops[f.next];
      const ExprNode& n = pool_.node(c);
      if (is_composite(c, n.kind())) return WalkStep<Value>::visit(c);
      ++f.next;
      combine(f, alg_.leaf(c, n));
    }
    if (f.node->kind() == NodeKind::Add) alg_.finish_add(*f.acc);
    return WalkStep<Value>::finish(std::move(*f.acc));
  }

  void combine(Frame& f, Value&& v) {
    if (f.node->kind() == NodeKind::Mul) {
      f.acc = alg_.is_one(*f.acc) ? std::move(v) : alg_.mul(*f.acc, v);
    } else {
      alg_.add_into(*f.acc, std::move(v));
    }
  }

  // Counts, for every composite node below a root, the parent edges that
  // will read its value. The count is also the memo: a node is entered when
  // its first edge is seen.
  struct ParentCounter {
    using Result = Unit;
    struct Frame {
      const ExprNode* node;
      size_t next;
    };
    const ExprPool& pool;
    std::unordered_map<ExprId, uint32_t>& uses;
    const PolyWalk& walk;

    WalkStep<Unit> enter(Frame& f, WalkKey key) {
      f.node = &pool.node(key.id);
      f.next = 0;
      return advance(f);
    }
    WalkStep<Unit> resume(Frame& f, Unit&) { return advance(f); }
    WalkStep<Unit> advance(Frame& f) {
      const auto* p = f.node->template get_if<PowNode>();
      const size_t count = p != nullptr ? 1 : operands_of_node(*f.node).size();
      while (f.next < count) {
        const ExprId c = p != nullptr ? p->base : operands_of_node(*f.node)[f.next];
        ++f.next;
        if (!walk.is_composite(c, pool.node(c).kind())) continue;
        if (uses[c]++ == 0) return WalkStep<Unit>::visit(c);
      }
      return WalkStep<Unit>::finish({});
    }
    static const std::vector<ExprId>& operands_of_node(const ExprNode& n) {
      return n.kind() == NodeKind::Add ? n.template as<AddNode>().terms : n.template as<MulNode>().factors;
    }
  };

  const ExprPool& pool_;
  Algebra& alg_;
  Budget* budget_;
  std::unordered_map<ExprId, Value> results_;
  std::unordered_map<ExprId, uint32_t> uses_;
};

}  // namespace quorvane
