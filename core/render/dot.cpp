#include "core/render/dot.hpp"

#include <unordered_set>
#include <vector>

namespace quorvane {

namespace {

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
    case NodeKind::Symbol: return "sym\\n" + escaped(n.as<SymbolNode>().name);
    case NodeKind::Integer: return "int\\n" + n.as<IntegerNode>().value.to_string();
    case NodeKind::Rational: {
      const BigRat& q = n.as<RationalNode>().value;
      std::string text = "rat\\n" + q.numerator().to_string();
      if (!q.is_integer()) text += "/" + q.denominator().to_string();
      return text;
    }
    case NodeKind::Float: return "float\\n" + n.as<FloatNode>().value.to_decimal_string();
    case NodeKind::Add: return "Add";
    case NodeKind::Mul: return "Mul";
    case NodeKind::Pow: return "Pow";
    case NodeKind::Func: return "fn\\n" + escaped(n.as<FuncNode>().name);
    case NodeKind::Piecewise: return "Piecewise";
    case NodeKind::Predicate: return std::string("pred\\n") + predicate_kind_symbol(n.as<PredicateNode>().kind);
    case NodeKind::Forall: return "Forall";
    case NodeKind::Exists: return "Exists";
    case NodeKind::BigO: return "BigO";
    case NodeKind::RootSum: return "RootSum";
  }
  return {};
}

// Children in drawing order; a RootSum is drawn as a leaf.
void drawn_children(const ExprNode& n, std::vector<ExprId>& out) {
  out.clear();
  if (n.kind() == NodeKind::RootSum) return;
  n.for_each_child([&](ExprId c) { out.push_back(c); });
}

}  // namespace

std::string expr_to_dot(const ExprPool& pool, ExprId expr, size_t limit) {
  std::string out = "digraph expr {\n  node [shape=box fontname=\"Courier\" fontsize=10];\n";
  // Visit(id) or Edge(parent -> child); edges pop right after the child's subtree.
  struct Step {
    bool edge;
    ExprId parent;
    ExprId id;
  };
  std::vector<Step> stack{{false, 0, expr}};
  std::unordered_set<ExprId> visited;
  std::vector<ExprId> children;
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    if (step.edge) {
      out += "  n" + std::to_string(step.parent) + " -> n" + std::to_string(step.id) + ";\n";
    } else if (visited.insert(step.id).second) {
      const ExprNode& n = pool.node(step.id);
      out += "  n" + std::to_string(step.id) + " [label=\"" + label(n) + "\"];\n";
      drawn_children(n, children);
      for (size_t i = children.size(); i-- > 0;) {
        stack.push_back(Step{true, step.id, children[i]});
        stack.push_back(Step{false, 0, children[i]});
      }
    }
    check_text_limit(out, limit);
  }
  out += "}\n";
  check_text_limit(out, limit);
  return out;
}

}  // namespace quorvane
