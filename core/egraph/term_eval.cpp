/*
 * Works out one program term in two passes over the index range from its `first` up to itself. The
 * first pass fills a table of 64-bit slots, one per term, with plain values; the second adds the
 * constructor applications to the graph and writes their classes into the same table. The second
 * pass reads slots the first one left, so no other term evaluation that rewrites them may come
 * between.
 */
#include "core/egraph/term_eval.hpp"

#include "core/egraph/checked_i64.hpp"

namespace quorvane::egraph_detail {

bool TermEvaluator::evaluate_values(uint32_t term, std::span<const uint64_t> variables,
                                    std::span<const EGraph::Id> globals) {
  for (uint32_t i = program_.term(term).first; i <= term; ++i) {
    const EgraphTerm& t = program_.term(i);
    switch (t.kind) {
      case EgraphTermKind::Apply:
        break;  // built in the second step
      case EgraphTermKind::Variable:
        values_[i] = variables[t.op];
        break;
      case EgraphTermKind::Global:
        values_[i] = globals[t.op];
        break;
      case EgraphTermKind::Integer:
        values_[i] = static_cast<uint64_t>(t.value);
        break;
      case EgraphTermKind::String:
        values_[i] = t.op;
        break;
      case EgraphTermKind::Primitive: {
        // Children have lower indices, so both operand slots are filled by now; the casts restore
        // the sign, so a stored -1 reads as -1 again.
        std::optional<int64_t> r = apply_primitive(static_cast<EgraphPrimitive>(t.op),
                                                   static_cast<int64_t>(values_[program_.child(t, 0)]),
                                                   static_cast<int64_t>(values_[program_.child(t, 1)]));
        if (!r) return false;
        values_[i] = static_cast<uint64_t>(*r);
        break;
      }
    }
  }
  return true;
}

EGraph::Id TermEvaluator::build(uint32_t term, EGraph& graph) {
  for (uint32_t i = program_.term(term).first; i <= term; ++i) {
    const EgraphTerm& t = program_.term(i);
    if (t.kind != EgraphTermKind::Apply) continue;
    // The buffer is reused between applications, so it must take this term's exact arity before it
    // is filled.
    args_.resize(t.child_count);
    for (uint32_t k = 0; k < t.child_count; ++k) args_[k] = values_[program_.child(t, k)];
    values_[i] = graph.add(t.op, args_);
  }
  return static_cast<EGraph::Id>(values_[term]);
}

}  // namespace quorvane::egraph_detail
