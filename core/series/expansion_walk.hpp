// What the two builders of series (the lazy graph and FLINT's truncated
// arithmetic) share: whether nodes contain the expansion variable, one pass
// per node asked for, each distinct node once (the partial derivatives bring
// nodes that are not in the expression, so the map grows with them); and
// their walk frame, a node with the results of the children it has so far.
#pragma once

#include <vector>

#include "core/kernel/children.hpp"
#include "core/kernel/id_map.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

class VariableDependence {
 public:
  VariableDependence(const ExprPool& pool, ExprId var) : pool_(pool), var_(var) {}

  bool operator()(ExprId root) {
    if (const bool* known = memo_.find(root)) return *known;
    stack_.assign(1, root);
    while (!stack_.empty()) {
      const ExprId id = stack_.back();
      if (memo_.contains(id)) {
        stack_.pop_back();
        continue;
      }
      if (id == var_) {
        memo_.try_emplace(id, true);
        stack_.pop_back();
        continue;
      }
      const ChildList children(pool_.node(id));
      bool pending = false, found = false;
      for (size_t i = 0; i < children.size(); ++i) {
        const bool* known = memo_.find(children[i]);
        if (known == nullptr) {
          stack_.push_back(children[i]);
          pending = true;
        } else if (*known) {
          found = true;
        }
      }
      if (pending && !found) continue;
      memo_.try_emplace(id, found);
      stack_.pop_back();
    }
    return *memo_.find(root);
  }

 private:
  const ExprPool& pool_;
  ExprId var_;
  IdMap<bool> memo_;
  std::vector<ExprId> stack_;
};

template <class Kid>
struct ExpansionFrame {
  ExprId id = 0;
  size_t next = 0;
  std::vector<Kid> kids;
  // The node is expanded as another expression (sqrt(u) as u^(1/2)), visited
  // as its one child within the same walk: a chain of such nodes costs no
  // C++ stack.
  bool rewritten = false;

  void start(ExprId node) {
    id = node;
    next = 0;
    kids.clear();
    rewritten = false;
  }
};

}  // namespace quorvane
