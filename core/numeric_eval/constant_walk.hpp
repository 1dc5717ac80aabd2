// A walk of a constant expression over one arithmetic, written once for the
// exact rational reading (exact_value.hpp) and the complex balls of
// rounded_value.cpp.
//
// Contract: numbers, the symbols the arithmetic binds, sums, products,
// powers to Integer and Rational exponents, the calls of one argument the
// arithmetic reads (reads_call: sqrt, or more) and log(exp(u)) (as the
// arithmetic's log_of_exp of u) are read; any other node,
// and any operation the arithmetic declines (an empty Value), makes the value
// absent. The walk is the kernel's (core/kernel/walk.hpp): memo by id, no
// recursion on depth, the Budget charged per node. The pool is not changed.
#pragma once

#include <unordered_map>

#include "core/base/budget.hpp"
#include "core/kernel/function_head.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

// An Arith provides Value (empty: no value; *v its number) and
//   Value symbol(ExprId); integer(const BigInt&); rational(const BigRat&);
//   floating(const BigFloat&); zero(); one();
//   Value add(Value, const Value&); mul(Value, const Value&);
//   Value pow_integer(const Value&, const BigInt&);
//   Value pow_rational(const Value&, const BigRat&);
//   bool reads_call(FunctionHead); Value call(FunctionHead, const Value&);
//   Value log_of_exp(const Value&) (log(exp(u)) from u: u itself where u is
//   real, the imaginary part otherwise decides).
template <class Arith>
class ConstantRun {
 public:
  using Value = typename Arith::Value;
  using Result = Value;
  struct Frame {
    const ExprNode* node;
    size_t next;
    Value acc;
    FunctionHead head;  // a call's
    bool log_of_exp;
  };

  ConstantRun(const ExprPool& pool, Arith& arith) : pool_(pool), arith_(arith) {}

  WalkStep<Value> enter(Frame& f, WalkKey key) {
    const ExprNode& node = pool_.node(key.id);
    f.node = &node;
    f.next = 0;
    f.acc = Value();
    f.log_of_exp = false;
    switch (node.kind()) {
      case NodeKind::Symbol: return WalkStep<Value>::finish(arith_.symbol(key.id));
      case NodeKind::Integer: return WalkStep<Value>::finish(arith_.integer(node.as<IntegerNode>().value));
      case NodeKind::Rational: return WalkStep<Value>::finish(arith_.rational(node.as<RationalNode>().value));
      case NodeKind::Float: return WalkStep<Value>::finish(arith_.floating(node.as<FloatNode>().value));
      case NodeKind::Add:
      case NodeKind::Mul:
        f.acc = node.kind() == NodeKind::Add ? arith_.zero() : arith_.one();
        return advance(f);
      case NodeKind::Pow: return WalkStep<Value>::visit(node.as<PowNode>().base);
      case NodeKind::Func: {
        const auto& fn = node.as<FuncNode>();
        if (fn.args.size() != 1) break;
        f.head = pool_.function_head(key.id);
        // log(exp(u)) is read through u: exp(u) alone has no exact value, and
        // past the double range its ball cannot settle a step function at an
        // integer (ceil(log(exp(1000)))).
        if (f.head == FunctionHead::Log) {
          const ExprId inner = fn.args[0];
          if (pool_.node(inner).kind() == NodeKind::Func && pool_.function_head(inner) == FunctionHead::Exp &&
              pool_.node(inner).as<FuncNode>().args.size() == 1) {
            f.log_of_exp = true;
            return WalkStep<Value>::visit(pool_.node(inner).as<FuncNode>().args[0]);
          }
        }
        if (!arith_.reads_call(f.head)) break;
        return WalkStep<Value>::visit(fn.args[0]);
      }
      default: break;
    }
    return WalkStep<Value>::finish(Value());
  }

  WalkStep<Value> resume(Frame& f, Value& child) {
    if (!child) return WalkStep<Value>::finish(Value());
    const ExprNode& node = *f.node;
    switch (node.kind()) {
      case NodeKind::Add:
        f.acc = arith_.add(std::move(f.acc), child);
        break;
      case NodeKind::Mul:
        f.acc = arith_.mul(std::move(f.acc), child);
        break;
      case NodeKind::Func:
        return WalkStep<Value>::finish(f.log_of_exp ? arith_.log_of_exp(child) : arith_.call(f.head, child));
      default: {
        // A power: its exponent is read from its node, an Integer or a Rational.
        const ExprNode& exponent = pool_.node(node.as<PowNode>().exponent);
        if (const auto* n = exponent.get_if<IntegerNode>()) {
          return WalkStep<Value>::finish(arith_.pow_integer(child, n->value));
        }
        if (const auto* r = exponent.get_if<RationalNode>()) {
          return WalkStep<Value>::finish(arith_.pow_rational(child, r->value));
        }
        return WalkStep<Value>::finish(Value());
      }
    }
    if (!f.acc) return WalkStep<Value>::finish(Value());
    ++f.next;
    return advance(f);
  }

 private:
  WalkStep<Value> advance(Frame& f) {
    const ExprNode& node = *f.node;
    const auto& items = node.kind() == NodeKind::Add ? node.as<AddNode>().terms : node.as<MulNode>().factors;
    if (f.next < items.size()) return WalkStep<Value>::visit(items[f.next]);
    return WalkStep<Value>::finish(std::move(f.acc));
  }

  const ExprPool& pool_;
  Arith& arith_;
};

// The value of `expr`, kept in `values` with every node's it read.
template <class Arith>
typename Arith::Value& run_constant_into(ExprId expr, const ExprPool& pool, Arith& arith, Budget* budget,
                                         std::unordered_map<ExprId, typename Arith::Value>& values) {
  ConstantRun<Arith> run(pool, arith);
  IdMemo<typename Arith::Value> memo(values);
  return walk(run, memo, WalkKey{expr}, budget);
}

// The value of `expr`; `values` keeps every node's from one call to the next.
template <class Arith>
typename Arith::Value run_constant(ExprId expr, const ExprPool& pool, Arith& arith, Budget* budget,
                                   std::unordered_map<ExprId, typename Arith::Value>& values) {
  return run_constant_into(expr, pool, arith, budget, values);
}

template <class Arith>
typename Arith::Value run_constant(ExprId expr, const ExprPool& pool, Arith& arith, Budget* budget) {
  std::unordered_map<ExprId, typename Arith::Value> values;
  return std::move(run_constant_into(expr, pool, arith, budget, values));
}

}  // namespace quorvane
