/*
 * Spells arbitrary strings for use in Lean source, in two ways that treat bad input differently.
 * An identifier is passed through, quoted or refused by exception, since altering a name could
 * make two names one. Comment text is accepted whatever its bytes, with the troublesome ones
 * escaped in place. Both paths share one test for characters that would break a line, and neither
 * keeps any state.
 */
#include "core/lean/lean_text.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "core/base/utf8.hpp"
#include "core/errors/area_error.hpp"

namespace quorvane {

namespace {

// Words of Lean 4 and Mathlib that do not parse as identifiers, and `sorry`,
// which would prove what it stands in.
constexpr std::string_view kKeywords[] = {
    "abbrev", "at", "attribute", "axiom", "break", "by", "calc", "catch", "class", "continue", "decreasing_by",
    "def", "deriving", "do", "elab", "else", "end", "example", "export", "extends", "finally", "for", "from",
    "fun", "have", "if", "import", "in", "include", "inductive", "infix", "infixl", "infixr", "instance", "lemma",
    "let", "local", "macro", "macro_rules", "match", "mutual", "namespace", "noncomputable", "nofun", "nomatch",
    "notation", "obtain", "omit", "opaque", "open", "partial", "postfix", "prefix", "private", "protected", "Prop",
    "return", "scoped", "section", "set_option", "show", "Sort", "sorry", "structure", "suffices", "syntax",
    "termination_by", "then", "theorem", "try", "Type", "universe", "unless", "unsafe", "variable", "where",
    "with"};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A lone underscore is Lean's placeholder, so it does not count as a name, though _a does. Bytes
// of a multi-byte character fail the ASCII tests, so α is left to be quoted, as are 2x and the
// keyword fun.
bool is_bare(std::string_view name) {
  if (name.empty() || name == "_" || !(is_ascii_letter(name[0]) || name[0] == '_')) return false;
  for (char c : name) {
    if (!(is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '\'')) return false;
  }
  return std::find(std::begin(kKeywords), std::end(kKeywords), name) == std::end(kKeywords);
}

bool ends_a_line(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

}  // namespace

std::string lean_identifier(std::string_view name) {
  if (is_bare(name)) return std::string(name);
  // Throws on every call, so nothing after a refusal runs; the unchecked dereference in the loop
  // relies on the UTF-8 test having refused bad bytes first.
  auto refuse = [&](const char* why) {
    throw ExportError(ExportErrorKind::InvalidName, std::string("to_lean: the name is no Lean identifier: ") + why);
  };
  if (name.empty()) refuse("it is empty");
  if (!is_valid_utf8(name)) refuse("it is not UTF-8");
  for (size_t i = 0; i < name.size();) {
    const Utf8CodePoint c = *decode_utf8(name.substr(i));
    // U+00BB closes the quotation, so a name holding it would end early and leave its tail as
    // source.
    if (c.value == 0xBB) refuse("it holds '\xC2\xBB'");
    if (ends_a_line(c.value)) refuse("it holds a control character");
    i += c.length;
  }
  return "\xC2\xAB" + std::string(name) + "\xC2\xBB";
}

std::string lean_comment_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const std::optional<Utf8CodePoint> c = decode_utf8(text.substr(i));
    if (!c) {  // a stray byte: shown, never copied
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\x{%02X}", static_cast<unsigned char>(text[i]));
      out += buffer;
      ++i;
      continue;
    }
    if (ends_a_line(c->value)) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u{%X}", static_cast<unsigned>(c->value));
      out += buffer;
    } else {
      out.append(text.substr(i, c->length));
    }
    i += c->length;
  }
  return out;
}

}  // namespace quorvane
