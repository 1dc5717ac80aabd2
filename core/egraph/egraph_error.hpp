// The one error type of the e-graph engine.
//
// A program text the engine does not accept is refused with Kind::Parse, and
// the error names the line and column of the offending text and carries its
// byte span. A program that parses but cannot be carried out (a primitive in a
// `let` that overflows, an extracted term above the caller's size limit) ends
// with Kind::Run. Limits that stop saturation are not errors: the runner
// reports them as stop reasons.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/errors/area_error.hpp"

namespace quorvane {

class EgraphError : public std::runtime_error {
 public:
  enum class Kind { Parse, Run };
  EgraphError(Kind kind, const std::string& message, std::optional<ErrorSpan> span = std::nullopt)
      : std::runtime_error(message), kind_(kind), span_(span) {}
  Kind kind() const noexcept { return kind_; }
  const std::optional<ErrorSpan>& span() const noexcept { return span_; }

 private:
  Kind kind_;
  std::optional<ErrorSpan> span_;
};

// A Parse error about text[span]: "egraph program, line L, column C: {what}".
[[noreturn]] void egraph_parse_fail(std::string_view text, ErrorSpan span, const std::string& what);

}  // namespace quorvane
