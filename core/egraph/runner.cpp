/*
 * Runs the commands of a checked program one after another on a single e-graph and gathers counts,
 * extracted texts and stop reasons into a report. An iteration has two phases: matching fills
 * per-rule buffers while the graph stays unchanged, then the buffered matches are applied and the
 * graph is rebuilt. Ground terms and rule actions enter the graph the same way, by evaluating
 * their values first and building second. The count of iterations done carries over between runs,
 * so earlier runs use up the allowance of later ones.
 */
#include "core/egraph/runner.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/egraph/egraph.hpp"
#include "core/egraph/egraph_error.hpp"
#include "core/egraph/ematch.hpp"
#include "core/egraph/extract.hpp"
#include "core/egraph/term_eval.hpp"

namespace quorvane {

const char* egraph_stop_reason_name(EgraphStopReason reason) {
  switch (reason) {
    case EgraphStopReason::Saturated:
      return "saturated";
    case EgraphStopReason::CountReached:
      return "count reached";
    case EgraphStopReason::IterationLimit:
      return "iteration limit";
    case EgraphStopReason::SearchLimit:
      return "search limit";
    case EgraphStopReason::NodeLimit:
      return "node limit";
  }
  return "unknown";
}

namespace {

using egraph_detail::CompiledPattern;
using egraph_detail::kNoNode;

// Builds one row per constructor, in constructor order, telling the graph which argument slots
// hold class ids rather than plain i64 or String values. Arguments (i64, D) give {false, true}.
std::vector<std::vector<bool>> class_slots_of(const EgraphProgram& program) {
  std::vector<std::vector<bool>> slots;
  for (const EgraphConstructor& c : program.constructors) {
    std::vector<bool> row;
    for (EgraphSort s : c.args) row.push_back(s >= kEgraphFirstDatatype);
    slots.push_back(std::move(row));
  }
  return slots;
}

class ProgramRun {
 public:
  ProgramRun(const EgraphProgram& program, const EgraphLimits& limits, Budget* budget)
      : program_(program), limits_(limits), budget_(budget), graph_(class_slots_of(program)), eval_(program),
        globals_(program.globals.size(), 0), matches_(program.rules.size()),
        weights_(program.constructors.size(), 1), iteration_limit_(limits.iteration_limit) {
    for (const EgraphRule& r : program.rules) {
      patterns_.push_back(egraph_detail::compile_pattern(program, r.pattern, r.root_variable,
                                                         static_cast<uint32_t>(r.variable_sorts.size())));
    }
  }

  EgraphRunReport run() {
    EgraphRunReport report;
    for (const EgraphCommand& c : program_.commands) {
      switch (c.kind) {
        case EgraphCommandKind::SetIterationLimit:
          // The minimum is taken against the caller's limit, not the current one: with a caller's
          // limit of 100, options of 10 and then 50 leave 50 in force.
          iteration_limit_ = std::min(limits_.iteration_limit, c.count);
          break;
        case EgraphCommandKind::Let:
          globals_[c.target] = ground(c);
          break;
        case EgraphCommandKind::Run: {
          EgraphRunRecord record = run_ruleset(c);
          report.iterations += record.iterations;
          report.stop_reason = std::max(report.stop_reason, record.stop_reason);
          report.runs.push_back(record);
          break;
        }
        case EgraphCommandKind::Extract:
          report.outputs.push_back(extract(c));
          break;
      }
    }
    report.node_count = graph_.node_count();
    report.stored_node_count = graph_.store_size();
    report.class_count = graph_.class_count();
    report.merged_leaf_classes = merged_leaf_classes();
    return report;
  }

 private:
  [[noreturn]] void fail(const EgraphCommand& c, const std::string& what) const {
    throw EgraphError(EgraphError::Kind::Run, "egraph program, line " + std::to_string(c.line) + ": " + what,
                      c.span);
  }

  // Evaluation has to precede the build, which receives only the term index and takes the
  // primitives' values from the evaluator. The variable list is empty because a ground term has
  // none.
  EGraph::Id ground(const EgraphCommand& c) {
    if (!eval_.evaluate_values(c.term, {}, globals_)) fail(c, "a primitive in the term has no i64 result");
    return eval_.build(c.term, graph_);
  }

  // Adds the term to the graph first, so there is a class to extract from even when no earlier
  // command built it. The size is checked before any text is made, because shared subterms can
  // make the written term far larger than the graph.
  std::string extract(const EgraphCommand& c) {
    EGraph::Id cls = ground(c);
    EgraphExtraction extraction = cheapest_terms(graph_, weights_);
    uint64_t size = extraction.cost[graph_.find(cls)];
    if (size > limits_.term_size_limit) {
      fail(c, "the extracted term has " + (size == UINT64_MAX ? std::string("more than 2^64") : std::to_string(size)) +
                  " constructor applications, more than the limit of " + std::to_string(limits_.term_size_limit));
    }
    return term_text(graph_, program_, extraction, cls);
  }

  // A count of 0 yields CountReached with no iteration done. A rule set without rules runs one
  // iteration, which changes nothing, and ends as Saturated unless a limit stops it first.
  EgraphRunRecord run_ruleset(const EgraphCommand& c) {
    std::vector<uint32_t> rules;
    for (uint32_t r = 0; r < c.rules_declared; ++r) {
      if (program_.rules[r].ruleset == c.target) rules.push_back(r);
    }
    EgraphRunRecord record{c.target, 0, EgraphStopReason::CountReached, 0};
    while (record.iterations < c.count) {
      if (iterations_done_ >= iteration_limit_) {
        record.stop_reason = EgraphStopReason::IterationLimit;
        break;
      }
      if (over_node_limit()) {
        record.stop_reason = EgraphStopReason::NodeLimit;
        break;
      }
      std::optional<EgraphStopReason> cut;
      bool changed = iterate(rules, cut);
      ++record.iterations;
      ++iterations_done_;
      // The cut is tested before `changed`: an iteration cut short may have missed matches, so
      // finding no change in it does not prove saturation.
      if (cut) {
        record.stop_reason = *cut;
        break;
      }
      if (!changed) {
        record.stop_reason = EgraphStopReason::Saturated;
        break;
      }
    }
    record.node_count = graph_.node_count();
    return record;
  }

  // An operator counts as a leaf when none of its slots holds a class, which includes constructors
  // without arguments. Ids that are not their own representative are skipped, so a class is
  // examined once. One holding (Num 0), (Num 1) and (Num 2) adds 1, not 2.
  uint64_t merged_leaf_classes() {
    graph_.rebuild();
    std::vector<bool> leaf(graph_.operator_count(), true);
    for (uint32_t op = 0; op < leaf.size(); ++op) {
      for (uint32_t k = 0; k < graph_.arity(op); ++k) leaf[op] = leaf[op] && !graph_.slot_is_class(op, k);
    }
    uint64_t merged = 0;
    for (EGraph::Id c = 0; c < graph_.store_size(); ++c) {
      if (graph_.find(c) != c) continue;
      uint32_t leaves = 0;
      for (EGraph::Id node : graph_.class_nodes(c)) leaves += leaf[graph_.node_op(node)] ? 1 : 0;
      merged += leaves > 1 ? 1 : 0;
    }
    return merged;
  }

  bool over_node_limit() const { return graph_.store_size() > limits_.node_limit; }

  // One iteration: match every rule on the graph as it stands, carry out the
  // matches, rebuild. True when a node was added or two classes joined; `cut`
  // tells which limit cut the iteration short.
  bool iterate(const std::vector<uint32_t>& rules, std::optional<EgraphStopReason>& cut) {
    // The match count and the step allowance span all rules of the iteration; resetting either per
    // rule would multiply the bound by the number of rules.
    uint64_t collected = 0;
    scratch_.steps_left = limits_.search_step_limit;
    for (uint32_t r : rules) matches_[r].clear();
    for (uint32_t r : rules) {
      std::vector<uint64_t>& found = matches_[r];
      const CompiledPattern& pattern = patterns_[r];
      auto on_match = [&](std::span<const uint64_t> regs) {
        // A match appends one value per variable, with 0 for a variable the pattern gives no
        // register, so that a rule's matches keep equal length and can be cut apart by stride
        // later.
        for (uint32_t reg : pattern.variable_register) found.push_back(reg == kNoNode ? 0 : regs[reg]);
        return ++collected <= limits_.node_limit;
      };
      for (EGraph::Id node : graph_.nodes_with_op(pattern.root_op)) {
        if (!graph_.node_live(node)) continue;
        charge(budget_);
        egraph_detail::for_each_match(graph_, pattern, node, scratch_, on_match);
        if (collected > limits_.node_limit) cut = EgraphStopReason::NodeLimit;
        if (scratch_.steps_left == 0) cut = EgraphStopReason::SearchLimit;
        if (cut) break;
      }
      if (cut) break;
    }
    const uint32_t store_before = graph_.store_size();
    bool merged = false;
    for (uint32_t r : rules) {
      const EgraphRule& rule = program_.rules[r];
      const size_t stride = rule.variable_sorts.size();
      const std::vector<uint64_t>& found = matches_[r];
      // The stride must be at least 1 or the loop would not end; the root variable provides that.
      // With three variables and six stored values, matches start at 0 and 3.
      for (size_t at = 0; at + stride <= found.size(); at += stride) {
        if (over_node_limit()) {
          cut = EgraphStopReason::NodeLimit;
          break;
        }
        charge(budget_);
        // The call stands left of || so that it runs for each match; with `merged` first, the
        // first join would suppress the remaining matches.
        merged = apply(rule, std::span<const uint64_t>(found).subspan(at, stride)) || merged;
      }
    }
    graph_.rebuild();
    return merged || graph_.store_size() > store_before;
  }

  // Carries out one match: nothing when a condition or primitive fails.
  bool apply(const EgraphRule& rule, std::span<const uint64_t> variables) {
    for (const EgraphGuard& g : rule.guards) {
      if (!eval_.evaluate_values(g.lhs, variables, globals_) || !eval_.evaluate_values(g.rhs, variables, globals_)) {
        return false;
      }
      // Values travel as uint64_t but are compared as signed: read as unsigned, -1 would be 2^64 -
      // 1 and (>= -1 3) would hold.
      if (static_cast<int64_t>(eval_.value(g.lhs)) < static_cast<int64_t>(eval_.value(g.rhs))) return false;
    }
    // The terms of all unions are evaluated before the first is built, so a primitive failing in
    // the second union leaves no trace of the first in the graph.
    for (const auto& [a, b] : rule.unions) {
      if (!eval_.evaluate_values(a, variables, globals_) || !eval_.evaluate_values(b, variables, globals_)) {
        return false;
      }
    }
    bool merged = false;
    for (const auto& [a, b] : rule.unions) {
      EGraph::Id x = eval_.build(a, graph_);
      EGraph::Id y = eval_.build(b, graph_);
      merged = graph_.merge(x, y) || merged;
    }
    return merged;
  }

  const EgraphProgram& program_;
  EgraphLimits limits_;
  Budget* budget_;
  EGraph graph_;
  egraph_detail::TermEvaluator eval_;
  std::vector<EGraph::Id> globals_;
  std::vector<CompiledPattern> patterns_;
  std::vector<std::vector<uint64_t>> matches_;  // per rule: its matches' variable values, one run of each
  std::vector<uint64_t> weights_;
  egraph_detail::MatchScratch scratch_;
  uint64_t iteration_limit_;
  uint64_t iterations_done_ = 0;
};

}  // namespace

EgraphRunReport run_egraph_program(const EgraphProgram& program, const EgraphLimits& limits, Budget* budget) {
  return ProgramRun(program, limits, budget).run();
}

}  // namespace quorvane
