#include "core/egraph_simplify/term_text.hpp"

#include <unordered_map>

#include "core/kernel/walk.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

using Kind = EgraphTermView::Kind;

// The datatype constructor of a one-argument call (its row's egraph_name), or
// null for a function the datatype does not know (such a call travels whole,
// under a generated name).
const char* unary_constructor(const std::string& name) {
  const PrimitiveRow* row = builtin_row(function_head(name));
  return row != nullptr ? row->egraph_name : nullptr;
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

// The separators around operand i of a compound term: an Add or Mul opens all
// its k - 1 applications at once and closes one after each later operand.
const char* before_operand(const EgraphTermView& v, size_t i) {
  if (v.kind == Kind::Func) return "";
  return i >= 1 ? " " : "";
}
const char* after_operand(const EgraphTermView& v, size_t i) {
  return (v.kind == Kind::Add || v.kind == Kind::Mul) && i >= 1 ? ")" : "";
}

// Counts the parent references of every node reachable from the root through
// compound nodes, with multiplicity (each compound node entered once).
class ReferenceCounter {
 public:
  using Result = Unit;
  struct Frame {
    std::vector<ExprId> operands;
    size_t next = 0;
  };

  explicit ReferenceCounter(const ExprPool& pool) : pool_(pool) {}

  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    EgraphTermView v = egraph_term_view(pool_, key.id);
    f.operands.clear();
    f.next = 0;
    if (is_compound(v)) {
      f.operands = std::move(v.operands);
      for (ExprId c : f.operands) ++refs[c];
    }
    return advance(f);
  }
  WalkStep<Unit> resume(Frame& f, Unit&) { return advance(f); }

  std::unordered_map<ExprId, uint32_t> refs;

 private:
  WalkStep<Unit> advance(Frame& f) {
    if (f.next < f.operands.size()) return WalkStep<Unit>::visit(f.operands[f.next++]);
    return WalkStep<Unit>::finish(Unit{});
  }
  const ExprPool& pool_;
};

// Writes the term text: a leaf at once, a compound node's opening before its
// operands, the separators between them and its closing after. A node with
// several parents is written into a buffer of its own on first meeting and
// becomes a binding; every later meeting writes its name. No memo: sharing
// is the writer's own business.
class TermWriter {
 public:
  using Result = Unit;
  struct Frame {
    ExprId id = 0;
    EgraphTermView view;
    size_t next = 0;
    bool own_buffer = false;
  };

  TermWriter(const ExprPool& pool, const std::unordered_map<ExprId, uint32_t>& refs, EgraphTermText& out)
      : pool_(pool), refs_(refs), out_(out), buffers_(1) {}

  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    std::string& buf = buffers_.back();
    if (auto it = bound_.find(key.id); it != bound_.end()) {
      buf += "__s" + std::to_string(it->second);
      return WalkStep<Unit>::finish(Unit{});
    }
    EgraphTermView v = egraph_term_view(pool_, key.id);
    if (v.kind == Kind::Num) {
      buf += "(Num " + std::to_string(v.value) + ")";
      return WalkStep<Unit>::finish(Unit{});
    }
    if (!is_compound(v)) {
      buf += "(Var \"";
      buf += out_.names.name_of(key.id);
      buf += "\")";
      return WalkStep<Unit>::finish(Unit{});
    }
    f.id = key.id;
    f.view = std::move(v);
    f.next = 0;
    auto refs = refs_.find(key.id);
    f.own_buffer = refs != refs_.end() && refs->second > 1;
    if (f.own_buffer) buffers_.emplace_back();
    std::string& target = buffers_.back();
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
    return advance(f);
  }

  WalkStep<Unit> resume(Frame& f, Unit&) {
    buffers_.back() += after_operand(f.view, f.next - 1);
    return advance(f);
  }

  std::string take_term() { return std::move(buffers_.front()); }

 private:
  WalkStep<Unit> advance(Frame& f) {
    if (f.next < f.view.operands.size()) {
      buffers_.back() += before_operand(f.view, f.next);
      return WalkStep<Unit>::visit(f.view.operands[f.next++]);
    }
    if (f.view.kind == Kind::Pow || f.view.kind == Kind::Func) buffers_.back() += ')';
    if (f.own_buffer) {
      const uint32_t k = static_cast<uint32_t>(bound_.size());
      const std::string name = "__s" + std::to_string(k);
      out_.bindings += "(let " + name + " " + buffers_.back() + ")\n";
      buffers_.pop_back();
      bound_.emplace(f.id, k);
      buffers_.back() += name;
    }
    return WalkStep<Unit>::finish(Unit{});
  }

  const ExprPool& pool_;
  const std::unordered_map<ExprId, uint32_t>& refs_;
  EgraphTermText& out_;
  std::vector<std::string> buffers_;
  std::unordered_map<ExprId, uint32_t> bound_;  // shared node -> its binding number
};

}  // namespace

EgraphTermText to_egraph_term(ExprId expr, const ExprPool& pool, Budget* budget) {
  EgraphTermText out;
  ReferenceCounter counter(pool);
  std::unordered_map<ExprId, Unit> seen;
  IdMemo<Unit> seen_memo(seen);
  walk(counter, seen_memo, WalkKey(expr), budget);
  TermWriter writer(pool, counter.refs, out);
  NoMemo<Unit> no_memo;
  walk(writer, no_memo, WalkKey(expr), budget);
  out.term = writer.take_term();
  return out;
}

}  // namespace quorvane
