#include "core/integrate/nonelementary.hpp"

#include "core/diff/diff.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/predicates.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// k of Pow(b, k) for a negative Integer k fitting 64 bits.
bool is_negative_integer_power(const ExprPool& pool, const ExprNode& n) {
  const auto* p = n.get_if<PowNode>();
  if (p == nullptr) return false;
  const std::optional<int64_t> k = integer_exponent(pool, p->exponent);
  return k && *k < 0;
}

// A call of one argument whose row marks it non-elementary over a polynomial.
bool is_special_call(const ExprPool& pool, ExprId id) {
  const PrimitiveRow* row = builtin_row(pool.function_head(id));
  return row != nullptr && row->integral.over_polynomial_nonelementary && pool.node(id).as<FuncNode>().args.size() == 1;
}

// A polynomial in form only, such as x^0 or (x + 1)² − x² − 2·x, is a
// constant: a special function over it proves nothing. Only a derivative
// proven zero counts; an undecided one keeps the polynomial.
bool is_constant_in_fact(ExprPool& pool, ExprId b, ExprId x) {
  try {
    return decide_zero(diff(b, x, pool).value, pool).truth == Truth::True;
  } catch (const DiffError&) {
    return false;
  }
}

// u = a·x + b with a proven nonzero: with a zero in disguise
// ((log(4) − 2·log(2))·x + 2, 0·x + 1) u is a constant, and a logarithm or
// special function of a constant proves nothing.
bool is_linear_in_fact(ExprPool& pool, ExprId u, ExprId x) {
  const std::optional<std::pair<ExprId, ExprId>> ab = linear_coefficients(pool, u, x);
  return ab && decide_zero(ab->first, pool).truth == Truth::False;
}

}  // namespace

std::optional<std::string> logarithmic_integral_check(ExprPool& pool, ExprId g, ExprId x) {
  const ExprNode& n = pool.node(g);
  if (!is_negative_integer_power(pool, n)) return std::nullopt;
  const ExprId b = n.as<PowNode>().base;
  const std::optional<ExprId> u = unary_call_arg(pool, b, FunctionHead::Log);
  if (!u || !is_linear_in_fact(pool, *u, x)) return std::nullopt;
  return "1/" + message_text(pool, b) + " is the logarithmic integral li, which is not elementary (Liouville's theorem)";
}

std::optional<std::string> special_function_check(ExprPool& pool, ExprId f, ExprId x) {
  const auto* m = pool.node(f).get_if<MulNode>();
  if (m == nullptr) return std::nullopt;
  Dependence on_x(pool, x);
  std::optional<std::string> special;
  std::optional<std::string> li;
  bool polynomial_denominator = false;
  for (ExprId factor : m->factors) {
    if (on_x.free_of(factor)) {
      // A constant factor zero in disguise (√6 − √2·√3) makes the integrand
      // 0: only one proven nonzero lets the verdict stand.
      if (decide_zero(factor, pool).truth != Truth::False) return std::nullopt;
      continue;
    }
    const ExprNode& n = pool.node(factor);
    if (is_special_call(pool, factor) && is_linear_in_fact(pool, n.as<FuncNode>().args[0], x)) {
      if (special) return std::nullopt;
      special = message_text(pool, factor);
      continue;
    }
    if (!is_negative_integer_power(pool, n)) return std::nullopt;
    if (std::optional<std::string> text = logarithmic_integral_check(pool, factor, x)) {
      if (li) return std::nullopt;
      li = std::move(text);
      continue;
    }
    const ExprId b = n.as<PowNode>().base;
    if (on_x.free_of(b) || !is_polynomial_in(pool, b, on_x) ||
        is_constant_in_fact(pool, b, x)) {
      return std::nullopt;
    }
    polynomial_denominator = true;
  }
  // Each verdict is proven for its own shape only: a logarithm beside the
  // special call (exp(x)/log(x)), or a polynomial denominator beside the
  // logarithm (2/(x·log(x)) is 2·log(log(x))′), leaves the check silent.
  if (special && polynomial_denominator && !li) {
    return *special +
           " divided by a polynomial gives a special-function integral (Ei/Si/Ci/Shi/Chi), which is not elementary "
           "(Liouville's theorem)";
  }
  if (li && !special && !polynomial_denominator) return li;
  return std::nullopt;
}

}  // namespace quorvane
