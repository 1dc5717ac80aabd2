// Expressions as Lean 4 real-number terms (against Mathlib).
//
// Contract:
// - Symbol "(x : ℝ)" (the name through lean_identifier); Integer "(n : ℝ)" and
//   Rational "(p / q : ℝ)" in full decimal; Float "(t : ℝ)" with the plain
//   printer's text, "(sorry : ℝ)" for an infinity or NaN (no real stands for
//   it, and its text would read as a variable); Add "(a + b + ...)", Mul
//   "(a * b * ...)", the empty ones "(0 : ℝ)" and "(1 : ℝ)"; Pow "(b)⁻¹" for
//   the exponent -1, "(b)⁻¹ ^ (w : ℕ)" for -w with 2 ≤ w ≤ 2^63, "(b) ^ (n : ℕ)"
//   for an Integer n ≥ 0, "(b) ^ e" otherwise; a call of one argument of a
//   function whose table row has a lean_name is that name applied to it
//   ("Real.sin (x : ℝ)"), any other call its name (lean_identifier) applied
//   to each argument in turn ("f (a) (b)", "sin (a) (b)"); Piecewise, Predicate, quantifiers,
//   BigO and RootSum are "sorry".
// - An argument is parenthesised unless its term already is one parenthesised
//   group (symbols, numbers, sums, products), so a power or a call is never
//   split by application: sin(x^2) is Real.sin (((x : ℝ)) ^ (2 : ℕ)).
// - A call of a lean_name function without arguments is the index-out-of-range
//   ContractViolation; a name no Lean identifier can carry is ExportError.
// - The text is the tree's (a shared node is written where it occurs, unless
//   it is given a name), capped at `limit` bytes (LimitExceeded); a budget is
//   charged one unit per node.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/render/display.hpp"

namespace quorvane {

void write_lean_term(const ExprPool& pool, ExprId id, std::string& out, Budget* budget = nullptr,
                     size_t limit = kMaxTextBytes);

// Names that stand for whole subterms (a certificate's shared terms): a node
// with a name is written as it, except the node being written itself.
using LeanTermNames = std::unordered_map<ExprId, std::string>;
void write_lean_term_with_names(const ExprPool& pool, ExprId id, const LeanTermNames& names, std::string& out,
                                Budget* budget = nullptr, size_t limit = kMaxTextBytes);
// The subterms a node's term writes, in order, with repeats: the terms of a
// sum or product, a call's arguments, a power's base and, unless it is part
// of the power's own text (an Integer of 64 bits), its exponent.
void lean_term_children(const ExprPool& pool, ExprId id, std::vector<ExprId>& out);
std::string lean_term(const ExprPool& pool, ExprId id, Budget* budget = nullptr);
// "(0 : ℝ)" and "(1 : ℝ)" for the Integers 0 and 1, else lean_term.
std::string lean_real_literal(const ExprPool& pool, ExprId id);

}  // namespace quorvane
