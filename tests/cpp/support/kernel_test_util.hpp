// Helpers shared by the kernel tests.
#pragma once

#include <string>

#include "core/base/contract.hpp"

namespace quorvane::testing {

// The message of the ContractViolation `f` throws, or a marker when it throws
// none (any other exception escapes and fails the test on its own).
template <class F>
std::string contract_message(F&& f) {
  try {
    f();
  } catch (const ContractViolation& e) {
    return e.what();
  }
  return "<no ContractViolation>";
}

inline constexpr char kOutOfRange[] = "ExprPool: ExprId out of range";

}  // namespace quorvane::testing
