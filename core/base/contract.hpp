// Violated internal contracts.
//
// A contract violation is a programming error or an argument the caller should
// have refused (an id the pool never issued, a zero denominator handed to a
// rational constructor). It ends the current call with a fixed message; the
// Python layer raises it as its internal-error exception, never as an ordinary
// area error. Nothing is partially applied when one is thrown.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

class ContractViolation : public std::logic_error {
 public:
  explicit ContractViolation(const std::string& message) : std::logic_error(message) {}
};

[[noreturn]] void contract_fail(const std::string& message);

// A resource limit of the system was reached (text size cap, node count cap).
// Unlike a contract violation this is an expected outcome for outsized input;
// the Python layer raises it as ValueError.
class LimitExceeded : public std::runtime_error {
 public:
  explicit LimitExceeded(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quorvane
