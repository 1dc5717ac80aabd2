/*
 * Rewrites a single node by arithmetic identities: nested sums and products are spliced, zeros and
 * ones dropped, exact square roots taken, products distributed and exponentials merged. Each rule
 * first tests the node's kind and pattern, returning nothing when they do not fit, and otherwise
 * hands back a firing that pairs the old id with its replacement. Rules look at the node and its
 * near operands without rewriting deeper ones, so a nested pattern can take several firings. Where
 * non-finite floats, factor order or a zero base could change the value, the rule declines or
 * attaches a side condition.
 */
#include "core/simplify/arithmetic_rules.hpp"

#include <algorithm>

#include "core/kernel/queries.hpp"
#include "core/simplify/shared_chains.hpp"

namespace quorvane {

namespace {

// The Mul of `factors`, or the lone factor, or the Integer 1 for none.
ExprId product_or_single(ExprPool& pool, std::vector<ExprId> factors) {
  // The empty product is 1, which is what 1*1 comes to once MulOneRule has dropped both factors. A
  // lone factor is returned bare, so no one-factor Mul is created.
  if (factors.empty()) return pool.integer_i64(1);
  if (factors.size() == 1) return factors[0];
  return pool.mul(std::move(factors));
}

// Equal ids mean the rewrite gave back the same node; reporting that as a firing would let a
// caller that repeats rules until none fires go on forever.
std::optional<RuleFiring> fire_if_new(const char* rule, ExprId before, ExprId after) {
  if (after == before) return std::nullopt;
  return make_firing(rule, before, after);
}

}  // namespace

namespace {

// The operands of a node of `kind` with every operand of the same kind
// replaced by its own operands (one level); absent when none was. An operand
// the simplification keeps whole (shared along a deep chain,
// shared_chains.hpp) stays one operand.
std::optional<std::vector<ExprId>> flatten_one_level(const ExprPool& pool, const std::vector<ExprId>& operands,
                                                     NodeKind kind) {
  // The test is shared by the early exit, the sizing pass and the filling pass; they must agree,
  // or the reserved length would not match what is written.
  auto spliced = [&](ExprId o) { return pool.kind(o) == kind && !kept_whole(o); };
  if (std::none_of(operands.begin(), operands.end(), spliced)) return std::nullopt;
  // Sized before it is filled: the flat list is built once per firing.
  size_t length = 0;
  for (ExprId o : operands) {
    const ExprNode& on = pool.node(o);
    if (!spliced(o)) {
      ++length;
    } else {
      // A spliced operand counts for all its own operands: (a*b)*c has two operands but a flat
      // length of 3.
      length += kind == NodeKind::Mul ? on.as<MulNode>().factors.size() : on.as<AddNode>().terms.size();
    }
  }
  std::vector<ExprId> out;
  out.reserve(length);
  bool nested = false;
  for (ExprId o : operands) {
    const ExprNode& on = pool.node(o);
    if (!spliced(o)) {
      out.push_back(o);
      continue;
    }
    nested = true;
    const auto& inner = kind == NodeKind::Mul ? on.as<MulNode>().factors : on.as<AddNode>().terms;
    // Inner operands go in where their parent stood, so the order survives and the splice also
    // holds for products that do not commute.
    out.insert(out.end(), inner.begin(), inner.end());
  }
  if (!nested) return std::nullopt;
  return out;
}

}  // namespace

// Only one level goes per firing: a*(b*(c*d)) becomes a*b*(c*d), and the new node must be visited
// again to reach c*d.
std::optional<RuleFiring> FlattenMulRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Mul) return std::nullopt;
  auto flat = flatten_one_level(pool, n.as<MulNode>().factors, NodeKind::Mul);
  if (!flat) return std::nullopt;
  return make_firing(name(), expr, pool.mul(std::move(*flat)));
}

std::optional<RuleFiring> FlattenAddRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Add) return std::nullopt;
  auto flat = flatten_one_level(pool, n.as<AddNode>().terms, NodeKind::Add);
  if (!flat) return std::nullopt;
  return make_firing(name(), expr, pool.add(std::move(*flat)));
}

std::optional<RuleFiring> MulZeroRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Mul) return std::nullopt;
  const auto& factors = n.as<MulNode>().factors;
  if (std::none_of(factors.begin(), factors.end(), [&](ExprId f) { return is_integer_value(pool, f, 0); })) {
    return std::nullopt;
  }
  // Zero times infinity or NaN is NaN, not 0, so a product holding such a float is left alone.
  if (holds_non_finite_float(pool, expr)) return std::nullopt;
  return make_firing(name(), expr, pool.integer_i64(0));
}

std::optional<RuleFiring> AddZeroRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Add) return std::nullopt;
  const auto& terms = n.as<AddNode>().terms;
  if (std::none_of(terms.begin(), terms.end(), [&](ExprId t) { return is_integer_value(pool, t, 0); })) {
    return std::nullopt;
  }
  std::vector<ExprId> rest;
  for (ExprId t : terms) {
    if (!is_integer_value(pool, t, 0)) rest.push_back(t);
  }
  // A sum of nothing but zeros leaves no terms and becomes the Integer 0; a single survivor is
  // returned without an Add around it.
  ExprId out = rest.empty() ? pool.integer_i64(0) : rest.size() == 1 ? rest[0] : pool.add(std::move(rest));
  return make_firing(name(), expr, out);
}

std::optional<RuleFiring> MulOneRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Mul) return std::nullopt;
  const auto& factors = n.as<MulNode>().factors;
  if (std::none_of(factors.begin(), factors.end(), [&](ExprId f) { return is_integer_value(pool, f, 1); })) {
    return std::nullopt;
  }
  std::vector<ExprId> rest;
  // The remaining factors keep their relative order, which matters when they do not commute.
  for (ExprId f : factors) {
    if (!is_integer_value(pool, f, 1)) rest.push_back(f);
  }
  return make_firing(name(), expr, product_or_single(pool, std::move(rest)));
}

std::optional<RuleFiring> PowZeroRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Pow) return std::nullopt;
  const auto& p = n.as<PowNode>();
  // A literal 0^0 is left as it stands. For other bases, x^0 becomes 1 under the recorded
  // condition that x is nonzero, since the base may still vanish for some values of its symbols.
  if (!is_integer_value(pool, p.exponent, 0) || is_integer_value(pool, p.base, 0)) return std::nullopt;
  return make_firing(name(), expr, pool.integer_i64(1), {SideCondition::nonzero(p.base)});
}

std::optional<RuleFiring> PowOneRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Pow) return std::nullopt;
  const auto& p = n.as<PowNode>();
  if (!is_integer_value(pool, p.exponent, 1)) return std::nullopt;
  return make_firing(name(), expr, p.base);
}

// Floor of the square root by Newton's iteration in integers, falling from above until the
// estimate stops shrinking. For n=10 the estimates run 10, 5, 3, and the next is again 3, so 3 is
// returned. For 0 and 1 the loop never runs, which also keeps the division away from zero.
uint64_t integer_sqrt(uint64_t n) {
  uint64_t x = n;
  // Half of n rounded up, written so that it cannot overflow; (n + 1) / 2 would wrap at the
  // largest uint64_t.
  uint64_t y = n - n / 2;
  while (y < x) {
    x = y;
    y = (x + n / x) / 2;
  }
  return x;
}

std::optional<RuleFiring> SqrtIntegerRule::apply(ExprId expr, ExprPool& pool) const {
  auto arg = unary_call_arg(pool, expr, FunctionHead::Sqrt);
  if (!arg) return std::nullopt;
  const ExprNode& a = pool.node(*arg);
  if (a.kind() != NodeKind::Integer) return std::nullopt;
  const BigInt& v = a.as<IntegerNode>().value;
  // Zero, negative values and integers beyond 64 bits are left unevaluated.
  if (v.sign() <= 0 || !v.fits_u64()) return std::nullopt;
  const uint64_t n = v.to_u64();
  uint64_t r = integer_sqrt(n);
  // Only perfect squares fire: 49 gives r=7 and becomes 7, while 10 gives r=3, and 9 differs from
  // 10, so sqrt(10) stays exact. The product is taken in 128 bits so the comparison cannot wrap.
  if (static_cast<unsigned __int128>(r) * r != n) return std::nullopt;
  return make_firing(name(), expr, pool.integer(BigInt::from_u64(r)));
}

std::optional<RuleFiring> CanonicalOrderRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() == NodeKind::Add) {
    const auto& terms = n.as<AddNode>().terms;
    // Order here means ascending ids, not any reading order of the terms. The operands are passed
    // on unsorted, so the arranging is left to the pool.
    if (std::is_sorted(terms.begin(), terms.end())) return std::nullopt;
    return make_firing(name(), expr, pool.add(terms));
  }
  if (n.kind() == NodeKind::Mul) {
    const auto& factors = n.as<MulNode>().factors;
    // Reordering factors that do not commute would change the product, so such a Mul keeps its
    // written order.
    if (std::is_sorted(factors.begin(), factors.end()) || !pool.is_commutative(expr)) return std::nullopt;
    return make_firing(name(), expr, pool.mul(factors));
  }
  return std::nullopt;
}

std::optional<RuleFiring> ExpandMulRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Mul) return std::nullopt;
  const auto& factors = n.as<MulNode>().factors;
  // Finds the first sum among the factors; the value factors.size() means there is none. Only that
  // one is distributed: (a+b)*(c+d) becomes a*(c+d) + b*(c+d), and the remaining sums wait for
  // later firings.
  size_t at = factors.size();
  for (size_t i = 0; i < factors.size(); ++i) {
    if (pool.kind(factors[i]) == NodeKind::Add) {
      at = i;
      break;
    }
  }
  // inf·(2 - x) is inf at x = 1, but inf·2 - inf·x is inf - inf there.
  if (at == factors.size() || holds_non_finite_float(pool, expr)) return std::nullopt;
  const std::vector<ExprId> terms = pool.node(factors[at]).as<AddNode>().terms;
  std::vector<ExprId> products;
  products.reserve(terms.size());
  for (ExprId t : terms) {
    // A one-factor Mul holds just the sum, so its terms are taken as they are.
    if (factors.size() == 1) {
      products.push_back(t);
      continue;
    }
    // Each term takes the sum's place: a*(b+c) is a*b + a*c, not b*a + c*a,
    // when the factors do not commute (the pool sorts commutative products).
    std::vector<ExprId> list(factors.begin(), factors.end());
    list[at] = t;
    products.push_back(pool.mul(std::move(list)));
  }
  ExprId out = products.empty()        ? pool.integer_i64(0)
               : products.size() == 1 ? products[0]
                                      : pool.add(std::move(products));
  return fire_if_new(name(), expr, out);
}

std::optional<RuleFiring> ExpPowRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Pow) return std::nullopt;
  const auto& p = n.as<PowNode>();
  auto u = unary_call_arg(pool, p.base, FunctionHead::Exp);
  // The exponent must be an Integer, because exp(u)^k = exp(k*u) fails for fractions over the
  // complex numbers: with u = 2*pi*i and k = 1/2 the left side is 1 and the right side is -1.
  if (!u || !is_integer_node(pool, p.exponent)) return std::nullopt;
  ExprId out = pool.func(FunctionHead::Exp, {pool.mul({p.exponent, *u})});
  return fire_if_new(name(), expr, out);
}

std::optional<RuleFiring> CollectExpRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Mul) return std::nullopt;
  // Splits the factors into exponents of exp calls and everything else, so that x*exp(a)*y*exp(b)
  // gives a, b and x, y.
  std::vector<ExprId> args, others;
  for (ExprId f : n.as<MulNode>().factors) {
    if (auto a = unary_call_arg(pool, f, FunctionHead::Exp)) {
      args.push_back(*a);
    } else {
      others.push_back(f);
    }
  }
  // exp(a)*exp(b) = exp(a+b) and moving the exps past other factors both
  // need every factor to commute.
  if (args.size() < 2 || !pool.is_commutative(expr)) return std::nullopt;
  ExprId e = pool.func(FunctionHead::Exp, {pool.add(std::move(args))});
  ExprId out = e;
  if (!others.empty()) {
    // The merged exponential is appended after the other factors; with no others it stands alone,
    // without a Mul.
    others.push_back(e);
    out = pool.mul(std::move(others));
  }
  return fire_if_new(name(), expr, out);
}

}  // namespace quorvane
