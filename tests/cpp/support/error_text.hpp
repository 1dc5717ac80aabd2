// The code and message of the area error a call throws, as one comparable text.
#pragma once

#include <functional>
#include <string>

#include "core/errors/area_error.hpp"

namespace quorvane::test {

// "E-XXX-00k: message" of the ErrorType that `call` throws, or "no error".
template <class ErrorType>
std::string error_text(const std::function<void()>& call) {
  try {
    call();
  } catch (const ErrorType& e) {
    return std::string(e.code()) + ": " + e.message();
  }
  return "no error";
}

}  // namespace quorvane::test
