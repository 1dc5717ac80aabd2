/*
 * Gives the limit steps one shared way to read an expression's shape, take it apart and rewrite
 * it. The readers look only at how a node is built, so an infinity is recognised by symbol and
 * product form, while questions of zero and sign go to the deciders of core/zero_test and may come
 * back undecided. Undecided results travel outward as an empty optional or as false, which callers
 * must not take for proof of the opposite. Rewrites never alter a node in place: they return ids
 * of the pool, and the budget is handed on to the walks, expansions and simplifications they
 * start.
 */
#include "core/limit/predicates.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/sign.hpp"
#include "core/kernel/subs.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/series/series.hpp"
#include "core/simplify/engine.hpp"
#include "core/zero_test/decide_sign.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// A Mul of exactly two factors, the Integer −1 and a node `what` accepts, in
// either order.
bool is_minus_one_times(const ExprPool& pool, ExprId e, bool (*what)(const ExprPool&, ExprId)) {
  const auto* m = pool.node(e).get_if<MulNode>();
  if (m == nullptr || m->factors.size() != 2) return false;
  const ExprId a = m->factors[0], b = m->factors[1];
  return (is_neg_one(pool, a) && what(pool, b)) || (is_neg_one(pool, b) && what(pool, a));
}


constexpr std::string_view kInfinityName = "\xE2\x88\x9E";

}  // namespace

ExprId simplified(ExprPool& pool, ExprId e, Budget* budget) { return simplify(e, pool, budget).value; }

bool is_pos_infinity_point(const ExprPool& pool, ExprId e) {
  const auto* s = pool.node(e).get_if<SymbolNode>();
  return s != nullptr && s->name == kInfinityName && (s->domain == Domain::Positive || s->domain == Domain::Real);
}

bool is_neg_infinity_point(const ExprPool& pool, ExprId e) {
  return is_minus_one_times(pool, e, is_pos_infinity_point);
}

ExprId make_neg_infinity(ExprPool& pool) { return pool.mul({pool.integer_i32(-1), pool.pos_infinity()}); }

bool is_any_infinity_symbol(const ExprPool& pool, ExprId e) {
  const auto* s = pool.node(e).get_if<SymbolNode>();
  return s != nullptr && s->name == kInfinityName;
}

bool is_any_neg_infinity(const ExprPool& pool, ExprId e) {
  return is_minus_one_times(pool, e, is_any_infinity_symbol);
}

// An empty result tells rewrite_bottom_up to enter the node and rebuild it from its children; an
// id ends the walk there with that node as its own result.
std::optional<ExprId> kept_whole(const ExprPool& pool, ExprId id) {
  switch (pool.kind(id)) {
    case NodeKind::Add:
    case NodeKind::Mul:
    case NodeKind::Pow:
    case NodeKind::Func:
      return std::nullopt;
    default:
      return id;
  }
}

std::vector<ExprId> flatten_factors(const ExprPool& pool, ExprId e) {
  return flattened_operands(pool, e, NodeKind::Mul);
}

// Only integer exponents move a factor: y·x^(−2) gives (y, x^2), while x^(−1/2) stays in the
// numerator as it is written. Nothing is cancelled between the two lists.
std::pair<ExprId, ExprId> split_fraction(ExprPool& pool, ExprId e) {
  std::vector<ExprId> num, den;
  static const BigInt kMaxExponent(int64_t{4294967295});
  for (ExprId f : flatten_factors(pool, e)) {
    if (const auto* p = pool.node(f).get_if<PowNode>()) {
      const std::optional<BigInt> n = integer_value(pool, p->exponent);
      // A factor to the power 0 counts as 1 and its base is dropped, without asking whether that
      // base is zero.
      if (n && n->is_zero()) {
        num.push_back(pool.integer_i32(1));
        continue;
      }
      // A negative exponent whose size passes kMaxExponent is not flipped; the power falls through
      // to the numerator unchanged, so the product of the two parts still stands for e.
      if (n && n->sign() < 0 && -*n <= kMaxExponent) {
        den.push_back(pool.pow(p->base, pool.integer(-*n)));
        continue;
      }
    }
    num.push_back(f);
  }
  // An empty list becomes 1 and a single factor is returned bare, so no product node of fewer than
  // two factors is built. The list is moved from, so each may be passed only once.
  auto one_id = [&](std::vector<ExprId>& list) {
    if (list.empty()) return pool.integer_i32(1);
    if (list.size() == 1) return list[0];
    return pool.mul(std::move(list));
  };
  const ExprId n = one_id(num);
  return {n, one_id(den)};
}

// False covers both proven nonzero and undecided, so it cannot justify dividing by e.
bool is_zero_simplified(ExprPool& pool, ExprId e, Budget* budget) {
  return decide_zero(e, pool, budget).truth == Truth::True;
}

std::optional<LeadingTerm> leading_series_term(ExprPool& pool, ExprId e, ExprId var, ExprId point,
                                               ExpansionOrders orders, Budget* budget) {
  // The second round expands afresh to the longer order and tests again from the lowest
  // coefficient. It is reached only when every coefficient of the first was proven zero; an
  // undecided one ends the search at once.
  for (uint32_t order : {orders.first, orders.last}) {
    const SeriesCoefficients s = series_coefficients(pool, e, var, point, order, budget);
    for (size_t i = 0; i < s.coefficients.size(); ++i) {
      const Truth zero = decide_zero(s.coefficients[i], pool, budget).truth;
      if (zero == Truth::True) continue;
      // A coefficient that may be zero cannot lead.
      if (zero == Truth::Unknown) return std::nullopt;
      // The exponent counts from the expansion's start: with start −2 and two coefficients proven
      // zero before this one, i is 2 and the exponent 0.
      return LeadingTerm{s.coefficients[i], int64_t{s.start} + static_cast<int64_t>(i)};
    }
  }
  return std::nullopt;
}

ExprId written_with_exponentials(ExprPool& pool, ExprId e, ExprId var, ExponentialRewrite what, Budget* budget) {
  // Subtrees free of the variable are handed back whole, so a constant such as 2^(1/2) keeps its
  // form even when roots are asked for.
  Dependence on_var(pool, var, budget);
  auto whole = [&](ExprId id) { return on_var.depends(id) ? kept_whole(pool, id) : std::optional<ExprId>(id); };
  auto finish = [&](RebuildFrame& f) -> ExprId {
    const std::vector<ExprId>& kids = f.new_kids;
    if (f.node->kind() == NodeKind::Pow) {
      // The children are already rewritten here, so the tests below read the new base and
      // exponent, and nested powers are converted from the inside out.
      const ExprId b = kids[0], x = kids[1];
      const std::optional<BigRat> r = rational_value(pool, x);
      const bool root = what.roots && r && !r->is_integer() && on_var.depends(b);
      // x^a with a free of x but no number: differentiation has no power
      // rule for it, and a·x^(a − 1) is exp(a·log x)'s derivative anyway.
      const bool symbolic =
          !r && on_var.depends(b) && (what.powers_of_unknown_sign || known_sign(pool, x, budget).has_value());
      if (on_var.depends(x) || root || symbolic) {
        return pool.func(FunctionHead::Exp, {pool.mul({x, pool.func(FunctionHead::Log, {b})})});
      }
      return pool.pow(b, x);
    }
    const ExprId rebuilt = f.rebuilt(pool);
    if (!what.calls || f.node->kind() != NodeKind::Func) return rebuilt;
    const PrimitiveRow* row = builtin_row(pool.function_head(rebuilt));
    if (row == nullptr || row->exponential_form == nullptr || !on_var.depends(rebuilt)) return rebuilt;
    return row->exponential_form(kids, pool);
  };
  return rewrite_bottom_up(pool, e, whole, finish, budget);
}

// Continuity at v is not asked here: the result is the value of e at v, and whether that is also
// the limit is for the caller to settle first.
ExprId substitute_simplify(ExprPool& pool, ExprId e, ExprId x, ExprId v, Budget* budget) {
  return tidy_limit_value(pool, simplified(pool, substitute(pool, e, {{x, v}}, budget), budget), budget);
}

// The quotient is formed as a·b^(−1) with no zero test of b, so that question belongs to the
// caller.
ExprId quotient_simplify(ExprPool& pool, ExprId a, ExprId b, Budget* budget) {
  return simplified(pool, pool.mul({a, pool.pow(b, pool.integer_i32(-1))}), budget);
}

namespace {

// A factor's sign at generic values of its parameters: the proven one, else
// +1 for an even power of a base in symbols that the domains prove real
// (a² for a real a: 0 only at a = 0).
std::optional<int8_t> generic_factor_sign(ExprPool& pool, ExprId f, Budget* budget) {
  if (const std::optional<int8_t> s = decide_sign(f, pool, budget); s && *s != 0) return s;
  const auto* p = pool.node(f).get_if<PowNode>();
  if (p == nullptr) return std::nullopt;
  const std::optional<BigInt> n = integer_value(pool, p->exponent);
  // Negative even exponents pass too, since a^(−2) is positive wherever a real a is not 0.
  if (!n || !n->is_even() || n->is_zero()) return std::nullopt;
  // The base must hold a symbol other than the infinity one: without a parameter there are no
  // generic values to appeal to, and a constant that decide_sign left open stays open.
  const bool parameter = search_dag(pool, p->base, [](ExprId, const ExprNode& node) {
    const auto* sym = node.get_if<SymbolNode>();
    return sym != nullptr && sym->name != kInfinityName ? SearchAnswer::Found : SearchAnswer::Look;
  });
  if (!parameter || !proven_real(pool, p->base)) return std::nullopt;
  return int8_t{1};
}

}  // namespace

std::optional<int8_t> known_sign(ExprPool& pool, ExprId e, Budget* budget) {
  if (const std::optional<int8_t> s = decide_sign(e, pool, budget)) {
    // A proven zero ends the question here, before the factors could give it a generic sign.
    if (*s == 0) return std::nullopt;
    return s;
  }
  // Nested products are read as one list: no recursion on their depth.
  int8_t sign = 1;
  // For −3·a^2 with a real, the factors give −1 and +1, so the sign is −1. One factor without a
  // sign leaves the whole product without one.
  for (ExprId f : flatten_factors(pool, e)) {
    const std::optional<int8_t> s = generic_factor_sign(pool, f, budget);
    if (!s) return std::nullopt;
    sign = static_cast<int8_t>(sign * *s);
  }
  return sign;
}

}  // namespace quorvane
