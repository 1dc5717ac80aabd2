#include "core/groebner/monomial_order.hpp"

#include <algorithm>

namespace quorvane {

namespace {

// Full Unicode lower-casing maps exactly one code point beyond ASCII to an
// ASCII letter (KELVIN SIGN to 'k', which no order name holds), so a text
// with any byte above 0x7F can never lower-case to a name.
bool ascii_lower_equals(std::string_view text, std::string_view name) {
  if (text.size() != name.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c != static_cast<unsigned char>(name[i])) return false;
  }
  return true;
}

std::strong_ordering lex_order(ExponentView a, ExponentView b) noexcept {
  size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return a[k] <=> b[k];
  }
  return a.size() <=> b.size();
}

}  // namespace

std::optional<MonomialOrder> MonomialOrder::parse(std::string_view text) {
  if (ascii_lower_equals(text, "lex")) return MonomialOrder::Lex;
  if (ascii_lower_equals(text, "grlex")) return MonomialOrder::Grlex;
  if (ascii_lower_equals(text, "grevlex") || ascii_lower_equals(text, "degrevlex")) return MonomialOrder::Grevlex;
  return std::nullopt;
}

const char* MonomialOrder::name() const noexcept {
  switch (value) {
    case Lex: return "lex";
    case Grlex: return "grlex";
    default: return "grevlex";
  }
}

std::strong_ordering MonomialOrder::compare(MonomialOrder order, ExponentView a, ExponentView b) {
  if (order.value == Lex) return lex_order(a, b);
  uint64_t da = total_degree(a);
  uint64_t db = total_degree(b);
  if (da != db) return da <=> db;
  if (order.value == Grlex) return lex_order(a, b);
  // Aligned at their ends; the smaller entry is the greater monomial, and a
  // vector that runs out first leaves the two equal.
  size_t ia = a.size();
  size_t ib = b.size();
  while (ia > 0 && ib > 0) {
    --ia;
    --ib;
    if (a[ia] != b[ib]) return b[ib] <=> a[ia];
  }
  return std::strong_ordering::equal;
}

uint64_t total_degree(ExponentView e) noexcept {
  uint64_t d = 0;
  for (uint32_t v : e) d += v;
  return d;
}

bool monomial_divides(ExponentView a, ExponentView b) noexcept {
  if (b.size() < a.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k] > b[k]) return false;
  }
  return true;
}

std::vector<uint32_t> monomial_lcm(ExponentView a, ExponentView b) {
  size_t n = std::min(a.size(), b.size());
  std::vector<uint32_t> out(n);
  for (size_t k = 0; k < n; ++k) out[k] = std::max(a[k], b[k]);
  return out;
}

bool exponents_equal(ExponentView a, ExponentView b, size_t n) noexcept {
  if (n == 0) return true;
  if (a.size() < n || b.size() < n) return false;
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

bool lex_compare(ExponentView a, ExponentView b) noexcept { return lex_order(a, b) < 0; }

}  // namespace quorvane
