#include "core/series/series_error.hpp"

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

}  // namespace quorvane
