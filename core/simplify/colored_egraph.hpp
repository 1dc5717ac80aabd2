// The colored pass: rewrites that hold only under the caller's assumptions
// (sqrt(x^2) = x for positive x, log(a·b) = log a + log b for positive a and
// b), kept in a small e-graph of two layers over the same pool nodes.
//
// Contract:
// - The base layer holds the unconditional equalities, the colored layer
//   those and the ones entailed by the assumptions (its color). A rule with
//   required conditions merges in the colored layer only, and only when
//   every condition is entailed by an assumption about exactly that id.
// - colored_simplify saturates at most 32 iterations (each: every rule on
//   every node, then congruence closure of each layer, at most 16 passes),
//   then rebuilds the root from the representatives of its classes. Nodes are
//   visited in increasing id order, so the result is deterministic. Each
//   merge a rule makes is one step (its name, before, after, its required
//   conditions); a changed result with no rule step gets "colored_rebuild".
// - The result equals the input in value wherever the assumptions hold: a
//   sum keeps every operand, a product whose factors are not all commutative
//   keeps their order. RootSum nodes are collected but not entered.
// - Nothing survives a call but interned nodes. Congruence closure is by
//   signature hashing, linear in the collected nodes per pass; extraction
//   walks with an explicit stack and a memo by representative.
#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/kernel/derivation.hpp"

namespace quorvane {

// Base = 0, Colored = 1; any other value selects no layer (every id is its own class).
enum class ColorLayer : uint8_t { Base = 0, Colored = 1 };

using UnionFindMap = std::unordered_map<ExprId, ExprId>;

// The root of the id's class (an id not in the map is its own root); every id
// met on the way is linked straight to the root.
ExprId union_find_find(UnionFindMap& parents, ExprId id);

struct ConditionalRewrite {
  ExprId result;
  std::vector<SideCondition> required;
};

struct DomainConditionalRule {
  const char* name;
  std::optional<ConditionalRewrite> (*apply)(ExprId id, ExprPool& pool);
};

// The argument of a call of `name` with exactly one argument; absent for any other node.
std::optional<ExprId> unary_call_argument(std::string_view name, ExprId id, const ExprPool& pool);

// sqrt(x^2) -> x when Positive(x) (the exponent an Integer 2).
std::optional<ConditionalRewrite> sqrt_of_square_positive(ExprId id, ExprPool& pool);
// log(f1·…·fn) -> log f1 + … + log fn when Positive(f1), …, Positive(fn).
std::optional<ConditionalRewrite> log_of_product_positive(ExprId id, ExprPool& pool);
// exp(log v) -> v, unconditionally (the pass runs only under assumptions).
std::optional<ConditionalRewrite> exp_of_log_conditional(ExprId id, ExprPool& pool);

// The three rules in the order they are tried.
const std::vector<DomainConditionalRule>& domain_conditional_rules();

// Whether every required condition is entailed by an assumption about the same id.
bool conditions_entailed(const std::vector<SideCondition>& required, const std::vector<SideCondition>& assumptions);

class ColoredEGraph {
 public:
  ColoredEGraph(ExprId root, const ExprPool& pool, std::vector<SideCondition> assumptions);

  // Adds every node reachable from `id` to `nodes` (RootSum operands not entered).
  static void add_term(ExprId id, const ExprPool& pool, std::unordered_set<ExprId>& nodes);

  ExprId find_in(ExprId id, ColorLayer layer);
  bool equivalent(ColorLayer layer, ExprId a, ExprId b);
  // Merges in both layers (colored only), the root of b linked under the root of a.
  void union_both(ExprId a, ExprId b);
  void union_colored(ExprId a, ExprId b);
  // Closes the layer under congruence; true when it merged anything.
  bool rebuild(const ExprPool& pool, ColorLayer layer);
  // The term of the id's class in the layer, every operand replaced by the
  // term of its class; a class met again while in progress stands as itself.
  ExprId extract_with(ExprId id, ExprPool& pool, ColorLayer layer, std::unordered_set<ExprId>& in_progress);
  ExprId extract(ExprId id, ExprPool& pool, ColorLayer layer);

  std::vector<SideCondition> assumptions;
  UnionFindMap base;
  UnionFindMap colored;
  std::unordered_set<ExprId> nodes;

 private:
  UnionFindMap* layer_map(ColorLayer layer);
  void merge_congruent(ExprId a, ExprId b, ColorLayer layer);
};

// The expression unchanged with an empty log when `assumptions` is empty, else colored_simplify.
DerivedResult colored_pass(ExprId expr, ExprPool& pool, const std::vector<SideCondition>& assumptions);
DerivedResult colored_simplify(ExprId expr, ExprPool& pool, const std::vector<SideCondition>& assumptions);
// The last stage of the rule engines: with assumptions, the colored pass on
// the result, its steps appended and its value taken; without, nothing.
void finish_with_colored_pass(DerivedResult& result, ExprPool& pool, const std::vector<SideCondition>& assumptions);

}  // namespace quorvane
