#include "core/render/display.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/render/text_stack.hpp"

namespace quorvane {

namespace {

// Texts shorter than this are cheaper to walk again than to remember.
constexpr size_t kMemoMinBytes = 32;
// Past this room, a number too long for it is cut at the cap without its
// leading digits: a text that long is an error already, not a message.
constexpr size_t kMostLeadingDigits = 4096;

class PlainWriter : public TextStack<PlainWriter> {
 public:
  using TextStack::TextStack;

  // A sub-expression shared in the DAG is printed once and then copied, so a
  // text of 2^k repeated squares costs k walks plus the copying, and the cap
  // is checked before each copy rather than after.
  bool replay(ExprId id) {
    if (printed_.empty()) return false;
    auto it = printed_.find(id);
    if (it == printed_.end()) return false;
    const auto [start, length] = it->second;
    if (length > limit_ || out_.size() > limit_ - length) text_limit_exceeded(limit_);
    out_.reserve(out_.size() + length);
    out_.append(out_.data() + start, length);
    return true;
  }

  // No kind test: an atom this long is recorded but never replayed.
  void finished(ExprId id, size_t start) {
    const size_t length = out_.size() - start;
    if (length >= kMemoMinBytes) printed_.emplace(id, std::make_pair(start, length));
  }

  void expand(ExprId id) {
    const ExprNode& n = pool_.node(id);
    // An atom is cheaper to print than to look up.
    if (n.kind() >= NodeKind::Add && replay(id)) return;
    switch (n.kind()) {
      case NodeKind::Symbol:
        out_ += n.as<SymbolNode>().name;
        return;
      case NodeKind::Integer: {
        const BigInt& v = n.as<IntegerNode>().value;
        fit_digits(v.get());
        out_ += v.write_digits(digits_);
        return;
      }
      case NodeKind::Rational: {
        const BigRat& q = n.as<RationalNode>().value;
        fit_digits(mpq_numref(q.get()));
        out_ += q.write_numerator(digits_);
        if (!q.is_integer()) {
          out_ += '/';
          fit_digits(mpq_denref(q.get()));
          out_ += q.write_denominator(digits_);
        }
        return;
      }
      case NodeKind::Float:
        out_ += n.as<FloatNode>().value.to_decimal_string();
        return;
      // An empty sum or product is its neutral number: "()" reads as nothing.
      case NodeKind::Add:
        if (n.as<AddNode>().terms.empty()) return void(out_ += '0');
        list("(", n.as<AddNode>().terms, " + ", ")");
        return;
      case NodeKind::Mul:
        if (n.as<MulNode>().factors.empty()) return void(out_ += '1');
        list("(", n.as<MulNode>().factors, " * ", ")");
        return;
      case NodeKind::Pow: {
        // "^" binds tighter than a sign or a "/" and groups to the right, so
        // a base or exponent whose text would be read differently beside it
        // is put in parentheses: (-3)^2, (2/3)^y, (x^2)^3, x^(2^3), x^(1/2).
        const auto& p = n.as<PowNode>();
        operand(p.base, pow_base_needs_parens(pool_, p.base));
        lit("^");
        operand(p.exponent, pow_exponent_needs_parens(pool_, p.exponent));
        return;
      }
      case NodeKind::Func: {
        const auto& f = n.as<FuncNode>();
        out_ += f.name;
        list("(", f.args, ", ", ")");
        return;
      }
      case NodeKind::Piecewise: {
        const auto& pw = n.as<PiecewiseNode>();
        lit("Piecewise(");
        for (size_t i = 0; i < pw.branches.size(); ++i) {
          if (i > 0) lit(", ");
          lit("(");
          node(pw.branches[i].first);
          lit(", ");
          node(pw.branches[i].second);
          lit(")");
        }
        lit("; default=");
        node(pw.default_value);
        lit(")");
        return;
      }
      case NodeKind::Predicate:
        expand_predicate(n.as<PredicateNode>());
        return;
      case NodeKind::Forall:
        lit("\xE2\x88\x80 ");  // ∀
        node(n.as<ForallNode>().var);
        lit(" . ");
        node(n.as<ForallNode>().body);
        return;
      case NodeKind::Exists:
        lit("\xE2\x88\x83 ");  // ∃
        node(n.as<ExistsNode>().var);
        lit(" . ");
        node(n.as<ExistsNode>().body);
        return;
      case NodeKind::BigO:
        lit("O(");
        node(n.as<BigONode>().arg);
        lit(")");
        return;
      case NodeKind::RootSum: {
        const auto& r = n.as<RootSumNode>();
        lit("RootSum(");
        node(r.poly);
        lit(", ");
        node(r.var);
        lit(" . ");
        node(r.body);
        lit(")");
        return;
      }
    }
  }

 private:
  void operand(ExprId id, bool parenthesised) {
    if (parenthesised) lit("(");
    node(id);
    if (parenthesised) lit(")");
  }

  // "open a1 sep a2 ... close".
  template <class List>
  void list(const char* open, const List& ids, const char* sep, const char* close) {
    lit(open);
    join(ids, sep, [&](ExprId id) { node(id); });
    lit(close);
  }

  void expand_predicate(const PredicateNode& p) {
    switch (p.kind) {
      case PredicateKind::Lt:
      case PredicateKind::Le:
      case PredicateKind::Gt:
      case PredicateKind::Ge:
      case PredicateKind::Eq:
      case PredicateKind::Ne:
        if (p.args.size() < 2) fail_index_out_of_bounds(p.args.size(), p.args.size());
        lit("(");
        node(p.args[0]);
        lit(" ");
        lit(predicate_kind_symbol(p.kind));
        lit(" ");
        node(p.args[1]);
        lit(")");
        return;
      case PredicateKind::And:
      case PredicateKind::Or: {
        const char* sep = p.kind == PredicateKind::And ? " \xE2\x88\xA7 " : " \xE2\x88\xA8 ";
        list("(", p.args, sep, ")");
        return;
      }
      case PredicateKind::Not:
        if (p.args.empty()) fail_index_out_of_bounds(0, 0);
        lit("\xC2\xAC(");  // ¬(
        node(p.args[0]);
        lit(")");
        return;
      case PredicateKind::True:
        out_ += "True";
        return;
      case PredicateKind::False:
        out_ += "False";
        return;
    }
  }

  // An integer whose digits cannot fit in the room the cap leaves is not
  // converted whole: a message capped at 200 bytes that names the square root
  // of a number of 10^7 digits would spend seconds, deaf to a stop, on digits
  // it then cuts. Its leading digits fill the room and the cap ends the text;
  // an integer that may fit returns to be written whole.
  void fit_digits(mpz_srcptr z) {
    const size_t room = out_.size() < limit_ ? limit_ - out_.size() : 0;
    const size_t bits = mpz_sizeinbase(z, 2);
    // Fewer than its digits: (bits - 1) log10 2, rounded down.
    const auto fewest = static_cast<size_t>(static_cast<double>(bits - 1) * 0.30102999);
    if (fewest <= room) return;
    if (room > 0 && mpz_sgn(z) < 0) out_ += '-';
    const size_t left = limit_ - std::min(limit_, out_.size());
    if (left <= kMostLeadingDigits) out_ += leading_decimal_digits(z, left);
    text_limit_exceeded(limit_);
  }

  std::unordered_map<ExprId, std::pair<size_t, size_t>> printed_;  // id -> (start, length) in out_
  std::vector<char> digits_;  // scratch of integer texts
};

}  // namespace

void text_limit_exceeded(size_t limit) {
  throw LimitExceeded("expression text exceeds the printing limit of " + std::to_string(limit) + " bytes");
}

void write_plain(const ExprPool& pool, ExprId id, std::string& out, size_t limit) {
  PlainWriter(pool, out, limit).run(id);
}

std::string to_plain(const ExprPool& pool, ExprId id, size_t limit) {
  std::string out;
  write_plain(pool, id, out, limit);
  return out;
}

std::string to_plain_capped(const ExprPool& pool, ExprId id, size_t limit) {
  std::string text;
  try {
    write_plain(pool, id, text, limit);
  } catch (const LimitExceeded&) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    text += "\xE2\x80\xA6";
  }
  return text;
}

bool expr_text_less(const ExprPool& pool, ExprId a, ExprId b) {
  // std::string compares bytes as unsigned char through char_traits<char>::compare.
  return to_plain(pool, a) < to_plain(pool, b);
}


}  // namespace quorvane
