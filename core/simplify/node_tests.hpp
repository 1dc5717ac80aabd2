// Small shape tests the rules share. Every test reads one node without
// copying it; "the Integer n" means an Integer node of that value (a Rational
// or Float of equal value never counts).
#pragma once

#include <optional>
#include <string_view>

#include "core/kernel/pool.hpp"

namespace quorvane {

inline bool is_integer_node(const ExprPool& pool, ExprId id) { return pool.kind(id) == NodeKind::Integer; }

inline bool is_integer_value(const ExprPool& pool, ExprId id, long value) {
  const ExprNode& n = pool.node(id);
  return n.kind() == NodeKind::Integer && n.as<IntegerNode>().value == value;
}

// The argument of a Func named `name` with exactly one argument.
inline std::optional<ExprId> unary_func_arg(const ExprPool& pool, ExprId id, std::string_view name) {
  const ExprNode& n = pool.node(id);
  if (n.kind() != NodeKind::Func) return std::nullopt;
  const auto& f = n.as<FuncNode>();
  if (f.name != name || f.args.size() != 1) return std::nullopt;
  return f.args[0];
}

}  // namespace quorvane
