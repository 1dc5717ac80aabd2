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
// Failures are ConversionErrors thrown by the algebra or by the walk.
//
// The walk keeps an explicit stack of frames, so a sum nested 10^5 levels
// deep converts without deep recursion. Each Add, Mul and Pow node is
// converted once; a result is kept only while some parent still has to read
// it (a per-node count of parent edges), and the last reader takes it by move,
// so a chain of nested sums is not copied level by level. Operands are read in
// order and, in a Pow, the exponent is judged before the base, so the first
// failure in operand order is the one reported.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/errors/area_error.hpp"
#include "core/kernel/contract.hpp"
#include "core/kernel/pool.hpp"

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

  PolyWalk(const ExprPool& pool, Algebra& algebra) : pool_(pool), alg_(algebra) {}

  Value run(ExprId root) {
    const ExprNode& node = pool_.node(root);
    if (!is_composite(node.kind())) return alg_.leaf(root, node);
    count_parents(root);
    stack_.push_back(Frame{root, 0, alg_.zero(), false});
    for (;;) {
      Frame& f = stack_.back();
      const ExprNode& n = pool_.node(f.id);
      if (!step(f, n)) continue;  // a child frame was pushed
      Value done = std::move(f.acc);
      ExprId id = f.id;
      stack_.pop_back();
      if (stack_.empty()) return done;
      results_.emplace(id, std::move(done));
    }
  }

 private:
  struct Frame {
    ExprId id;
    size_t next;  // next operand to read
    Value acc;
    bool started;
  };

  static bool is_composite(NodeKind k) { return k == NodeKind::Add || k == NodeKind::Mul || k == NodeKind::Pow; }

  // Counts, for every composite node under `root`, the parent edges that
  // will read its value.
  void count_parents(ExprId root) {
    std::unordered_set<ExprId> seen{root};
    std::vector<ExprId> todo{root};
    auto edge = [&](ExprId c) {
      if (!is_composite(pool_.node(c).kind())) return;
      ++uses_[c];
      if (seen.insert(c).second) todo.push_back(c);
    };
    while (!todo.empty()) {
      ExprId id = todo.back();
      todo.pop_back();
      const ExprNode& n = pool_.node(id);
      if (auto* a = n.get_if<AddNode>()) {
        for (ExprId c : a->terms) edge(c);
      } else if (auto* m = n.get_if<MulNode>()) {
        for (ExprId c : m->factors) edge(c);
      } else if (auto* p = n.get_if<PowNode>()) {
        edge(p->base);
      }
    }
  }

  // The value of operand `id`: computed now (a leaf), taken from the results,
  // or absent when its frame has just been pushed.
  std::optional<Value> operand(ExprId id) {
    const ExprNode& n = pool_.node(id);
    if (!is_composite(n.kind())) return alg_.leaf(id, n);
    auto it = results_.find(id);
    if (it == results_.end()) {
      stack_.push_back(Frame{id, 0, alg_.zero(), false});
      return std::nullopt;
    }
    if (--uses_[id] == 0) {
      Value taken = std::move(it->second);
      results_.erase(it);
      return taken;
    }
    return it->second;
  }

  // Advances one frame; true when its value is complete in f.acc.
  bool step(Frame& f, const ExprNode& n) {
    const ExprId id = f.id;
    if (auto* p = n.get_if<PowNode>()) {
      uint32_t e = pow_node_exponent(pool_, p->exponent);
      auto base = operand(p->base);
      if (!base) return false;
      Frame& g = top_for(id);
      g.acc = alg_.pow(*base, e);
      return true;
    }
    const std::vector<ExprId>& ops =
        n.kind() == NodeKind::Add ? n.as<AddNode>().terms : n.as<MulNode>().factors;
    const bool is_mul = n.kind() == NodeKind::Mul;
    if (!f.started) {
      f.started = true;
      if (is_mul) f.acc = alg_.one();
    }
    while (true) {
      Frame& g = top_for(id);
      if (g.next == ops.size()) {
        if (!is_mul) alg_.finish_add(g.acc);
        return true;
      }
      auto m = operand(ops[g.next]);
      if (!m) return false;
      Frame& h = top_for(id);  // operand() may have grown the stack
      ++h.next;
      if (is_mul) {
        h.acc = alg_.is_one(h.acc) ? std::move(*m) : alg_.mul(h.acc, *m);
      } else {
        alg_.add_into(h.acc, std::move(*m));
      }
    }
  }

  // The frame of `id`; it is the top of the stack whenever step() works on it.
  Frame& top_for(ExprId id) {
    Frame& f = stack_.back();
    if (f.id != id) contract_fail("polynomial conversion: frame stack out of order");
    return f;
  }

  const ExprPool& pool_;
  Algebra& alg_;
  std::vector<Frame> stack_;
  std::unordered_map<ExprId, Value> results_;
  std::unordered_map<ExprId, uint32_t> uses_;
};

}  // namespace quorvane
