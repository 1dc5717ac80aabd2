// Formula: a Boolean formula over relational atoms of pool expressions, the
// form every decision procedure reads (satisfiability of bounds, real
// quantifier elimination).
//
// Contract:
// - A plain value owning its nodes: copying copies them all, dropping frees
//   them. The atoms' ExprIds mean something only in the pool they came from
//   and stay valid as long as it.
// - Nodes live in one array, each child before its parent (a builder refuses a
//   child index that does not exist yet), so a formula is a DAG: a
//   sub-expression the pool shares is converted once and shared here too, and
//   every pass below is a loop over the array, never a recursion. Nothing is
//   exponential in the nesting of And(f, f) and nothing runs deep on a long
//   chain of connectives.
// - A formula has a root once built; reading the root of an empty one is a
//   ContractViolation. Nodes not reachable from the root are ignored by every
//   pass, and the passes that build a new formula keep only reachable ones.
// - formula_from_expr refuses what is not a formula with one of three fixed
//   texts ("Not predicate arity must be 1", "relation arity must be 2",
//   "expression is not a predicate or quantified formula"): the first met in
//   the order a left-to-right depth-first reading meets them. The callers say
//   what a refusal means. A Budget, when given, is charged per node converted.
// - More than 2^32 - 2 nodes is LimitExceeded (the pool itself holds fewer ids).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/node.hpp"

namespace quorvane {

class ExprPool;

enum class FormulaKind : uint8_t { Atom = 0, And = 1, Or = 2, Not = 3, True = 4, False = 5, Forall = 6, Exists = 7 };

// Lt <-> Ge, Le <-> Gt, Eq <-> Ne; any other kind is returned unchanged.
PredicateKind negated_relation(PredicateKind relation) noexcept;
// Lt, Le, Gt, Ge, Eq or Ne.
bool is_relation(PredicateKind kind) noexcept;

class Formula {
 public:
  using Index = uint32_t;
  struct Node {
    FormulaKind kind;
    PredicateKind relation = PredicateKind::True;  // Atom: its relation
    Index first = 0;   // And, Or: left; Not, Forall, Exists: the child
    Index second = 0;  // And, Or: right
    ExprId var = 0;    // Forall, Exists: the bound variable
    uint32_t args_begin = 0;  // Atom: its arguments, atom_args()
    uint32_t args_count = 0;
  };

  // --- builders: each returns the new node's index ------------------------------
  Index make_atom(PredicateKind relation, std::span<const ExprId> args);
  Index make_and(Index left, Index right) { return make_pair(FormulaKind::And, left, right); }
  Index make_or(Index left, Index right) { return make_pair(FormulaKind::Or, left, right); }
  Index make_not(Index child);
  Index make_true() { return push({.kind = FormulaKind::True}); }
  Index make_false() { return push({.kind = FormulaKind::False}); }
  Index make_forall(ExprId var, Index body) { return make_binder(FormulaKind::Forall, var, body); }
  Index make_exists(ExprId var, Index body) { return make_binder(FormulaKind::Exists, var, body); }
  void set_root(Index root);

  // --- reading --------------------------------------------------------------------
  bool empty() const noexcept { return nodes_.empty(); }
  Index root() const;
  size_t size() const noexcept { return nodes_.size(); }
  const Node& node(Index i) const;
  FormulaKind kind(Index i) const { return node(i).kind; }
  std::span<const ExprId> atom_args(Index i) const;
  // One flag per node: reachable from the root.
  std::vector<bool> reachable() const;

  Formula clone() const { return *this; }

 private:
  Index push(const Node& node);
  Index make_pair(FormulaKind kind, Index left, Index right);
  Index make_binder(FormulaKind kind, ExprId var, Index body);
  void check_child(Index child) const;

  std::vector<Node> nodes_;
  std::vector<ExprId> args_;
  std::optional<Index> root_;
};

// formula_from_expr's answer: the formula, or the text of the first refusal.
struct FormulaReading {
  std::optional<Formula> formula;
  std::string_view failure;  // empty when `formula` is set
};

// And(a1, ..., an) reads as And(And(a1, a2), a3) ...; And() is True and Or()
// is False; Predicate True and False are the constants; a relation becomes
// an atom of its two arguments, which are not examined; Forall and Exists keep
// their variable.
FormulaReading formula_from_expr(const ExprPool& pool, ExprId id, Budget* budget = nullptr);
// Predicate, Forall and Exists nodes again, each formula node interned once.
ExprId formula_to_expr(const Formula& formula, ExprPool& pool);

// Not pushed down to the atoms: De Morgan, Not Not a = a, Not Forall = Exists
// Not, a negated relation atom takes the negated relation, Not True = False.
// An atom of a connective kind stays under its Not.
Formula negation_normal_form(Formula formula);
// True and False folded out of And and Or, bottom-up; Not(True) stays.
Formula fold_formula_constants(Formula formula);

bool formula_has_quantifier(const Formula& formula);
// The Symbols of every atom's arguments and every bound variable.
std::set<ExprId> formula_symbols(const Formula& formula, const ExprPool& pool);

}  // namespace quorvane
