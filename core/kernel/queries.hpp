// Small questions about one node, asked of a pool: the queries tests and rules
// share (and collect_symbols, which reads a whole expression). Each reads one
// node without copying it (no lock, no recursion) and
// fails like ExprPool::node on an id the pool never issued ("ExprPool: ExprId
// out of range"). "The Integer n" means an Integer node of that value: a
// Rational or Float of equal value never counts.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/kernel/pool.hpp"

namespace quorvane {

// Add terms and Mul factors in stored order, [base, exponent] of a Pow, the
// arguments of a Func; empty for every other kind (a Piecewise, Predicate,
// quantifier, BigO or RootSum included). `operands` is the same list.
std::vector<ExprId> children(const ExprPool& pool, ExprId id);
std::vector<ExprId> operands(const ExprPool& pool, ExprId id);
// The terms of a sum (kind Add) or the factors of a product (kind Mul),
// nested nodes of that kind opened, in order; e itself when it is not of
// that kind. An explicit stack, so nesting costs no call depth.
std::vector<ExprId> flattened_operands(const ExprPool& pool, ExprId e, NodeKind kind);

bool is_symbol(const ExprPool& pool, ExprId id);
// The rules ask these on every node they see: inline.
inline bool is_integer_node(const ExprPool& pool, ExprId id) { return pool.kind(id) == NodeKind::Integer; }
// The Integer `value`.
inline bool is_integer_value(const ExprPool& pool, ExprId id, long value) {
  const auto* i = pool.node(id).get_if<IntegerNode>();
  return i != nullptr && i->value == value;
}
bool is_zero(const ExprPool& pool, ExprId id);     // the Integer 0
bool is_neg_one(const ExprPool& pool, ExprId id);  // the Integer -1
bool is_two(const ExprPool& pool, ExprId id);      // the Integer 2
// A Symbol named "∞", whatever its domain and flag.
bool is_pos_infinity(const ExprPool& pool, ExprId id);
// Whether a symbol's name is "∞" (a copy of a node outside its pool).
bool is_infinity_name(std::string_view name);
// What every reader that needs a value says of ∞, which is the point of a
// limit, not a variable: "the expression holds ∞, which has no value {where};
// substitute a number for it or take the limit first".
std::string infinity_has_no_value(std::string_view where);
// A Func named "sin", whatever its number of arguments.
bool is_sin_call(const ExprPool& pool, ExprId id);
// exp(x): a Func named "exp" whose one argument is x.
bool is_exp_of(const ExprPool& pool, ExprId id, ExprId x);
// The argument of a Func with exactly that name and exactly one argument.
std::optional<ExprId> unary_call_arg(const ExprPool& pool, ExprId id, std::string_view name);
// The same for a call of the built-in `head`. Inline: the rules ask it of
// every node they visit, and the header alone turns most nodes away.
inline std::optional<ExprId> unary_call_arg(const ExprPool& pool, ExprId id, FunctionHead head) {
  if (!is_builtin_head(head) || pool.function_head(id) != head) return std::nullopt;
  const auto& f = pool.node(id).as<FuncNode>();
  if (f.args.size() != 1) return std::nullopt;
  return f.args[0];
}
// True when a and b are Func nodes of the same function name: built-in heads
// compare as ids, other names by their text.
bool same_function_name(const ExprPool& pool, ExprId a, ExprId b);

std::optional<BigInt> integer_value(const ExprPool& pool, ExprId id);
// The exact value of an Integer or Rational node; absent for every other
// node, Float included.
std::optional<BigRat> rational_value(const ExprPool& pool, ExprId id);
// The way back: the Integer node when the denominator is 1, else the
// Rational node (interns in the pool).
ExprId rational_to_expr(ExprPool& pool, const BigRat& q);
// An Integer's value when it lies in the signed 64-bit range.
std::optional<int64_t> as_i64(const ExprPool& pool, ExprId id);

// A Symbol's name, or the fallback: absent, "x", "", or a prefix followed by
// the decimal digits of n ("p7", "x0", "y12").
std::optional<std::string> symbol_name(const ExprPool& pool, ExprId id);
std::string symbol_name_or_x(const ExprPool& pool, ExprId id);
std::string symbol_name_or_empty(const ExprPool& pool, ExprId id);
std::string symbol_name_or_param(const ExprPool& pool, ExprId id, uint64_t n);
std::string symbol_name_or_x_n(const ExprPool& pool, ExprId id, uint64_t n);
std::string symbol_name_or_y_n(const ExprPool& pool, ExprId id, uint64_t n);

// True when some Symbol inside the expression has its commutative flag cleared.
bool has_noncommutative_symbol(const ExprPool& pool, ExprId id);
// True when the expression is, or has anywhere below it, a Float infinity or
// NaN: x·0 and x - x are NaN when x is, so a rule that cancels or annihilates
// a term asks this of it first. O(1): a flag of the pool.
bool holds_non_finite_float(const ExprPool& pool, ExprId id);

// The first part of `condition`, left to right, that makes it no condition
// of a Piecewise (the node itself when its top is none); absent when it is
// one. A condition is a relation, True or False, a Symbol (a truth value
// substituted later), And, Or or Not of conditions, a quantifier over one,
// or a Piecewise whose branches' conditions and values and whose default are
// conditions. Iterative; each distinct node is read once.
std::optional<ExprId> first_non_condition(const ExprPool& pool, ExprId condition);

// Inserts every Symbol of the expression into `symbols`, bound variables
// included; each distinct node is read once.
void collect_symbols(const ExprPool& pool, ExprId id, std::set<ExprId>& symbols);

// Appends every Symbol of the expression not yet in `seen` to `symbols`, in
// first-seen order (a node before its children, children in order), and
// records it in `seen`; bound variables included.
void collect_symbols_in_order(const ExprPool& pool, ExprId id, std::vector<ExprId>& symbols,
                              std::unordered_set<ExprId>& seen);

// If `id` is a Symbol, inserts it into `symbols` and returns nothing; otherwise
// returns the node's sub-expressions (bound variables included) for the caller
// to recurse into.
std::vector<ExprId> collect_free_symbols(const ExprPool& pool, ExprId id, std::set<ExprId>& symbols);

}  // namespace quorvane
