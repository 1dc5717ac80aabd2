// Logarithms of units A + B·y whose divisors sit above infinity: integrands
// made from (c·log(A + B·y))′ with A^2 − B^2·P constant, on curves of genus 1
// to 3, with algebraic parts and rational parts beside, each answered with
// exact data that is checked here independently (the derivative of the log
// through the field's inverse of A + B·y, not the closed form the method
// uses), and by algebraic_risch under the step "hyperelliptic_unit_log";
// and the integrands it must leave alone.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "core/algebra/alg_field.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/integrate/algebraic/integrate_algebraic.hpp"
#include "core/integrate/algebraic/unit_log.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

class UnitLogTest : public IntegrateTest {
 protected:
  ExprId integrand(const char* p, const char* b, const char* a) {
    return pool.add({e(a), pool.mul({e(b), pool.func("sqrt", {e(p)})})});
  }
};

struct UnitCase {
  const char* name;
  const char* p;
  const char* b;  // f_1, the coefficient of y
  const char* a;  // f_0
  const char* log_coefficient;
};

// f_1 = c·Λ (+ parts) with (log(A + B·y))′ = Λ·y: Λ = 3x^2/P for x^6 + 1
// (A = x^3, B = 1), 6x^2/P for 4x^6 − 3, 5x^2/P for x^6 + x (A = 2x^5 + 1,
// B = 2x^2, m = 5).
TEST_F(UnitLogTest, UnitLogarithmsAreFoundWithExactData) {
  const UnitCase cases[] = {
      {"asinh(x^3)/3", "x^6 + 1", "x^2/(x^6 + 1)", "0", "1/3"},
      {"the other sign", "x^6 + 1", "-x^2/(x^6 + 1)", "0", "-1/3"},
      {"asinh(x^2)/2, genus 1", "x^4 + 1", "x/(x^4 + 1)", "0", "1/2"},
      {"asinh(x^4)/4, genus 3", "x^8 + 1", "x^3/(x^8 + 1)", "0", "1/4"},
      {"leading coefficient 4", "4*x^6 - 3", "x^2/(4*x^6 - 3)", "0", "1/6"},
      // (3/5)·log(2x^5 + 1 + 2x^2·y) on x^6 + x: m = 5.
      {"two partial quotients", "x^6 + x", "3*x^2/(x^6 + x)", "0", "3/5"},
      // Beside it: (x/(x − 2))·y (finite poles of order 2 and a pole above
      // infinity) and a polynomial f_0.
      {"with algebraic and rational parts", "x^6 + x",
       "3*x^2/(x^6 + x) + (2*(x^6 + x)*(-2/(x - 2)^2) + (6*x^5 + 1)*x/(x - 2))/(2*(x^6 + x))",
       "x^2 + 1", "3/5"},
      // (x^3·y)′ beside: a polynomial multiple of y above infinity.
      {"algebraic part above infinity", "x^6 + 1", "x^2/(x^6 + 1) + (6*x^8 + 3*x^2)/(x^6 + 1)", "0", "1/3"},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QPoly p = qpoly(c.p);
    const std::vector<RatFn> f{ratfn(c.a), ratfn(c.b)};
    const std::optional<InfinityUnitLog> data = infinity_unit_log(p, f);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->log_coefficient.to_string(), c.log_coefficient);
    const AlgField k = AlgField::radical(2, p);
    const AlgField::Element unit{RatFn::from_poly(data->a), RatFn::from_poly(data->b)};
    // A^2 − B^2·P is a nonzero constant: the unit's norm.
    const AlgField::Element norm = k.mul(unit, AlgField::Element{RatFn::from_poly(data->a),
                                                                 RatFn::neg(RatFn::from_poly(data->b))});
    ASSERT_EQ(k.degree(norm), 0);
    EXPECT_EQ(qpoly_degree(norm[0].numerator()), 0);
    EXPECT_EQ(qpoly_degree(norm[0].denominator()), 0);
    const AlgField::Element log_derivative = k.mul(k.derivative(unit), *k.inv(unit));
    const AlgField::Element back = k.add(k.derivative(data->algebraic_part),
                                         k.mul(k.from_ratfn(RatFn::from_poly(QPoly{data->log_coefficient})),
                                               log_derivative));
    EXPECT_TRUE(k.eq(back, f));

    const ExprId integrand_id = integrand(c.p, c.b, c.a);
    const IntegrationAttempt attempt = integrate_algebraic(pool, integrand_id, x);
    const auto* done = std::get_if<IntegrationDone>(&attempt);
    ASSERT_NE(done, nullptr);
    // On a quartic the genus-1 method runs first and may answer as well.
    const std::string& rule = done->result.log.steps().back().rule;
    if (qpoly_degree(p) == 4 && rule == "genus1_elliptic_log") {
      SUCCEED();
    } else {
      EXPECT_EQ(rule, "hyperelliptic_unit_log");
    }
    EXPECT_TRUE(is_antiderivative(integrand_id, done->result.value)) << text(done->result.value);
  }
}

TEST_F(UnitLogTest, NothingWhereTheMethodDoesNotApply) {
  const UnitCase cases[] = {
      // ∞₊ − ∞₋ of no order within the caps: not decided, nothing.
      {"no Pell solution", "x^6 + x + 1", "x^2/(x^6 + x + 1)", "0", ""},
      {"odd degree", "x^5 + 1", "x^2/(x^5 + 1)", "0", ""},
      {"leading coefficient no square", "2*x^6 + 1", "x^2/(2*x^6 + 1)", "0", ""},
      {"degree 2 (genus 0)", "x^2 + 1", "1/(x^2 + 1)", "0", ""},
      // (x^3 + 1)^2·(x^2 + 2)
      {"repeated root", "x^8 + 2*x^6 + 2*x^5 + 4*x^3 + x^2 + 2", "x^2/(x^8 + 2*x^6 + 2*x^5 + 4*x^3 + x^2 + 2)", "0", ""},
      // Residues at the rational places over 0 as well.
      {"finite residues", "x^6 + 1", "1/(x*(x^6 + 1))", "0", ""},
      {"a rational part with a log", "x^6 + 1", "x^2/(x^6 + 1)", "1/x", ""},
      // No residues at all: a differential of the first kind.
      {"first kind", "x^6 + 1", "1/(x^6 + 1)", "0", ""},
      // The residues of x^2/y above infinity, and beside them a part that no
      // logarithm or algebraic function accounts for: second kind
      // (Chebyshev: ∫ x^4·sqrt(x^6 + 1) is not elementary) or first kind.
      {"second kind left over", "x^6 + 1", "x^2/(x^6 + 1) + x^4", "0", ""},
      {"first kind left over", "x^6 + 1", "(x^2 + 1)/(x^6 + 1)", "0", ""},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RatFn> f{ratfn(c.a), ratfn(c.b)};
    EXPECT_FALSE(infinity_unit_log(qpoly(c.p), f).has_value());
    EXPECT_FALSE(unit_log_answer(pool, qpoly(c.p), f, x).has_value());
  }
}

TEST_F(UnitLogTest, TheCallersWorkLimitEndsTheIntegration) {
  Budget budget(20);
  EXPECT_THROW(unit_log_answer(pool, qpoly("x^6 + 1"), {RatFn(), ratfn("x^2/(x^6 + 1)")}, x, &budget),
               LimitExceeded);
}

}  // namespace
}  // namespace quorvane
