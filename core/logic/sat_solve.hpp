// A clause-satisfiability search: backtracking with unit propagation.
//
// Contract: a clause is a list of nonzero literals, +v asking variable v - 1
// to be true and -v asking it to be false. The answer is one satisfying
// assignment (one bool per variable) or none. The search is deterministic:
// propagation passes over the clauses in order until nothing changes, then
// the lowest unassigned variable is tried false before true; the first
// assignment found is the answer. A literal 0, or one naming a variable at or
// beyond `variable_count`, is a ContractViolation. The search runs on an
// explicit stack, charged to the Budget (one unit per clause read).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"

namespace quorvane {

std::optional<std::vector<bool>> sat_solve(const std::vector<std::vector<int32_t>>& clauses,
                                           uint32_t variable_count, Budget* budget = nullptr);

}  // namespace quorvane
