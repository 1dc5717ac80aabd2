/*
 * Solves the recurrence by the number of coefficients: one root from a division at order 1, two
 * roots from the quadratic formula at order 2. The constants are then fitted to the initial values
 * and the result goes through the simplifier. Within each order the count of initial values is
 * checked first, then the leading coefficient, so a call wrong in both ways reports the count.
 */
#include "core/sum/linear_recurrence.hpp"

#include <string>
#include <vector>

#include "core/errors/area_error.hpp"
#include "core/kernel/queries.hpp"
#include "core/sum/characteristic_roots.hpp"

namespace quorvane {

namespace {

[[noreturn]] void unsupported_order(size_t order) {
  throw LinearRecurrenceError(LinearRecurrenceErrorKind::UnsupportedOrder,
                              "recurrence order " + std::to_string(order) + " is not supported (max 2)");
}

// An order within the maximum that is refused for another reason says that
// reason ("(max 2)" would send the caller looking for an order it did not
// pass).
[[noreturn]] void unsupported_order(size_t order, const char* cause) {
  throw LinearRecurrenceError(LinearRecurrenceErrorKind::UnsupportedOrder,
                              "recurrence order " + std::to_string(order) + " is not supported: " + cause);
}

void require_count(size_t expected, size_t got) {
  if (expected == got) return;
  throw LinearRecurrenceError(LinearRecurrenceErrorKind::InitialValueCount,
                              "expected " + std::to_string(expected) + " initial value(s), got " + std::to_string(got));
}

ExprId minus(ExprPool& pool, ExprId e) { return pool.mul({e, pool.integer_i64(-1)}); }

}  // namespace

ExprId solve_homogeneous_recurrence(ExprPool& pool, ExprId n, std::span<const BigRat> c,
                                    std::span<const ExprId> initials, Budget* budget) {
  // Zero or one coefficient both count as order 0; returning here also keeps size() − 1 below from
  // wrapping.
  if (c.size() < 2) unsupported_order(0);
  if (c.size() == 2) {
    require_count(1, initials.size());
    if (c[1].is_zero()) unsupported_order(1, "its leading coefficient is 0");
    // The root of c_0 + c_1·r = 0 is r = −c_0/c_1: coefficients {−3, 1} give r = 3 and a(0)·3^n.
    BigRat r = c[0];
    r /= c[1];
    r.negate();
    if (r.is_one()) return simplified_value(pool, initials[0], budget);
    return simplified_value(pool, pool.mul({initials[0], pool.pow(rational_to_expr(pool, r), n)}), budget);
  }
  if (c.size() > 3) unsupported_order(c.size() - 1);
  require_count(2, initials.size());
  if (c[2].is_zero()) unsupported_order(2, "its leading coefficient is 0");
  // The span holds the lowest shift first, so the order is reversed for the root finder.
  const std::vector<BigRat> highest_first{c[2], c[1], c[0]};
  const std::optional<QuadraticRoots> roots = quadratic_char_roots(pool, highest_first, budget);
  // The refusal throws, so roots holds a value from here on.
  if (!roots) unsupported_order(2, "its characteristic roots are complex");
  const ExprId a0 = initials[0];
  const ExprId a1 = initials[1];
  if (roots->double_root) {
    // A double root is −c_1/(2·c_2): {9, −6, 1} gives r = 3, and a(0) = 1, a(1) = 6 then give B =
    // 1, so a(n) = 3^n + n·3^n.
    BigRat r = c[1];
    r /= c[2];
    r /= BigRat::from_i64(-2);
    // Must come before B is formed, which divides by r.
    if (r.is_zero()) unsupported_order(2, "its characteristic polynomial has the double root 0");
    const ExprId root = rational_to_expr(pool, r);
    // B = (a(1) − a(0)·r)/r
    const ExprId b = expr_quotient(pool, simplified_value(pool, pool.add({a1, minus(pool, pool.mul({a0, root}))}), budget),
                                   root);
    if (r.is_one()) return simplified_value(pool, pool.add({a0, pool.mul({b, n})}), budget);
    const ExprId power = pool.pow(root, n);
    return simplified_value(pool, pool.add({pool.mul({a0, power}), pool.mul({b, n, power})}), budget);
  }
  const ExprId r1 = roots->r1;
  const ExprId r2 = roots->r2;
  // r1 − r2 is the square root of the discriminant, which the simplifier
  // would not find from the difference of the two roots.
  const ExprId delta = roots->root_of_discriminant;
  // A and B solve A + B = a(0) and A·r1 + B·r2 = a(1). With r1 = 3, r2 = 2, a(0) = 0 and a(1) = 1,
  // delta is 1, A = 1 and B = −1, giving 3^n − 2^n.
  const ExprId a_coeff = expr_quotient(
      pool, simplified_value(pool, pool.add({a1, minus(pool, simplified_value(pool, pool.mul({a0, r2}), budget))}), budget), delta);
  const ExprId b_coeff = expr_quotient(
      pool, simplified_value(pool, pool.add({simplified_value(pool, pool.mul({a0, r1}), budget), minus(pool, a1)}), budget), delta);
  return simplified_value(pool,
                    pool.add({simplified_value(pool, pool.mul({a_coeff, pool.pow(r1, n)}), budget),
                              simplified_value(pool, pool.mul({b_coeff, pool.pow(r2, n)}), budget)}),
                    budget);
}

}  // namespace quorvane
