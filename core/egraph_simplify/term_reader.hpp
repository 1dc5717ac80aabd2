// Reading the engine's extracted term back into the pool.
//
// Contract: parse_egraph_term reads one term of the Expr datatype ("(Num n)",
// "(Var \"v{k}\")", "(Add a b)", "(Mul a b)", "(Pow a b)", a built-in's
// constructor over one term, "(Sin a)", or a bare signed 64-bit decimal) and
// interns it: Num as an Integer, Var as the node `names` gives for the
// generated name, a chain of Add (Mul) terms as one Add (Mul) of all its
// operands, flattened, through ExprPool::add (ExprPool::mul), a constructor
// as a call of the built-in whose row names it (egraph_name: Sin, Cos, Exp,
// Log, Sqrt read as sin, cos, exp, log, sqrt). Any malformed part, a name
// `names` does not know, a number outside the signed 64-bit range or text
// after the term makes the result absent. One left-to-right scan with an explicit stack: nesting
// depth costs memory, not native stack, and a chain of k additions interns
// one node, not k.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/egraph_simplify/term_view.hpp"

namespace quorvane {

std::optional<ExprId> parse_egraph_term(std::string_view text, ExprPool& pool, const EgraphNames& names);

// The two operand texts of a binary term's rest: a parenthesised first
// operand up to its closing ")" (double quotes hide parentheses), otherwise up
// to the first white space or ")"; the second is the remainder, trimmed.
// Absent when a parenthesised first operand never closes.
std::optional<std::pair<std::string_view, std::string_view>> split_term_operands(std::string_view text);

// The operands of nested Add (Mul) nodes, left to right; any other node is
// the one-element list of itself. Iterative.
std::vector<ExprId> flatten_add_operands(ExprId id, const ExprPool& pool);
std::vector<ExprId> flatten_mul_operands(ExprId id, const ExprPool& pool);

}  // namespace quorvane
