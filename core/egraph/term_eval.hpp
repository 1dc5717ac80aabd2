// Turning the terms of a program into e-graph classes and values.
//
// Contract: a term is carried out in two steps so that a rule's actions are
// all or nothing. evaluate_values computes every plain value of a term's
// subtree (literals, variables, lets, the checked primitives) and reports
// false, having changed nothing, when a primitive has no i64 result. build
// then adds the subtree's constructor applications to the e-graph, children
// first, and gives the term's class. Both walk the post-order range of the
// term, never recurse, and allocate nothing once warm.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/egraph/egraph.hpp"
#include "core/egraph/program.hpp"

namespace quorvane::egraph_detail {

class TermEvaluator {
 public:
  explicit TermEvaluator(const EgraphProgram& program) : program_(program), values_(program.terms.size()) {}

  // `variables` are the match's variable values, `globals` the classes of the lets so far.
  bool evaluate_values(uint32_t term, std::span<const uint64_t> variables, std::span<const EGraph::Id> globals);
  // Needs evaluate_values(term, ...) to have succeeded.
  EGraph::Id build(uint32_t term, EGraph& graph);
  uint64_t value(uint32_t term) const { return values_[term]; }

 private:
  const EgraphProgram& program_;
  std::vector<uint64_t> values_;  // by term index
  std::vector<uint64_t> args_;
};

}  // namespace quorvane::egraph_detail
