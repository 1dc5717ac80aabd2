// The term text of an expression in the e-graph program's datatype.
//
// Contract: to_egraph_term writes the expression as a term of the datatype
// Expr (Num, Var, Add, Mul, Pow, and the constructor of each built-in whose
// row names one, egraph_name: Sin, Cos, Exp, Log, Sqrt). An Add or Mul of
// k operands is left-nested ("(Add (Add a b) c)"), a single operand stands
// alone. Symbols and the nodes the datatype cannot express (Rational, Float,
// an Integer outside the signed 64-bit range, a call of another function or
// arity, Piecewise, Predicate, quantifiers, BigO, RootSum, and any node
// holding a Float infinity or NaN, whose value the rewrites would not keep)
// become "(Var \"v{k}\")" under a generated name of `names`; no user text is
// written.
// A node with several parents in the DAG is written once, as a binding
// "(let __s{k} T)" in `bindings` (each before its first use), and referred to
// by its name, so the text is linear in the distinct nodes, never in the
// tree. Two kernel walks (references, then text); each node finished is
// charged to the budget when one is given. An Add or Mul without operands ends
// the call with a ContractViolation naming the broken pool invariant.
#pragma once

#include <string>

#include "core/egraph_simplify/term_view.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

struct EgraphTermText {
  std::string bindings;  // "(let __s{k} T)\n" lines; empty when nothing is shared
  std::string term;
  EgraphNames names;
};

EgraphTermText to_egraph_term(ExprId expr, const ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
