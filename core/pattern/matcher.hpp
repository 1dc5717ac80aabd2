// Pattern matching: wildcards, binding sets, the structural matcher and
// instantiation of user rules, and the search for every match of a pattern
// with Add and Mul operands matched up to order.
//
// Contract:
// - A Symbol is a wildcard when its name starts with a lower-case letter
//   (ASCII a-z, or any code point with the Unicode Lowercase property).
//   Binding sets map wildcard names to ids; a name binds once.
// - Matching reads the pool and may intern nodes (rest operands of AC
//   matching, instantiated replacements); it reports no error: a failed match
//   is an absent result.
// - AC operand matching places operands in lexicographic order and returns
//   the first assignment that works; before and during the search it counts
//   operand heads (symbol name, integer, function name and arity, kind), so an
//   operand can go only where its head fits and a literal missing from the
//   expression fails before any placement is tried.
// - Caps (each ends the call with LimitExceeded, never a silent wrong answer):
//   AC operand matching tries at most kMaxAcAttempts operand assignments per
//   top-level match (a search that stays combinatorial after the head counts); `match_ac` accepts patterns nested at most
//   kMaxPatternDepth levels. `match_pattern` reports at most kMaxPatternMatches
//   matches (the first ones in pre-order; the rest are dropped).
// - `match_pattern` visits the expression as a tree in pre-order but matches
//   each distinct id once and skips subtrees without matches, so a DAG with
//   2^60 leaves and 60 distinct nodes costs its distinct nodes plus the
//   matches reported. `pattern_match`, `instantiate` and `match_pattern` are
//   walks of the kernel (core/kernel/walk.hpp): no recursion on expression
//   depth. AC matching recurses, bounded by kMaxPatternDepth.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/kernel/pool.hpp"

namespace quorvane {

inline constexpr uint64_t kMaxAcAttempts = 100000;
inline constexpr size_t kMaxPatternDepth = 1000;
inline constexpr size_t kMaxPatternMatches = 100000;

using Bindings = std::unordered_map<std::string, ExprId>;

// The wildcard convention on a name: starts with a lower-case letter.
bool starts_lowercase(std::string_view name);
// The same, gated by a flag (false: no name is a wildcard).
bool starts_lowercase_if(std::string_view name, bool wildcards);
// A Symbol that is a wildcard by the convention when `wildcards` is set.
bool is_wildcard_symbol(const ExprPool& pool, ExprId id, bool wildcards);

// The name of the first wildcard of `rhs` (in id order) whose name no
// wildcard of `lhs` has, or absent: a rule lhs -> rhs would leave it standing
// in its results as a plain symbol.
std::optional<std::string> unbound_wildcard(ExprId lhs, ExprId rhs, const ExprPool& pool);

// Binds `name` to `id` unless it is bound to another id.
bool bind_wildcard(Bindings& bindings, const std::string& name, ExprId id);

// Structural match: operands in stored order.
std::optional<Bindings> pattern_match(ExprId pattern, ExprId expr, Bindings bindings, const ExprPool& pool);

// The pattern with bound wildcards replaced (Add re-sorted, Mul through the
// pool's constructor); unbound wildcards stay.
ExprId instantiate(ExprId pattern, const Bindings& bindings, ExprPool& pool);

// One node matched with Add and Mul operands up to order (to depth 5).
std::optional<Bindings> match_ac(ExprId pattern, ExprId expr, Bindings bindings, ExprPool& pool, size_t depth,
                                 bool wildcards);

// Every match of `pattern` inside `expr`, in pre-order over the expression
// tree (shared nodes reported at each occurrence), at most one per occurrence.
std::vector<Bindings> match_pattern(ExprId pattern, ExprId expr, ExprPool& pool, bool wildcards);
std::vector<Bindings> match_pattern(ExprId pattern, ExprId expr, ExprPool& pool);

}  // namespace quorvane
