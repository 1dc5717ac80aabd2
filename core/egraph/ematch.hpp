// E-matching: a rule's pattern compiled to a small backtracking machine.
//
// Contract: compile_pattern turns the pattern of a rule into instructions
// over registers of 64-bit values (e-class ids or plain values); the machine
// runs from one root node of a clean e-graph (EGraph::is_clean()) and calls
// back once per way the pattern matches there, with the registers from which
// variable_register reads each pattern variable. Nested patterns bind through
// the class's nodes of the wanted operator (a binary search in the class's
// sorted list); repeated variables and literals are compared as values, which
// is exact on a clean graph because its class arguments are roots. The
// machine backtracks with an explicit stack, so a deep pattern costs no native
// stack. Matching every live node of the root operator finds each match once
// per root node.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/egraph/egraph.hpp"
#include "core/egraph/program.hpp"

namespace quorvane::egraph_detail {

enum class MatchOp : uint8_t {
  Bind,     // for each node of operator `op` in class regs[reg]: its arguments go to regs[out ...]
  Compare,  // regs[reg] == regs[other]
  Check,    // regs[reg] == value
};

struct MatchInstruction {
  MatchOp kind;
  uint32_t reg;
  uint32_t op;     // Bind
  uint32_t out;    // Bind
  uint32_t other;  // Compare
  uint64_t value;  // Check
};

struct CompiledPattern {
  uint32_t root_op;
  uint32_t register_count;
  std::vector<MatchInstruction> program;
  std::vector<uint32_t> variable_register;  // per rule variable; kNoNode for one the pattern does not bind
};

struct MatchChoice {
  uint32_t pc;  // the Bind instruction
  const EGraph::Id* next;
  const EGraph::Id* end;
};

// The machine's working memory, reused across calls so matching allocates
// only while the registers and choice stack grow, and its step budget: every
// node the machine starts from or binds costs one step, and the machine stops
// when none is left.
struct MatchScratch {
  std::vector<uint64_t> regs;
  std::vector<MatchChoice> choices;
  uint64_t steps_left = UINT64_MAX;
};

// Register 0 holds the matched class and is the register of `root_variable`.
CompiledPattern compile_pattern(const EgraphProgram& program, uint32_t pattern, uint32_t root_variable,
                                uint32_t variable_count);

// Calls on_match(regs) for every match of `pattern` rooted at `node` (a live
// node of the pattern's root operator) until it returns false or the step
// budget runs out.
template <class OnMatch>
void for_each_match(const EGraph& graph, const CompiledPattern& pattern, EGraph::Id node, MatchScratch& scratch,
                    OnMatch&& on_match) {
  std::vector<uint64_t>& regs = scratch.regs;
  std::vector<MatchChoice>& choices = scratch.choices;
  choices.clear();
  if (scratch.steps_left == 0) return;
  --scratch.steps_left;
  regs.resize(pattern.register_count);
  regs[0] = graph.find(node);
  std::span<const uint64_t> root_args = graph.node_args(node);
  for (size_t k = 0; k < root_args.size(); ++k) regs[1 + k] = root_args[k];
  const std::vector<MatchInstruction>& code = pattern.program;
  uint32_t pc = 0;
  for (;;) {
    bool ok = true;
    while (ok && pc < code.size()) {
      const MatchInstruction& ins = code[pc];
      switch (ins.kind) {
        case MatchOp::Bind: {
          std::span<const EGraph::Id> nodes = graph.class_nodes_with_op(static_cast<EGraph::Id>(regs[ins.reg]), ins.op);
          if (nodes.empty()) {
            ok = false;
            break;
          }
          choices.push_back(MatchChoice{pc, nodes.data(), nodes.data() + nodes.size()});
          ok = false;  // continue by taking the choice's first node below
          break;
        }
        case MatchOp::Compare:
          ok = regs[ins.reg] == regs[ins.other];
          ++pc;
          break;
        case MatchOp::Check:
          ok = regs[ins.reg] == ins.value;
          ++pc;
          break;
      }
    }
    if (ok && !on_match(std::span<const uint64_t>(regs))) return;
    // Resume the innermost choice that has a node left.
    while (!choices.empty() && choices.back().next == choices.back().end) choices.pop_back();
    if (choices.empty() || scratch.steps_left == 0) return;
    --scratch.steps_left;
    MatchChoice& c = choices.back();
    const MatchInstruction& bind = code[c.pc];
    std::span<const uint64_t> args = graph.node_args(*c.next++);
    for (size_t k = 0; k < args.size(); ++k) regs[bind.out + k] = args[k];
    pc = c.pc + 1;
  }
}

}  // namespace quorvane::egraph_detail
