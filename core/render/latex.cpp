/*
 * Turns an expression into LaTeX by filling in the hooks of PrecedencePrinter. to_latex builds a
 * LatexPrinter over an output string and runs it; the base class dispatches on node kind and calls
 * back for symbol text, numbers, products, powers and e raised to a power. Two hooks,
 * pow_writes_base_first and numerator_opens_product, write nothing: they predict how expand_pow
 * and product will begin, so that the base can decide on a factor's parentheses beforehand. Each
 * pair must therefore change together.
 */
#include "core/render/latex.hpp"

#include <span>

#include "core/render/greek_names.hpp"
#include "core/render/precedence_printer.hpp"

namespace quorvane {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::string abs_text(const BigInt& v) { return v.abs().to_string(); }

std::string frac(const std::string& n, const std::string& d) { return "\\frac{" + n + "}{" + d + "}"; }

std::string head_or_greek(std::string_view head) {
  auto g = latex_greek(head);
  return g ? *g : std::string(head);
}

// Region codes of the marked regions this printer opens.
constexpr uint8_t kOneByteOrBraced = 0;

// Filled by position, so the entries must keep the member order of PrinterTokens. The eight
// relations are indexed by the PredicateKind value.
const PrinterTokens kLatexTokens = {
    "\\left(", "\\right)",
    "\\begin{cases} ", " & \\text{if } ", " \\\\ ", " & \\text{otherwise} \\end{cases}",
    {" < ", " \\le ", " > ", " \\ge ", " = ", " \\ne ", " \\land ", " \\lor "},
    "\\lnot ", "\\top", "\\bot",
    "\\forall ", "\\exists ", " \\, . \\, ",
    "\\mathcal{O}\\!\\left(", "\\right)",
    "\\sum_{", " \\, : \\, ", " = 0} ",
    "\\!\\left(", "\\right)",
    " ", " \\cdot ",
};

class LatexPrinter : public PrecedencePrinter<LatexPrinter> {
 public:
  using PrecedencePrinter::PrecedencePrinter;

  static const PrinterTokens& tokens() { return kLatexTokens; }
  static const CallForm& form_of(const CallForms& forms) { return forms.latex; }
  static std::string unknown_head(const std::string& name) { return "\\operatorname{" + name + "}"; }
  static std::string symbol_text(const std::string& name) { return latex_symbol(name); }
  // Drops the sign, which expand and expand_term have already written by the time they ask for the
  // magnitude.
  static std::string magnitude_text(const BigRat& q) {
    return frac(abs_text(q.numerator()), q.denominator().to_string());
  }
  static std::string scientific_text(std::string_view mantissa, std::string_view exponent) {
    return std::string(mantissa) + " \\cdot 10^{" + std::string(exponent) + "}";
  }
  // TeX sets "inf" and "NaN" as products of italic letters.
  static std::string non_finite_text(const BigFloat& v) {
    if (v.is_nan()) return "\\mathrm{NaN}";
    return v.sign_bit() ? "-\\infty" : "\\infty";
  }

  // Closes both the base class's factor regions and this printer's own, told apart by code. For
  // the latter, start is the offset just after the brace: "^{2" becomes "^2", while "^{10" becomes
  // "^{10}".
  void finish_region(uint8_t code, size_t start) {
    if (is_factor_region(code)) return finish_factor(code, start);
    // The region was opened with "{": drop it again when the text is one byte.
    if (out_.size() - start == 1) {
      out_.erase(start - 1, 1);
    } else {
      out_ += '}';
    }
  }

  // The child's text bare when it is one byte long, else in braces.
  void one_byte_or_braced(ExprId id) {
    open_region("{");
    node(id);
    close_region(kOneByteOrBraced);
  }

  // The base of a denominator factor (an Integer power -k with k in 64 bits)
  // and k's text ("" for 1); absent for a numerator factor.
  std::optional<std::pair<ExprId, std::string>> denominator_entry(ExprId f) const {
    const auto* p = pool_.node(f).get_if<PowNode>();
    if (p == nullptr) return std::nullopt;
    const auto* e = pool_.node(p->exponent).get_if<IntegerNode>();
    // x^-1 gives (x, "") and x^-3 gives (x, "3"); x^2 and x^(-1/2) are absent and stay in the
    // numerator.
    if (e == nullptr || e->value.sign() >= 0 || !e->value.fits_i64()) return std::nullopt;
    std::string k = abs_text(e->value);
    return std::make_pair(p->base, k == "1" ? std::string() : std::move(k));
  }

  // `coefficient` is null for the unit coefficient 1/1; its parts are absolute.
  void product(std::span<const ExprId> rest, const NumericSplit* coefficient) {
    // The sign is already written when this runs. One denominator factor puts the whole product in
    // a \frac, which takes two passes over rest: 3, x, y^-2 becomes \frac{3 x}{{y}^{2}}.
    bool any_denominator = false;
    for (ExprId f : rest) any_denominator = any_denominator || denominator_entry(f).has_value();
    const bool unit = is_unit(coefficient);
    if (any_denominator) lit("\\frac{");
    bool first = true;
    if (!unit) {
      const BigInt& n = coefficient->numerator;
      const BigInt& d = coefficient->denominator;
      text(d == 1 ? n.to_string() : frac(n.to_string(), d.to_string()));
      first = false;
    }
    for (ExprId f : rest) {
      if (any_denominator && denominator_entry(f)) continue;
      // Threshold 20 leaves nested products and powers bare, while sums (10) and floats with a
      // power of ten (15) get parentheses.
      factor(f, first, 20);
      first = false;
    }
    // No coefficient and no numerator factor was written: x^-1 alone needs the 1 of \frac{1}{x},
    // and an empty product prints 1.
    if (first) lit("1");
    if (!any_denominator) return;
    lit("}{");
    first = true;
    for (ExprId f : rest) {
      auto entry = denominator_entry(f);
      if (!entry) continue;
      if (entry->second.empty()) {
        // With k = 1 the base stands without an exponent. Threshold 31 puts a base that is a sum,
        // product or power in parentheses.
        factor(entry->first, first, 31);
      } else {
        if (!first) lit(" ");
        lit("{");
        pow_base(entry->first);
        lit("}^{");
        text(std::move(entry->second));
        lit("}");
      }
      first = false;
    }
    lit("}");
  }

  // Whether a power is written as base "^" exponent (not as a root or 1/b).
  bool pow_writes_base_first(const PowNode& p) const {
    // Must test the same conditions as expand_pow, because own_lead follows the base's first
    // character only when this returns true.
    const ExprNode& e = pool_.node(p.exponent);
    if (const auto* r = e.get_if<RationalNode>()) {
      const BigInt den = r->value.denominator();
      if (r->value.numerator() == 1 && den > 1 && den.fits_i64()) return false;
    }
    const auto* i = e.get_if<IntegerNode>();
    return i == nullptr || i->value != -1;
  }

  // Whether a product with the unit coefficient opens with its first
  // numerator factor (`first`, none for the text "1") rather than "\frac{".
  bool numerator_opens_product(std::span<const ExprId> rest, std::optional<ExprId>& first) const {
    // Mirrors product(): a single denominator factor makes the text open with \frac{. An empty
    // rest returns true with first unset, which the caller takes as the digit 1.
    for (ExprId f : rest) {
      if (denominator_entry(f)) return false;
    }
    if (!rest.empty()) first = rest[0];
    return true;
  }

  // Picks one of three forms by exponent: 1/n is a root, -1 a fraction, all others base^exponent.
  // So x^(1/3) gives \sqrt[3]{x}, but x^(2/3) gives x^{\frac{2}{3}}.
  void expand_pow(const PowNode& p) {
    const ExprNode& e = pool_.node(p.exponent);
    if (const auto* r = e.get_if<RationalNode>()) {
      const BigInt den = r->value.denominator();
      // The fits_i64 test guards to_i64 below; a larger denominator falls through to the plain
      // exponent form.
      if (r->value.numerator() == 1 && den > 1 && den.fits_i64()) {
        if (den == 2) {
          lit("\\sqrt{");
        } else {
          text("\\sqrt[" + std::to_string(den.to_i64()) + "]{");
        }
        paren(p.base, 31);
        lit("}");
        return;
      }
    }
    if (const auto* i = e.get_if<IntegerNode>(); i != nullptr && i->value == -1) {
      lit("\\frac{1}{");
      paren(p.base, 31);
      lit("}");
      return;
    }
    pow_base(p.base);
    lit("^");
    one_byte_or_braced(p.exponent);
  }

  // e^a: the exponent bare when it is one byte, else braced.
  void exponent(ExprId arg) {
    lit("e^");
    one_byte_or_braced(arg);
  }
};

}  // namespace

std::optional<std::string> latex_greek(std::string_view name) {
  bool capital = false;
  // The name is kept as given, so "gamma" gives \gamma and "Gamma" gives \Gamma.
  if (greek_letter_index(name, capital) >= 0) return "\\" + std::string(name);
  if (name == "lamda") return std::string("\\lambda");
  if (name == "oo" || name == "inf") return std::string("\\infty");
  return std::nullopt;
}

// The order of the tests matters: a whole Greek name wins, then a split at an underscore, then
// letters followed by digits. Only the part before the subscript is looked up as Greek, so alpha_1
// gives {\alpha}_{1}.
std::string latex_symbol(std::string_view name) {
  if (auto g = latex_greek(name)) return *g;
  // Splits at the first underscore; later ones stay in the subscript, as in a_b_c, which gives
  // {a}_{b_c}.
  if (size_t us = name.find('_'); us != std::string_view::npos) {
    return "{" + head_or_greek(name.substr(0, us)) + "}_{" + std::string(name.substr(us + 1)) + "}";
  }
  size_t letters = 0;
  while (letters < name.size() && is_ascii_letter(name[letters])) ++letters;
  // x12 becomes {x}_{12}. A name of letters alone, or one with anything but digits after the
  // letters, such as x1y, is returned unchanged.
  if (letters >= 1 && letters < name.size()) {
    bool digits = true;
    for (size_t i = letters; i < name.size(); ++i) digits = digits && is_ascii_digit(name[i]);
    if (digits) return "{" + head_or_greek(name.substr(0, letters)) + "}_{" + std::string(name.substr(letters)) + "}";
  }
  return std::string(name);
}

std::string to_latex(const ExprPool& pool, ExprId id, size_t limit) {
  std::string out;
  LatexPrinter(pool, out, limit).run(id);
  return out;
}

}  // namespace quorvane
