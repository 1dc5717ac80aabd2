#include "core/ntheory/arguments.hpp"

#include <cstdint>

#include "core/base/integer_text.hpp"

namespace quorvane {

namespace {

// Length of the UTF-8 sequence of one Unicode white-space character at the
// start of `s`, or 0 (the White_Space property: the ASCII controls 9 to 13,
// space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F,
// U+205F and U+3000).
size_t leading_white_space(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  if (b(0) == 0x20 || (b(0) >= 0x09 && b(0) <= 0x0D)) return 1;
  if (s.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() < 3) return 0;
  uint32_t cp = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  if ((b(0) & 0xF0) != 0xE0 || (b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80) return 0;
  bool space = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
               cp == 0x205F || cp == 0x3000;
  return space ? 3 : 0;
}

// The same at the end: the last character is one byte, or the last two or
// three bytes form one sequence.
size_t trailing_white_space(std::string_view s) {
  for (size_t n : {size_t{1}, size_t{2}, size_t{3}}) {
    if (s.size() >= n && leading_white_space(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

}  // namespace

BigInt parse_decimal_integer(std::string_view text) {
  while (size_t n = leading_white_space(text)) text.remove_prefix(n);
  while (size_t n = trailing_white_space(text)) text.remove_suffix(n);
  auto value = parse_integer_text(text);
  if (!value) throw NumberTheoryError(NumberTheoryErrorKind::InvalidInput, "invalid decimal integer string");
  return std::move(*value);
}

void throw_number_theory_domain(const char* text) {
  throw NumberTheoryError(NumberTheoryErrorKind::Domain, text);
}

void throw_no_solution() {
  throw NumberTheoryError(NumberTheoryErrorKind::NoSolution, "no discrete logarithm or modular root exists");
}

void require_non_negative(const BigInt& n) {
  if (n.sign() < 0) throw_number_theory_domain("expected a non-negative integer");
}

void require_positive(const BigInt& n) {
  require_non_negative(n);
  if (n.is_zero()) throw_number_theory_domain("expected a positive integer");
}

PrimeModulus require_prime(const BigInt& p) {
  auto prime = PrimeModulus::accept(p);
  if (!prime) throw NumberTheoryError(NumberTheoryErrorKind::NotPrime, "operation requires a prime modulus");
  return std::move(*prime);
}

PrimeModulus require_prime_modulus(const BigInt& p) {
  require_positive(p);
  return require_prime(p);
}

}  // namespace quorvane
