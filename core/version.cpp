/*
 * Expands QUORVANE_VERSION in this source file, so callers get the library's built-in value.
 */
#include "core/version.hpp"

namespace quorvane {

const char* core_version() noexcept { return QUORVANE_VERSION; }

}  // namespace quorvane
