// The s-expression reader under the e-graph program parser.
//
// Contract: read_sexprs splits a program text into its top-level
// s-expressions, or refuses it with an EgraphError of kind Parse that names
// line and column. Comments run from ";" to the end of the line; strings run
// from one double quote to the next and know no escapes, so a string can hold
// any byte but a double quote. An atom is an integer (an optional "-" and
// decimal digits; its range is checked where it is used), one of the
// operators "+", "*", "^", ">=" and "=", a keyword (":" and a name) or a name
// (a letter, "_" or "?", then letters, digits, "_", "?", "-" and "."); any
// other text, a non-ASCII byte outside a comment or string among it, is
// refused. The reader walks the text once with an explicit stack, so nesting
// depth costs memory, not native stack. The forest refers into the text, which
// must outlive it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/area_error.hpp"

namespace quorvane::egraph_detail {

enum class SExprKind : uint8_t { List, Name, Operator, Keyword, Integer, String };

struct SExpr {
  SExprKind kind;
  uint32_t begin;  // byte span in the text; a String's span includes its quotes
  uint32_t end;
  uint32_t first_child = 0;  // a List's items: children[first_child, first_child + child_count)
  uint32_t child_count = 0;
};

struct SExprForest {
  std::string_view text;
  std::vector<SExpr> nodes;
  std::vector<uint32_t> children;
  std::vector<uint32_t> roots;  // the top-level expressions, in text order

  const SExpr& at(uint32_t index) const { return nodes[index]; }
  // The atom's text; a String's contents without the quotes.
  std::string_view atom(const SExpr& e) const;
  std::span<const uint32_t> items(const SExpr& list) const {
    return std::span<const uint32_t>(children).subspan(list.first_child, list.child_count);
  }
  ErrorSpan span(const SExpr& e) const { return ErrorSpan{e.begin, e.end}; }
};

SExprForest read_sexprs(std::string_view text);

// Program text quoted for an error message: at most 40 bytes, bytes other
// than printable ASCII as \xNN, so a message never carries control bytes or
// a broken UTF-8 sequence.
std::string quote_text(std::string_view s);

}  // namespace quorvane::egraph_detail
