/*
 * Reads text into a flat forest of atoms, strings and lists that refer to the text by byte
 * offsets. One pass keeps the open lists on explicit stacks, so nesting depth costs memory rather
 * than call stack. Nodes stand in the order in which they begin in the text, while a list's child
 * indices are written as one contiguous block when it closes. Unbalanced parentheses, an
 * unterminated string or an unknown atom end the read with a parse error.
 */
#include "core/egraph/sexpr.hpp"

#include <string>

#include "core/egraph/egraph_error.hpp"

namespace quorvane::egraph_detail {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// Quotes and semicolons end an atom as well, so ab"c" reads as a name followed by a string, with
// no space needed between them.
bool ends_atom(char c) { return is_space(c) || c == '(' || c == ')' || c == '"' || c == ';'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool starts_name(char c) { return is_letter(c) || c == '_' || c == '?'; }
bool continues_name(char c) { return starts_name(c) || is_digit(c) || c == '-' || c == '.'; }

bool all_name_chars(std::string_view s) {
  for (char c : s)
    if (!continues_name(c)) return false;
  return true;
}

}  // namespace

// Shows at most 40 bytes and writes those outside printable ASCII as hex, so a tab becomes \x09.
// The cast to unsigned keeps c >> 4 a valid index for bytes of 0x80 and above.
std::string quote_text(std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "'";
  for (size_t i = 0; i < s.size() && i < 40; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  if (s.size() > 40) out += "...";
  return out + "'";
}

namespace {

// The atom must not be empty. Digits are tested first, so -5 is an Integer, whose range is not
// checked here, while a lone - or 5x fits no kind and is refused.
SExprKind classify_atom(std::string_view text, std::string_view atom, uint32_t begin) {
  size_t digits_from = atom[0] == '-' ? 1 : 0;
  if (atom.size() > digits_from) {
    bool digits = true;
    for (size_t i = digits_from; i < atom.size(); ++i) digits = digits && is_digit(atom[i]);
    if (digits) return SExprKind::Integer;
  }
  if (atom == "+" || atom == "*" || atom == "^" || atom == ">=" || atom == "=") return SExprKind::Operator;
  if (atom[0] == ':' && atom.size() > 1 && all_name_chars(atom.substr(1))) return SExprKind::Keyword;
  if (starts_name(atom[0]) && all_name_chars(atom)) return SExprKind::Name;
  egraph_parse_fail(text, ErrorSpan{begin, begin + atom.size()}, "unexpected text " + quote_text(atom));
}

}  // namespace

std::string_view SExprForest::atom(const SExpr& e) const {
  if (e.kind == SExprKind::String) return text.substr(e.begin + 1, e.end - e.begin - 2);
  return text.substr(e.begin, e.end - e.begin);
}

SExprForest read_sexprs(std::string_view text) {
  // Offsets and node indices are kept as uint32_t, which longer text would overflow.
  if (text.size() >= UINT32_MAX) {
    throw EgraphError(EgraphError::Kind::Parse, "egraph program: the text is longer than 4 GiB");
  }
  SExprForest forest;
  forest.text = text;
  // Items of the lists still open, innermost last; open_lists[k] is the node
  // index of an open list and open_from[k] where its items start in `pending`.
  std::vector<uint32_t> pending;
  std::vector<uint32_t> open_lists;
  std::vector<size_t> open_from;
  auto emit = [&](SExpr e) {
    uint32_t index = static_cast<uint32_t>(forest.nodes.size());
    forest.nodes.push_back(e);
    if (open_lists.empty()) {
      forest.roots.push_back(index);
    } else {
      pending.push_back(index);
    }
  };
  const uint32_t n = static_cast<uint32_t>(text.size());
  uint32_t i = 0;
  while (i < n) {
    char c = text[i];
    if (is_space(c)) {
      ++i;
    } else if (c == ';') {
      while (i < n && text[i] != '\n') ++i;
    } else if (c == '(') {
      // The list is entered in `nodes` when it closes, after its items; its
      // slot is reserved now so that it keeps its place in text order.
      open_lists.push_back(static_cast<uint32_t>(forest.nodes.size()));
      open_from.push_back(pending.size());
      forest.nodes.push_back(SExpr{SExprKind::List, i, i});
      ++i;
    } else if (c == ')') {
      if (open_lists.empty()) egraph_parse_fail(text, ErrorSpan{i, i + 1}, "unmatched ')'");
      uint32_t list = open_lists.back();
      size_t from = open_from.back();
      open_lists.pop_back();
      open_from.pop_back();
      SExpr& e = forest.nodes[list];
      e.end = i + 1;
      // Inner lists close first, so their blocks precede the outer one: (a (b) c) has nodes list
      // 0, a 1, list 2, b 3, c 4 and ends with children [3, 1, 2, 4], the outer list taking three
      // from index 1.
      e.first_child = static_cast<uint32_t>(forest.children.size());
      e.child_count = static_cast<uint32_t>(pending.size() - from);
      forest.children.insert(forest.children.end(), pending.begin() + static_cast<std::ptrdiff_t>(from),
                             pending.end());
      pending.resize(from);
      if (open_lists.empty()) {
        forest.roots.push_back(list);
      } else {
        pending.push_back(list);
      }
      ++i;
    } else if (c == '"') {
      // Everything up to the next quote belongs to the string, semicolons, parentheses and
      // newlines included; there is no escape for a quote.
      uint32_t begin = i++;
      while (i < n && text[i] != '"') ++i;
      if (i == n) egraph_parse_fail(text, ErrorSpan{begin, n}, "unterminated string");
      ++i;
      emit(SExpr{SExprKind::String, begin, i});
    } else {
      uint32_t begin = i;
      while (i < n && !ends_atom(text[i])) ++i;
      emit(SExpr{classify_atom(text, text.substr(begin, i - begin), begin), begin, i});
    }
  }
  if (!open_lists.empty()) {
    // The innermost open list is the one reported: for (a (b the error points at the second
    // parenthesis.
    uint32_t at = forest.nodes[open_lists.back()].begin;
    egraph_parse_fail(text, ErrorSpan{at, at + 1}, "'(' is never closed");
  }
  return forest;
}

}  // namespace quorvane::egraph_detail
