/*
 * Decides constant predicates as True, False or Unknown, and compares or converts number nodes.
 * Relations go through eval_relation to compare_nodes, which picks a comparison by the kinds of
 * the two operands. Nested And, Or and Not are handled by Connectives, whose enter and resume tell
 * the walk either to finish with a value or to visit another argument. eval_predicate treats the
 * outermost connective itself, with one walk per argument.
 */
#include "core/kernel/eval_const.hpp"

#include <unordered_map>

#include "core/base/nearest_double.hpp"
#include "core/kernel/arity.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

bool is_number(const ExprNode& n) {
  return n.kind() == NodeKind::Integer || n.kind() == NodeKind::Rational || n.kind() == NodeKind::Float;
}

// Exact comparison of a float with an Integer or Rational node; the float is
// neither NaN nor handled by the caller otherwise.
int compare_float_exact(const BigFloat& f, const ExprNode& exact) {
  if (const auto* i = exact.get_if<IntegerNode>()) return BigFloat::compare(f, i->value);
  return BigFloat::compare(f, exact.as<RationalNode>().value);
}

int sign_of(std::strong_ordering c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// The sign of a against b, or nothing for a NaN. Both must be number nodes: once floats and
// integers are ruled out, the rest is read as RationalNode unchecked.
std::optional<int> compare_nodes(const ExprNode& a, const ExprNode& b) {
  const auto* fa = a.get_if<FloatNode>();
  const auto* fb = b.get_if<FloatNode>();
  if ((fa != nullptr && fa->value.is_nan()) || (fb != nullptr && fb->value.is_nan())) return std::nullopt;
  if (fa != nullptr && fb != nullptr) return BigFloat::compare(fa->value, fb->value);
  if (fa != nullptr) return compare_float_exact(fa->value, b);
  // The float is the second operand here, so the sign is flipped: for 1/2 against 0.75, comparing
  // 0.75 with 1/2 is positive and the result negative.
  if (fb != nullptr) return -compare_float_exact(fb->value, a);
  const auto* ia = a.get_if<IntegerNode>();
  const auto* ib = b.get_if<IntegerNode>();
  if (ia != nullptr && ib != nullptr) return sign_of(ia->value <=> ib->value);
  // Compared with the rational on the left, then negated: 2 against 5/2 asks 5/2 against 2, gets 1
  // and returns -1.
  if (ia != nullptr) return -sign_of(b.as<RationalNode>().value <=> ia->value);
  if (ib != nullptr) return sign_of(a.as<RationalNode>().value <=> ib->value);
  return sign_of(a.as<RationalNode>().value <=> b.as<RationalNode>().value);
}

Truth of(bool b) { return b ? Truth::True : Truth::False; }

Truth eval_relation(const ExprPool& pool, PredicateKind kind, std::span<const ExprId> args) {
  if (args.empty()) fail_index_out_of_bounds(0, 0);
  const ExprNode& a = pool.node(args[0]);
  if (!is_number(a)) return Truth::Unknown;
  // Checked only after the first operand proved to be a number, so a lone non-number argument
  // gives Unknown while a lone number fails.
  if (args.size() < 2) fail_index_out_of_bounds(args.size(), 1);
  const ExprNode& b = pool.node(args[1]);
  if (!is_number(b)) return Truth::Unknown;
  std::optional<int> c = compare_nodes(a, b);
  if (!c) return of(kind == PredicateKind::Ne);  // a NaN operand
  switch (kind) {
    case PredicateKind::Lt: return of(*c < 0);
    case PredicateKind::Le: return of(*c <= 0);
    case PredicateKind::Gt: return of(*c > 0);
    case PredicateKind::Ge: return of(*c >= 0);
    case PredicateKind::Eq: return of(*c == 0);
    default: return of(*c != 0);
  }
}

// Decides Not, And and Or over arbitrarily deep nesting, each distinct node
// once. A child that is not a Predicate is unknown; relations, True and
// False are leaves.
class Connectives {
 public:
  using Result = Truth;
  struct Frame {
    const PredicateNode* node;
    size_t next;
  };

  explicit Connectives(const ExprPool& pool) : pool_(pool) {}

  WalkStep<Truth> enter(Frame& f, WalkKey key) {
    const auto* p = pool_.node(key.id).get_if<PredicateNode>();
    if (p == nullptr) return WalkStep<Truth>::finish(Truth::Unknown);
    switch (p->kind) {
      case PredicateKind::True: return WalkStep<Truth>::finish(Truth::True);
      case PredicateKind::False: return WalkStep<Truth>::finish(Truth::False);
      case PredicateKind::And:
      case PredicateKind::Or:
      case PredicateKind::Not:
        // Without this check advance would finish an empty Not as False. An empty And or Or is
        // accepted and finishes as its neutral value.
        if (p->kind == PredicateKind::Not && p->args.empty()) fail_index_out_of_bounds(0, 0);
        f.node = p;
        f.next = 0;
        return advance(f);
      default: return WalkStep<Truth>::finish(eval_relation(pool_, p->kind, p->args));
    }
  }

  WalkStep<Truth> resume(Frame& f, Truth& t) {
    if (f.node->kind == PredicateKind::Not) {
      return WalkStep<Truth>::finish(t == Truth::Unknown ? Truth::Unknown : of(t == Truth::False));
    }
    const Truth neutral = f.node->kind == PredicateKind::And ? Truth::True : Truth::False;
    // Unknown is not neutral either, so it ends the node at once: And(Unknown, False) is Unknown,
    // although a later argument is False.
    if (t != neutral) return WalkStep<Truth>::finish(t);
    return advance(f);
  }

 private:
  WalkStep<Truth> advance(Frame& f) {
    // next moves on before the visit, so when resume receives this argument's result, advance
    // continues with the following one.
    if (f.next < f.node->args.size()) return WalkStep<Truth>::visit(f.node->args[f.next++]);
    return WalkStep<Truth>::finish(f.node->kind == PredicateKind::And ? Truth::True : Truth::False);
  }

  const ExprPool& pool_;
};

}  // namespace

Truth eval_predicate(const ExprPool& pool, PredicateKind kind, std::span<const ExprId> args) {
  switch (kind) {
    case PredicateKind::True: return Truth::True;
    case PredicateKind::False: return Truth::False;
    case PredicateKind::And:
    case PredicateKind::Or:
    case PredicateKind::Not: break;
    default: return eval_relation(pool, kind, args);
  }
  if (kind == PredicateKind::Not && args.empty()) fail_index_out_of_bounds(0, 0);
  // The arguments share one memo, so a node shared between them is decided once.
  std::unordered_map<ExprId, Truth> decided;
  IdMemo<Truth> memo(decided);
  Connectives visitor(pool);
  // For Not this value is never used: args is not empty by now, and the loop returns at its first
  // argument.
  const Truth neutral = kind == PredicateKind::Or ? Truth::False : Truth::True;
  for (ExprId a : args) {
    const Truth t = walk(visitor, memo, WalkKey{a});
    // The same rules as Connectives::resume, applied to the outermost connective; the two must
    // stay in step, or a predicate would change its truth when nested.
    if (kind == PredicateKind::Not) return t == Truth::Unknown ? t : of(t == Truth::False);
    if (t != neutral) return t;
  }
  return neutral;
}

Truth eval_const(const ExprPool& pool, ExprId id) {
  const auto* p = pool.node(id).get_if<PredicateNode>();
  if (p == nullptr) return Truth::Unknown;
  return eval_predicate(pool, p->kind, p->args);
}

std::optional<double> numeric_value(const ExprPool& pool, ExprId id) {
  const ExprNode& n = pool.node(id);
  switch (n.kind()) {
    // A double holds 53 significant bits, so the cut happens here: 2^53 + 3 becomes 2^53 + 2,
    // where rounding to nearest would give 2^53 + 4.
    case NodeKind::Integer: {
      // Truncated toward zero like mpz_get_d, but through MPFR, whose wide
      // exponent lets a value beyond the double range become an infinity.
      return BigFloat::from_integer(n.as<IntegerNode>().value, 53, Round::TowardZero).to_double();
    }
    case NodeKind::Rational: return nearest_double(n.as<RationalNode>().value);
    case NodeKind::Float: return n.as<FloatNode>().value.to_double();
    default: return std::nullopt;
  }
}

std::optional<int> compare_numbers(const ExprPool& pool, ExprId a, ExprId b) {
  const ExprNode& na = pool.node(a);
  const ExprNode& nb = pool.node(b);
  // compare_nodes assumes number nodes, so other kinds are turned away first.
  if (!is_number(na) || !is_number(nb)) return std::nullopt;
  return compare_nodes(na, nb);
}

}  // namespace quorvane
