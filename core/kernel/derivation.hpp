// Derivation logs: the named steps every recording transformation appends.
//
// A log holds ids of one pool but no reference to it. Logs only grow. The
// texts that show expressions live with the printers (render/derivation_text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

enum class SideConditionKind : uint8_t { NonZero = 0, Positive = 1, InDomain = 2 };

struct SideCondition {
  SideConditionKind kind;
  Domain domain;  // meaningful for InDomain only
  ExprId expr;

  static SideCondition nonzero(ExprId e) { return {SideConditionKind::NonZero, Domain::Real, e}; }
  static SideCondition positive(ExprId e) { return {SideConditionKind::Positive, Domain::Real, e}; }
  static SideCondition in_domain(ExprId e, Domain d) { return {SideConditionKind::InDomain, d, e}; }

  // "nonzero(ExprId(3))", without a pool; render/derivation_text shows the
  // expression itself.
  std::string plain() const;

  friend bool operator==(const SideCondition&, const SideCondition&) = default;
};

struct DerivationStep {
  std::vector<SideCondition> side_conditions;
  std::string rule;  // a fixed lower-case identifier such as "power_rule"
  ExprId before;
  ExprId after;
};

class DerivationLog {
 public:
  DerivationLog() = default;
  explicit DerivationLog(std::vector<DerivationStep> steps) noexcept : steps_(std::move(steps)) {}
  void push(DerivationStep step) { steps_.push_back(std::move(step)); }
  void extend(DerivationLog other);
  const std::vector<DerivationStep>& steps() const noexcept { return steps_; }
  bool empty() const noexcept { return steps_.empty(); }
  size_t size() const noexcept { return steps_.size(); }

  // The diagnostic form without a pool (render/derivation_text shows the
  // expressions): "step 1: rule (ExprId(1) → ExprId(2))".
  std::string plain() const;

 private:
  std::vector<DerivationStep> steps_;
};

struct DerivedResult {
  DerivationLog log;
  ExprId value;

  static DerivedResult with_step(ExprId value, DerivationStep step);
  // The value passed through the default simplifier, its steps appended to the
  // log (defined with the simplifier, core/simplify/engine.cpp); the budget
  // (the thread's current one when none is given) is the simplifier's.
  DerivedResult simplified(ExprPool& pool, Budget* budget = nullptr) &&;
};

}  // namespace quorvane
