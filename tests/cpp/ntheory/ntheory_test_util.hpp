// Helpers of the number-theory tests.
#pragma once

#include "tests/cpp/support/error_text.hpp"

namespace quorvane::test {

inline std::string nt_error(const std::function<void()>& call) { return error_text<NumberTheoryError>(call); }

}  // namespace quorvane::test
