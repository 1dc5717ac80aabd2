#include "core/kernel/eval_const.hpp"

#include <string>
#include <vector>

namespace quorvane {

namespace {

[[noreturn]] void index_out_of_bounds(size_t len, size_t index) {
  contract_fail("index out of bounds: the len is " + std::to_string(len) + " but the index is " +
                std::to_string(index));
}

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

std::optional<int> compare_nodes(const ExprNode& a, const ExprNode& b) {
  const auto* fa = a.get_if<FloatNode>();
  const auto* fb = b.get_if<FloatNode>();
  if ((fa != nullptr && fa->value.is_nan()) || (fb != nullptr && fb->value.is_nan())) return std::nullopt;
  if (fa != nullptr && fb != nullptr) return BigFloat::compare(fa->value, fb->value);
  if (fa != nullptr) return compare_float_exact(fa->value, b);
  if (fb != nullptr) return -compare_float_exact(fb->value, a);
  const auto* ia = a.get_if<IntegerNode>();
  const auto* ib = b.get_if<IntegerNode>();
  if (ia != nullptr && ib != nullptr) return sign_of(ia->value <=> ib->value);
  if (ia != nullptr) return -sign_of(b.as<RationalNode>().value <=> ia->value);
  if (ib != nullptr) return sign_of(a.as<RationalNode>().value <=> ib->value);
  return sign_of(a.as<RationalNode>().value <=> b.as<RationalNode>().value);
}

Truth of(bool b) { return b ? Truth::True : Truth::False; }

Truth eval_relation(const ExprPool& pool, PredicateKind kind, std::span<const ExprId> args) {
  if (args.empty()) index_out_of_bounds(0, 0);
  const ExprNode& a = pool.node(args[0]);
  if (!is_number(a)) return Truth::Unknown;
  if (args.size() < 2) index_out_of_bounds(args.size(), 1);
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

// One pending connective: its kind, its arguments and how far it has got.
struct Frame {
  PredicateKind kind;
  std::span<const ExprId> args;
  size_t next;
};

// Decides Not, And and Or over arbitrarily deep nesting. `child` is the truth
// the frame on top is waiting for, once it has asked for one.
Truth eval_connectives(const ExprPool& pool, PredicateKind kind, std::span<const ExprId> args) {
  std::vector<Frame> stack;
  std::optional<Truth> result;
  auto start = [&](PredicateKind k, std::span<const ExprId> a) -> std::optional<Truth> {
    switch (k) {
      case PredicateKind::True: return Truth::True;
      case PredicateKind::False: return Truth::False;
      case PredicateKind::And:
      case PredicateKind::Or:
        stack.push_back(Frame{k, a, 0});
        return std::nullopt;
      case PredicateKind::Not:
        if (a.empty()) index_out_of_bounds(0, 0);
        stack.push_back(Frame{k, a, 0});
        return std::nullopt;
      default: return eval_relation(pool, k, a);
    }
  };
  result = start(kind, args);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (result.has_value()) {
      // A child answered.
      Truth t = *result;
      result.reset();
      if (f.kind == PredicateKind::Not) {
        result = t == Truth::Unknown ? Truth::Unknown : of(t == Truth::False);
        stack.pop_back();
        continue;
      }
      const Truth neutral = f.kind == PredicateKind::And ? Truth::True : Truth::False;
      if (t != neutral) {
        result = t;
        stack.pop_back();
        continue;
      }
    }
    if (f.kind != PredicateKind::Not && f.next >= f.args.size()) {
      result = f.kind == PredicateKind::And ? Truth::True : Truth::False;
      stack.pop_back();
      continue;
    }
    const ExprId child = f.args[f.next++];
    const ExprNode& n = pool.node(child);
    if (const auto* p = n.get_if<PredicateNode>()) {
      result = start(p->kind, p->args);  // may push a frame, invalidating f
    } else {
      result = Truth::Unknown;
    }
  }
  return *result;
}

}  // namespace

Truth eval_predicate(const ExprPool& pool, PredicateKind kind, std::span<const ExprId> args) {
  return eval_connectives(pool, kind, args);
}

Truth eval_const(const ExprPool& pool, ExprId id) {
  const auto* p = pool.node(id).get_if<PredicateNode>();
  if (p == nullptr) return Truth::Unknown;
  return eval_predicate(pool, p->kind, p->args);
}

std::optional<double> numeric_value(const ExprPool& pool, ExprId id) {
  const ExprNode& n = pool.node(id);
  switch (n.kind()) {
    case NodeKind::Integer: {
      // Truncated toward zero like mpz_get_d, but through MPFR, whose wide
      // exponent lets a value beyond the double range become an infinity.
      return BigFloat::from_integer(n.as<IntegerNode>().value, 53, Round::TowardZero).to_double();
    }
    case NodeKind::Rational: return BigFloat::from_rational(n.as<RationalNode>().value, 53).to_double();
    case NodeKind::Float: return n.as<FloatNode>().value.to_double();
    default: return std::nullopt;
  }
}

std::optional<int> compare_numbers(const ExprPool& pool, ExprId a, ExprId b) {
  const ExprNode& na = pool.node(a);
  const ExprNode& nb = pool.node(b);
  if (!is_number(na) || !is_number(nb)) return std::nullopt;
  return compare_nodes(na, nb);
}

}  // namespace quorvane
