#include "core/render/unicode.hpp"

#include <array>
#include <span>

#include "core/render/greek_names.hpp"
#include "core/render/precedence_printer.hpp"

namespace quorvane {

namespace {

constexpr const char* kMiddleDot = "\xC2\xB7";  // ·

constexpr std::array<const char*, 23> kGreekSmall = {"α", "β", "γ", "δ", "ε", "ζ", "η", "θ", "ι", "κ", "λ", "μ",
                                                     "ν", "ξ", "π", "ρ", "σ", "τ", "υ", "φ", "χ", "ψ", "ω"};
constexpr std::array<const char*, 23> kGreekCapital = {"Α", "Β", "Γ", "Δ", "Ε", "Ζ", "Η", "Θ", "Ι", "Κ", "Λ", "Μ",
                                                       "Ν", "Ξ", "Π", "Ρ", "Σ", "Τ", "Υ", "Φ", "Χ", "Ψ", "Ω"};

const char* superscript_of(char c) {
  static const char* const kDigits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  if (c == '+') return "⁺";
  if (c == '-') return "⁻";
  return nullptr;
}

// Region codes of the marked regions this printer opens.
constexpr uint8_t kSuperscriptOrParens = 0;

std::string rational_text(const BigRat& q) { return unicode_fraction(q.numerator().abs(), q.denominator()); }

const PrinterTokens kUnicodeTokens = {
    "(", ")",
    "{ ", "  if ", "\n  ", "  otherwise",
    {" < ", " ≤ ", " > ", " ≥ ", " = ", " ≠ ", " ∧ ", " ∨ "},
    "¬", "⊤", "⊥",
    "∀", "∃", ".",
    "O(", ")",
    "∑_{", ":", "=0} ",
    "(", ")",
    kMiddleDot, nullptr,
};

class UnicodePrinter : public PrecedencePrinter<UnicodePrinter> {
 public:
  using PrecedencePrinter::PrecedencePrinter;

  static const PrinterTokens& tokens() { return kUnicodeTokens; }
  static const CallForm& form_of(const CallForms& forms) { return forms.unicode; }
  static const std::string& unknown_head(const std::string& name) { return name; }
  static std::string symbol_text(const std::string& name) {
    auto g = unicode_greek(name);
    return g ? *g : name;
  }
  static std::string magnitude_text(const BigRat& q) { return rational_text(q); }
  static std::string scientific_text(std::string_view mantissa, std::string_view exponent) {
    return std::string(mantissa) + kMiddleDot + "10" + *to_superscript(exponent);
  }
  static std::string non_finite_text(const BigFloat& v) { return v.to_decimal_string(); }

  // exp's argument: written after "e^(", it becomes a superscript when every
  // character has one (only digits and signs can), else the parenthesis closes.
  void finish_region(uint8_t code, size_t start) {
    if (is_factor_region(code)) return finish_factor(code, start);
    std::optional<std::string> sup;
    bool all = true;
    for (size_t i = start; i < out_.size() && all; ++i) all = superscript_of(out_[i]) != nullptr;
    if (all) sup = to_superscript(std::string_view(out_).substr(start));
    if (sup) {
      out_.resize(start - 2);  // keep the "e", drop "^("
      out_ += *sup;
    } else {
      out_ += ')';
    }
  }

  // The base of a denominator factor (an Integer power -k, 0 < k < 2^63)
  // with the superscript of k; absent for a numerator factor.
  std::optional<std::pair<ExprId, std::string>> denominator_entry(ExprId f) const {
    const auto* p = pool_.node(f).get_if<PowNode>();
    if (p == nullptr) return std::nullopt;
    const auto* e = pool_.node(p->exponent).get_if<IntegerNode>();
    if (e == nullptr || e->value.sign() >= 0 || !e->value.fits_i64() || e->value == INT64_MIN) {
      return std::nullopt;
    }
    return std::make_pair(p->base, *to_superscript(e->value.abs().to_string()));
  }

  // `coefficient` is null for the unit coefficient 1/1; its parts are absolute.
  void product(std::span<const ExprId> rest, const NumericSplit* coefficient) {
    size_t denominators = 0;
    for (ExprId f : rest) denominators += denominator_entry(f).has_value() ? 1 : 0;
    const bool unit = is_unit(coefficient);
    const bool grouped = denominators >= 2;
    if (grouped) lit("(");
    bool first = true;
    if (!unit) {
      const BigInt& n = coefficient->numerator;
      const BigInt& d = coefficient->denominator;
      text(d == 1 ? n.to_string() : unicode_fraction(n, d));
      first = false;
    }
    for (ExprId f : rest) {
      if (denominators > 0 && denominator_entry(f)) continue;
      factor(f, first, 20);
      first = false;
    }
    if (first) lit("1");
    if (denominators == 0) return;
    lit(grouped ? ")/(" : "/");
    first = true;
    for (ExprId f : rest) {
      auto entry = denominator_entry(f);
      if (!entry) continue;
      if (!first) lit(kMiddleDot);
      first = false;
      pow_base(entry->first);
      text(std::move(entry->second));
    }
    if (grouped) lit(")");
  }

  // A root sign covers one glyph of a fraction: ∛9/5 reads as (∛9)/5, so a
  // fraction written with a slash is bracketed; √½ stays bare.
  void radicand(ExprId id) {
    const auto* q = pool_.node(id).get_if<RationalNode>();
    if (q != nullptr && rational_text(q->value).find('/') != std::string::npos) {
      lit("(");
      node(id);
      lit(")");
      return;
    }
    paren(id, 31);
  }

  // Whether a power is written as its base and exponent (not as a root).
  bool pow_writes_base_first(const PowNode& p) const {
    const auto* r = pool_.node(p.exponent).get_if<RationalNode>();
    return r == nullptr || !(r->value.numerator() == 1 && r->value.denominator().fits_i64());
  }

  // Whether a product with the unit coefficient opens with its first
  // numerator factor (`first`, none for the text "1") rather than "(".
  bool numerator_opens_product(std::span<const ExprId> rest, std::optional<ExprId>& first) const {
    size_t denominators = 0;
    for (ExprId f : rest) {
      if (denominator_entry(f)) {
        ++denominators;
      } else if (!first) {
        first = f;
      }
    }
    return denominators < 2;
  }

  void expand_pow(const PowNode& p) {
    const ExprNode& e = pool_.node(p.exponent);
    if (const auto* r = e.get_if<RationalNode>()) {
      const BigInt den = r->value.denominator();
      if (r->value.numerator() == 1 && den.fits_i64()) {
        const int64_t q = den.to_i64();
        if (q == 2) {
          lit("√");
        } else if (q == 3) {
          lit("∛");
        } else if (q == 4) {
          lit("∜");
        } else {
          text(*to_superscript(std::to_string(q)) + "√");
        }
        radicand(p.base);
        return;
      }
    }
    pow_base(p.base);
    if (const auto* i = e.get_if<IntegerNode>(); i != nullptr && i->value.fits_i64()) {
      if (i->value != 1) text(*to_superscript(i->value.to_string()));
      return;
    }
    lit("^(");
    node(p.exponent);
    lit(")");
  }

  // e^a: written after "e^(", it becomes a superscript when every character
  // of a's text has one (finish_region), else the parenthesis closes.
  void exponent(ExprId arg) {
    open_region("e^(");
    node(arg);
    close_region(kSuperscriptOrParens);
  }
};

}  // namespace

std::optional<std::string> unicode_greek(std::string_view name) {
  bool capital = false;
  const int i = greek_letter_index(name, capital);
  if (i >= 0) return std::string(capital ? kGreekCapital[size_t(i)] : kGreekSmall[size_t(i)]);
  if (name == "lamda") return std::string("λ");
  if (name == "oo" || name == "inf") return std::string("∞");
  return std::nullopt;
}

std::optional<std::string> to_superscript(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) {
    const char* s = superscript_of(c);
    if (s == nullptr) return std::nullopt;
    out += s;
  }
  return out;
}

std::string unicode_fraction(const BigInt& n, const BigInt& d) {
  struct Vulgar {
    int64_t n, d;
    const char* text;
  };
  static const Vulgar kVulgar[] = {
      {1, 2, "½"}, {1, 3, "⅓"}, {2, 3, "⅔"}, {1, 4, "¼"}, {3, 4, "¾"}, {1, 5, "⅕"},
      {2, 5, "⅖"}, {3, 5, "⅗"}, {4, 5, "⅘"}, {1, 6, "⅙"}, {5, 6, "⅚"}, {1, 7, "⅐"},
      {1, 8, "⅛"}, {3, 8, "⅜"}, {5, 8, "⅝"}, {7, 8, "⅞"}, {1, 9, "⅑"}, {1, 10, "⅒"},
  };
  for (const Vulgar& v : kVulgar) {
    if (n == v.n && d == v.d) return v.text;
  }
  return n.to_string() + "/" + d.to_string();
}

std::string to_unicode(const ExprPool& pool, ExprId id, size_t limit) {
  std::string out;
  UnicodePrinter(pool, out, limit).run(id);
  return out;
}

}  // namespace quorvane
