/*
 * Each helper builds a SeriesError of one kind and throws it, so callers share the wording; a
 * differentiation failure keeps its own message.
 */
#include "core/series/series_error.hpp"

#include "core/diff/diff_error.hpp"

namespace quorvane {

void throw_invalid_series_order() { throw SeriesError(SeriesErrorKind::InvalidOrder, "series order must be >= 1"); }

void throw_not_expandable(const std::string& reason) {
  throw SeriesError(SeriesErrorKind::NotExpandable, "series: " + reason);
}

void throw_series_diff(const DiffError& e) {
  SeriesError error(SeriesErrorKind::Diff, e.message());
  error.carry_own_remediation(e);
  throw error;
}

void throw_no_derivative(std::string_view name) {
  try {
    // Raises the DiffError here only to catch it below, so the text matches what differentiation
    // itself reports.
    throw_unknown_function(name);
  } catch (const DiffError& e) {
    throw_series_diff(e);
  }
}

}  // namespace quorvane
