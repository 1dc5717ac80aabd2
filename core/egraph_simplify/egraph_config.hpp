// The settings of the e-graph simplifier: the run counts of its schedule, the
// optional limits and which rule groups take part. A plain value.
#pragma once

#include <cstdint>
#include <optional>

namespace quorvane {

struct EgraphConfig {
  uint64_t shrink_iters = 5;      // run count of each shrink rule set, in both shrink phases
  uint64_t explore_iters = 3;     // run count of each explore rule set
  uint64_t const_fold_iters = 3;  // run count of the constant-folding rule set, in both folding phases
  std::optional<uint64_t> node_limit;  // largest distinct node count of an input handed to the engine
  std::optional<uint64_t> iter_limit;  // the engine's iteration limit, when present
  bool include_trig_rules = true;      // the four Pythagorean identities
  bool include_log_exp_rules = true;   // exp(log x) = x and, where x is proven real, log(exp x) = x
  bool disjoint_schedule = true;       // rule groups by left-hand head, each run on its own
};

}  // namespace quorvane
