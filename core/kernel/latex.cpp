/*
 * Converts a pooled expression into LaTeX text. to_latex runs a LatexPrinter from the root id;
 * expand switches on the node kind and emits that node's pieces in reading order, passing children
 * on through node and sum terms through term. Signs are taken out of numeric coefficients first,
 * so a sum can show them as its separators and a product can print absolute values. Products and
 * powers then choose between fractions, roots and superscripts, and symbol names go through
 * latex_symbol for Greek letters and subscripts.
 */
#include "kernel/latex.hpp"

#include <span>

#include "kernel/greek_names.hpp"
#include "kernel/numeric_factors.hpp"
#include "kernel/text_stack.hpp"

namespace quorvane {

namespace {

// Denominator powers and root indices are selected with mpz_fits_slong_p. With a 32-bit long the
// limit would move and some large exponents would print in another form, so such a build stops
// here.
static_assert(sizeof(long) == 8, "mpz_fits_slong_p stands for a signed 64-bit test");

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Works on a fresh BigInt, so the node's own number stays untouched. Callers write the sign
// themselves and need only the magnitude.
std::string abs_text(mpz_srcptr v) {
  BigInt a;
  mpz_abs(a.get_mutable(), v);
  return a.to_string();
}

std::string frac(const std::string& n, const std::string& d) { return "\\frac{" + n + "}{" + d + "}"; }

// Used for the part of a symbol in front of its subscript, which may itself be a Greek name:
// "alpha" gives "\alpha", "x" stays "x".
std::string head_or_greek(std::string_view head) {
  auto g = latex_greek(head);
  return g ? *g : std::string(head);
}

// Returns null for a name without an entry, and expand_func then falls back to \operatorname.
// Names with a layout of their own, such as abs or sqrt, are handled there before this lookup.
const char* function_head(const std::string& name) {
  static const std::pair<const char*, const char*> kHeads[] = {
      {"sin", "\\sin"},       {"cos", "\\cos"},         {"tan", "\\tan"},
      {"log", "\\ln"},        {"sinh", "\\sinh"},       {"cosh", "\\cosh"},
      {"tanh", "\\tanh"},     {"asin", "\\arcsin"},     {"acos", "\\arccos"},
      {"atan", "\\arctan"},   {"gamma", "\\Gamma"},     {"erf", "\\operatorname{erf}"},
      {"erfc", "\\operatorname{erfc}"}, {"sign", "\\operatorname{sign}"}, {"round", "\\operatorname{round}"},
  };
  for (const auto& [n, head] : kHeads) {
    if (name == n) return head;
  }
  return nullptr;
}

// The default stands for Or: expand_predicate deals with Not, True and False before it asks for an
// operator.
const char* relation_op(PredicateKind k) {
  switch (k) {
    case PredicateKind::Lt: return " < ";
    case PredicateKind::Le: return " \\le ";
    case PredicateKind::Gt: return " > ";
    case PredicateKind::Ge: return " \\ge ";
    case PredicateKind::Eq: return " = ";
    case PredicateKind::Ne: return " \\ne ";
    case PredicateKind::And: return " \\land ";
    default: return " \\lor ";
  }
}

// Region codes of the marked regions this printer opens.
constexpr uint8_t kOneByteOrBraced = 0;

// The base takes this class as its template argument, so it can reach expand, expand_term and
// finish_region without virtual calls. These three must stay public for that; no code in this
// class calls them directly.
class LatexPrinter : public TextStack<LatexPrinter> {
 public:
  using TextStack::TextStack;

  void expand(ExprId id) {
    const ExprNode& n = pool_.node(id);
    switch (n.kind()) {
      case NodeKind::Symbol:
        out_ += latex_symbol(n.as<SymbolNode>().name);
        return;
      case NodeKind::Integer:
        out_ += n.as<IntegerNode>().value.to_string();
        return;
      case NodeKind::Rational: {
        // The minus goes in front of the fraction instead of into the numerator: -3/4 prints as
        // "-\frac{3}{4}".
        mpq_srcptr q = n.as<RationalNode>().value.get();
        if (mpq_sgn(q) < 0) out_ += '-';
        out_ += frac(abs_text(mpq_numref(q)), abs_text(mpq_denref(q)));
        return;
      }
      case NodeKind::Float:
        out_ += n.as<FloatNode>().value.to_decimal_string();
        return;
      case NodeKind::Add: {
        const auto& terms = n.as<AddNode>().terms;
        // Only the term at index 0 counts as first; it gets no " + ", just a "-" if negative.
        for (size_t i = 0; i < terms.size(); ++i) term(terms[i], i == 0);
        return;
      }
      case NodeKind::Mul:
        signed_product(n.as<MulNode>().factors, [&](bool negative) {
          if (negative) lit("-");
        });
        return;
      case NodeKind::Pow:
        expand_pow(n.as<PowNode>());
        return;
      case NodeKind::Func:
        expand_func(n.as<FuncNode>());
        return;
      case NodeKind::Piecewise: {
        const auto& pw = n.as<PiecewiseNode>();
        lit("\\begin{cases} ");
        // A branch is stored as (condition, value), but a cases row shows the value first, so the
        // two are emitted in swapped order.
        for (const auto& [c, v] : pw.branches) {
          node(v);
          lit(" & \\text{if } ");
          node(c);
          lit(" \\\\ ");
        }
        node(pw.default_value);
        lit(" & \\text{otherwise} \\end{cases}");
        return;
      }
      case NodeKind::Predicate:
        expand_predicate(n.as<PredicateNode>());
        return;
      case NodeKind::Forall:
        lit("\\forall ");
        node(n.as<ForallNode>().var);
        lit(" \\, . \\, ");
        node(n.as<ForallNode>().body);
        return;
      case NodeKind::Exists:
        lit("\\exists ");
        node(n.as<ExistsNode>().var);
        lit(" \\, . \\, ");
        node(n.as<ExistsNode>().body);
        return;
      case NodeKind::BigO:
        lit("\\mathcal{O}\\!\\left(");
        node(n.as<BigONode>().arg);
        lit("\\right)");
        return;
      case NodeKind::RootSum: {
        const auto& r = n.as<RootSumNode>();
        lit("\\sum_{");
        // The node stores poly before var; the printed subscript names the variable first and then
        // the equation it satisfies.
        node(r.var);
        lit(" \\, : \\, ");
        node(r.poly);
        lit(" = 0} ");
        node(r.body);
        return;
      }
    }
  }

  // One term of a sum: its sign becomes the separator, its text follows unsigned.
  void expand_term(ExprId id, bool first) {
    const ExprNode& n = pool_.node(id);
    // Called once per term, before the term's text. For the terms x and -3 it writes " - " ahead
    // of "3", giving "x - 3"; a leading -3 gives "-3".
    auto separator = [&](bool negative) {
      if (!first) {
        lit(negative ? " - " : " + ");
      } else if (negative) {
        lit("-");
      }
    };
    switch (n.kind()) {
      case NodeKind::Integer: {
        const BigInt& v = n.as<IntegerNode>().value;
        separator(v.sign() < 0);
        text(abs_text(v.get()));
        return;
      }
      case NodeKind::Rational: {
        mpq_srcptr q = n.as<RationalNode>().value.get();
        separator(mpq_sgn(q) < 0);
        text(frac(abs_text(mpq_numref(q)), abs_text(mpq_denref(q))));
        return;
      }
      case NodeKind::Mul:
        // The separator doubles as the sign callback, so the coefficient's sign is written between
        // the terms and the product follows without one.
        signed_product(n.as<MulNode>().factors, separator);
        return;
      default:
        separator(false);
        node(id);
        return;
    }
  }

  // `start` is the offset just behind the opening brace. For x^2 the output is "x^{2" with start 3
  // and size 4, so the brace at index 2 goes and "x^2" remains; "x^{10" gets its closing brace
  // instead. The length is in bytes, so one multi-byte character keeps its braces, and empty text
  // becomes "{}".
  void finish_region(uint8_t /*code: only kOneByteOrBraced*/, size_t start) {
    // The region was opened with "{": drop it again when the text is one byte.
    if (out_.size() - start == 1) {
      out_.erase(start - 1, 1);
    } else {
      out_ += '}';
    }
  }

 private:
  // True when the coefficient is negative; leaves numerator and denominator absolute.
  static bool take_sign(NumericSplit& s) {
    // The result is negative when exactly one part is below zero: -3 over 4 returns true and
    // leaves 3 and 4, while -3 over -4 returns false.
    const bool negative = (s.numerator.sign() < 0) != (s.denominator.sign() < 0);
    mpz_abs(s.numerator.get_mutable(), s.numerator.get());
    mpz_abs(s.denominator.get_mutable(), s.denominator.get());
    return negative;
  }

  // Writes the product's sign through `sign` (true: negative), then its text.
  template <class Sign>
  void signed_product(const std::vector<ExprId>& factors, Sign&& sign) {
    // Without a numeric factor there is nothing to split; the null coefficient tells product to
    // treat it as 1.
    if (!has_numeric_factor(pool_, factors)) {
      sign(false);
      product(factors, nullptr);
      return;
    }
    NumericSplit split = split_numeric_factors(pool_, factors);
    // The sign must be taken before product runs, since product expects absolute parts. For -1
    // times x this emits "-" and leaves the unit coefficient, so the output is "-x" and not "-1
    // x".
    sign(take_sign(split));
    product(split.rest, &split);
  }

  void paren(ExprId id, int threshold) {
    // Products pass 20 for their factors, a power passes 30 for its base, and roots and
    // denominators pass 31. A child whose precedence is exactly 30 is therefore bare under "^" but
    // bracketed in a root or denominator.
    if (render_precedence(pool_.kind(id)) >= threshold) {
      node(id);
      return;
    }
    lit("\\left(");
    node(id);
    lit("\\right)");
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
    // Powers with a zero, positive or non-integer exponent, or one beyond 64 bits, stay in the
    // numerator and print through expand_pow. x^-3 yields (x, "3") and x^-1 yields (x, "").
    if (e == nullptr || e->value.sign() >= 0 || !mpz_fits_slong_p(e->value.get())) return std::nullopt;
    std::string k = abs_text(e->value.get());
    return std::make_pair(p->base, k == "1" ? std::string() : std::move(k));
  }

  // `coefficient` is null for the unit coefficient 1/1; its parts are absolute.
  void product(std::span<const ExprId> rest, const NumericSplit* coefficient) {
    bool any_denominator = false;
    // The whole list is scanned first because "\frac{" has to be written before the first
    // numerator factor. Take 3/4, x and y^-2: the numerator becomes "\frac{3}{4} x", the
    // denominator "{y}^{2}", and both end up inside one outer \frac.
    for (ExprId f : rest) any_denominator = any_denominator || denominator_entry(f).has_value();
    const bool unit = coefficient == nullptr || (mpz_cmp_ui(coefficient->numerator.get(), 1) == 0 &&
                                                 mpz_cmp_ui(coefficient->denominator.get(), 1) == 0);
    if (any_denominator) lit("\\frac{");
    bool first = true;
    if (!unit) {
      const BigInt& n = coefficient->numerator;
      const BigInt& d = coefficient->denominator;
      text(mpz_cmp_ui(d.get(), 1) == 0 ? n.to_string() : frac(n.to_string(), d.to_string()));
      first = false;
    }
    for (ExprId f : rest) {
      if (any_denominator && denominator_entry(f)) continue;
      if (!first) lit(" ");
      first = false;
      paren(f, 20);
    }
    // No coefficient or factor was written, as for x^-1 times y^-1 or an empty list, so the
    // numerator needs an explicit 1.
    if (first) lit("1");
    if (!any_denominator) return;
    lit("}{");
    first = true;
    // Second pass over the same list, now keeping just the entries the first pass skipped; their
    // relative order is unchanged.
    for (ExprId f : rest) {
      auto entry = denominator_entry(f);
      if (!entry) continue;
      if (!first) lit(" ");
      first = false;
      if (entry->second.empty()) {
        paren(entry->first, 31);
      } else {
        lit("{");
        paren(entry->first, 31);
        lit("}^{");
        text(std::move(entry->second));
        lit("}");
      }
    }
    lit("}");
  }

  void expand_pow(const PowNode& p) {
    const ExprNode& e = pool_.node(p.exponent);
    if (const auto* r = e.get_if<RationalNode>()) {
      mpz_srcptr num = mpq_numref(r->value.get());
      mpz_srcptr den = mpq_denref(r->value.get());
      // Only exponents of the form 1/n become roots: x^(1/2) gives \sqrt{x} and x^(1/3) gives
      // \sqrt[3]{x}. An exponent of 2/3 or -1/2 fails the numerator test and is written as a
      // superscript.
      if (mpz_cmp_ui(num, 1) == 0 && mpz_cmp_ui(den, 1) > 0 && mpz_fits_slong_p(den)) {
        if (mpz_cmp_ui(den, 2) == 0) {
          lit("\\sqrt{");
        } else {
          text("\\sqrt[" + std::to_string(mpz_get_si(den)) + "]{");
        }
        paren(p.base, 31);
        lit("}");
        return;
      }
    }
    // Just -1 turns into a fraction here. A lone x^-2 prints as "x^{-2}", although the same power
    // inside a product moves to the denominator.
    if (const auto* i = e.get_if<IntegerNode>(); i != nullptr && mpz_cmp_si(i->value.get(), -1) == 0) {
      lit("\\frac{1}{");
      paren(p.base, 31);
      lit("}");
      return;
    }
    paren(p.base, 30);
    lit("^");
    one_byte_or_braced(p.exponent);
  }

  void expand_func(const FuncNode& f) {
    const auto& a = f.args;
    // Has to run before a[k-1] is read. In the returns below, the comma operator guarantees that
    // order.
    auto need = [&](size_t k) {
      if (a.size() < k) fail_index_out_of_bounds(a.size(), a.size());
    };
    auto wrap = [&](const char* open_text, ExprId arg, const char* close_text) {
      lit(open_text);
      node(arg);
      lit(close_text);
    };
    const std::string& name = f.name;
    if (name == "abs") return need(1), wrap("\\left|", a[0], "\\right|");
    if (name == "exp") {
      need(1);
      lit("e^");
      one_byte_or_braced(a[0]);
      return;
    }
    if (name == "ceil") return need(1), wrap("\\lceil ", a[0], " \\rceil");
    if (name == "floor") return need(1), wrap("\\lfloor ", a[0], " \\rfloor");
    if (name == "sqrt") return need(1), wrap("\\sqrt{", a[0], "}");
    if (name == "EllipticK") return need(1), wrap("K\\!\\left(", a[0], "\\right)");
    if (name == "EllipticE" || name == "EllipticF") {
      need(name == "EllipticE" ? 1 : 2);
      // EllipticE exists in a one-argument and a two-argument form; EllipticF has already been
      // required to have two, so it cannot take this branch.
      if (a.size() == 1) return wrap("E\\!\\left(", a[0], "\\right)");
      wrap(name == "EllipticE" ? "E\\!\\left(" : "F\\!\\left(", a[0], "\\,\\middle|\\,");
      // The empty opening text continues the bracket opened by the previous wrap, so both calls
      // together form one \left( ... \right) pair with a \middle bar.
      wrap("", a[1], "\\right)");
      return;
    }
    if (name == "EllipticPi") {
      need(3);
      wrap("\\Pi\\!\\left(", a[0], ";");
      wrap("", a[1], "\\,\\middle|\\,");
      wrap("", a[2], "\\right)");
      return;
    }
    if (const char* head = function_head(name)) {
      lit(head);
    } else {
      text("\\operatorname{" + name + "}");
    }
    lit("\\!\\left(");
    join(a, ", ", [&](ExprId id) { node(id); });
    lit("\\right)");
  }

  void expand_predicate(const PredicateNode& p) {
    switch (p.kind) {
      case PredicateKind::Not:
        if (p.args.empty()) fail_index_out_of_bounds(0, 0);
        lit("\\lnot ");
        node(p.args[0]);
        return;
      case PredicateKind::True:
        out_ += "\\top";
        return;
      case PredicateKind::False:
        out_ += "\\bot";
        return;
      default:
        // The operator is written between operands, so a single operand shows none and an empty
        // list prints nothing.
        join(p.args, relation_op(p.kind), [&](ExprId id) { node(id); });
        return;
    }
  }
};

}  // namespace

std::optional<std::string> latex_greek(std::string_view name) {
  bool capital = false;
  // The command is the name itself with a backslash, so this works for spellings that equal their
  // LaTeX command. `capital` is only an output the lookup requires; its value is not used here.
  if (greek_letter_index(name, capital) >= 0) return "\\" + std::string(name);
  if (name == "lamda") return std::string("\\lambda");
  if (name == "oo" || name == "inf") return std::string("\\infty");
  return std::nullopt;
}

std::string latex_symbol(std::string_view name) {
  // The rules are tried in order: a complete Greek name, then a split at the first underscore,
  // then letters followed by digits. "x_1" gives "{x}_{1}" and "alpha_max" gives "{\alpha}_{max}";
  // only the head is translated, the subscript is copied as it stands.
  if (auto g = latex_greek(name)) return *g;
  if (size_t us = name.find('_'); us != std::string_view::npos) {
    return "{" + head_or_greek(name.substr(0, us)) + "}_{" + std::string(name.substr(us + 1)) + "}";
  }
  size_t letters = 0;
  while (letters < name.size() && is_ascii_letter(name[letters])) ++letters;
  // At least one letter and something behind it are required, and the rest must be digits
  // throughout. "x12" becomes "{x}_{12}", while "x", "12" and "x1a" are returned unchanged.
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
