/*
 * Answers questions about nodes of an ExprPool. Most functions look up one node and test its kind
 * or contents. The symbol collectors and first_non_condition instead hand a small visitor to
 * walk(), which enters a node, resumes it with a child's result, and keeps results by id in a memo
 * so that a shared node is not walked again. Both visitors hold their place in a Frame, not in
 * recursive calls. Only rational_to_expr takes the pool as non-const, since it may intern a node.
 */
#include "core/kernel/queries.hpp"

#include <type_traits>
#include <unordered_map>

#include "core/kernel/children.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

const char kInfinityName[] = "\xE2\x88\x9E";  // U+221E

const IntegerNode* integer_node(const ExprPool& pool, ExprId id) { return pool.node(id).get_if<IntegerNode>(); }

// A Symbol's name, else the prefix followed by the decimal digits of n.
std::string name_or_numbered(const ExprPool& pool, ExprId id, char prefix, uint64_t n) {
  if (const auto* s = pool.node(id).get_if<SymbolNode>()) return s->name;
  // The count comes first, then the character: a string of one prefix, so 'p' with n = 7 ends as
  // "p7".
  std::string fallback(1, prefix);
  fallback += std::to_string(n);
  return fallback;
}

}  // namespace

std::vector<ExprId> children(const ExprPool& pool, ExprId id) {
  const ExprNode& n = pool.node(id);
  switch (n.kind()) {
    case NodeKind::Add: return n.as<AddNode>().terms;
    case NodeKind::Mul: return n.as<MulNode>().factors;
    case NodeKind::Pow: return {n.as<PowNode>().base, n.as<PowNode>().exponent};
    case NodeKind::Func: return n.as<FuncNode>().args;
    // An empty list does not prove a leaf: kinds such as Piecewise land here too.
    // collect_free_symbols goes through ChildList for those.
    default: return {};
  }
}

std::vector<ExprId> operands(const ExprPool& pool, ExprId id) { return children(pool, id); }

// Works from a stack whose top is the next operand from the left. For a + (b + c) + d it pushes d,
// b + c, a; pops a into the result; then opens b + c above d, giving a, b, c, d. There is no
// visited set, because an operand reached twice must be listed twice. A kind other than Add or Mul
// yields just e.
std::vector<ExprId> flattened_operands(const ExprPool& pool, ExprId e, NodeKind kind) {
  std::vector<ExprId> out;
  std::vector<ExprId> pending{e};
  while (!pending.empty()) {
    const ExprId id = pending.back();
    pending.pop_back();
    const ExprNode& n = pool.node(id);
    if (n.kind() == kind && kind == NodeKind::Add) {
      const auto& terms = n.as<AddNode>().terms;
      // Pushed in reverse so that the first term is popped first, which keeps the stored order.
      pending.insert(pending.end(), terms.rbegin(), terms.rend());
    } else if (n.kind() == kind && kind == NodeKind::Mul) {
      const auto& factors = n.as<MulNode>().factors;
      pending.insert(pending.end(), factors.rbegin(), factors.rend());
    } else {
      out.push_back(id);
    }
  }
  return out;
}

bool is_symbol(const ExprPool& pool, ExprId id) { return pool.node(id).kind() == NodeKind::Symbol; }

bool is_zero(const ExprPool& pool, ExprId id) { return is_integer_value(pool, id, 0); }
bool is_neg_one(const ExprPool& pool, ExprId id) { return is_integer_value(pool, id, -1); }
bool is_two(const ExprPool& pool, ExprId id) { return is_integer_value(pool, id, 2); }

bool is_infinity_name(std::string_view name) { return name == kInfinityName; }

// `where` goes in after one space and directly before the semicolon, so it should carry no space
// of its own: "at x = 0" reads "no value at x = 0; substitute".
std::string infinity_has_no_value(std::string_view where) {
  return "the expression holds \xE2\x88\x9E, which has no value " + std::string(where) +
         "; substitute a number for it or take the limit first";
}

bool is_pos_infinity(const ExprPool& pool, ExprId id) {
  const auto* s = pool.node(id).get_if<SymbolNode>();
  return s != nullptr && is_infinity_name(s->name);
}

bool is_sin_call(const ExprPool& pool, ExprId id) { return pool.function_head(id) == FunctionHead::Sin; }

bool is_exp_of(const ExprPool& pool, ExprId id, ExprId x) {
  auto arg = unary_call_arg(pool, id, FunctionHead::Exp);
  // Compares ids, so x must be the very node in the argument's place.
  return arg.has_value() && *arg == x;
}

// Compares the name as text, so it also serves functions without a built-in head, which the
// FunctionHead overload turns away.
std::optional<ExprId> unary_call_arg(const ExprPool& pool, ExprId id, std::string_view name) {
  const auto* f = pool.node(id).get_if<FuncNode>();
  if (f == nullptr || f->args.size() != 1 || f->name != name) return std::nullopt;
  return f->args[0];
}

bool same_function_name(const ExprPool& pool, ExprId a, ExprId b) {
  const FunctionHead head = pool.function_head(a);
  if (head != pool.function_head(b)) return false;
  // Equal heads settle the question only for built-ins. Otherwise the names decide, and the null
  // tests below reject nodes that are not a Func.
  if (is_builtin_head(head)) return true;
  const auto* fa = pool.node(a).get_if<FuncNode>();
  const auto* fb = pool.node(b).get_if<FuncNode>();
  return fa != nullptr && fb != nullptr && fa->name == fb->name;
}

std::optional<BigInt> integer_value(const ExprPool& pool, ExprId id) {
  const IntegerNode* i = integer_node(pool, id);
  if (i == nullptr) return std::nullopt;
  return i->value;
}

std::optional<BigRat> rational_value(const ExprPool& pool, ExprId id) {
  const ExprNode& n = pool.node(id);
  if (const auto* i = n.get_if<IntegerNode>()) return BigRat(i->value);
  if (const auto* r = n.get_if<RationalNode>()) return r->value;
  return std::nullopt;
}

ExprId rational_to_expr(ExprPool& pool, const BigRat& q) {
  // An integral value must become an Integer node, because is_zero, as_i64 and integer_value look
  // only at that kind. 6/3 is held as 2/1 and gives the Integer 2.
  if (q.is_integer()) return pool.integer(q.numerator());
  // A BigRat is in lowest terms already: interned as it is, without the gcd
  // that a node built from a numerator and a denominator pays (a second for
  // a coefficient of millions of bits).
  return pool.intern(RationalNode{q});
}

std::optional<int64_t> as_i64(const ExprPool& pool, ExprId id) {
  const IntegerNode* i = integer_node(pool, id);
  // The range test must precede to_i64: -2^63 is returned, while 2^63 is absent.
  if (i == nullptr || !i->value.fits_i64()) return std::nullopt;
  return i->value.to_i64();
}

std::optional<std::string> symbol_name(const ExprPool& pool, ExprId id) {
  const auto* s = pool.node(id).get_if<SymbolNode>();
  if (s == nullptr) return std::nullopt;
  return s->name;
}

// The fallback looks the same as a Symbol really named "x"; a caller that must tell them apart
// needs symbol_name.
std::string symbol_name_or_x(const ExprPool& pool, ExprId id) { return symbol_name(pool, id).value_or("x"); }
std::string symbol_name_or_empty(const ExprPool& pool, ExprId id) { return symbol_name(pool, id).value_or(""); }
std::string symbol_name_or_param(const ExprPool& pool, ExprId id, uint64_t n) {
  return name_or_numbered(pool, id, 'p', n);
}
std::string symbol_name_or_x_n(const ExprPool& pool, ExprId id, uint64_t n) {
  return name_or_numbered(pool, id, 'x', n);
}
std::string symbol_name_or_y_n(const ExprPool& pool, ExprId id, uint64_t n) {
  return name_or_numbered(pool, id, 'y', n);
}

bool has_noncommutative_symbol(const ExprPool& pool, ExprId id) { return !pool.is_commutative(id); }

bool holds_non_finite_float(const ExprPool& pool, ExprId id) { return pool.holds_non_finite_float(id); }

namespace {

// Every child of every node once, a node before its children; each Symbol
// goes to the sink.
template <class Sink>
class SymbolCollector {
 public:
  using Result = Unit;
  using Frame = ChildCursor;

  SymbolCollector(const ExprPool& pool, Sink& sink) : pool_(pool), sink_(sink) {}

  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    // The sink runs before any child is visited, which gives collect_symbols_in_order its order.
    if (n.kind() == NodeKind::Symbol) sink_(key.id);
    f.start(n);
    return advance(f);
  }
  WalkStep<Unit> resume(Frame& f, Unit&) { return advance(f); }

 private:
  static WalkStep<Unit> advance(Frame& f) {
    if (f.done()) return WalkStep<Unit>::finish({});
    return WalkStep<Unit>::visit(f.take());
  }

  const ExprPool& pool_;
  // Held by reference: the sink must outlive the walk, as it does in walk_symbols.
  Sink& sink_;
};

template <class Sink>
void walk_symbols(const ExprPool& pool, ExprId id, Sink&& sink) {
  // Fresh for each call, so within one call the sink gets a Symbol once however often it occurs:
  // in x*y + sin(x*y) the product is entered once.
  std::unordered_map<ExprId, Unit> seen;
  IdMemo<Unit> memo(seen);
  SymbolCollector<std::remove_reference_t<Sink>> collector(pool, sink);
  walk(collector, memo, WalkKey{id});
}

}  // namespace

void collect_symbols(const ExprPool& pool, ExprId id, std::set<ExprId>& symbols) {
  walk_symbols(pool, id, [&](ExprId s) { symbols.insert(s); });
}

void collect_symbols_in_order(const ExprPool& pool, ExprId id, std::vector<ExprId>& symbols,
                              std::unordered_set<ExprId>& seen) {
  walk_symbols(pool, id, [&](ExprId s) {
    // `seen` belongs to the caller and lasts across calls, so several expressions can feed one
    // list without repeats. A Symbol already in it is skipped.
    if (seen.insert(s).second) symbols.push_back(s);
  });
}

namespace {

// The walk of first_non_condition: a node's result is the first part that is
// no condition, read left to right through the connectives only.
class ConditionCheck {
 public:
  using Result = std::optional<ExprId>;
  struct Frame {
    std::vector<ExprId> parts;
    size_t next = 0;
  };

  explicit ConditionCheck(const ExprPool& pool) : pool_(pool) {}

  WalkStep<Result> enter(Frame& f, WalkKey key) {
    // Resets the frame before filling it, so nothing depends on it arriving empty.
    f.parts.clear();
    f.next = 0;
    const ExprNode& n = pool_.node(key.id);
    switch (n.kind()) {
      case NodeKind::Symbol: return WalkStep<Result>::finish(std::nullopt);
      case NodeKind::Predicate: {
        const auto& p = n.as<PredicateNode>();
        if (p.kind != PredicateKind::And && p.kind != PredicateKind::Or && p.kind != PredicateKind::Not) {
          return WalkStep<Result>::finish(std::nullopt);  // a relation's sides are values
        }
        f.parts = p.args;
        break;
      }
      case NodeKind::Forall: f.parts.push_back(n.as<ForallNode>().body); break;
      case NodeKind::Exists: f.parts.push_back(n.as<ExistsNode>().body); break;
      case NodeKind::Piecewise:
        // Conditions and values are both checked, in written order. For a branch (c, 5) with
        // default d the parts are c, 5, d; if c passes, the answer is the node 5 and d is not
        // visited.
        for (const auto& [condition, value] : n.as<PiecewiseNode>().branches) {
          f.parts.push_back(condition);
          f.parts.push_back(value);
        }
        f.parts.push_back(n.as<PiecewiseNode>().default_value);
        break;
      // Any other kind, a number or a sum for instance, is itself the offending part.
      default: return WalkStep<Result>::finish(key.id);
    }
    return advance(f);
  }

  WalkStep<Result> resume(Frame& f, Result& part) {
    // The first offender passes up through each enclosing connective unchanged, and parts to its
    // right stay unread.
    if (part) return WalkStep<Result>::finish(*part);
    return advance(f);
  }

 private:
  static WalkStep<Result> advance(Frame& f) {
    // No part objected. A connective without arguments also ends here and counts as a condition.
    if (f.next == f.parts.size()) return WalkStep<Result>::finish(std::nullopt);
    return WalkStep<Result>::visit(f.parts[f.next++]);
  }

  const ExprPool& pool_;
};

}  // namespace

std::optional<ExprId> first_non_condition(const ExprPool& pool, ExprId condition) {
  ConditionCheck check(pool);
  FlatIdMemo<ConditionCheck::Result>::Map map;
  FlatIdMemo<ConditionCheck::Result> memo(map);
  return walk(check, memo, WalkKey{condition});
}

std::vector<ExprId> collect_free_symbols(const ExprPool& pool, ExprId id, std::set<ExprId>& symbols) {
  const ExprNode& n = pool.node(id);
  if (n.kind() == NodeKind::Symbol) {
    symbols.insert(id);
    return {};
  }
  // Gives one level only; descending is left to the caller. The role is ignored, so a bound
  // variable is returned like any other child.
  const ChildList kids(n);
  std::vector<ExprId> out;
  out.reserve(kids.size());
  kids.for_each([&](ExprId c, ChildRole) { out.push_back(c); });
  return out;
}

}  // namespace quorvane
