// How a call of a function is written: a shape and its fixed texts, data the
// render layer applies (core/render/call_forms.hpp). Each primitive row holds
// one form per format (the display operation's plain text, LaTeX, Unicode),
// so a printer never names a function.
//
// Shapes, with a, b, c the argument texts:
// - Call: the head (null: the function's own name, written as the format
//   writes any unknown name), then the format's call parentheses around the
//   arguments joined by ", ".
// - Enclose: open, the arguments the arity shows with separators[0] and
//   separators[1] between them, close ("|a|", "E\!\left(a\,\middle|\,b\right)").
// - Exponent: e raised to the first argument, framed as the format frames a
//   superscript.
// - Radical: open (the root sign) before the first argument, which the format
//   parenthesises below a power's precedence.
// A shape that reads an argument the call lacks is the fixed contract
// violation "index out of bounds: the len is {n} but the index is {n}".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quorvane {

// The argument positions a primitive reads: from min (fewer is a contract
// violation where the positions are read) up to max (further ones are
// ignored). A unary primitive is {1, 1}; a function that reads all its
// arguments is {0, kAnyArity}.
struct Arity {
  uint8_t min;
  uint8_t max;

  // Whether a call of `given` arguments supplies every position read and no
  // position beyond them.
  constexpr bool admits(size_t given) const noexcept { return given >= min && given <= max; }
  // How many of `given` arguments are shown: all up to max, at least min.
  constexpr size_t shown(size_t given) const noexcept {
    return std::max<size_t>(min, std::min<size_t>(given, max));
  }
};
inline constexpr uint8_t kAnyArity = 0xFF;

struct CallForm {
  enum class Shape : uint8_t { Call, Enclose, Exponent, Radical };

  Shape shape = Shape::Call;
  const char* open = nullptr;  // Call: the head; Enclose: before the first argument; Radical: the sign
  const char* separators[2] = {", ", ", "};
  const char* close = "";

  static constexpr CallForm call(const char* head = nullptr) { return CallForm{Shape::Call, head, {", ", ", "}, ""}; }
  static constexpr CallForm enclose(const char* open, const char* close, const char* first_separator = ", ",
                                    const char* second_separator = ", ") {
    return CallForm{Shape::Enclose, open, {first_separator, second_separator}, close};
  }
  static constexpr CallForm exponent() { return CallForm{Shape::Exponent, nullptr, {", ", ", "}, ""}; }
  static constexpr CallForm radical(const char* sign) { return CallForm{Shape::Radical, sign, {", ", ", "}, ""}; }
};

// One form per format.
struct CallForms {
  CallForm display = CallForm::call();  // the Primitive display operation (plain text)
  CallForm latex = CallForm::call();
  CallForm unicode = CallForm::call();
};

}  // namespace quorvane
