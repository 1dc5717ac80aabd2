/*
 * Builds the derivative of a numeric power, as one product when the factors commute and as a
 * bounded sum of ordered products when they do not. Two guards throw when a non-commutative
 * variable or argument would make the commutative rules give a wrong answer.
 */
#include "core/diff/rational.hpp"

#include <vector>

#include "core/diff/diff_error.hpp"
#include "core/kernel/search.hpp"

namespace quorvane {

std::optional<ExprId> power_derivative(ExprPool& pool, ExprId base, const BigRat& q, ExprId db) {
  if (pool.is_commutative(base) || pool.is_commutative(db)) {
    // Nothing is expanded here, so q may be a fraction or of any size.
    return pool.mul({rational_to_expr(pool, q), pool.pow(base, rational_to_expr(pool, q - BigRat::from_i64(1))), db});
  }
  if (!q.is_integer()) return std::nullopt;
  const BigInt numerator = q.numerator();
  if (!numerator.fits_i64()) return std::nullopt;
  const int64_t n = numerator.to_i64();
  // This bound also keeps the negation of n below from overflowing.
  if (n > kMaxExpandedPower || n < -kMaxExpandedPower) return std::nullopt;
  if (n == 0) return pool.integer_i64(0);
  const int64_t count = n < 0 ? -n : n;
  auto power = [&](int64_t k) { return k == 1 ? base : pool.pow(base, pool.integer_i64(k)); };
  std::vector<ExprId> terms;
  terms.reserve(static_cast<size_t>(count));
  for (int64_t k = 0; k < count; ++k) {
    if (n > 0) {
      std::vector<ExprId> factors;
      if (k > 0) factors.push_back(power(k));
      factors.push_back(db);
      // Factors of exponent zero are left out: n = 3 gives db·b², b·db·b and b²·db.
      if (count - 1 - k > 0) factors.push_back(power(count - 1 - k));
      terms.push_back(factors.size() == 1 ? factors[0] : pool.mul(std::move(factors)));
    } else {
      // For n = −2 the terms are −b^−1·db·b^−2 and −b^−2·db·b^−1; the exponents of b add up to n −
      // 1 in each.
      terms.push_back(pool.mul({pool.integer_i64(-1), power(-(k + 1)), db, power(-(count - k))}));
    }
  }
  return terms.size() == 1 ? terms[0] : pool.add(std::move(terms));
}

void require_commutative_variable(const ExprPool& pool, ExprId var) {
  const auto* s = pool.node(var).get_if<SymbolNode>();
  // An id that is not a symbol passes without an error.
  if (s != nullptr && !pool.is_commutative(var)) throw_non_commutative_variable(s->name);
}

void require_commutative_arguments(const ExprPool& pool, const FuncNode& call, ExprId var) {
  for (ExprId a : call.args) {
    if (pool.is_commutative(a)) continue;
    const bool holds = search_dag(pool, a, [&](ExprId id, const ExprNode&) {
      return id == var ? SearchAnswer::Found : SearchAnswer::Look;
    });
    if (holds) throw_non_commutative_argument(call.name);
  }
}

}  // namespace quorvane
