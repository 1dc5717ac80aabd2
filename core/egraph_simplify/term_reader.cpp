/*
 * Turns the text of an extracted term back into pool nodes, and holds the helpers that split
 * operand text and flatten nested sums and products. The reader scans once: an opening parenthesis
 * usually pushes a frame, a finished value goes to the innermost frame or, with none open, becomes
 * the result, and a closing parenthesis pops its frame and delivers the combined value. Sums and
 * products stay operand lists until another kind of parent, or the end of the text, needs a node.
 * A failed read returns nothing, but does not remove nodes it has already interned.
 */
#include "core/egraph_simplify/term_reader.hpp"

#include <charconv>

#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// An optional sign and at least one digit, nothing else, in the i64 range.
std::optional<int64_t> parse_i64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // The magnitude of the most negative value does not fit in int64_t.
  uint64_t magnitude = 0;
  // Digits beyond 64 bits set ec, so they are refused, not wrapped.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  if (negative) {
    // A magnitude of 2^63 passes and returns INT64_MIN directly, because negating its int64_t cast
    // would overflow; 2^63 + 1 is refused.
    if (magnitude > uint64_t{1} << 63) return std::nullopt;
    return magnitude == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(magnitude);
  }
  if (magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

// Depth first, so Add(a, Add(b, c)) gives a, b, c. The kind must be Add or Mul: any other that
// matched would be read as a MulNode.
std::vector<ExprId> flatten_operands(ExprId id, const ExprPool& pool, NodeKind kind) {
  std::vector<ExprId> out;
  std::vector<ExprId> stack{id};
  while (!stack.empty()) {
    ExprId x = stack.back();
    stack.pop_back();
    if (pool.kind(x) != kind) {
      out.push_back(x);
      continue;
    }
    const ExprNode& n = pool.node(x);
    const auto& ops = kind == NodeKind::Add ? n.as<AddNode>().terms : n.as<MulNode>().factors;
    // Pushed in reverse so that the leftmost operand is popped first.
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// The heads a term may open with besides Num and Var: the three arithmetic
// constructors, or a built-in's constructor (its row's egraph_name).
enum class Shape : uint8_t { Add, Mul, Pow, Call };

struct Head {
  Shape shape;
  FunctionHead function = FunctionHead::Other;  // Call: the function it reads as

  size_t arity() const { return shape == Shape::Call ? 1 : 2; }
};

std::optional<Head> head_of(std::string_view text) {
  if (text == "Add") return Head{Shape::Add};
  if (text == "Mul") return Head{Shape::Mul};
  if (text == "Pow") return Head{Shape::Pow};
  const FunctionHead f = builtin_head_of_egraph_name(text);
  // Other doubles as "not found", so an unknown constructor refuses the whole term.
  if (f == FunctionHead::Other) return std::nullopt;
  return Head{Shape::Call, f};
}

// A term read so far. A sum (product) stays an operand list until a parent
// other than a sum (product) needs its node, so a chain interns one node.
struct Value {
  ExprId id = 0;
  // The default Symbol only marks that id is already valid; it says nothing about that node's
  // kind.
  NodeKind pending = NodeKind::Symbol;  // Add or Mul while still a list
  std::vector<ExprId> operands{};
};

struct Frame {
  Head head;
  std::vector<Value> args;
};

// Good for one read, since position, stack and result are not reset. The text, pool and names must
// outlive it.
class Reader {
 public:
  Reader(std::string_view text, ExprPool& pool, const EgraphNames& names) : s_(text), pool_(pool), names_(names) {}

  std::optional<ExprId> read() {
    for (;;) {
      skip_space();
      if (pos_ == s_.size()) break;
      const char c = s_[pos_];
      if (c == '(') {
        ++pos_;
        if (!open()) return std::nullopt;
      } else if (c == ')') {
        ++pos_;
        if (!close()) return std::nullopt;
      } else {
        // The atom takes at least the current character, so the loop always advances.
        auto v = parse_i64(atom());
        if (!v || !deliver(Value{pool_.integer_i64(*v)})) return std::nullopt;
      }
    }
    // Catches an unclosed parenthesis and blank text.
    if (!stack_.empty() || !result_) return std::nullopt;
    return materialise(std::move(*result_));
  }

 private:
  void skip_space() {
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
  }
  // A run up to white space or ")".
  std::string_view atom() {
    size_t start = pos_;
    while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != ')') ++pos_;
    return s_.substr(start, pos_ - start);
  }
  bool expect_close() {
    skip_space();
    if (pos_ == s_.size() || s_[pos_] != ')') return false;
    ++pos_;
    return true;
  }

  // Num and Var are consumed here through their closing parenthesis and never get a frame; the
  // other heads push one that close() finishes.
  bool open() {
    skip_space();
    const std::string_view head = atom();
    if (head == "Num") {
      skip_space();
      auto v = parse_i64(atom());
      return v && expect_close() && deliver(Value{pool_.integer_i64(*v)});
    }
    if (head == "Var") {
      skip_space();
      std::string_view name;
      if (pos_ < s_.size() && s_[pos_] == '"') {
        // The name runs to the next quote; no escapes are recognised.
        size_t end = s_.find('"', pos_ + 1);
        if (end == std::string_view::npos) return false;
        name = s_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
      } else {
        name = atom();
      }
      auto id = names_.node_of(name);
      return id && expect_close() && deliver(Value{*id});
    }
    const std::optional<Head> h = head_of(head);
    if (!h) return false;
    stack_.push_back(Frame{*h, {}});
    return true;
  }

  bool close() {
    if (stack_.empty()) return false;
    Frame f = std::move(stack_.back());
    // Popped before delivering, so the value reaches the parent's frame and not its own.
    stack_.pop_back();
    // Catches too few operands; deliver() has already refused too many.
    if (f.args.size() != f.head.arity()) return false;
    switch (f.head.shape) {
      case Shape::Add:
      case Shape::Mul: {
        const NodeKind kind = f.head.shape == Shape::Add ? NodeKind::Add : NodeKind::Mul;
        Value v;
        v.pending = kind;
        // For "(Add (Add a b) c)" the inner close delivers the list a, b, and the outer one
        // extends it to a, b, c.
        for (Value& a : f.args) append_flat(v.operands, std::move(a), kind);
        return deliver(std::move(v));
      }
      case Shape::Pow: {
        // Separate statements fix the interning order, base first; arguments within one call would
        // not.
        ExprId base = materialise(std::move(f.args[0]));
        ExprId exponent = materialise(std::move(f.args[1]));
        return deliver(Value{pool_.pow(base, exponent)});
      }
      case Shape::Call: break;
    }
    return deliver(Value{pool_.func(f.head.function, {materialise(std::move(f.args[0]))})});
  }

  bool deliver(Value v) {
    if (stack_.empty()) {
      if (result_) return false;  // text after the term
      result_ = std::move(v);
      return true;
    }
    Frame& f = stack_.back();
    if (f.args.size() == f.head.arity()) return false;
    f.args.push_back(std::move(v));
    return true;
  }

  ExprId materialise(Value v) {
    if (v.pending == NodeKind::Add) return pool_.add(std::move(v.operands));
    if (v.pending == NodeKind::Mul) return pool_.mul(std::move(v.operands));
    return v.id;
  }

  void append_flat(std::vector<ExprId>& out, Value v, NodeKind kind) {
    if (v.pending == kind) {
      out.insert(out.end(), v.operands.begin(), v.operands.end());
      return;
    }
    // A Var may stand for a node that is itself of this kind, so its operands are spliced in too.
    for (ExprId x : flatten_operands(materialise(std::move(v)), pool_, kind)) out.push_back(x);
  }

  std::string_view s_;
  size_t pos_ = 0;
  ExprPool& pool_;
  const EgraphNames& names_;
  std::vector<Frame> stack_;
  std::optional<Value> result_;
};

}  // namespace

std::optional<ExprId> parse_egraph_term(std::string_view text, ExprPool& pool, const EgraphNames& names) {
  return Reader(text, pool, names).read();
}

// Both views point into the caller's text. "(Num 1) (Num 2)" splits into "(Num 1)" and "(Num 2)".
std::optional<std::pair<std::string_view, std::string_view>> split_term_operands(std::string_view text) {
  text = trim(text);
  size_t end = 0;
  if (!text.empty() && text.front() == '(') {
    int depth = 0;
    bool in_string = false;
    for (end = 0; end < text.size(); ++end) {
      const char c = text[end];
      if (c == '"') {
        in_string = !in_string;
      } else if (!in_string && c == '(') {
        ++depth;
      } else if (!in_string && c == ')' && --depth == 0) {
        break;
      }
    }
    if (end == text.size()) return std::nullopt;
    // Steps past the closing parenthesis so the first operand includes it.
    ++end;
  } else {
    while (end < text.size() && !is_space(text[end]) && text[end] != ')') ++end;
  }
  // Blank text gives two empty views, not an absent result.
  return std::pair{text.substr(0, end), trim(text.substr(end))};
}

// Sums inside a product or power stay within that operand.
std::vector<ExprId> flatten_add_operands(ExprId id, const ExprPool& pool) {
  return flatten_operands(id, pool, NodeKind::Add);
}

std::vector<ExprId> flatten_mul_operands(ExprId id, const ExprPool& pool) {
  return flatten_operands(id, pool, NodeKind::Mul);
}

}  // namespace quorvane
