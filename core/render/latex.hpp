// LaTeX rendering of expressions: math-mode text, no surrounding delimiters.
//
// Children are parenthesised with \left( ... \right) by precedence (Add and
// predicates 10, Mul 20, Pow 30, others 100); sums split a sign off each term
// (a - b, not a + -b); products pull numeric factors to the front and move
// negative integer powers into a \frac. Every occurrence of a shared
// sub-expression is printed (no memo). The walk is iterative, so
// nesting depth is bounded only by memory; a text longer than `limit` bytes
// ends with LimitExceeded. An unknown id, or a node with fewer arguments than
// its form reads (Not, abs, exp, EllipticF, ...), is a ContractViolation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/render/display.hpp"

namespace quorvane {

std::string to_latex(const ExprPool& pool, ExprId id, size_t limit = kMaxTextBytes);

// "\alpha" for "alpha", "\infty" for "oo"; absent for names without an entry.
std::optional<std::string> latex_greek(std::string_view name);

// The LaTeX text of a symbol name: a Greek command, a subscripted name
// ("{x}_{1}" for x_1 and x1) or the name unchanged.
std::string latex_symbol(std::string_view name);

}  // namespace quorvane
