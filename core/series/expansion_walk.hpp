// What the two builders of series (the lazy graph and FLINT's truncated
// arithmetic) share: their walk frame, a node with the results of the
// children it has so far. Whether a node holds the expansion variable is the
// kernel's Dependence (core/kernel/dependence.hpp), one per builder, so each
// distinct node is read once (the partial derivatives bring nodes that are
// not in the expression, and its memo grows with them).
#pragma once

#include <vector>

#include "core/kernel/dependence.hpp"
#include "core/kernel/children.hpp"
#include "core/kernel/id_map.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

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
