// Trigonometric identities: odd sine, even cosine, tan = sin/cos, and
// sin^2 + cos^2 = 1.
#include "core/kernel/queries.hpp"
#include "core/simplify/rulesets.hpp"

namespace quorvane {

// Removes one -1 only, keeping the other factors in order: -1·x·y gives x·y, and -1·-1·x gives
// -1·x.
std::optional<ExprId> split_negation(ExprId x, ExprPool& pool) {
  const ExprNode& n = pool.node(x);
  if (n.kind() != NodeKind::Mul) return std::nullopt;
  const auto& factors = n.as<MulNode>().factors;
  for (size_t i = 0; i < factors.size(); ++i) {
    if (!is_integer_value(pool, factors[i], -1)) continue;
    std::vector<ExprId> rest;
    rest.reserve(factors.size() - 1);
    for (size_t j = 0; j < factors.size(); ++j) {
      if (j != i) rest.push_back(factors[j]);
    }
    // A product of -1 alone leaves the empty product, which is 1.
    if (rest.empty()) return pool.integer_i64(1);
    // A single remaining factor is returned as it is, not wrapped in a one-factor product.
    if (rest.size() == 1) return rest[0];
    return pool.mul(std::move(rest));
  }
  return std::nullopt;
}

// sin(-1·x) becomes -1·sin(x). The new argument has one factor -1 fewer, so repeated firing comes
// to an end.
std::optional<RuleFiring> SinNegRule::apply(ExprId expr, ExprPool& pool) const {
  auto x = unary_call_arg(pool, expr, FunctionHead::Sin);
  if (!x) return std::nullopt;
  auto y = split_negation(*x, pool);
  if (!y) return std::nullopt;
  ExprId out = pool.mul({pool.integer_i64(-1), pool.func(FunctionHead::Sin, {*y})});
  return make_firing(name(), expr, out);
}

// cos(-1·x) becomes cos(x); the sign vanishes, so no outer factor is built.
std::optional<RuleFiring> CosNegRule::apply(ExprId expr, ExprPool& pool) const {
  auto x = unary_call_arg(pool, expr, FunctionHead::Cos);
  if (!x) return std::nullopt;
  auto y = split_negation(*x, pool);
  if (!y) return std::nullopt;
  return make_firing(name(), expr, pool.func(FunctionHead::Cos, {*y}));
}

// tan(x) becomes sin(x)·cos(x)^-1, with the quotient written as a power. The result holds no tan
// of the same argument, so the rule does not fire on its own output.
std::optional<RuleFiring> TanExpandRule::apply(ExprId expr, ExprPool& pool) const {
  auto x = unary_call_arg(pool, expr, FunctionHead::Tan);
  if (!x) return std::nullopt;
  ExprId s = pool.func(FunctionHead::Sin, {*x});
  ExprId c = pool.func(FunctionHead::Cos, {*x});
  ExprId out = pool.mul({s, pool.pow(c, pool.integer_i64(-1))});
  return make_firing(name(), expr, out);
}

namespace {

// The base of `term` when it is a Pow with exponent the Integer 2.
std::optional<ExprId> square_base(const ExprPool& pool, ExprId term) {
  const ExprNode& n = pool.node(term);
  if (n.kind() != NodeKind::Pow || !is_integer_value(pool, n.as<PowNode>().exponent, 2)) return std::nullopt;
  return n.as<PowNode>().base;
}

}  // namespace

// Replaces one matching pair among the terms by 1: a + sin(x)^2 + b + cos(x)^2 gives a + b + 1.
// Each square must be a term by itself; 3·sin(x)^2 is a product and does not count.
std::optional<RuleFiring> SinSqPlusCosSqRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Add) return std::nullopt;
  const auto& terms = n.as<AddNode>().terms;
  // An index equal to the number of terms means "not found", here and for the cosine.
  size_t sin_at = terms.size();
  for (size_t i = 0; i < terms.size(); ++i) {
    auto b = square_base(pool, terms[i]);
    if (b && pool.function_head(*b) == FunctionHead::Sin) {
      sin_at = i;
      break;
    }
  }
  if (sin_at == terms.size()) return std::nullopt;
  // The dereference holds because `sin_at` is set only where square_base gave a value. The call
  // then rejects a sine that does not have exactly one argument.
  auto x = unary_call_arg(pool, *square_base(pool, terms[sin_at]), FunctionHead::Sin);
  if (!x) return std::nullopt;
  size_t cos_at = terms.size();
  for (size_t i = 0; i < terms.size(); ++i) {
    auto b = square_base(pool, terms[i]);
    // `x` holds a value here, so an absent argument never compares equal, and a match means the
    // same argument id as in the sine.
    if (b && unary_call_arg(pool, *b, FunctionHead::Cos) == x) {
      cos_at = i;
      break;
    }
  }
  // sin(x)^2 + cos(x)^2 is NaN when x is infinite or NaN.
  if (cos_at == terms.size() || holds_non_finite_float(pool, *x)) return std::nullopt;
  std::vector<ExprId> rest;
  for (size_t i = 0; i < terms.size(); ++i) {
    if (i != sin_at && i != cos_at) rest.push_back(terms[i]);
  }
  ExprId one = pool.integer_i64(1);
  // When the pair was the whole sum, the answer is the Integer 1 itself, not a sum with one term.
  if (rest.empty()) return make_firing(name(), expr, one);
  rest.push_back(one);
  return make_firing(name(), expr, pool.add(std::move(rest)));
}

// The four rules fire on different nodes (a sin, cos or tan call, or a sum), so at most one
// applies to a given node whatever their order.
RuleList trig_rules() {
  RuleList rules;
  rules.push_back(std::make_unique<SinNegRule>());
  rules.push_back(std::make_unique<CosNegRule>());
  rules.push_back(std::make_unique<TanExpandRule>());
  rules.push_back(std::make_unique<SinSqPlusCosSqRule>());
  return rules;
}

}  // namespace quorvane
