// Extraction: the cheapest term of every e-class, and its text.
//
// Contract: cheapest_terms needs a clean graph (EGraph::is_clean()) and an
// additive cost: a node costs its operator's weight plus the costs of its
// class arguments (counted with multiplicity); plain value arguments cost
// nothing. With every weight 1 the cost of a class is the size, in
// constructor applications, of its smallest term. The costs are settled in
// increasing order from the leaves (Knuth's generalisation of Dijkstra's
// algorithm), O(n log n) in the live nodes; ties go to the older node, so the
// choice is deterministic. Costs saturate at UINT64_MAX instead of wrapping.
// Every class has a finite cost, since every class began with a node whose
// arguments existed before it.
//
// term_text writes the chosen term of a class in the program's syntax:
// "(C a b)" for a constructor application, "(C)" for a constant, an i64 in
// decimal with a leading "-" when negative, a string between double quotes,
// as it was read (strings have no escapes). It walks with an explicit stack.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/egraph/egraph.hpp"
#include "core/egraph/program.hpp"

namespace quorvane {

struct EgraphExtraction {
  std::vector<uint64_t> cost;    // by root class id
  std::vector<EGraph::Id> best;  // the chosen node of each root class
};

// weight[op]: the cost of one application of operator op.
EgraphExtraction cheapest_terms(const EGraph& graph, std::span<const uint64_t> weight);

std::string term_text(const EGraph& graph, const EgraphProgram& program, const EgraphExtraction& extraction,
                      EGraph::Id class_id);

}  // namespace quorvane
