// The children of a node, in one order, each with its role.
//
// Every walk, rebuild and validation lists children through ChildList, so they
// all agree on one order (field order, lists in stored order):
//   Add, Mul, Func, Predicate  the stored list
//   Pow                        base, exponent
//   Piecewise                  condition 1, value 1, ..., condition n, value n, default
//   Forall, Exists             variable, body
//   BigO                       argument
//   RootSum                    polynomial, variable, body
//   Symbol and numbers         none
// A role says how the parent reads the child:
//   Value      an expression (operands, arguments, branch values, bodies)
//   Condition  a truth value: Piecewise conditions, arguments of And, Or, Not
//   Binder     the variable a Forall, Exists or RootSum binds; every other
//              child of such a node lies in the variable's scope
//
// A ChildList borrows the node: it is valid while the node is, which for a
// pooled node is the pool's life. It allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/kernel/node.hpp"

namespace quorvane {

enum class ChildRole : uint8_t { Value = 0, Condition = 1, Binder = 2 };

class ChildList {
 public:
  explicit ChildList(const ExprNode& n) noexcept;  // inline below: every walk builds one per node
  ChildList() noexcept = default;  // no children

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  ExprId operator[](size_t i) const noexcept {
    if (branches_ != nullptr) return i + 1 < size_ ? (i % 2 == 0 ? branches_[i / 2].first : branches_[i / 2].second) : fixed_[0];
    return list_ != nullptr ? list_[i] : fixed_[i & 3];
  }
  ChildRole role(size_t i) const noexcept {
    if (i == binder_) return ChildRole::Binder;
    if (conditions_ == Conditions::All || (conditions_ == Conditions::EvenBeforeLast && i + 1 < size_ && i % 2 == 0)) {
      return ChildRole::Condition;
    }
    return ChildRole::Value;
  }
  // The children as the node's own stored list (Add, Mul, Func, Predicate):
  // contiguous, so a caller may compare or copy it at once; null otherwise.
  const ExprId* stored_list() const noexcept { return list_; }
  // The position of the bound variable, or npos.
  size_t binder_index() const noexcept { return binder_; }

  // Calls f(id, role) for every child in order.
  template <class F>
  void for_each(F&& f) const {
    for (size_t i = 0; i < size_; ++i) f((*this)[i], role(i));
  }

  static constexpr size_t npos = ~size_t(0);

 private:
  enum class Conditions : uint8_t { None, All, EvenBeforeLast };

  const ExprId* list_ = nullptr;                          // the stored list of a list kind
  const std::pair<ExprId, ExprId>* branches_ = nullptr;  // Piecewise branches; fixed_[0] is the default
  ExprId fixed_[4] = {0, 0, 0, 0};  // fixed-arity kinds: three at most (a power of two keeps i & 3 in bounds)
  size_t size_ = 0;
  size_t binder_ = npos;
  Conditions conditions_ = Conditions::None;
};

// A visitor's place among a node's children when it visits them in order.
struct ChildCursor {
  ChildList kids;
  size_t next = 0;

  void start(const ExprNode& n) noexcept {
    kids = ChildList(n);
    next = 0;
  }
  bool done() const noexcept { return next >= kids.size(); }
  // The next child's role, before take().
  ChildRole role() const noexcept { return kids.role(next); }
  // The next child; moves past it.
  ExprId take() noexcept { return kids[next++]; }
};

inline ChildList::ChildList(const ExprNode& n) noexcept {
  auto set_list = [&](const std::vector<ExprId>& ids) {
    list_ = ids.data();
    size_ = ids.size();
  };
  switch (n.kind()) {
    case NodeKind::Symbol:
    case NodeKind::Integer:
    case NodeKind::Rational:
    case NodeKind::Float:
      return;
    case NodeKind::Add:
      set_list(n.as<AddNode>().terms);
      return;
    case NodeKind::Mul:
      set_list(n.as<MulNode>().factors);
      return;
    case NodeKind::Func:
      set_list(n.as<FuncNode>().args);
      return;
    case NodeKind::Predicate: {
      const auto& p = n.as<PredicateNode>();
      set_list(p.args);
      if (p.kind == PredicateKind::And || p.kind == PredicateKind::Or || p.kind == PredicateKind::Not) {
        conditions_ = Conditions::All;
      }
      return;
    }
    case NodeKind::Pow: {
      const auto& p = n.as<PowNode>();
      fixed_[0] = p.base;
      fixed_[1] = p.exponent;
      size_ = 2;
      return;
    }
    case NodeKind::Piecewise: {
      const auto& pw = n.as<PiecewiseNode>();
      branches_ = pw.branches.data();
      fixed_[0] = pw.default_value;
      size_ = 2 * pw.branches.size() + 1;
      conditions_ = Conditions::EvenBeforeLast;
      return;
    }
    case NodeKind::Forall:
    case NodeKind::Exists: {
      const bool forall = n.kind() == NodeKind::Forall;
      fixed_[0] = forall ? n.as<ForallNode>().var : n.as<ExistsNode>().var;
      fixed_[1] = forall ? n.as<ForallNode>().body : n.as<ExistsNode>().body;
      size_ = 2;
      binder_ = 0;
      return;
    }
    case NodeKind::BigO:
      fixed_[0] = n.as<BigONode>().arg;
      size_ = 1;
      return;
    case NodeKind::RootSum: {
      const auto& r = n.as<RootSumNode>();
      fixed_[0] = r.poly;
      fixed_[1] = r.var;
      fixed_[2] = r.body;
      size_ = 3;
      binder_ = 1;
      return;
    }
  }
}

}  // namespace quorvane
