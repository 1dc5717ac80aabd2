#include "core/jit/snapshot.hpp"

#include <unordered_map>

#include "core/base/contract.hpp"
#include "core/kernel/children.hpp"
#include "core/kernel/walk.hpp"
#include "core/numeric_eval/value_rules.hpp"

namespace quorvane {

namespace {

bool copies_children(NodeKind k) {
  return k != NodeKind::Forall && k != NodeKind::Exists && k != NodeKind::BigO && k != NodeKind::RootSum;
}

// `n` with its children (in ChildList order) replaced by `kids`.
ExprNode with_children(const ExprNode& n, const std::vector<ExprId>& kids) {
  switch (n.kind()) {
    case NodeKind::Add: return AddNode{kids};
    case NodeKind::Mul: return MulNode{kids};
    case NodeKind::Pow: return PowNode{kids[0], kids[1]};
    case NodeKind::Func: return FuncNode{n.as<FuncNode>().name, kids};
    case NodeKind::Predicate: return PredicateNode{n.as<PredicateNode>().kind, kids};
    case NodeKind::Piecewise: {
      PiecewiseNode pw;
      const size_t branches = (kids.size() - 1) / 2;
      pw.branches.reserve(branches);
      for (size_t i = 0; i < branches; ++i) pw.branches.emplace_back(kids[2 * i], kids[2 * i + 1]);
      pw.default_value = kids.back();
      return pw;
    }
    default: return n;
  }
}

// Post-order copy: a node is appended once all its children are.
class Copier {
 public:
  using Result = ExprId;  // the local id
  struct Frame {
    ExprId id;
    ChildList kids;
    size_t next;
    std::vector<ExprId> local;
  };
  using Step = WalkStep<ExprId>;

  Copier(const ExprPool& pool, std::vector<ExprNode>& nodes, std::vector<FunctionHead>& heads,
         std::vector<Truth>& decided, std::unordered_map<ExprId, ExprId>& pool_id_of)
      : pool_(pool), nodes_(nodes), heads_(heads), decided_(decided), pool_id_of_(pool_id_of) {}

  Step enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.id = key.id;
    f.kids = copies_children(n.kind()) ? ChildList(n) : ChildList();
    f.next = 0;
    f.local.clear();
    return advance(f);
  }
  Step resume(Frame& f, ExprId& child) {
    f.local.push_back(child);
    return advance(f);
  }

 private:
  Step advance(Frame& f) {
    if (f.next < f.kids.size()) return Step::visit(f.kids[f.next++]);
    const ExprNode& n = pool_.node(f.id);
    nodes_.push_back(f.kids.empty() ? n : with_children(n, f.local));
    heads_.push_back(pool_.function_head(f.id));
    decided_.push_back(decided_relation(n));
    const auto local = static_cast<ExprId>(nodes_.size() - 1);
    if (n.kind() == NodeKind::Symbol) pool_id_of_.emplace(f.id, local);
    return Step::finish(local);
  }

  // A relation of two or more arguments between numbers; a shorter one is
  // left to the evaluation, which reports it.
  Truth decided_relation(const ExprNode& n) const {
    const auto* p = n.get_if<PredicateNode>();
    if (p == nullptr || !is_relation_kind(p->kind) || p->args.size() < 2) return Truth::Unknown;
    return eval_predicate(pool_, p->kind, p->args);
  }

  const ExprPool& pool_;
  std::vector<ExprNode>& nodes_;
  std::vector<FunctionHead>& heads_;
  std::vector<Truth>& decided_;
  std::unordered_map<ExprId, ExprId>& pool_id_of_;  // copied symbols only
};

}  // namespace

Snapshot Snapshot::take(ExprId root, std::span<const ExprId> inputs, const ExprPool& pool, Budget* budget) {
  if (inputs.size() >= kNoInput) throw LimitExceeded("compile: more than 4294967294 inputs");
  Snapshot s;
  std::unordered_map<ExprId, ExprId> symbols;  // pool id -> local id
  std::unordered_map<ExprId, ExprId> locals;
  IdMemo<ExprId> memo(locals);
  Copier copier(pool, s.nodes_, s.heads_, s.decided_, symbols);
  walk(copier, memo, WalkKey{root}, budget);
  s.input_of_.assign(s.nodes_.size(), kNoInput);
  for (size_t i = 0; i < inputs.size(); ++i) {
    auto it = symbols.find(inputs[i]);
    if (it != symbols.end()) s.input_of_[it->second] = static_cast<uint32_t>(i);
  }
  return s;
}

}  // namespace quorvane
