// The CadError values of the real-algebra entries: a wrapped error of another
// area keeps that error's text, code and remediation; Logic shows its text
// alone, Message behind "CAD: ".
#pragma once

#include <string>
#include <string_view>

#include "core/errors/area_error.hpp"

namespace quorvane {

inline CadError cad_wrapping(CadErrorKind kind, const AreaError& inner) {
  return CadError::wrapping(kind, inner, inner.message());
}
inline CadError cad_logic_error(std::string_view text) { return CadError(CadErrorKind::Logic, std::string(text)); }
inline CadError cad_message_error(std::string_view text) {
  return CadError(CadErrorKind::Message, "CAD: " + std::string(text));
}

}  // namespace quorvane
