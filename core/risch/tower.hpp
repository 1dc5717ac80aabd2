// The transcendental generators of an integrand: the exp(η) and log(u) nodes
// whose argument depends on the integration variable, outermost first.
//
// Contract: the walk reads the pool only. It enters the terms of sums and
// products, base then exponent of powers, and the argument of every
// one-argument function; functions of several arguments, Piecewise,
// predicates, quantifiers, BigO and RootSum are not entered. A generator is
// listed before the generators inside its argument, and each theta once.
// Dependence on the variable is that of free_of (every node kind searched).
// Each distinct node is read once, without recursion, so a shared DAG costs
// its distinct nodes, not its tree size. An id the pool never issued fails
// with "ExprPool: ExprId out of range".
#pragma once

#include <cstdint>
#include <vector>

#include "core/kernel/pool.hpp"

namespace quorvane {

enum class TowerLevelKind : uint32_t { Exp = 0, Log = 1 };

struct TowerLevel {
  TowerLevelKind kind;
  ExprId argument;  // η of exp(η), u of log(u)
  ExprId theta;     // the exp or log node itself

  friend bool operator==(const TowerLevel&, const TowerLevel&) = default;
};

// The generators of e in discovery order (a pre-order walk in stored operand
// order).
std::vector<TowerLevel> tower_levels(const ExprPool& pool, ExprId e, ExprId var);
// Appends the generators of e that `levels` does not hold yet.
void collect_tower_levels(const ExprPool& pool, ExprId e, ExprId var, std::vector<TowerLevel>& levels);
// The levels of `kind` whose theta lies in no other level's argument (log(log(x))
// beside log(x)), in the given order: the generators an integrand is read over
// first. Which of them comes first in `levels` depends on interning order, so
// a caller that needs an order of its own imposes it.
std::vector<TowerLevel> outermost_levels(const ExprPool& pool, const std::vector<TowerLevel>& levels,
                                         TowerLevelKind kind);

}  // namespace quorvane
