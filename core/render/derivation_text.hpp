// Texts of derivation logs that show the expressions themselves (plain text).
// Both stop with LimitExceeded past the printers' cap.
#pragma once

#include <string>

#include "core/kernel/derivation.hpp"

namespace quorvane {

// "x ≠ 0", "x > 0", "x ∈ Positive".
std::string side_condition_text(const ExprPool& pool, const SideCondition& condition);
// "step 1: rule applied to before → after  [cond]" lines; "(no steps)" when empty.
std::string derivation_text(const ExprPool& pool, const DerivationLog& log);

}  // namespace quorvane
