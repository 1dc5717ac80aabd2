/*
 * Writes an expression DAG as a Graphviz digraph. The kernel walk drives DotWriter: entering a
 * node writes its box, and each return from a child writes the edge to it. The memo keeps a shared
 * node from being entered twice, so it has one box but an edge for each use.
 */
#include "core/render/dot.hpp"

#include <string>
#include <unordered_map>

#include "core/kernel/children.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

// Escapes what would end or alter a quoted DOT string: the name a"b becomes a\"b, and a backslash
// is doubled.
std::string escaped(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  return out;
}

std::string label(const ExprNode& n) {
  switch (n.kind()) {
    // The label holds a backslash and an n, which DOT reads as a line break; only the name is
    // escaped, since escaping the whole label would double that backslash.
    case NodeKind::Symbol: return "sym\\n" + escaped(n.as<SymbolNode>().name);
    case NodeKind::Integer: return "int\\n" + n.as<IntegerNode>().value.to_string();
    case NodeKind::Rational: {
      const BigRat& q = n.as<RationalNode>().value;
      std::string text = "rat\\n" + q.numerator().to_string();
      if (!q.is_integer()) text += "/" + q.denominator().to_string();
      return text;
    }
    case NodeKind::Float: return "float\\n" + n.as<FloatNode>().value.to_decimal_string();
    case NodeKind::Func: return "fn\\n" + escaped(n.as<FuncNode>().name);
    case NodeKind::Predicate: return std::string("pred\\n") + predicate_kind_symbol(n.as<PredicateNode>().kind);
    // The other kinds show just their kind name; their operands appear through the edges.
    default: return node_kind_name(n.kind());
  }
}

// One box per distinct node (the memo), its line before its subtree's; an
// edge line after the subtree of each child occurrence, also when the child
// was drawn before.
class DotWriter {
 public:
  using Result = Unit;
  // Keeps the parent's id because resume is not given the key again.
  struct Frame {
    ExprId id;
    ChildCursor children;
  };

  DotWriter(const ExprPool& pool, std::string& out, size_t limit) : pool_(pool), out_(out), limit_(limit) {}

  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    out_ += "  n" + std::to_string(key.id) + " [label=\"" + label(n) + "\"];\n";
    check_text_limit(out_, limit_);
    f.id = key.id;
    // A RootSum is drawn as a leaf.
    f.children = ChildCursor{};
    if (n.kind() != NodeKind::RootSum) f.children.start(n);
    return advance(f);
  }
  WalkStep<Unit> resume(Frame& f, Unit&) {
    // take() has already moved next past the child that just finished, hence next - 1. For Mul(x,
    // x) this runs twice and draws two edges to the one box of x.
    out_ += "  n" + std::to_string(f.id) + " -> n" + std::to_string(f.children.kids[f.children.next - 1]) + ";\n";
    check_text_limit(out_, limit_);
    return advance(f);
  }

 private:
  static WalkStep<Unit> advance(Frame& f) {
    if (f.children.done()) return WalkStep<Unit>::finish({});
    return WalkStep<Unit>::visit(f.children.take());
  }

  const ExprPool& pool_;
  std::string& out_;
  size_t limit_;
};

}  // namespace

std::string expr_to_dot(const ExprPool& pool, ExprId expr, size_t limit) {
  std::string out = "digraph expr {\n  node [shape=box fontname=\"Courier\" fontsize=10];\n";
  std::unordered_map<ExprId, Unit> drawn;
  IdMemo<Unit> memo(drawn);
  DotWriter writer(pool, out, limit);
  walk(writer, memo, WalkKey{expr});
  out += "}\n";
  // The closing brace is added after the writer's last check, so the total is tested once more.
  check_text_limit(out, limit);
  return out;
}

}  // namespace quorvane
