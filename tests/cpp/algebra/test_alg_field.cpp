// Algebraic function fields: the radical y^2 = x by hand, the derivation's
// Leibniz rule and the curve equation on random elements, and the failures.
#include <gtest/gtest.h>

#include <string>

#include "tests/cpp/support/field_fixtures.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane {
namespace {

using namespace test;
using Element = AlgField::Element;

RatFn rf(QPoly n, QPoly d = qp_int({1})) { return RatFn(std::move(n), std::move(d)); }

TEST(AlgField, SquareRootOfX) {
  const AlgField k = AlgField::radical(2, qp_int({0, 1}));
  const Element q = k.extension().modulus();
  EXPECT_EQ(q, (Element{rf(qp_int({0, -1})), RatFn(), RatFn::constant(1)}));
  // dy/dx = y / (2x).
  const Element dy{RatFn(), rf(qp_int({1}), qp_int({0, 2}))};
  EXPECT_EQ(k.dy(), dy);
  const Element y = AlgField::gen();
  EXPECT_EQ(k.derivative(y), dy);
  EXPECT_EQ(k.mul(y, y), k.from_ratfn(rf(qp_int({0, 1}))));
  EXPECT_EQ(*k.pow(y, -1), (Element{RatFn(), rf(qp_int({1}), qp_int({0, 1}))}));
  EXPECT_EQ(*k.pow(y, 0), k.one());
  EXPECT_FALSE(k.pow(Element{}, -1).has_value());
  EXPECT_EQ(*k.pow(y, 5), k.mul(k.from_ratfn(rf(qp_int({0, 0, 1}))), y));
  const RatFn c = rf(qp_int({1, 3}), qp_int({2, 0, 1}));
  EXPECT_EQ(k.derivative(k.from_ratfn(c)), k.from_ratfn(RatFn::derivative(c)));
  EXPECT_EQ(k.from_ratfn(RatFn()), Element{});
  EXPECT_EQ(k.degree(y), 1);
  EXPECT_EQ(k.degree(Element{}), -1);
}

TEST(AlgField, ConstructionFailures) {
  // y^2 is not squarefree.
  EXPECT_EQ(testing::contract_message([] { AlgField k({{}, {}, qp_int({1})}); }),
            "q is separable (squarefree, char 0): q_y is invertible mod q");
  EXPECT_EQ(testing::contract_message([] { AlgField k({{}, qp_int({0})}); }), "division by the zero polynomial");
  EXPECT_THROW(AlgField::radical(0, qp_int({1})), ContractViolation);
}

// d/dx is a derivation (Leibniz, additive), and applied to q(x, y) = 0 as an
// identity it gives zero: the derivative of y^n equals that of P in y^n = P.
TEST(AlgField, DerivationIdentities) {
  RandomRationals r(555);
  const RadicalInstance radical;
  const CurveInstance curve;
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE("seed 555, trial " + std::to_string(trial));
    for (const AlgField* k : {&radical.field, &curve.field}) {
      const Element a = random_alg_element(*k, r, 1), b = random_alg_element(*k, r, 1);
      EXPECT_EQ(k->derivative(k->mul(a, b)), k->add(k->mul(k->derivative(a), b), k->mul(a, k->derivative(b))));
      EXPECT_EQ(k->derivative(k->add(a, b)), k->add(k->derivative(a), k->derivative(b)));
    }
  }
  const QPoly p = qp_int({1, -1, 0, 2});
  const AlgField cube = AlgField::radical(3, p);
  const Element y3 = *cube.pow(AlgField::gen(), 3);
  EXPECT_EQ(y3, cube.from_ratfn(RatFn::from_poly(p)));
  EXPECT_EQ(cube.derivative(y3), cube.from_ratfn(RatFn::from_poly(qpoly_derivative(p))));
}

}  // namespace
}  // namespace quorvane
