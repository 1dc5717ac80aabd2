#pragma once

namespace quorvane {

// The core library's version, three dot-separated numbers.
const char* core_version() noexcept;

}  // namespace quorvane
