// E-graph programs: the text the engine accepts and the checked form it runs.
//
// Contract: parse_egraph_program turns a program text into an EgraphProgram
// or refuses it with an EgraphError of kind Parse naming line and column; it
// never runs anything. The accepted text is a sequence of these commands
// (";" starts a comment that runs to the end of the line):
//
//   (datatype D (C S ...) ...)       a sort D with constructors C; each S is
//                                    i64, String, D itself or an earlier datatype
//   (ruleset R)
//   (rewrite L R' :ruleset R)        L a constructor pattern, R' a term over its variables
//   (rule ((= v L) (>= a b) ...)     one pattern fact binding v to the matched
//         ((union t u) ...)          class, any number of >= conditions, and
//         :ruleset R)                unions of terms of one datatype
//   (let g T)                        T a ground term; g may be used by later terms
//   (run R N)                        at most N iterations of rule set R
//   (extract T)                      print the smallest term equal to T
//   (set-option iteration_limit N)   at most N iterations over the whole program
//
// In patterns and actions a bare name is a variable ("?x" or "e"); a pattern
// binds it, an action or condition may only use it. In `let` and `extract`
// terms a bare name is an earlier `let`. The primitives "+", "*" and "^" take
// and give i64 values and may stand in actions, conditions and ground terms,
// never in patterns; ">=" is a condition only. Names, sorts and arities are
// checked here: every later failure is a run-time one. Every term is stored
// in post-order (a term's subtree is the contiguous range [first, itself]),
// so the engine walks terms by loops, never by recursion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/area_error.hpp"

namespace quorvane {

// Sort 0 is i64, sort 1 is String, sort 2 + k is datatypes[k].
using EgraphSort = uint32_t;
inline constexpr EgraphSort kEgraphSortI64 = 0;
inline constexpr EgraphSort kEgraphSortString = 1;
inline constexpr EgraphSort kEgraphFirstDatatype = 2;

struct EgraphConstructor {
  std::string name;
  EgraphSort sort;                // the datatype it builds
  std::vector<EgraphSort> args;  // the sorts of its arguments
};

enum class EgraphPrimitive : uint8_t { Add, Mul, Pow };

enum class EgraphTermKind : uint8_t {
  Apply,      // constructor `op` applied to the children
  Primitive,  // EgraphPrimitive `op` applied to two i64 children
  Variable,   // variable `op` of the enclosing rule
  Global,     // the term that `let` number `op` bound
  Integer,    // the i64 `value`
  String,     // the string literal strings[`op`]
};

struct EgraphTerm {
  EgraphTermKind kind;
  EgraphSort sort;
  uint32_t op;
  uint32_t first;        // the subtree is terms[first .. this term]
  uint32_t first_child;  // children: term_children[first_child, first_child + child_count)
  uint32_t child_count;
  int64_t value;
};

// A condition `(>= lhs rhs)` on i64 terms; a primitive that fails in it makes
// it false.
struct EgraphGuard {
  uint32_t lhs;
  uint32_t rhs;
};

// A rewrite and a rule share one form: a query (one pattern whose class is
// bound to `root_variable`, plus conditions) and the unions to make for each
// match. A rewrite L => R is the query L with a hidden root variable v and
// the one union (v, R).
struct EgraphRule {
  uint32_t ruleset;
  uint32_t pattern;  // an Apply term
  uint32_t root_variable;
  std::vector<EgraphGuard> guards;
  std::vector<std::pair<uint32_t, uint32_t>> unions;
  std::vector<EgraphSort> variable_sorts;
  ErrorSpan span;  // the rule's text
};

enum class EgraphCommandKind : uint8_t { SetIterationLimit, Let, Run, Extract };

struct EgraphCommand {
  EgraphCommandKind kind;
  uint32_t target = 0;          // Let: its global; Run: its rule set
  uint32_t term = 0;            // Let, Extract: the term
  uint64_t count = 0;           // Run: its iteration count; SetIterationLimit: the limit
  uint32_t rules_declared = 0;  // Run: the rules [0, rules_declared) exist when it runs
  ErrorSpan span{0, 0};
  uint32_t line = 0;  // where the command starts, for run-time messages
};

struct EgraphProgram {
  std::vector<std::string> datatypes;
  std::vector<EgraphConstructor> constructors;
  std::vector<std::string> rulesets;
  std::vector<EgraphRule> rules;
  std::vector<std::string> globals;
  std::vector<std::string> strings;
  std::vector<EgraphTerm> terms;
  std::vector<uint32_t> term_children;
  std::vector<EgraphCommand> commands;

  const EgraphTerm& term(uint32_t index) const { return terms[index]; }
  uint32_t child(const EgraphTerm& t, uint32_t k) const { return term_children[t.first_child + k]; }
  std::string sort_name(EgraphSort sort) const;
};

EgraphProgram parse_egraph_program(std::string_view text);

}  // namespace quorvane
