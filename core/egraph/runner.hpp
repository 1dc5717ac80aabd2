// Running an e-graph program: saturation under limits, then extraction.
//
// Contract:
// - run_egraph_program carries out the commands of a parsed program in order
//   on one fresh e-graph and returns the output texts of its `extract`
//   commands, in order (the last is the usual result), with counts and the
//   reason saturation stopped. It throws EgraphError (kind Run) when a `let`
//   or `extract` term needs a primitive that has no i64 result, and when an
//   extracted term would exceed limits.term_size_limit constructor
//   applications; a limit that stops a `run` is no error.
// - A budget, when given, is charged a unit per node a pattern is tried from
//   and per match carried out, so a caller's stop signal (Ctrl-C) or work
//   limit reaches a long run: its Interrupted or LimitExceeded abandons the
//   run and reaches the caller of run_egraph_program.
// - An iteration of `(run R N)` matches every rule of R declared before the
//   run against the graph as it stands, then carries out all matches (the
//   unions of a match whose primitives or conditions fail are skipped
//   entirely), then rebuilds congruence once. The run stops after N
//   iterations, after an iteration that changed nothing (no node added, no
//   classes joined), when the program's iteration budget is spent, or when
//   the graph holds more than limits.node_limit e-nodes.
// - Limits: limits.iteration_limit caps the iterations of all runs together;
//   a `(set-option iteration_limit N)` lowers it to N from there on (it never
//   raises the caller's). node_limit bounds the e-nodes the graph has ever
//   held, the duplicates that rebuilding retired included, so it bounds
//   memory: it is checked before each iteration and before each match is
//   carried out, and an iteration collects at most node_limit matches, so the
//   graph exceeds it by at most the nodes of one rule's right-hand side.
//   search_step_limit bounds the e-matching work of one iteration (each node
//   the pattern machine starts from or binds is a step); an iteration that
//   reaches it carries out the matches found so far and ends its run. The
//   terms of `let` and `extract` are added whatever the counts: they are the
//   program's own input. With these limits every run ends: an iteration that
//   changes something adds a node or joins two classes.
// - Extraction chooses, in the class of the extracted term, a term with the
//   fewest constructor applications (EgraphExtraction, every weight 1).
// - Nothing is shared between calls; the program is only read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/budget.hpp"
#include "core/egraph/program.hpp"

namespace quorvane {

struct EgraphLimits {
  uint64_t iteration_limit = UINT64_MAX;
  uint64_t node_limit = 1'000'000;
  uint64_t search_step_limit = 100'000'000;  // about a second of matching
  uint64_t term_size_limit = 1'000'000;      // constructor applications in one extracted term
};

// Ordered by severity: a report's overall reason is the most severe of its runs.
enum class EgraphStopReason : uint8_t {
  Saturated,       // an iteration changed nothing
  CountReached,    // the run's own iteration count was used up
  IterationLimit,  // the program's iteration budget was spent
  SearchLimit,     // an iteration's matching reached the step limit
  NodeLimit,       // the e-graph outgrew the node limit
};

// "saturated", "count reached", "iteration limit", "search limit", "node limit".
const char* egraph_stop_reason_name(EgraphStopReason reason);

struct EgraphRunRecord {
  uint32_t ruleset;
  uint64_t iterations;
  EgraphStopReason stop_reason;
  uint64_t node_count;  // live e-nodes when the run ended
};

struct EgraphRunReport {
  std::vector<std::string> outputs;  // one per extract command, in order
  std::vector<EgraphRunRecord> runs;
  uint64_t iterations = 0;  // over all runs
  uint64_t node_count = 0;         // live e-nodes at the end
  uint64_t stored_node_count = 0;  // every e-node ever added (what node_limit bounds)
  uint64_t class_count = 0;
  // Classes at the end that hold two or more leaf terms (constructor
  // applications without e-class arguments, such as (Num 0) and (Num 1)): the
  // rules proved two different literals equal. To a caller whose literals are
  // all distinct values this means the rules met a term they do not hold for.
  uint64_t merged_leaf_classes = 0;
  EgraphStopReason stop_reason = EgraphStopReason::Saturated;
};

EgraphRunReport run_egraph_program(const EgraphProgram& program, const EgraphLimits& limits = {},
                                   Budget* budget = nullptr);

}  // namespace quorvane
