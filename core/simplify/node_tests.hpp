// Small shape tests the rules share. Every test reads one node without
// copying it; "the Integer n" means an Integer node of that value (a Rational
// or Float of equal value never counts).
#pragma once

#include <optional>

#include "core/kernel/pool.hpp"

namespace quorvane {

inline bool is_integer_node(const ExprPool& pool, ExprId id) { return pool.kind(id) == NodeKind::Integer; }

inline bool is_integer_value(const ExprPool& pool, ExprId id, long value) {
  const ExprNode& n = pool.node(id);
  return n.kind() == NodeKind::Integer && n.as<IntegerNode>().value == value;
}

// The argument of a call of the built-in `head` with exactly one argument.
inline std::optional<ExprId> unary_func_arg(const ExprPool& pool, ExprId id, FunctionHead head) {
  return pool.unary_call_arg(id, head);
}

}  // namespace quorvane
