#include "core/egraph/ematch.hpp"

namespace quorvane::egraph_detail {

CompiledPattern compile_pattern(const EgraphProgram& program, uint32_t pattern, uint32_t root_variable,
                                uint32_t variable_count) {
  const EgraphTerm& root = program.term(pattern);
  CompiledPattern out;
  out.root_op = root.op;
  out.variable_register.assign(variable_count, kNoNode);
  out.variable_register[root_variable] = 0;
  // Registers of the subtree's terms, indexed from root.first. Walking the
  // post-order range backwards meets every parent before its children, so a
  // term's register is known (from its parent's Bind) when it is reached.
  std::vector<uint32_t> reg(pattern - root.first + 1, kNoNode);
  reg[pattern - root.first] = 0;
  uint32_t next = 1;
  for (uint32_t k = 0; k < root.child_count; ++k) reg[program.child(root, k) - root.first] = next++;
  for (uint32_t i = pattern + 1; i-- > root.first;) {
    const EgraphTerm& t = program.term(i);
    uint32_t r = reg[i - root.first];
    switch (t.kind) {
      case EgraphTermKind::Apply:
        if (i == pattern) break;
        out.program.push_back(MatchInstruction{MatchOp::Bind, r, t.op, next, 0, 0});
        for (uint32_t k = 0; k < t.child_count; ++k) reg[program.child(t, k) - root.first] = next++;
        break;
      case EgraphTermKind::Variable:
        if (out.variable_register[t.op] == kNoNode) {
          out.variable_register[t.op] = r;
        } else {
          out.program.push_back(MatchInstruction{MatchOp::Compare, r, 0, 0, out.variable_register[t.op], 0});
        }
        break;
      case EgraphTermKind::Integer:
        out.program.push_back(MatchInstruction{MatchOp::Check, r, 0, 0, 0, static_cast<uint64_t>(t.value)});
        break;
      case EgraphTermKind::String:
        out.program.push_back(MatchInstruction{MatchOp::Check, r, 0, 0, 0, t.op});
        break;
      case EgraphTermKind::Primitive:
      case EgraphTermKind::Global:
        break;  // the parser keeps both out of patterns
    }
  }
  out.register_count = next;
  return out;
}

}  // namespace quorvane::egraph_detail
