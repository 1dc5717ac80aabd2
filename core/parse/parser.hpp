// The infix expression parser: numbers, names, + - * / ^ **, parentheses and
// calls of a fixed set of 25 functions, built in a pool.
//
// Contract: names resolve through the caller's symbol table; a name not in it
// becomes a Real, commutative Symbol and is added. The parser folds nothing:
// -3 is Mul[-1, 3], a - b is Add[a, Mul[-1, b]], a / b is Mul[a, Pow(b, -1)].
// ^ and ** are right-associative and bind tighter than unary minus. Every
// failure is a ParseError with a byte span; nodes and symbols made before it
// stay. Nesting (parentheses, unary signs, powers, calls) deeper than
// kMaxParseDepth levels is refused as a syntax error, so no input can exhaust
// the stack.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "core/kernel/pool.hpp"
#include "core/parse/parse_error.hpp"

namespace quorvane {

using SymbolTable = std::unordered_map<std::string, ExprId>;

inline constexpr size_t kMaxParseDepth = 1000;

ExprId parse_expr(std::string_view input, ExprPool& pool, SymbolTable& symbols);

}  // namespace quorvane
