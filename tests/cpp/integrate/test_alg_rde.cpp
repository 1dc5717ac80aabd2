// The Risch equation over an algebraic function field: equations made from
// a known y (g = y′ + f·y) are solved and the answer satisfies the equation
// exactly, over a quadratic field and the quartic field of √p + √q; zero,
// unreduced and out-of-ansatz right sides.
#include <gtest/gtest.h>

#include <vector>

#include "core/integrate/risch/alg_rde.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane {
namespace {

using namespace test;
using Element = AlgField::Element;

RatFn rf(QPoly n, QPoly d = qp_int({1})) { return RatFn(std::move(n), std::move(d)); }

Element lhs(const AlgField& k, const RatFn& f, const Element& y) {
  return k.add(k.derivative(y), k.mul(k.from_ratfn(f), y));
}

// θ^4 − 2(p + q)θ^2 + (p − q)^2 for θ = √p + √q, p = x, q = x + 1.
AlgField compositum() { return AlgField({qp_int({1}), {}, qp_int({-2, -4}), {}, qp_int({1})}); }

TEST(AlgRde, EquationsMadeFromAKnownSolutionAreSolved) {
  struct Case {
    AlgField field;
    RatFn f;
    Element y;
    bool unique;  // y′ + f·y = 0 has no nonzero solution in the field
  };
  const AlgField sqrt_x3 = AlgField::radical(2, qp_int({1, 0, 0, 1}));
  const Case cases[] = {
      // Polynomial coefficients, f = 0 (the integral of g).
      {sqrt_x3, RatFn(), Element{rf(qp_int({0, 1})), rf(qp_int({2, 0, 1}))}, false},
      // f = k·η′ as the exponential equation passes it, with a denominator
      // the power basis brings (y′ has 1/(x^3 + 1)).
      {sqrt_x3, rf(qp_int({0, 3})), Element{RatFn(), rf(qp_int({1, 1}), qp_int({1, 0, 0, 1}))}, true},
      // A rational f whose pole y must carry; c/x solves the homogeneous
      // equation.
      {sqrt_x3, rf(qp_int({1}), qp_int({0, 1})), Element{rf(qp_int({3}), qp_int({0, 1})), rf(qp_int({0, 0, 1}))},
       false},
      // The quartic field: every power of θ used.
      {compositum(), rf(qp_int({2})),
       Element{rf(qp_int({1})), rf(qp_int({0, 1})), RatFn(), rf(qp_int({-1, 0, 2}))}, true},
  };
  for (const Case& c : cases) {
    const Element g = lhs(c.field, c.f, c.y);
    const auto y = solve_alg_rde(c.field, c.f, g);
    ASSERT_TRUE(y.has_value());
    EXPECT_TRUE(c.field.eq(lhs(c.field, c.f, *y), g));
    if (c.unique) {
      EXPECT_TRUE(c.field.eq(*y, c.y));
    }
  }
}

TEST(AlgRde, ZeroUnreducedAndOutOfReachRightSides) {
  const AlgField k = AlgField::radical(2, qp_int({0, 1, 0, 1}));
  const RatFn f = rf(qp_int({1}));
  // g = 0: zero.
  const auto zero = solve_alg_rde(k, f, Element{});
  ASSERT_TRUE(zero.has_value());
  EXPECT_TRUE(k.is_zero(*zero));
  // g written with θ^2 unreduced is the same element as its reduction.
  const Element y{rf(qp_int({1, 1}))};
  const Element g = lhs(k, f, y);
  Element unreduced = g;
  unreduced.resize(3);
  unreduced[0] = RatFn::sub(unreduced[0], rf(qp_int({0, 1, 0, 1})));
  unreduced[2] = RatFn::constant(1);
  ASSERT_TRUE(k.eq(k.reduce(unreduced), g));
  const auto from_unreduced = solve_alg_rde(k, f, unreduced);
  ASSERT_TRUE(from_unreduced.has_value());
  EXPECT_TRUE(k.eq(*from_unreduced, y));
  // A numerator of degree 7 lies beyond the ansatz: absent, though y exists.
  const Element far{rf(qp_int({0, 0, 0, 0, 0, 0, 0, 1}))};
  EXPECT_FALSE(solve_alg_rde(k, f, lhs(k, f, far)).has_value());
  // y′ = 1/x has no solution in the field: its integral is log(x).
  EXPECT_FALSE(solve_alg_rde(k, RatFn(), Element{rf(qp_int({1}), qp_int({0, 1}))}).has_value());
}

}  // namespace
}  // namespace quorvane
