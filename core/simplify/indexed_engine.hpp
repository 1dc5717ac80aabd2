// The head-indexed engine for user pattern rules: at the root it tries only
// the rules whose left side can match the node's head, then the rules whose
// left side can match anything; below the root it is the plain engine.
//
// Contract: as the plain engine (engine.hpp). The root loop counts its
// firings against `config.firing_limits` like every other node.
#pragma once

#include <string>
#include <unordered_map>

#include "core/simplify/engine.hpp"
#include "core/simplify/pattern_rule.hpp"

namespace quorvane {

struct HeadKey {
  enum class Kind : uint8_t { Any, Add, Mul, Pow, Func, Integer, Symbol };
  Kind kind = Kind::Any;
  std::string name;  // Func and Symbol only

  friend bool operator==(const HeadKey&, const HeadKey&) = default;
};

struct HeadKeyHash {
  size_t operator()(const HeadKey& k) const noexcept {
    return std::hash<std::string>{}(k.name) * 31 + static_cast<size_t>(k.kind);
  }
};

// Head of a rule's left side: a Symbol starting with ASCII a-z is Any.
HeadKey pattern_head_key(ExprId id, const ExprPool& pool);
// Head of an expression node: every Symbol is Symbol with its name.
HeadKey expr_head_key(ExprId id, const ExprPool& pool);

class RuleIndex {
 public:
  RuleIndex(const std::vector<PatternRule>& rules, const ExprPool& pool);
  // The bucket of the node's head, then every wildcard rule.
  std::vector<size_t> candidates(ExprId id, const ExprPool& pool) const;

 private:
  std::vector<size_t> wildcard_;
  std::unordered_map<HeadKey, std::vector<size_t>, HeadKeyHash> buckets_;
};

class IndexedRuleSet {
 public:
  IndexedRuleSet(std::vector<PatternRule> rules, const ExprPool& pool)
      : rules_(std::move(rules)), index_(rules_, pool) {}
  const std::vector<PatternRule>& rules() const noexcept { return rules_; }
  const RuleIndex& index() const noexcept { return index_; }

 private:
  std::vector<PatternRule> rules_;
  RuleIndex index_;
};

RuleList pattern_rules_to_rule_list(const std::vector<PatternRule>& rules);

DerivedResult simplify_indexed(ExprId expr, ExprPool& pool, const IndexedRuleSet& rules, SimplifyConfig config,
                               Budget* budget = nullptr);

}  // namespace quorvane
