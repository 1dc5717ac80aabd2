// The one error type of the e-graph engine: EgraphError, declared with the
// other area errors (core/errors/area_error.hpp).
//
// A program text the engine does not accept is refused with Kind::Parse, and
// the error names the line and column of the offending text and carries its
// byte span. A program that parses but cannot be carried out (a primitive in a
// `let` that overflows, an extracted term above the caller's size limit) ends
// with Kind::Run. Limits that stop saturation are not errors: the runner
// reports them as stop reasons. It is raised as a plain ValueError, though its
// caller, the e-graph simplifier, falls back to the input on any of them.
#pragma once

#include <string>
#include <string_view>

#include "core/errors/area_error.hpp"

namespace quorvane {

// A Parse error about text[span]: "egraph program, line L, column C: {what}".
[[noreturn]] void egraph_parse_fail(std::string_view text, ErrorSpan span, const std::string& what);

}  // namespace quorvane
