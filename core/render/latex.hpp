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
//
// Every text reads back as its expression: a power's base or exponent that
// would bind otherwise beside "^" is parenthesised (text_stack.hpp), a
// product factor that starts with a sign after a space or sign is
// parenthesised, two numbers side by side are joined by \cdot, an empty sum
// or product prints 0 or 1, a float whose decimal text has an exponent is
// written as a power of ten (5.0 \cdot 10^{-1}, parenthesised as a factor,
// base or radicand: precedence_printer.hpp), and a float infinity or NaN is
// \infty or \mathrm{NaN}.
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
