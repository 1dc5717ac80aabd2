// The shared shape of the LaTeX and Unicode printers.
//
// Both render a node as text plus a precedence (text_stack.hpp), split a sign
// off each term of a sum, pull the numeric factors of a product to the front
// (numeric_factors.hpp) and print predicates, piecewise rows and quantifiers
// from a table of tokens. A call is written by the form its function's row in
// the primitive table gives for the format (call_form.hpp), so no printer
// names a function. A concrete printer supplies the tokens and what differs in
// substance: symbol names, the magnitude of a rational, the body of a
// product, powers, unknown function names, e raised to a power and the
// finishing of its marked regions.
#pragma once

#include <cstring>
#include <span>
#include <string>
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
      case NodeKind::Float:
        this->out_ += n.template as<FloatNode>().value.to_decimal_string();
        return;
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
  // a region that finish_factor settles once its text is known.
  void factor(ExprId f, bool first, int threshold) {
    if (!first) this->lit(Printer::tokens().factor_separator);
    this->open_region("");
    paren(f, threshold);
    this->close_region(first ? kFirstFactor : kLaterFactor);
  }
  static bool is_factor_region(uint8_t code) { return code == kFirstFactor || code == kLaterFactor; }

  // A factor must not read as a subtraction or merge with the number before
  // it: one whose text starts with a sign right after a space or a sign
  // ("y -x", "x - -4", "--4") goes in parentheses, and where factors are set
  // side by side two digits that would meet ("5 5") get the digits separator.
  void finish_factor(uint8_t code, size_t start) {
    std::string& out = this->out_;
    if (start >= out.size()) return;
    const char before = start > 0 ? out[start - 1] : '\0';
    const PrinterTokens& t = Printer::tokens();
    if (out[start] == '-' && (before == ' ' || before == '-')) {
      out.insert(start, t.open_paren);
      out += t.close_paren;
      return;
    }
    const size_t separator = std::strlen(t.factor_separator);
    if (code == kLaterFactor && t.digits_separator != nullptr && is_digit(out[start]) && start > separator &&
        is_digit(out[start - separator - 1])) {
      out.replace(start - separator, separator, t.digits_separator);
    }
  }

  // A power's base, bare only when a superscript after it can attach to
  // nothing but the whole of it: in parentheses when it is itself a power, a
  // product or sum, a number with a sign or fraction bar, a quantifier, or a
  // call written as a power or radical (e^x, √x).
  void pow_base(ExprId base) {
    if (bare_base(base)) {
      this->node(base);
      return;
    }
    this->lit(Printer::tokens().open_paren);
    this->node(base);
    this->lit(Printer::tokens().close_paren);
  }

  // The child, in parentheses when its precedence is below `threshold`.
  void paren(ExprId id, int threshold) {
    if (render_precedence(this->pool_.kind(id)) >= threshold) {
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

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  Printer& self() { return static_cast<Printer&>(*this); }

  bool bare_base(ExprId id) const {
    const NodeKind kind = this->pool_.kind(id);
    if (render_precedence(kind) <= 30 || pow_base_needs_parens(this->pool_, id)) return false;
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
        paren(a[0], 31);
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
