// The failures of truncated series, with their texts.
//
// SeriesError has four variants: Diff (a differentiation failure: a
// function without a derivative met past the first coefficient; the
// DiffError's own message, "E-SERIES-001"; or a step across which the two
// sides' expansions differ, or are not proven the same, named with its
// values there), InvalidOrder ("series order must
// be >= 1", "E-SERIES-002") and NotExpandable ("series: {reason}",
// "E-SERIES-003"): the expression has no Laurent expansion at the point (a
// logarithmic or branch singularity, an essential singularity, a pole of a
// function met through its derivative, a divisor that vanishes to every order
// the expansion looks at), which is refused rather than returned as a
// coefficient; TooLarge ("series: {n} terms ... above the cap 10000",
// "E-SERIES-004"): more coefficients than the series cap.
#pragma once

#include <string>
#include <string_view>

#include "core/errors/area_error.hpp"

namespace quorvane {

[[noreturn]] void throw_invalid_series_order();
[[noreturn]] void throw_not_expandable(const std::string& reason);
// The DiffError's message under SeriesError::Diff.
[[noreturn]] void throw_series_diff(const DiffError& e);
// The DiffError of a function without a derivative rule (a step function's
// names its steps) under SeriesError::Diff: what a call that has no
// expansion past its value, or none at all beside a jump, is refused with.
[[noreturn]] void throw_no_derivative(std::string_view name);

}  // namespace quorvane
