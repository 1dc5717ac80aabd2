#include "core/pattern/matcher.hpp"

#include <algorithm>

#include "core/kernel/contract.hpp"
#include "core/kernel/utf8.hpp"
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

bool bind_wildcard(Bindings& bindings, const std::string& name, ExprId id) {
  auto [it, inserted] = bindings.try_emplace(name, id);
  return inserted || it->second == id;
}

std::optional<Bindings> pattern_match(ExprId pattern, ExprId expr, Bindings bindings, const ExprPool& pool) {
  std::vector<std::pair<ExprId, ExprId>> work{{pattern, expr}};
  std::vector<std::pair<ExprId, ExprId>> pairs;
  while (!work.empty()) {
    auto [p, e] = work.back();
    work.pop_back();
    switch (match_leaf(pool, p, e, bindings, true)) {
      case Leaf::Matched: continue;
      case Leaf::Failed: return std::nullopt;
      case Leaf::Descend: break;
    }
    if (!paired_children(pool, p, e, pairs)) return std::nullopt;
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) work.push_back(*it);
  }
  return bindings;
}

ExprId instantiate(ExprId pattern, const Bindings& bindings, ExprPool& pool) {
  std::unordered_map<ExprId, ExprId> done;
  struct Frame {
    ExprId id;
    bool expanded;
  };
  std::vector<Frame> stack{{pattern, false}};
  auto kids_of = [&](const ExprNode& n) -> const std::vector<ExprId>* {
    if (n.kind() == NodeKind::Func) return &n.as<FuncNode>().args;
    return operand_list(n);
  };
  while (!stack.empty()) {
    Frame f = stack.back();
    if (done.count(f.id)) {
      stack.pop_back();
      continue;
    }
    const ExprNode& n = pool.node(f.id);
    const NodeKind k = n.kind();
    if (k == NodeKind::Symbol) {
      auto b = starts_lowercase(n.as<SymbolNode>().name) ? bindings.find(n.as<SymbolNode>().name) : bindings.end();
      done[f.id] = b != bindings.end() ? b->second : f.id;
      stack.pop_back();
      continue;
    }
    if (k != NodeKind::Add && k != NodeKind::Mul && k != NodeKind::Pow && k != NodeKind::Func) {
      done[f.id] = f.id;
      stack.pop_back();
      continue;
    }
    if (!f.expanded) {
      stack.back().expanded = true;
      if (k == NodeKind::Pow) {
        stack.push_back({n.as<PowNode>().exponent, false});
        stack.push_back({n.as<PowNode>().base, false});
      } else {
        const auto& kids = *kids_of(n);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, false});
      }
      continue;
    }
    stack.pop_back();
    ExprId out;
    if (k == NodeKind::Pow) {
      out = pool.pow(done.at(n.as<PowNode>().base), done.at(n.as<PowNode>().exponent));
    } else {
      std::vector<ExprId> kids;
      for (ExprId c : *kids_of(n)) kids.push_back(done.at(c));
      if (k == NodeKind::Add) {
        out = pool.add(std::move(kids));
      } else if (k == NodeKind::Mul) {
        out = pool.mul(std::move(kids));
      } else {
        out = pool.func(n.as<FuncNode>().name, std::move(kids));
      }
    }
    done[f.id] = out;
  }
  return done.at(pattern);
}

std::optional<Bindings> match_ac(ExprId pattern, ExprId expr, Bindings bindings, ExprPool& pool, size_t depth,
                                 bool wildcards) {
  AcContext cx{pool, wildcards};
  return match_ac_in(cx, pattern, expr, std::move(bindings), depth);
}

std::vector<Bindings> match_pattern(ExprId pattern, ExprId expr, ExprPool& pool, bool wildcards) {
  // Distinct nodes below expr (through Add, Mul, Pow and Func operands), each
  // after its operands.
  struct Info {
    std::optional<Bindings> own;
    uint64_t count = 0;  // matches in the subtree as a tree, saturating
  };
  std::unordered_map<ExprId, Info> info;
  std::vector<std::pair<ExprId, bool>> stack{{expr, false}};
  const uint64_t saturate = kMaxPatternMatches + 1;
  while (!stack.empty()) {
    auto [id, expanded] = stack.back();
    if (info.count(id)) {
      stack.pop_back();
      continue;
    }
    std::vector<ExprId> kids = pool.operands(id);
    if (!expanded) {
      stack.back().second = true;
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        if (!info.count(*it)) stack.emplace_back(*it, false);
      }
      continue;
    }
    stack.pop_back();
    Info in;
    in.own = match_ac(pattern, id, Bindings{}, pool, 0, wildcards);
    in.count = in.own ? 1 : 0;
    for (ExprId c : kids) in.count = std::min(saturate, in.count + info.at(c).count);
    info.emplace(id, std::move(in));
  }
  // Pre-order over the tree, skipping subtrees without matches.
  std::vector<Bindings> out;
  std::vector<ExprId> walk{expr};
  while (!walk.empty() && out.size() < kMaxPatternMatches) {
    ExprId id = walk.back();
    walk.pop_back();
    const Info& in = info.at(id);
    if (in.count == 0) continue;
    if (in.own) out.push_back(*in.own);
    std::vector<ExprId> kids = pool.operands(id);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) walk.push_back(*it);
  }
  return out;
}

std::vector<Bindings> match_pattern(ExprId pattern, ExprId expr, ExprPool& pool) {
  return match_pattern(pattern, expr, pool, true);
}

}  // namespace quorvane
