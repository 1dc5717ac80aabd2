/*
 * Appends the remediation to an error's message, unless remediation() returns null.
 */
#include "core/errors/area_error.hpp"

namespace quorvane {

std::string AreaError::full_message() const {
  const char* text = remediation();
  if (text == nullptr) return message_;
  return message_ + "\nRemediation: " + text;
}

}  // namespace quorvane
