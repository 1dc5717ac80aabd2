#include "core/pattern/matcher.hpp"

#include <algorithm>
#include <set>

#include "core/kernel/children.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/base/utf8.hpp"
#include "core/kernel/walk.hpp"
#include "core/pattern/lowercase.hpp"

namespace quorvane {

namespace {

bool integer_equal(const ExprNode& a, const ExprNode& b) {
  return a.as<IntegerNode>().value == b.as<IntegerNode>().value;
}

const std::vector<ExprId>* operand_list(const ExprNode& n) {
  if (n.kind() == NodeKind::Add) return &n.as<AddNode>().terms;
  if (n.kind() == NodeKind::Mul) return &n.as<MulNode>().factors;
  return nullptr;
}

// The sub-expressions match_pattern searches: what `operands` lists (the
// operands of Add, Mul, Pow and Func; nothing inside other kinds), read in
// place rather than copied for every node.
ChildList searched_operands(const ExprPool& pool, ExprId id) {
  const ExprNode& n = pool.node(id);
  switch (n.kind()) {
    case NodeKind::Add:
    case NodeKind::Mul:
    case NodeKind::Pow:
    case NodeKind::Func: return ChildList(n);
    default: return ChildList();
  }
}

// One step of structural matching shared by both matchers: decides the
// leaf cases and reports which pairs of children must match next.
enum class Leaf { Matched, Failed, Descend };

Leaf match_leaf(const ExprPool& pool, ExprId p, ExprId e, Bindings& b, bool wildcards) {
  const ExprNode& pn = pool.node(p);
  const ExprNode& en = pool.node(e);
  switch (pn.kind()) {
    case NodeKind::Symbol: {
      const std::string& name = pn.as<SymbolNode>().name;
      if (starts_lowercase_if(name, wildcards)) return bind_wildcard(b, name, e) ? Leaf::Matched : Leaf::Failed;
      return en.kind() == NodeKind::Symbol && en.as<SymbolNode>().name == name ? Leaf::Matched : Leaf::Failed;
    }
    case NodeKind::Integer:
      return en.kind() == NodeKind::Integer && integer_equal(pn, en) ? Leaf::Matched : Leaf::Failed;
    case NodeKind::Add:
    case NodeKind::Mul:
    case NodeKind::Pow:
      return en.kind() == pn.kind() ? Leaf::Descend : Leaf::Failed;
    case NodeKind::Func:
      return en.kind() == NodeKind::Func && same_function_name(pool, p, e) &&
                     en.as<FuncNode>().args.size() == pn.as<FuncNode>().args.size()
                 ? Leaf::Descend
                 : Leaf::Failed;
    default:
      return p == e ? Leaf::Matched : Leaf::Failed;
  }
}

// Children of p and e to match pairwise in stored order; false on a count mismatch.
bool paired_children(const ExprPool& pool, ExprId p, ExprId e, std::vector<std::pair<ExprId, ExprId>>& out) {
  const ExprNode& pn = pool.node(p);
  const ExprNode& en = pool.node(e);
  out.clear();
  if (pn.kind() == NodeKind::Pow) {
    out.emplace_back(pn.as<PowNode>().base, en.as<PowNode>().base);
    out.emplace_back(pn.as<PowNode>().exponent, en.as<PowNode>().exponent);
    return true;
  }
  const std::vector<ExprId>* pk = pn.kind() == NodeKind::Func ? &pn.as<FuncNode>().args : operand_list(pn);
  const std::vector<ExprId>* ek = en.kind() == NodeKind::Func ? &en.as<FuncNode>().args : operand_list(en);
  if (pk->size() != ek->size()) return false;
  for (size_t i = 0; i < pk->size(); ++i) out.emplace_back((*pk)[i], (*ek)[i]);
  return true;
}

struct AcContext {
  ExprPool& pool;
  bool wildcards;
  uint64_t attempts = 0;
};

std::optional<Bindings> match_ac_in(AcContext& cx, ExprId p, ExprId e, Bindings b, size_t depth);

void spend_attempt(AcContext& cx) {
  if (++cx.attempts > kMaxAcAttempts) {
    throw LimitExceeded("pattern matching gave up: more than " + std::to_string(kMaxAcAttempts) +
                        " operand assignments tried for one match");
  }
}

// What a pattern operand other than a bare wildcard needs of the operand it
// matches: a Symbol of the same name, the same Integer (interned by value), a
// Func of the same name and arity, an Add, Mul or Pow, or (every other kind)
// the very same node. Expression operands are read the same way, so a
// pattern operand can match an expression operand only when their heads are
// equal.
struct Head {
  NodeKind kind;
  ExprId id = 0;                      // Integer and the kinds matched by identity
  const std::string* name = nullptr;  // Symbol, Func
  size_t arity = 0;                   // Func

  static Head of(const ExprPool& pool, ExprId id) {
    const ExprNode& n = pool.node(id);
    switch (n.kind()) {
      case NodeKind::Symbol: return {NodeKind::Symbol, 0, &n.as<SymbolNode>().name};
      case NodeKind::Func: return {NodeKind::Func, 0, &n.as<FuncNode>().name, n.as<FuncNode>().args.size()};
      case NodeKind::Add:
      case NodeKind::Mul:
      case NodeKind::Pow: return {n.kind()};
      default: return {n.kind(), id};
    }
  }
  friend bool operator==(const Head& a, const Head& b) {
    if (a.kind != b.kind || a.id != b.id || a.arity != b.arity) return false;
    return a.name == nullptr || *a.name == *b.name;
  }
};

// Heads of the pattern operands that are not bare wildcards, as classes, and
// how many operands of each class are still to place (need) and still free
// on the expression side (have). need ≤ have for every class is necessary
// for any assignment, so the search keeps it: an operand of a class goes
// only to a free operand of that class, and a wildcard never takes the last
// free operand a later operand of its class needs. A literal missing from the
// expression fails before any assignment is tried.
class HeadCounts {
 public:
  HeadCounts(const ExprPool& pool, const std::vector<ExprId>& ps, size_t slots, const std::vector<ExprId>& es,
             bool wildcards)
      : pattern_class_(slots, kNone), expr_class_(es.size(), kNone) {
    std::vector<Head> heads;
    for (size_t k = 0; k < slots; ++k) {
      if (is_wildcard_symbol(pool, ps[k], wildcards)) continue;
      const Head h = Head::of(pool, ps[k]);
      auto it = std::find(heads.begin(), heads.end(), h);
      pattern_class_[k] = static_cast<int>(it - heads.begin());
      if (it == heads.end()) heads.push_back(h);
    }
    need_.assign(heads.size(), 0);
    have_.assign(heads.size(), 0);
    for (size_t k = 0; k < slots; ++k) {
      if (pattern_class_[k] != kNone) ++need_[pattern_class_[k]];
    }
    if (heads.empty()) return;
    for (size_t j = 0; j < es.size(); ++j) {
      auto it = std::find(heads.begin(), heads.end(), Head::of(pool, es[j]));
      if (it == heads.end()) continue;
      expr_class_[j] = static_cast<int>(it - heads.begin());
      ++have_[expr_class_[j]];
    }
  }

  bool feasible() const {
    for (size_t c = 0; c < need_.size(); ++c) {
      if (need_[c] > have_[c]) return false;
    }
    return true;
  }
  // Whether pattern operand k may take expression operand j.
  bool may_take(size_t k, size_t j) const {
    const int pc = pattern_class_[k], ec = expr_class_[j];
    if (pc != kNone) return pc == ec;
    return ec == kNone || have_[ec] > need_[ec];
  }
  void take(size_t k, size_t j) { shift(k, j, -1); }
  void give_back(size_t k, size_t j) { shift(k, j, +1); }

 private:
  static constexpr int kNone = -1;
  void shift(size_t k, size_t j, int by) {
    if (pattern_class_[k] != kNone) need_[pattern_class_[k]] += by;
    if (expr_class_[j] != kNone) have_[expr_class_[j]] += by;
  }

  std::vector<int> pattern_class_;
  std::vector<int> expr_class_;
  std::vector<int> need_;
  std::vector<int> have_;
};

// Add or Mul operands up to order: all n! orders with n = m (first in
// lexicographic order wins), or n-1 operands placed and the last pattern
// operand, a wildcard, taking the rest. Depth-first, which finds the same
// first assignment as enumerating whole orders; the head counts prune only
// branches in which no assignment can succeed, so they keep that answer.
std::optional<Bindings> match_operands_ac(AcContext& cx, NodeKind kind, const std::vector<ExprId>& ps,
                                          const std::vector<ExprId>& es, Bindings b, size_t depth) {
  const size_t n = ps.size(), m = es.size();
  if (n == 0) return m == 0 ? std::optional<Bindings>(std::move(b)) : std::nullopt;
  if (m == 0 || n > m) return std::nullopt;
  const bool rest = n < m;
  if (rest && !is_wildcard_symbol(cx.pool, ps[n - 1], cx.wildcards)) return std::nullopt;
  const size_t slots = rest ? n - 1 : n;
  HeadCounts heads(cx.pool, ps, slots, es, cx.wildcards);
  if (!heads.feasible()) return std::nullopt;
  std::vector<bool> used(m, false);
  std::vector<size_t> choice;
  std::vector<Bindings> state;
  std::vector<size_t> next;
  state.push_back(std::move(b));
  next.push_back(0);
  auto backtrack = [&] {
    next.pop_back();
    state.pop_back();
    if (!choice.empty()) {
      used[choice.back()] = false;
      heads.give_back(choice.size() - 1, choice.back());
      choice.pop_back();
    }
  };
  while (!next.empty()) {
    const size_t k = next.size() - 1;
    if (k == slots) {
      if (!rest) return std::move(state[k]);
      std::vector<ExprId> left;
      for (size_t j = 0; j < m; ++j) {
        if (!used[j]) left.push_back(es[j]);
      }
      ExprId node = kind == NodeKind::Add ? cx.pool.add(std::move(left)) : cx.pool.mul(std::move(left));
      Bindings out = state[k];
      if (bind_wildcard(out, cx.pool.node(ps[n - 1]).as<SymbolNode>().name, node)) return out;
      backtrack();
      continue;
    }
    bool advanced = false;
    while (next[k] < m) {
      const size_t j = next[k]++;
      if (used[j] || !heads.may_take(k, j)) continue;
      spend_attempt(cx);
      auto r = match_ac_in(cx, ps[k], es[j], state[k], depth + 1);
      if (r) {
        used[j] = true;
        heads.take(k, j);
        choice.push_back(j);
        state.push_back(std::move(*r));
        next.push_back(0);
        advanced = true;
        break;
      }
    }
    if (!advanced) backtrack();
  }
  return std::nullopt;
}

std::optional<Bindings> match_ac_in(AcContext& cx, ExprId p, ExprId e, Bindings b, size_t depth) {
  if (depth > kMaxPatternDepth) {
    throw LimitExceeded("pattern matching: pattern nested deeper than " + std::to_string(kMaxPatternDepth) +
                        " levels");
  }
  switch (match_leaf(cx.pool, p, e, b, cx.wildcards)) {
    case Leaf::Matched: return b;
    case Leaf::Failed: return std::nullopt;
    case Leaf::Descend: break;
  }
  const ExprNode& pn = cx.pool.node(p);
  if ((pn.kind() == NodeKind::Add || pn.kind() == NodeKind::Mul) && depth <= 5) {
    return match_operands_ac(cx, pn.kind(), *operand_list(pn), *operand_list(cx.pool.node(e)), std::move(b),
                             depth);
  }
  std::vector<std::pair<ExprId, ExprId>> pairs;
  if (!paired_children(cx.pool, p, e, pairs)) return std::nullopt;
  for (const auto& [pc, ec] : pairs) {
    auto r = match_ac_in(cx, pc, ec, std::move(b), depth + 1);
    if (!r) return std::nullopt;
    b = std::move(*r);
  }
  return b;
}

// pattern_match over pairs of nodes: the key is a pattern node, its tag the
// expression node it is matched against; children pair up in stored order.
class StructuralMatch {
 public:
  using Result = bool;
  struct Frame {
    std::vector<std::pair<ExprId, ExprId>> pairs;
    size_t next;
  };

  StructuralMatch(const ExprPool& pool, Bindings& bindings) : pool_(pool), bindings_(bindings) {}

  WalkStep<bool> enter(Frame& f, WalkKey key) {
    switch (match_leaf(pool_, key.id, key.tag, bindings_, true)) {
      case Leaf::Matched: return WalkStep<bool>::finish(true);
      case Leaf::Failed: return WalkStep<bool>::finish(false);
      case Leaf::Descend: break;
    }
    if (!paired_children(pool_, key.id, key.tag, f.pairs)) return WalkStep<bool>::finish(false);
    f.next = 0;
    return advance(f);
  }
  WalkStep<bool> resume(Frame& f, bool& matched) {
    if (!matched) return WalkStep<bool>::finish(false);
    return advance(f);
  }

 private:
  static WalkStep<bool> advance(Frame& f) {
    if (f.next == f.pairs.size()) return WalkStep<bool>::finish(true);
    const auto [p, e] = f.pairs[f.next++];
    return WalkStep<bool>::visit(p, e);
  }

  const ExprPool& pool_;
  Bindings& bindings_;
};

// instantiate: bound wildcards replaced below Add, Mul, Pow and Func; every
// other node, and an unbound wildcard, stays itself.
class Instantiation : public RebuildVisitor<Instantiation> {
 public:
  Instantiation(ExprPool& pool, const Bindings& bindings) : pool_(pool), bindings_(bindings) {}

  WalkStep<ExprId> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    switch (n.kind()) {
      case NodeKind::Symbol: {
        const std::string& name = n.as<SymbolNode>().name;
        auto b = starts_lowercase(name) ? bindings_.find(name) : bindings_.end();
        return WalkStep<ExprId>::finish(b != bindings_.end() ? b->second : key.id);
      }
      case NodeKind::Add:
      case NodeKind::Mul:
      case NodeKind::Pow:
      case NodeKind::Func:
        break;
      default:
        return WalkStep<ExprId>::finish(key.id);
    }
    f.start(pool_, key.id);
    return advance(f);
  }
  ExprId finish_node(Frame& f) { return f.rebuilt(pool_); }

 private:
  ExprPool& pool_;
  const Bindings& bindings_;
};

// What match_pattern knows of one distinct node: its own match and how many
// matches its subtree holds as a tree (saturating just past the cap).
struct MatchInfo {
  std::optional<Bindings> own;
  uint64_t count = 0;
};

constexpr uint64_t kSaturatedCount = kMaxPatternMatches + 1;

class MatchEveryNode {
 public:
  using Result = MatchInfo;
  struct Frame {
    ExprId id;
    ChildList kids;
    size_t next;
    uint64_t count;
  };

  MatchEveryNode(ExprPool& pool, ExprId pattern, bool wildcards)
      : pool_(pool), pattern_(pattern), wildcards_(wildcards) {}

  WalkStep<MatchInfo> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.kids = searched_operands(pool_, key.id);
    f.next = 0;
    f.count = 0;
    return advance(f);
  }
  WalkStep<MatchInfo> resume(Frame& f, MatchInfo& child) {
    f.count = std::min(kSaturatedCount, f.count + child.count);
    return advance(f);
  }

 private:
  WalkStep<MatchInfo> advance(Frame& f) {
    if (f.next < f.kids.size()) return WalkStep<MatchInfo>::visit(f.kids[f.next++]);
    MatchInfo in;
    in.own = match_ac(pattern_, f.id, Bindings{}, pool_, 0, wildcards_);
    in.count = std::min(kSaturatedCount, f.count + (in.own ? 1 : 0));
    return WalkStep<MatchInfo>::finish(std::move(in));
  }

  ExprPool& pool_;
  ExprId pattern_;
  bool wildcards_;
};

// The matches in pre-order over the tree, each occurrence of a shared node
// reported again, until the cap.
class ReportMatches {
 public:
  using Result = Unit;
  struct Frame {
    ChildList kids;
    size_t next;
  };

  ReportMatches(const ExprPool& pool, const std::unordered_map<ExprId, MatchInfo>& info, std::vector<Bindings>& out)
      : pool_(pool), info_(info), out_(out) {}

  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    f.kids = ChildList();
    f.next = 0;
    const MatchInfo& in = info_.at(key.id);
    if (in.count == 0 || full()) return WalkStep<Unit>::finish({});
    if (in.own) out_.push_back(*in.own);
    f.kids = searched_operands(pool_, key.id);
    return advance(f);
  }
  WalkStep<Unit> resume(Frame& f, Unit&) { return advance(f); }

 private:
  bool full() const { return out_.size() >= kMaxPatternMatches; }
  WalkStep<Unit> advance(Frame& f) {
    if (f.next < f.kids.size() && !full()) return WalkStep<Unit>::visit(f.kids[f.next++]);
    return WalkStep<Unit>::finish({});
  }

  const ExprPool& pool_;
  const std::unordered_map<ExprId, MatchInfo>& info_;
  std::vector<Bindings>& out_;
};

}  // namespace

bool starts_lowercase(std::string_view name) {
  if (name.empty()) return false;
  auto c = static_cast<unsigned char>(name[0]);
  if (c < 0x80) return c >= 'a' && c <= 'z';
  // A malformed start is no letter at all.
  auto first = decode_utf8(name);
  return first.has_value() && is_lowercase_beyond_ascii(first->value);
}

bool starts_lowercase_if(std::string_view name, bool wildcards) { return wildcards && starts_lowercase(name); }

bool is_wildcard_symbol(const ExprPool& pool, ExprId id, bool wildcards) {
  const ExprNode& n = pool.node(id);
  return n.kind() == NodeKind::Symbol && starts_lowercase_if(n.as<SymbolNode>().name, wildcards);
}

std::optional<std::string> unbound_wildcard(ExprId lhs, ExprId rhs, const ExprPool& pool) {
  std::set<ExprId> left, right;
  collect_symbols(pool, lhs, left);
  collect_symbols(pool, rhs, right);
  std::set<std::string_view> bound;
  for (ExprId s : left) {
    if (is_wildcard_symbol(pool, s, true)) bound.insert(pool.node(s).as<SymbolNode>().name);
  }
  for (ExprId s : right) {
    if (!is_wildcard_symbol(pool, s, true)) continue;
    const std::string& name = pool.node(s).as<SymbolNode>().name;
    if (bound.count(name) == 0) return name;
  }
  return std::nullopt;
}

bool bind_wildcard(Bindings& bindings, const std::string& name, ExprId id) {
  auto [it, inserted] = bindings.try_emplace(name, id);
  return inserted || it->second == id;
}

std::optional<Bindings> pattern_match(ExprId pattern, ExprId expr, Bindings bindings, const ExprPool& pool) {
  StructuralMatch visitor(pool, bindings);
  NoMemo<bool> memo;
  if (!walk(visitor, memo, WalkKey{pattern, expr})) return std::nullopt;
  return bindings;
}

ExprId instantiate(ExprId pattern, const Bindings& bindings, ExprPool& pool) {
  std::unordered_map<ExprId, ExprId> done;
  IdMemo<ExprId> memo(done);
  Instantiation visitor(pool, bindings);
  return walk(visitor, memo, WalkKey{pattern});
}

std::optional<Bindings> match_ac(ExprId pattern, ExprId expr, Bindings bindings, ExprPool& pool, size_t depth,
                                 bool wildcards) {
  AcContext cx{pool, wildcards};
  return match_ac_in(cx, pattern, expr, std::move(bindings), depth);
}

std::vector<Bindings> match_pattern(ExprId pattern, ExprId expr, ExprPool& pool, bool wildcards) {
  // Each distinct node below expr matched once, after its operands; then the
  // tree in pre-order, skipping subtrees without matches.
  std::unordered_map<ExprId, MatchInfo> info;
  {
    IdMemo<MatchInfo> memo(info);
    MatchEveryNode visitor(pool, pattern, wildcards);
    walk(visitor, memo, WalkKey{expr});
  }
  std::vector<Bindings> out;
  ReportMatches visitor(pool, info, out);
  NoMemo<Unit> memo;
  walk(visitor, memo, WalkKey{expr});
  return out;
}

std::vector<Bindings> match_pattern(ExprId pattern, ExprId expr, ExprPool& pool) {
  return match_pattern(pattern, expr, pool, true);
}

}  // namespace quorvane
