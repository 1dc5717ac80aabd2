#include "core/render/display.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvane {

namespace {

// One pending piece of output: a literal, a node to expand, or the end of a
// node's text (whose range is then remembered for shared sub-expressions).
struct Item {
  enum class Tag : uint8_t { Literal, Node, Done };
  Tag tag;
  ExprId id;
  const char* literal;
  size_t start;
};

// Texts shorter than this are cheaper to walk again than to remember.
constexpr size_t kMemoMinBytes = 32;

[[noreturn]] void text_limit_exceeded(size_t limit) {
  throw LimitExceeded("expression text exceeds the printing limit of " + std::to_string(limit) + " bytes");
}

[[noreturn]] void index_out_of_bounds(size_t len, size_t index) {
  contract_fail("index out of bounds: the len is " + std::to_string(len) + " but the index is " +
                std::to_string(index));
}

class PlainWriter {
 public:
  PlainWriter(const ExprPool& pool, std::string& out, size_t limit) : pool_(pool), out_(out), limit_(limit) {}

  void run(ExprId root) {
    node(root);
    while (!stack_.empty()) {
      Item item = stack_.back();
      stack_.pop_back();
      switch (item.tag) {
        case Item::Tag::Literal:
          out_ += item.literal;
          break;
        case Item::Tag::Node:
          visit(item.id);
          break;
        case Item::Tag::Done: {
          const size_t length = out_.size() - item.start;
          if (length >= kMemoMinBytes) printed_.emplace(item.id, std::make_pair(item.start, length));
          break;
        }
      }
      check_text_limit(out_, limit_);
    }
  }

 private:
  void lit(const char* s) { stack_.push_back(Item{Item::Tag::Literal, 0, s, 0}); }
  void node(ExprId id) { stack_.push_back(Item{Item::Tag::Node, id, nullptr, 0}); }

  // A sub-expression shared in the DAG is printed once and then copied, so a
  // text of 2^k repeated squares costs k walks plus the copying, and the cap
  // is checked before each copy rather than after.
  void visit(ExprId id) {
    const ExprNode& n = pool_.node(id);
    if (n.kind() < NodeKind::Add) {
      expand(n);
      return;
    }
    if (auto it = printed_.find(id); it != printed_.end()) {
      const auto [start, length] = it->second;
      check_text_limit_before(length);
      out_.reserve(out_.size() + length);
      out_.append(out_.data() + start, length);
      return;
    }
    stack_.push_back(Item{Item::Tag::Done, id, nullptr, out_.size()});
    expand(n);
  }

  void check_text_limit_before(size_t extra) const {
    if (extra > limit_ || out_.size() > limit_ - extra) text_limit_exceeded(limit_);
  }

  // Pushes "open a1 sep a2 ... close" in reverse so it pops in order.
  template <class List>
  void list(const char* open, const List& ids, const char* sep, const char* close) {
    lit(close);
    for (size_t i = ids.size(); i-- > 0;) {
      node(ids[i]);
      if (i > 0) lit(sep);
    }
    lit(open);
  }

  void expand(const ExprNode& n) {
    switch (n.kind()) {
      case NodeKind::Symbol:
        out_ += n.as<SymbolNode>().name;
        return;
      case NodeKind::Integer:
        out_ += n.as<IntegerNode>().value.to_string();
        return;
      case NodeKind::Rational: {
        const BigRat& q = n.as<RationalNode>().value;
        out_ += q.numerator().to_string();
        if (!q.is_integer()) {
          out_ += '/';
          out_ += q.denominator().to_string();
        }
        return;
      }
      case NodeKind::Float:
        out_ += n.as<FloatNode>().value.to_decimal_string();
        return;
      case NodeKind::Add:
        list("(", n.as<AddNode>().terms, " + ", ")");
        return;
      case NodeKind::Mul:
        list("(", n.as<MulNode>().factors, " * ", ")");
        return;
      case NodeKind::Pow: {
        const auto& p = n.as<PowNode>();
        node(p.exponent);
        lit("^");
        node(p.base);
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
        lit(")");
        node(pw.default_value);
        lit("; default=");
        for (size_t i = pw.branches.size(); i-- > 0;) {
          lit(")");
          node(pw.branches[i].second);
          lit(", ");
          node(pw.branches[i].first);
          lit("(");
          if (i > 0) lit(", ");
        }
        lit("Piecewise(");
        return;
      }
      case NodeKind::Predicate:
        expand_predicate(n.as<PredicateNode>());
        return;
      case NodeKind::Forall:
        node(n.as<ForallNode>().body);
        lit(" . ");
        node(n.as<ForallNode>().var);
        lit("\xE2\x88\x80 ");  // ∀
        return;
      case NodeKind::Exists:
        node(n.as<ExistsNode>().body);
        lit(" . ");
        node(n.as<ExistsNode>().var);
        lit("\xE2\x88\x83 ");  // ∃
        return;
      case NodeKind::BigO:
        lit(")");
        node(n.as<BigONode>().arg);
        lit("O(");
        return;
      case NodeKind::RootSum: {
        const auto& r = n.as<RootSumNode>();
        lit(")");
        node(r.body);
        lit(" . ");
        node(r.var);
        lit(", ");
        node(r.poly);
        lit("RootSum(");
        return;
      }
    }
  }

  void expand_predicate(const PredicateNode& p) {
    switch (p.kind) {
      case PredicateKind::Lt:
      case PredicateKind::Le:
      case PredicateKind::Gt:
      case PredicateKind::Ge:
      case PredicateKind::Eq:
      case PredicateKind::Ne:
        if (p.args.size() < 2) index_out_of_bounds(p.args.size(), p.args.size());
        lit(")");
        node(p.args[1]);
        lit(" ");
        lit(predicate_kind_symbol(p.kind));
        lit(" ");
        node(p.args[0]);
        lit("(");
        return;
      case PredicateKind::And:
      case PredicateKind::Or: {
        const char* sep = p.kind == PredicateKind::And ? " \xE2\x88\xA7 " : " \xE2\x88\xA8 ";
        list("(", p.args, sep, ")");
        return;
      }
      case PredicateKind::Not:
        if (p.args.empty()) index_out_of_bounds(0, 0);
        lit(")");
        node(p.args[0]);
        lit("\xC2\xAC(");  // ¬(
        return;
      case PredicateKind::True:
        out_ += "True";
        return;
      case PredicateKind::False:
        out_ += "False";
        return;
    }
  }

  const ExprPool& pool_;
  std::string& out_;
  size_t limit_;
  std::vector<Item> stack_;
  std::unordered_map<ExprId, std::pair<size_t, size_t>> printed_;  // id -> (start, length) in out_
};

}  // namespace

void check_text_limit(const std::string& out, size_t limit) {
  if (out.size() > limit) text_limit_exceeded(limit);
}

void write_plain(const ExprPool& pool, ExprId id, std::string& out, size_t limit) {
  PlainWriter(pool, out, limit).run(id);
}

std::string to_plain(const ExprPool& pool, ExprId id, size_t limit) {
  std::string out;
  write_plain(pool, id, out, limit);
  return out;
}

bool expr_text_less(const ExprPool& pool, ExprId a, ExprId b) {
  // std::string compares bytes as unsigned char through char_traits<char>::compare.
  return to_plain(pool, a) < to_plain(pool, b);
}


}  // namespace quorvane
