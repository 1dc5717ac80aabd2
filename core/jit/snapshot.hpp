// The copy of an expression that a compiled function evaluates: every node
// its evaluation may read, taken out of the pool once, so the function no
// longer needs the pool.
//
// Contract:
// - Nodes get local ids 0 .. size()-1 in post-order (every child before its
//   parent, the root last); each distinct node of the pool is copied once
//   (memo by id), so shared sub-expressions stay shared.
// - Copied with their children (remapped to local ids): Add, Mul, Pow, Func,
//   Piecewise, Predicate. Symbols and numbers are leaves. Forall, Exists,
//   BigO and RootSum are copied without their children, which no evaluation
//   reads (their child ids are the pool's and must not be followed).
// - The inputs are matched to the copied Symbol nodes by pool id: a symbol
//   bound to several positions takes the last; an input that is not a copied
//   symbol (a sum, a symbol the expression lacks) binds nothing.
// - A relation between two numbers is decided exactly when the snapshot is
//   taken (eval_const, as the point evaluator decides it), so 10^20 < 10^20 + 1
//   stays true where doubles would equate the two.
// - Taking a snapshot reads the pool only; an id the pool never issued is its
//   ContractViolation. A budget, when given, is charged one unit per node.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/kernel/function_head.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

class Snapshot {
 public:
  static constexpr uint32_t kNoInput = 0xFFFFFFFFu;

  static Snapshot take(ExprId root, std::span<const ExprId> inputs, const ExprPool& pool, Budget* budget = nullptr);

  size_t size() const noexcept { return nodes_.size(); }
  ExprId root() const noexcept { return static_cast<ExprId>(nodes_.size() - 1); }
  const ExprNode& node(ExprId local) const { return nodes_[local]; }
  FunctionHead head(ExprId local) const { return heads_[local]; }
  // The input position bound to a copied Symbol, kNoInput for any other node.
  uint32_t input_of(ExprId local) const { return input_of_[local]; }
  // The exact truth of a relation between numbers; Unknown for any other node.
  Truth decided(ExprId local) const { return decided_[local]; }

 private:
  Snapshot() = default;

  std::vector<ExprNode> nodes_;
  std::vector<FunctionHead> heads_;
  std::vector<uint32_t> input_of_;
  std::vector<Truth> decided_;
};

}  // namespace quorvane
