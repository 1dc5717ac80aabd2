// Lean 4 certificates of derivation logs: each recorded step restated as an
// `example` (an equality whose tactic is chosen by the step's rule name, or a
// derivative fact), so that a Lean checker with Mathlib can confirm the work. Nothing here checks,
// simplifies or interns; the text is for an outside toolchain (this system
// runs no Lean).
//
// Contract:
// - to_lean: the header (lean_header), then for an empty log
//   "-- No rewrite steps recorded.\nexample : V = V :=\n  rfl\n" with the
//   value's term, else per step "-- Step i: rule\n", its example and "\n\n".
// - lean_step_example states what the step's two sides are confirmed to be
//   (step_relation.hpp), never more: an equality "example : before = after
//   :=\n  tactic"; a derivative "example : deriv (fun (v : ℝ) => before)
//   (v : ℝ) = after :=\n  by simp [lemmas]" with the derivative lemmas the
//   function table's lean_theorem column names for the functions of the
//   differentiated side; an antiderivative the same with the sides
//   exchanged, after a comment line saying so; otherwise one comment line
//   saying the step is not restated. A statement is followed by
//   "\n  -- Side conditions: " and the side conditions' texts joined by ", "
//   when there are any. Comment text goes through lean_comment_text, so no
//   rule name or expression text ends a comment early.
// - lean_tactic: the fixed tactic of a rule name (exact comparison), else
//   "by ring_nf; simp".
// - Terms are lean_term.hpp's (its refusals and cap apply); the whole text is
//   capped at kMaxTextBytes (LimitExceeded).
#pragma once

#include <string>
#include <string_view>

#include "core/base/budget.hpp"
#include "core/kernel/derivation.hpp"

namespace quorvane {

std::string to_lean(const DerivedResult& result, const ExprPool& pool, Budget* budget = nullptr);
std::string lean_step_example(const DerivationStep& step, const ExprPool& pool, Budget* budget = nullptr);
std::string lean_equation(ExprId before, ExprId after, const ExprPool& pool, Budget* budget = nullptr);
const char* lean_tactic(std::string_view rule) noexcept;
// The certificate's imports and `open` line, ending in an empty line.
std::string lean_header();

}  // namespace quorvane
