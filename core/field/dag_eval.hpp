// Bottom-up evaluation of an expression DAG, each distinct node once.
//
// Contract: `children(id, out)` appends the sub-expressions whose values the
// node's value needs (duplicates allowed); `combine(id, values)` makes the
// node's value from theirs, in the order listed. Nothing recurses: the nodes
// reached are found with an explicit stack and evaluated in increasing id
// order, which puts every child before its parents because a pool interns
// children first. A child's value is released once its last parent has read
// it. Exceptions from the callbacks leave the walk with nothing to undo.
#pragma once

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/kernel/contract.hpp"
#include "core/kernel/node.hpp"

namespace quorvane {

template <class Value, class Children, class Combine>
Value dag_evaluate(ExprId root, Children&& children, Combine&& combine) {
  struct Entry {
    std::vector<ExprId> children;
    size_t uses = 0;  // parents' references not yet read
    std::optional<Value> value;
  };
  std::unordered_map<ExprId, Entry> nodes;
  std::vector<ExprId> order;
  std::vector<ExprId> stack{root};
  nodes.try_emplace(root);
  while (!stack.empty()) {
    const ExprId id = stack.back();
    stack.pop_back();
    order.push_back(id);
    std::vector<ExprId> kids;
    children(id, kids);
    for (ExprId c : kids) {
      auto [it, fresh] = nodes.try_emplace(c);
      ++it->second.uses;
      if (fresh) stack.push_back(c);
    }
    nodes[id].children = std::move(kids);
  }
  std::sort(order.begin(), order.end());
  std::vector<const Value*> values;
  for (ExprId id : order) {
    Entry& e = nodes[id];
    values.clear();
    for (ExprId c : e.children) {
      const Entry& child = nodes.at(c);
      if (!child.value || c >= id) contract_fail("dag_evaluate: a child follows its parent");
      values.push_back(&*child.value);
    }
    Value v = combine(id, values);
    for (ExprId c : e.children) {
      Entry& child = nodes.at(c);
      if (--child.uses == 0) child.value.reset();
    }
    e.value.emplace(std::move(v));
  }
  return std::move(*nodes.at(root).value);
}

}  // namespace quorvane
