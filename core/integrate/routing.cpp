#include "core/integrate/routing.hpp"

#include <algorithm>
#include <optional>

#include "core/integrate/predicates.hpp"
#include "core/integrate/risch/tower_radical.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/search.hpp"
#include "core/risch/theta_terms.hpp"

namespace quorvane {

namespace {

// Runs one search whose finds all depend on x: a node free of x is settled
// at once.
template <class Decide>
bool search_dependent(const ExprPool& pool, ExprId f, ExprId x, Decide&& decide) {
  (void)pool.node(x);
  FreeOfVarMemo memo;
  return search_dag(pool, f, [&](ExprId id, const ExprNode& n) {
    if (free_of_var_memo(pool, id, x, memo)) return SearchAnswer::Absent;
    return decide(id, n, memo);
  });
}

bool is_rational_node(const ExprPool& pool, ExprId id) { return pool.kind(id) == NodeKind::Rational; }

// log(u) with u depending on x.
bool is_log_call(const ExprPool& pool, ExprId id, ExprId x, FreeOfVarMemo& memo) {
  const std::optional<ExprId> u = unary_call_arg(pool, id, FunctionHead::Log);
  return u && !free_of_var_memo(pool, *u, x, memo);
}

// The Mul rule of needs_exp_case on one product's factors.
bool product_needs_exp_case(const ExprPool& pool, const MulNode& m, ExprId x, FreeOfVarMemo& memo) {
  bool exp_linear = false;
  bool exp_nonlinear = false;
  for (ExprId f : m.factors) {
    // A power of an exponential (exp(x)^2): no rule takes it.
    if (const auto* p = pool.node(f).get_if<PowNode>()) {
      const std::optional<ExprId> inner = unary_call_arg(pool, p->base, FunctionHead::Exp);
      if (inner && !free_of_var_memo(pool, *inner, x, memo)) return true;
    }
    const std::optional<ExprId> eta = unary_call_arg(pool, f, FunctionHead::Exp);
    if (!eta || free_of_var_memo(pool, *eta, x, memo)) continue;
    const std::optional<uint32_t> d = monomial_degree(pool, *eta, x);
    // Two exponentials in one product (exp(x)·exp(x/2)): no rule takes it.
    if (d && *d < 2 && exp_linear) return true;
    (d && *d < 2 ? exp_linear : exp_nonlinear) = true;
  }
  if (exp_nonlinear) return true;
  if (!exp_linear) return false;
  // The other factors matter only beside exp(a·x + b).
  uint32_t max_degree = 0;
  bool negative_power = false;
  bool radical = false;
  bool linear_not_x = false;
  for (ExprId f : m.factors) {
    if (unary_call_arg(pool, f, FunctionHead::Exp)) continue;
    if (const std::optional<uint32_t> d = monomial_degree(pool, f, x)) {
      max_degree = std::max(max_degree, *d);
      // The rules take exp(x) times x itself only: x + c is the Risch
      // driver's, whatever the constant (sqrt(2) included).
      linear_not_x = linear_not_x || (*d == 1 && f != x);
    } else if (const auto* p = pool.node(f).get_if<PowNode>()) {
      const std::optional<int64_t> k = integer_exponent(pool, p->exponent);
      if (k && *k < 0 && !free_of_var_memo(pool, p->base, x, memo)) negative_power = true;
    } else if (pool.kind(f) == NodeKind::Mul && !free_of_var_memo(pool, f, x, memo)) {
      // A nested product (the parser's (x − 1)/x²) that is no monomial: the
      // rules take none.
      negative_power = true;
    }
    radical = radical || has_radical_of_var(pool, f, x);
  }
  return max_degree >= 2 || negative_power || radical || linear_not_x;
}

}  // namespace

bool needs_exp_case(const ExprPool& pool, ExprId f, ExprId x) {
  return search_dependent(pool, f, x, [&](ExprId id, const ExprNode& n, FreeOfVarMemo& memo) {
    switch (n.kind()) {
      case NodeKind::Add:
      case NodeKind::Pow:
        return SearchAnswer::Look;
      case NodeKind::Func: {
        const std::optional<ExprId> eta = unary_call_arg(pool, id, FunctionHead::Exp);
        if (!eta || free_of_var_memo(pool, *eta, x, memo)) return SearchAnswer::Absent;
        const std::optional<uint32_t> d = monomial_degree(pool, *eta, x);
        return d && *d <= 1 ? SearchAnswer::Absent : SearchAnswer::Found;
      }
      case NodeKind::Mul:
        return product_needs_exp_case(pool, n.as<MulNode>(), x, memo) ? SearchAnswer::Found : SearchAnswer::Look;
      default:
        return SearchAnswer::Absent;
    }
  });
}

bool needs_log_case(const ExprPool& pool, ExprId f, ExprId x) {
  return search_dependent(pool, f, x, [&](ExprId, const ExprNode& n, FreeOfVarMemo& memo) {
    switch (n.kind()) {
      case NodeKind::Add:
        return SearchAnswer::Look;
      case NodeKind::Pow: {
        const auto& p = n.as<PowNode>();
        const std::optional<int64_t> k = integer_exponent(pool, p.exponent);
        return is_log_call(pool, p.base, x, memo) && k && *k >= 2 ? SearchAnswer::Found : SearchAnswer::Look;
      }
      case NodeKind::Mul: {
        const auto& factors = n.as<MulNode>().factors;
        const auto logs = std::count_if(factors.begin(), factors.end(),
                                        [&](ExprId g) { return is_log_call(pool, g, x, memo); });
        // log(x)·log(x) is log(x)² written as a product.
        if (logs >= 2) return SearchAnswer::Found;
        if (logs == 1) {
          for (ExprId g : factors) {
            if (!free_of_var_memo(pool, g, x, memo) && !is_log_call(pool, g, x, memo)) return SearchAnswer::Found;
          }
        }
        return SearchAnswer::Look;
      }
      default:
        return SearchAnswer::Absent;
    }
  });
}

namespace {

// A sqrt call or a Rational power whose radicand depends on x, through sums,
// products and bases of powers and, with `through_calls`, the arguments of
// every call (a sqrt call of any arity counting then).
bool has_radical(const ExprPool& pool, ExprId f, ExprId x, bool through_calls) {
  return search_dependent(pool, f, x, [&](ExprId id, const ExprNode& n, FreeOfVarMemo&) {
    switch (n.kind()) {
      case NodeKind::Add:
      case NodeKind::Mul:
        return SearchAnswer::Look;
      case NodeKind::Func:
        // The node depends on x, so its arguments do.
        if (through_calls) {
          return pool.function_head(id) == FunctionHead::Sqrt ? SearchAnswer::Found : SearchAnswer::Look;
        }
        return unary_call_arg(pool, id, FunctionHead::Sqrt) ? SearchAnswer::Found : SearchAnswer::Absent;
      case NodeKind::Pow:
        // A Rational exponent is constant, so the base is what depends on x;
        // another exponent is not searched.
        return is_rational_node(pool, n.as<PowNode>().exponent) ? SearchAnswer::Found : SearchAnswer::LookFirst;
      default:
        return SearchAnswer::Absent;
    }
  });
}

}  // namespace

bool has_radical_of_var(const ExprPool& pool, ExprId f, ExprId x) { return has_radical(pool, f, x, false); }

bool has_variable_radical(const ExprPool& pool, ExprId f, ExprId x) { return has_radical(pool, f, x, true); }

bool has_cbrt_of_var(const ExprPool& pool, ExprId f, ExprId x) {
  return search_dependent(pool, f, x, [&](ExprId, const ExprNode& n, FreeOfVarMemo&) {
    switch (n.kind()) {
      case NodeKind::Add:
      case NodeKind::Mul:
        return SearchAnswer::Look;
      case NodeKind::Pow:
        return SearchAnswer::LookFirst;
      case NodeKind::Func: {
        const auto& call = n.as<FuncNode>();
        if (call.args.size() != 1) return SearchAnswer::Absent;
        return call.name == "cbrt" ? SearchAnswer::Found : SearchAnswer::LookFirst;
      }
      default:
        return SearchAnswer::Absent;
    }
  });
}

IntegrationRoute integration_route(const ExprPool& pool, ExprId f, ExprId x) {
  if (needs_exp_case(pool, f, x) || needs_log_case(pool, f, x) || find_tower_radical(pool, f, x)) {
    return IntegrationRoute::RischTower;
  }
  if (has_variable_radical(pool, f, x) || has_cbrt_of_var(pool, f, x)) return IntegrationRoute::Algebraic;
  return IntegrationRoute::Elementary;
}

}  // namespace quorvane
