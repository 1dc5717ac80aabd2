#include "core/horner/horner.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"
#include "core/poly/unipoly.hpp"
#include "core/render/display.hpp"

namespace quorvane {

namespace {

// Consecutive terms whose exponents differ by this much or more are one
// power step c + x^g·(...) in horner, not g steps 0 + x·(...): the form's
// size follows the terms, not the degree (x^(2^24) + 1 is 1 + x^16777216·1,
// where 2^24 steps would take gigabytes), and polynomials without such gaps
// keep the step form exactly (x^2 is 0 + x·(0 + x·1)).
constexpr uint32_t kPowerStepGap = 16;

constexpr std::string_view kCKeywords[] = {
    "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal128", "_Decimal32", "_Decimal64",
    "_Generic", "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local", "alignas", "alignof", "auto", "bool",
    "break", "case", "char", "const", "constexpr", "continue", "default", "do", "double", "else", "enum", "extern",
    "false", "float", "for", "goto", "if", "inline", "int", "long", "nullptr", "register", "restrict", "return",
    "short", "signed", "sizeof", "static", "static_assert", "struct", "switch", "thread_local", "true", "typedef",
    "typeof", "typeof_unqual", "union", "unsigned", "void", "volatile", "while",
    "asm"};  // a keyword of GNU C

void require_c_identifier(std::string_view name, const char* parameter) {
  if (!is_c_identifier(name)) {
    throw ExportError(ExportErrorKind::InvalidName,
                      std::string("emit_c: ") + parameter + " '" + std::string(name) +
                          "' is not a C identifier (letters, digits and '_', not starting with a digit, no keyword, "
                          "no reserved name)");
  }
}

}  // namespace

bool is_c_identifier(std::string_view name) noexcept {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (name.empty() || !letter(name[0])) return false;
  // Reserved to the implementation: its keywords and predefined macros
  // (__attribute__, _Pragma, __DBL_MIN__) would be read instead of the name.
  if (name.size() > 1 && name[0] == '_' && (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'))) return false;
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return std::find(std::begin(kCKeywords), std::end(kCKeywords), name) == std::end(kCKeywords);
}

ExprId horner(ExprPool& pool, ExprId expr, ExprId var, Budget* budget) {
  std::vector<std::pair<uint32_t, BigInt>> terms = UniPoly::sparse_terms_from_symbolic(expr, var, pool, budget);
  if (terms.empty()) return pool.integer_i64(0);
  // The constant term stands in the form even when it is zero.
  if (terms.front().first != 0) terms.insert(terms.begin(), {0, BigInt()});
  ExprId acc = pool.integer(terms.back().second);
  for (size_t k = terms.size() - 1; k-- > 0;) {
    const uint32_t gap = terms[k + 1].first - terms[k].first;
    if (gap >= kPowerStepGap) {
      acc = pool.add({pool.integer(terms[k].second), pool.mul({pool.pow(var, pool.integer_i64(gap)), acc})});
      charge(budget);
      continue;
    }
    const ExprId zero = pool.integer_i64(0);
    for (uint32_t i = 1; i < gap; ++i) {
      acc = pool.add({zero, pool.mul({var, acc})});
      charge(budget);
    }
    acc = pool.add({pool.integer(terms[k].second), pool.mul({var, acc})});
    charge(budget);
  }
  return acc;
}

std::string emit_c(const ExprPool& pool, ExprId expr, ExprId var, std::string_view var_name, std::string_view fn_name,
                   Budget* budget) {
  require_c_identifier(var_name, "var_name");
  require_c_identifier(fn_name, "fn_name");
  const std::vector<BigInt> c = UniPoly::from_symbolic(expr, var, pool, budget).integer_coefficients();
  std::string out = "double " + std::string(fn_name) + "(double " + std::string(var_name) + ") {\n    return ";
  if (c.empty()) {
    out += "0.0";
  } else {
    // c_0.0 + x * (c_1.0 + x * (... (c_n.0)...)), written left to right.
    const std::string step = std::string(" + ") + std::string(var_name) + " * (";
    // Every step writes at least its digit, ".0", the step and its closing
    // parenthesis: a text that must pass the cap is refused before it is written.
    if (static_cast<double>(c.size() - 1) * static_cast<double>(step.size() + 4) > static_cast<double>(kMaxTextBytes)) {
      text_limit_exceeded(kMaxTextBytes);
    }
    for (size_t k = 0; k + 1 < c.size(); ++k) {
      out += c[k].to_string() + ".0" + step;
      check_text_limit(out, kMaxTextBytes);
      charge(budget);
    }
    out += c.back().to_string() + ".0";
    out.append(c.size() - 1, ')');
    check_text_limit(out, kMaxTextBytes);
  }
  out += ";\n}\n";
  return out;
}

void horner_eval_f64(std::span<const double> coefficients, std::span<const double> points, std::span<double> out) {
  if (out.size() != points.size()) {
    contract_fail("assertion `left == right` failed: output length " + std::to_string(out.size()) +
                  " != points length " + std::to_string(points.size()));
  }
  const size_t n = coefficients.size();
  if (n == 0) {
    std::fill(out.begin(), out.end(), 0.0);
    return;
  }
  const double top = coefficients[n - 1];
  size_t j = 0;
  for (; j + 4 <= points.size(); j += 4) {
    double r0 = top, r1 = top, r2 = top, r3 = top;
    for (size_t k = n - 1; k-- > 0;) {
      const double c = coefficients[k];
      r0 = r0 * points[j] + c;
      r1 = r1 * points[j + 1] + c;
      r2 = r2 * points[j + 2] + c;
      r3 = r3 * points[j + 3] + c;
    }
    out[j] = r0;
    out[j + 1] = r1;
    out[j + 2] = r2;
    out[j + 3] = r3;
  }
  for (; j < points.size(); ++j) {
    double r = top;
    for (size_t k = n - 1; k-- > 0;) r = r * points[j] + coefficients[k];
    out[j] = r;
  }
}

}  // namespace quorvane
