// Unicode rendering of expressions: one piece of plain text meant for reading
// (Greek letters, superscript exponents, root signs, vulgar fractions, the
// middle dot for products).
//
// Same shape as the LaTeX printer: precedence-driven parentheses (Add and
// predicates 10, Mul 20, Pow 30, others 100), signed sum terms, numeric
// factors pulled to the front of a product and negative integer powers moved
// into a denominator. Every occurrence of a shared sub-expression is printed.
// An iterative walk, output capped at `limit` bytes (LimitExceeded); an unknown
// id, or Not/abs/exp/floor/ceil/sqrt without an argument, is a
// ContractViolation.
//
// Every text reads back as its expression, as the LaTeX printer's does
// (latex.hpp): a float with an exponent is written 5.0·10⁻¹, and a root sign
// over a fraction written n/d parenthesises it (∛(9/5)) while a vulgar
// fraction glyph stays bare (√½).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/render/display.hpp"

namespace quorvane {

std::string to_unicode(const ExprPool& pool, ExprId id, size_t limit = kMaxTextBytes);

// "α" for "alpha", "Ω" for "Omega", "∞" for "oo" and "inf"; absent otherwise.
std::optional<std::string> unicode_greek(std::string_view name);

// Every character as its superscript (digits, '+', '-'); absent when another
// character occurs. The empty text gives the empty text.
std::optional<std::string> to_superscript(std::string_view text);

// A vulgar-fraction character for the eighteen common fractions ("½"), else
// "n/d" in decimal. Needs n >= 0 and d >= 1.
std::string unicode_fraction(const BigInt& n, const BigInt& d);

}  // namespace quorvane
