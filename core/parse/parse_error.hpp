// Errors of the infix parser: a byte span into the input, a message and a
// kind (lexical, syntax, unknown function) that selects the code E-PARSE-001
// to E-PARSE-003. Raised to Python as quorvane.ParseError.
#pragma once

#include <string>

#include "core/errors/area_error.hpp"

namespace quorvane {

// "[E-PARSE-002] empty expression (bytes 0–0)": code, message and span.
std::string parse_error_text(const ParseError& error);

}  // namespace quorvane
