// The shared shape of the LaTeX and Unicode printers.
//
// Both render a node as text plus a precedence (text_stack.hpp), split a sign
// off each term of a sum, pull the numeric factors of a product to the front
// (numeric_factors.hpp) and print predicates, piecewise rows and quantifiers
// from a table of tokens. A call is written by the form its function's row in
// the primitive table gives for the format (call_form.hpp), so no printer
// names a function. A concrete printer supplies the tokens and what differs in
// substance: symbol names, the magnitude of a rational, a float with a
// decimal exponent, the body of a product, powers, unknown function names, e
// raised to a power and the finishing of its marked regions.
//
// The plain text's float 5.0e-1 would read as 5·e − 1 here, so a float whose
// decimal text has an exponent is written as its mantissa times a power of
// ten. That text is a product, and it binds like one that must stay whole: it
// takes parentheses as a factor, a power's base or a radicand.
#pragma once

#include <cstring>
#include <optional>
#include <span>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "core/kernel/arity.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/render/numeric_factors.hpp"
#include "core/render/text_stack.hpp"

namespace quorvane {

struct PrinterTokens {
  const char* open_paren;
  const char* close_paren;
  const char* cases_open;
  const char* cases_if;         // between a row's value and its condition
  const char* cases_separator;  // between rows
  const char* cases_otherwise;  // after the default value, closing the block
  const char* relations[8];     // Lt, Le, Gt, Ge, Eq, Ne, And, Or, with their spaces
  const char* not_prefix;
  const char* true_text;
  const char* false_text;
  const char* forall;
  const char* exists;
  const char* bound_separator;  // between a quantifier's variable and body
  const char* big_o_open;
  const char* big_o_close;
  const char* root_sum_open;
  const char* root_sum_colon;
  const char* root_sum_close;
  const char* call_open;  // around a Call form's arguments
  const char* call_close;
  const char* factor_separator;  // between the factors of a product
  const char* digits_separator;  // instead, between two digits; null: never needed
};

template <class Printer>
class PrecedencePrinter : public TextStack<Printer> {
  using Base = TextStack<Printer>;

 public:
  using Base::Base;

  void expand(ExprId id) {
    const PrinterTokens& t = Printer::tokens();
    const ExprNode& n = this->pool_.node(id);
    switch (n.kind()) {
      case NodeKind::Symbol:
        this->out_ += self().symbol_text(n.template as<SymbolNode>().name);
        return;
      case NodeKind::Integer:
        this->out_ += n.template as<IntegerNode>().value.to_string();
        return;
      case NodeKind::Rational: {
        const BigRat& q = n.template as<RationalNode>().value;
        if (q.sign() < 0) this->out_ += '-';
        this->out_ += self().magnitude_text(q);
        return;
      }
      case NodeKind::Float: {
        const BigFloat& v = n.template as<FloatNode>().value;
        if (!v.is_finite()) {
          this->out_ += self().non_finite_text(v);
          return;
        }
        const std::string text = v.to_decimal_string();
        const std::string_view digits(text);
        const size_t e = digits.find('e');
        if (e == std::string_view::npos) {
          this->out_ += text;
          return;
        }
        this->out_ += self().scientific_text(digits.substr(0, e), digits.substr(e + 1));
        return;
      }
      case NodeKind::Add: {
        const auto& terms = n.template as<AddNode>().terms;
        if (terms.empty()) this->out_ += '0';  // the empty sum, not an empty text
        for (size_t i = 0; i < terms.size(); ++i) this->term(terms[i], i == 0);
        return;
      }
      case NodeKind::Mul:
        signed_product(n.template as<MulNode>().factors, [&](bool negative) {
          if (negative) this->lit("-");
        });
        return;
      case NodeKind::Pow:
        self().expand_pow(n.template as<PowNode>());
        return;
      case NodeKind::Func:
        expand_call(id, n.template as<FuncNode>());
        return;
      case NodeKind::Piecewise: {
        const auto& pw = n.template as<PiecewiseNode>();
        this->lit(t.cases_open);
        for (const auto& [c, v] : pw.branches) {
          this->node(v);
          this->lit(t.cases_if);
          this->node(c);
          this->lit(t.cases_separator);
        }
        this->node(pw.default_value);
        this->lit(t.cases_otherwise);
        return;
      }
      case NodeKind::Predicate:
        expand_predicate(n.template as<PredicateNode>());
        return;
      case NodeKind::Forall:
      case NodeKind::Exists: {
        const bool forall = n.kind() == NodeKind::Forall;
        this->lit(forall ? t.forall : t.exists);
        this->node(forall ? n.template as<ForallNode>().var : n.template as<ExistsNode>().var);
        this->lit(t.bound_separator);
        this->node(forall ? n.template as<ForallNode>().body : n.template as<ExistsNode>().body);
        return;
      }
      case NodeKind::BigO:
        this->lit(t.big_o_open);
        this->node(n.template as<BigONode>().arg);
        this->lit(t.big_o_close);
        return;
      case NodeKind::RootSum: {
        const auto& r = n.template as<RootSumNode>();
        this->lit(t.root_sum_open);
        this->node(r.var);
        this->lit(t.root_sum_colon);
        this->node(r.poly);
        this->lit(t.root_sum_close);
        this->node(r.body);
        return;
      }
    }
  }

  // A factor must not read as a subtraction or merge with the number before
  // it: one whose text starts with a sign right after a space or a sign
  // ("y -x", "x - -4", "--4") goes in parentheses, and where factors are set
  // side by side a factor opening with a digit gets the digits separator
  // ("5 5", "x 3").
  void opened(uint8_t code, ExprId f) {
    if (code != kFirstFactor && code != kLaterFactor) return;
    std::string& out = this->out_;
    const PrinterTokens& t = Printer::tokens();
    const char before = out.empty() ? '\0' : out.back();
    const Lead lead = lead_of(f);
    const bool framed = lead == Lead::Sign && (before == ' ' || before == '-');
    framed_.push_back(framed);
    if (framed) {
      out += t.open_paren;
      return;
    }
    const size_t separator = std::strlen(t.factor_separator);
    // TeX drops the space between factors, so any factor that opens with a
    // digit after another factor needs the separator ("x 3" would read x3).
    if (code == kLaterFactor && lead == Lead::Digit && t.digits_separator != nullptr && out.size() >= separator) {
      out.replace(out.size() - separator, separator, t.digits_separator);
    }
  }
  // One term of a sum: its sign becomes the separator, its text follows unsigned.
  void expand_term(ExprId id, bool first) {
    const ExprNode& n = this->pool_.node(id);
    auto separator = [&](bool negative) {
      if (!first) {
        this->lit(negative ? " - " : " + ");
      } else if (negative) {
        this->lit("-");
      }
    };
    switch (n.kind()) {
      case NodeKind::Integer: {
        const BigInt& v = n.template as<IntegerNode>().value;
        separator(v.sign() < 0);
        this->text(v.abs().to_string());
        return;
      }
      case NodeKind::Rational: {
        const BigRat& q = n.template as<RationalNode>().value;
        separator(q.sign() < 0);
        this->text(self().magnitude_text(q));
        return;
      }
      case NodeKind::Mul:
        signed_product(n.template as<MulNode>().factors, separator);
        return;
      default:
        separator(false);
        this->node(id);
        return;
    }
  }

 protected:
  // One factor of a product, after the separator unless it is the first, in
  // a region whose framing opened() decides once the text before it is
  // written: nothing is moved afterwards.
  void factor(ExprId f, bool first, int threshold) {
    if (!first) this->lit(Printer::tokens().factor_separator);
    this->open_region("", first ? kFirstFactor : kLaterFactor, f);
    paren(f, threshold);
    this->close_region(kFactorClose);
  }
  static bool is_factor_region(uint8_t code) { return code == kFactorClose; }

  void finish_factor(uint8_t, size_t) {
    if (framed_.back()) this->out_ += Printer::tokens().close_paren;
    framed_.pop_back();
  }

  // A power's base, bare only when a superscript after it can attach to
  // nothing but the whole of it: in parentheses when it is itself a power, a
  // product or sum, a number with a sign, fraction bar or power of ten, a
  // quantifier, or a call written as a power or radical (e^x, √x).
  void pow_base(ExprId base) {
    if (bare_base(base)) {
      this->node(base);
      return;
    }
    this->lit(Printer::tokens().open_paren);
    this->node(base);
    this->lit(Printer::tokens().close_paren);
  }

  // What a root sign covers; a printer whose numbers can read as a quotient
  // (9/5) brackets those too.
  void radicand(ExprId id) { paren(id, 31); }

  // The child, in parentheses when its precedence is below `threshold`.
  void paren(ExprId id, int threshold) {
    if (precedence(id) >= threshold) {
      this->node(id);
      return;
    }
    this->lit(Printer::tokens().open_paren);
    this->node(id);
    this->lit(Printer::tokens().close_paren);
  }

  // True when the coefficient is negative; leaves numerator and denominator absolute.
  static bool take_sign(NumericSplit& s) {
    const bool negative = (s.numerator.sign() < 0) != (s.denominator.sign() < 0);
    if (s.numerator.sign() < 0) s.numerator.negate();
    if (s.denominator.sign() < 0) s.denominator.negate();
    return negative;
  }

  // True for the coefficient 1/1, written as nothing (null: no numeric factor).
  static bool is_unit(const NumericSplit* coefficient) {
    return coefficient == nullptr || (coefficient->numerator == 1 && coefficient->denominator == 1);
  }

 private:
  // Region codes of product factors; a printer's own regions use codes below.
  static constexpr uint8_t kFirstFactor = 250;
  static constexpr uint8_t kLaterFactor = 251;
  static constexpr uint8_t kFactorClose = 252;

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Below a product's, so that it is framed wherever a product could
  // absorb part of it, and above a sum's.
  static constexpr int kScientificPrecedence = 15;

  // Whether the node is a finite float written with a power of ten.
  bool is_scientific(ExprId id) const {
    const auto* f = this->pool_.node(id).template get_if<FloatNode>();
    return f != nullptr && f->value.is_finite() && f->value.to_decimal_string().find('e') != std::string::npos;
  }

  int precedence(ExprId id) const {
    return is_scientific(id) ? kScientificPrecedence : render_precedence(this->pool_.kind(id));
  }

  // How a factor's text begins, known before it is written.
  enum class Lead : uint8_t { Sign, Digit, Other };

  // The lead of a factor's text: a product with the unit coefficient begins
  // as its first numerator factor does, so a chain of such first factors is
  // followed down once and every node on it remembered.
  Lead lead_of(ExprId id) {
    std::vector<ExprId> chain;
    Lead lead = Lead::Other;
    while (true) {
      if (auto it = leads_.find(id); it != leads_.end()) {
        lead = it->second;
        break;
      }
      std::optional<ExprId> next;
      lead = own_lead(id, next);
      if (!next) {
        leads_.emplace(id, lead);
        break;
      }
      chain.push_back(id);
      id = *next;
    }
    for (ExprId c : chain) leads_.emplace(c, lead);
    return lead;
  }

  // The lead of one node, or in `next` the factor whose lead it shares.
  Lead own_lead(ExprId id, std::optional<ExprId>& next) {
    const ExprNode& n = this->pool_.node(id);
    switch (n.kind()) {
      case NodeKind::Symbol: {
        const std::string& name = n.template as<SymbolNode>().name;
        if (name.empty() || self().symbol_text(name) != name) return Lead::Other;
        return name[0] == '-' ? Lead::Sign : is_digit(name[0]) ? Lead::Digit : Lead::Other;
      }
      case NodeKind::Integer: return n.template as<IntegerNode>().value.sign() < 0 ? Lead::Sign : Lead::Digit;
      case NodeKind::Rational: return n.template as<RationalNode>().value.sign() < 0 ? Lead::Sign : Lead::Other;
      case NodeKind::Float: {
        // A float with a power of ten is written in parentheses as a factor.
        if (is_scientific(id)) return Lead::Other;
        const BigFloat& v = n.template as<FloatNode>().value;
        return v.sign_bit() ? Lead::Sign : v.is_finite() ? Lead::Digit : Lead::Other;
      }
      case NodeKind::Pow: {
        // Only a bare base written before "^" leads; every other form of a
        // power opens with a command, a radical or a parenthesis.
        const auto& p = n.template as<PowNode>();
        if (!self().pow_writes_base_first(p) || !bare_base(p.base)) return Lead::Other;
        next = p.base;
        return Lead::Other;
      }
      case NodeKind::Mul: {
        const auto& factors = n.template as<MulNode>().factors;
        std::span<const ExprId> rest(factors);
        NumericSplit split;
        if (has_numeric_factor(this->pool_, factors)) {
          split = split_numeric_factors(this->pool_, factors);
          if (take_sign(split)) return Lead::Sign;
          if (!is_unit(&split)) return split.denominator == 1 ? Lead::Digit : Lead::Other;
          rest = split.rest;
        }
        std::optional<ExprId> first;
        if (!self().numerator_opens_product(rest, first)) return Lead::Other;
        if (!first) return Lead::Digit;  // "1"
        if (precedence(*first) < 20) return Lead::Other;
        next = *first;
        return Lead::Other;
      }
      default: return Lead::Other;
    }
  }

  Printer& self() { return static_cast<Printer&>(*this); }

  std::vector<bool> framed_;                  // per open factor region: parenthesised
  std::unordered_map<ExprId, Lead> leads_;    // factor leads already known

  bool bare_base(ExprId id) const {
    const NodeKind kind = this->pool_.kind(id);
    if (precedence(id) <= 30 || pow_base_needs_parens(this->pool_, id)) return false;
    if (kind != NodeKind::Func) return true;
    const PrimitiveRow* row = builtin_row(this->pool_.function_head(id));
    if (row == nullptr) return true;
    const CallForm::Shape shape = Printer::form_of(row->forms).shape;
    return shape != CallForm::Shape::Exponent && shape != CallForm::Shape::Radical;
  }

  // Writes the product's sign through `sign` (true: negative), then its body.
  template <class Sign>
  void signed_product(const std::vector<ExprId>& factors, Sign&& sign) {
    if (!has_numeric_factor(this->pool_, factors)) {
      sign(false);
      self().product(factors, nullptr);
      return;
    }
    NumericSplit split = split_numeric_factors(this->pool_, factors);
    sign(take_sign(split));
    self().product(split.rest, &split);
  }

  // The call in the form its row gives for this format; name(a, ...) for a
  // function without a row.
  void expand_call(ExprId id, const FuncNode& f) {
    const PrimitiveRow* row = builtin_row(this->pool_.function_head(id));
    const CallForm form = row != nullptr ? Printer::form_of(row->forms) : CallForm::call();
    const auto& a = f.args;
    auto need = [&](size_t k) {
      if (a.size() < k) fail_index_out_of_bounds(a.size(), a.size());
    };
    switch (form.shape) {
      case CallForm::Shape::Call:
        if (form.open != nullptr) {
          this->lit(form.open);
        } else {
          this->text(self().unknown_head(f.name));
        }
        this->lit(Printer::tokens().call_open);
        this->join(a, ", ", [&](ExprId arg) { this->node(arg); });
        this->lit(Printer::tokens().call_close);
        return;
      case CallForm::Shape::Enclose: {
        need(row->arity.min);
        const size_t shown = row->arity.shown(a.size());
        this->lit(form.open);
        for (size_t i = 0; i < shown; ++i) {
          if (i > 0) this->lit(form.separators[i == 1 ? 0 : 1]);
          this->node(a[i]);
        }
        this->lit(form.close);
        return;
      }
      case CallForm::Shape::Exponent:
        need(1);
        self().exponent(a[0]);
        return;
      case CallForm::Shape::Radical:
        need(1);
        this->lit(form.open);
        self().radicand(a[0]);
        return;
    }
  }

  void expand_predicate(const PredicateNode& p) {
    const PrinterTokens& t = Printer::tokens();
    switch (p.kind) {
      case PredicateKind::Not:
        if (p.args.empty()) fail_index_out_of_bounds(0, 0);
        this->lit(t.not_prefix);
        this->node(p.args[0]);
        return;
      case PredicateKind::True:
        this->out_ += t.true_text;
        return;
      case PredicateKind::False:
        this->out_ += t.false_text;
        return;
      default:
        this->join(p.args, t.relations[static_cast<int>(p.kind)], [&](ExprId id) { this->node(id); });
        return;
    }
  }
};

}  // namespace quorvane
