#include "core/egraph_simplify/term_text.hpp"

#include <unordered_map>

#include "core/kernel/contract.hpp"

namespace quorvane {

namespace {

using Kind = EgraphTermView::Kind;

// The datatype constructor of a one-argument call, or null for a function the
// datatype does not know (such a call travels whole, under a generated name).
const char* unary_constructor(const std::string& name) {
  static const struct {
    const char* function;
    const char* constructor;
  } kTable[] = {{"sqrt", "Sqrt"}, {"sin", "Sin"}, {"cos", "Cos"}, {"exp", "Exp"}, {"log", "Log"}};
  for (const auto& row : kTable) {
    if (name == row.function) return row.constructor;
  }
  return nullptr;
}

// The view of a node, with an Add or Mul without operands refused.
EgraphTermView checked_view(const ExprPool& pool, ExprId id) {
  EgraphTermView v = egraph_term_view(pool, id);
  if (v.operands.empty()) {
    if (v.kind == Kind::Add) contract_fail("Add node must have at least one argument — ExprPool invariant violated");
    if (v.kind == Kind::Mul) contract_fail("Mul node must have at least one argument — ExprPool invariant violated");
  }
  return v;
}

// Whether the node is written as a constructor over its operands.
bool is_compound(const EgraphTermView& v) {
  switch (v.kind) {
    case Kind::Add:
    case Kind::Mul:
    case Kind::Pow:
      return true;
    case Kind::Func:
      return unary_constructor(v.name) != nullptr;
    default:
      return false;
  }
}

// Parent references of every compound node reachable from the root through
// compound nodes, counted with multiplicity.
std::unordered_map<ExprId, uint32_t> count_references(ExprId root, const ExprPool& pool) {
  std::unordered_map<ExprId, uint32_t> refs;
  std::vector<ExprId> stack;
  if (is_compound(checked_view(pool, root))) {
    refs.emplace(root, 0);
    stack.push_back(root);
  }
  while (!stack.empty()) {
    ExprId id = stack.back();
    stack.pop_back();
    for (ExprId c : checked_view(pool, id).operands) {
      auto it = refs.find(c);
      if (it != refs.end()) {
        ++it->second;
      } else if (is_compound(checked_view(pool, c))) {
        refs.emplace(c, 1);
        stack.push_back(c);
      }
    }
  }
  return refs;
}

struct Frame {
  ExprId id;
  EgraphTermView view;
  uint32_t next = 0;
  bool own_buffer = false;
};

// The separators around operand i of a compound term: an Add or Mul opens all
// its k - 1 applications at once and closes one after each later operand.
const char* before_operand(const EgraphTermView& v, size_t i) {
  if (v.kind == Kind::Func) return "";
  return i >= 1 ? " " : "";
}
const char* after_operand(const EgraphTermView& v, size_t i) {
  return (v.kind == Kind::Add || v.kind == Kind::Mul) && i >= 1 ? ")" : "";
}

}  // namespace

EgraphTermText to_egraph_term(ExprId expr, const ExprPool& pool) {
  EgraphTermText out;
  const std::unordered_map<ExprId, uint32_t> refs = count_references(expr, pool);
  std::unordered_map<ExprId, uint32_t> bound;  // shared node -> its binding number
  std::vector<std::string> buffers(1);
  std::vector<Frame> frames;

  // Writes a leaf or a bound name at once (false), or opens a frame (true).
  auto start = [&](ExprId id) -> bool {
    std::string& buf = buffers.back();
    if (auto it = bound.find(id); it != bound.end()) {
      buf += "__s" + std::to_string(it->second);
      return false;
    }
    EgraphTermView v = checked_view(pool, id);
    if (v.kind == Kind::Num) {
      buf += "(Num " + std::to_string(v.value) + ")";
      return false;
    }
    if (!is_compound(v)) {
      buf += "(Var \"";
      buf += out.names.name_of(id);
      buf += "\")";
      return false;
    }
    Frame f{id, std::move(v)};
    if (refs.at(id) > 1) {
      f.own_buffer = true;
      buffers.emplace_back();
    }
    std::string& target = buffers.back();
    switch (f.view.kind) {
      case Kind::Add:
      case Kind::Mul:
        for (size_t i = 1; i < f.view.operands.size(); ++i) target += f.view.kind == Kind::Add ? "(Add " : "(Mul ";
        break;
      case Kind::Pow:
        target += "(Pow ";
        break;
      default:
        target += '(';
        target += unary_constructor(f.view.name);
        target += ' ';
        break;
    }
    frames.push_back(std::move(f));
    return true;
  };

  start(expr);
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next < f.view.operands.size()) {
      const uint32_t i = f.next++;
      buffers.back() += before_operand(f.view, i);
      const EgraphTermView* parent = &f.view;
      if (!start(f.view.operands[i])) buffers.back() += after_operand(*parent, i);
      continue;
    }
    if (f.view.kind == Kind::Pow || f.view.kind == Kind::Func) buffers.back() += ')';
    const bool own = f.own_buffer;
    const ExprId id = f.id;
    frames.pop_back();
    if (own) {
      const uint32_t k = static_cast<uint32_t>(bound.size());
      const std::string name = "__s" + std::to_string(k);
      out.bindings += "(let " + name + " " + buffers.back() + ")\n";
      buffers.pop_back();
      bound.emplace(id, k);
      buffers.back() += name;
    }
    if (!frames.empty()) buffers.back() += after_operand(frames.back().view, frames.back().next - 1);
  }
  out.term = std::move(buffers.front());
  return out;
}

}  // namespace quorvane
