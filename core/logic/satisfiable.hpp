// Satisfiability of Boolean combinations of bounds on symbols (x < 3,
// 2 <= y, z = 1/2 under And, Or, negation and Exists) over the reals, with one
// rational value per constrained symbol. A fragment decision, not a solver:
// everything outside the fragment is Unsupported, never guessed.
//
// Contract:
// - satisfiable_formula reads the pool only and raises no area error. The
//   formula is read (formula_from_expr; a refusal is Unsupported), constants
//   folded and negations pushed to the atoms; then bound_constraints searches
//   it. Ne anywhere after that, Forall, an atom between two symbols, an
//   equation written constant = symbol, a side that is not an Integer or
//   Rational node (a Float included) are Unsupported.
// - Quantifier scope is kept: each Exists binds its variable in a scope of its
//   own (a ScopedSymbol), so (Exists x. x > 1) and (Exists x. x < 0) is
//   satisfiable, two scopes of x never being merged. A shared sub-formula
//   reached under the same binders is searched once.
// - The witness names each constrained symbol once: a free symbol always
//   (the lowest id when two free symbols share a name), a bound variable only
//   when no other constrained symbol or scope has its name (several scopes of
//   one name have no single value to report). Entries are sorted by name;
//   values are the texts "n" or "n/d".
// - Every disjunct of an Or is kept, so a disjunction whose first side
//   contradicts the rest of a conjunction does not make the whole Unsat
//   (And(Or(x < 0, x > 5), x > 3) holds at x > 5); the witness comes from the
//   first disjunct that is consistent.
// - Values: no bound 0; one bound b: b, or b -/+ 1/10000 when strict; both
//   bounds: their mean, or the bound itself when they are equal.
// - Work is charged to the Budget, one unit per formula node searched.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/node.hpp"
#include "core/logic/formula.hpp"

namespace quorvane {

class ExprPool;

struct Bound {
  BigRat value;
  bool strict = false;  // < and >
};

struct IntervalConstraint {
  std::optional<Bound> lower;
  std::optional<Bound> upper;
};

// True when both bounds are present and lower > upper, or they are equal and
// either is strict.
bool interval_is_empty(const IntervalConstraint& c);

// A symbol together with the scope that binds it: 0 for a free symbol, a
// number of its own for each existential scope.
struct ScopedSymbol {
  ExprId symbol;
  uint32_t scope;
  friend auto operator<=>(const ScopedSymbol&, const ScopedSymbol&) = default;
};
using ConstraintMap = std::map<ScopedSymbol, IntervalConstraint>;

// The search's answer for a formula: the constraint maps of its disjuncts
// (each a conjunction of bounds under which the formula holds, in the order
// a left-to-right reading finds them) and whether some further part of it lies
// outside the fragment. No map and no such part: Unsat; no map but such a
// part: Unsupported.
struct SearchStatus {
  std::vector<ConstraintMap> alternatives;
  bool unsupported_rest = false;

  static SearchStatus of(ConstraintMap m) {
    SearchStatus s;
    s.alternatives.push_back(std::move(m));
    return s;
  }
  static SearchStatus unsat() { return {}; }
  static SearchStatus unsupported() { return {{}, true}; }
  bool is_unsat() const noexcept { return alternatives.empty() && !unsupported_rest; }
  bool is_unsupported() const noexcept { return alternatives.empty() && unsupported_rest; }
};

// At most this many disjuncts are kept per sub-formula; the rest count as
// outside the fragment (a conjunction of many disjunctions multiplies them).
// A conjunction tries at most kMaxSearchMerges pairs of disjuncts.
inline constexpr size_t kMaxSearchAlternatives = 4096;
inline constexpr size_t kMaxSearchMerges = 65536;

// The conjunction of two constraint maps: intervals of one scoped symbol
// intersected (the larger lower bound, the smaller upper bound, strict at a
// tie when either is); absent when an intersection is empty.
std::optional<ConstraintMap> merge_constraints(ConstraintMap a, const ConstraintMap& b);

// The search over a formula in negation normal form. And: a side with no
// disjunct is the answer (the left first), else every pair of disjuncts is
// merged, left-major. Or: the left side's disjuncts, then the right side's.
// Exists opens a scope; Forall, and Not over anything but a relation atom,
// are outside the fragment. The first disjunct is the answer a search that
// keeps only one disjunct per Or would give, whenever that one is not Unsat.
SearchStatus bound_constraints(const Formula& formula, const ExprPool& pool, Budget* budget = nullptr);

struct SatOutcome {
  enum class Kind : uint8_t { Witness = 0, Unsat = 1, Unsupported = 2 };
  Kind kind = Kind::Unsupported;
  std::vector<std::pair<std::string, std::string>> witness;  // (symbol name, value text), by name
};

SatOutcome satisfiable_formula(const ExprPool& pool, ExprId id, Budget* budget = nullptr);

}  // namespace quorvane
