#include "core/errors/area_error.hpp"

namespace quorvane {

std::string AreaError::full_message() const {
  if (remediation_ == nullptr) return message_;
  return message_ + "\nRemediation: " + remediation_;
}

}  // namespace quorvane
