// Van Hoeij integral bases: the pure-radical shortcut, the refusals, and on
// curves that are radical curves in disguise (y moved by a polynomial in x,
// so the shortcut does not apply and the improvements need combinations of
// earlier elements) the basis discriminant equal to that of the radical
// model's basis, the minimal one, with every element integral.
#include <gtest/gtest.h>

#include "core/curves/van_hoeij.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane {
namespace {

using test::qp_int;
using test::qpoly_text;

// The coefficients in y of (y + s(x))^n − P(x).
CurveModulus shifted_radical(uint32_t n, const QPoly& p, const QPoly& s) {
  CurveModulus f(n + 1);
  for (uint32_t j = 0; j <= n; ++j) {
    // C(n, j)·s^(n−j)
    f[j] = qpoly_scale(qpoly_pow(s, n - j), BigRat(BigInt::binomial(n, j)));
  }
  f[0] = qpoly_sub(f[0], p);
  return f;
}

// det(Tr(b_i·b_j)) = disc(1, y, …)·Π (y-leading coefficient of b_i)^2 for a
// triangular basis; its monic form.
QPoly basis_discriminant(const CurveModulus& f, const std::vector<FunctionFieldElement>& basis) {
  RatFn scale = RatFn::constant(1);
  for (size_t i = 0; i < basis.size(); ++i) {
    EXPECT_EQ(basis[i].size(), i + 1) << "element " << i << " is not of y-degree " << i;
    scale = RatFn::mul(scale, RatFn::mul(basis[i].back(), basis[i].back()));
  }
  const RatFn d = RatFn::mul(RatFn::from_poly(row_echelon_qx(f)), scale);
  EXPECT_TRUE(d.is_polynomial()) << "basis discriminant not a polynomial";
  return qpoly_monic(d.numerator());
}

TEST(VanHoeijIntegralBasis, DisguisedRadicalCurvesReachTheMinimalDiscriminant) {
  const QPoly x = qp_int({0, 1});
  struct Case {
    const char* name;
    uint32_t n;
    QPoly p, s;
  };
  const std::vector<Case> cases = {
      {"(y + x)^2 = x^3", 2, qp_int({0, 0, 0, 1}), x},
      {"(y + x^2 + 1)^2 = x^5", 2, qp_int({0, 0, 0, 0, 0, 1}), qp_int({1, 0, 1})},
      {"(y + x)^3 = x^2 (x - 1)", 3, qp_int({0, 0, -1, 1}), x},
      {"(y - 2x + 1)^3 = x^4 (x + 1)^2", 3, qpoly_mul(qp_int({0, 0, 0, 0, 1}), qp_int({1, 2, 1})), qp_int({1, -2})},
      {"(y + 3)^4 = x^7", 4, qp_int({0, 0, 0, 0, 0, 0, 0, 1}), qp_int({3})},
      {"(y + x)^2 = x^3 + 1 (already maximal)", 2, qp_int({1, 0, 0, 1}), x},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CurveModulus f = shifted_radical(c.n, c.p, c.s);
    const auto basis = vanhoeij_integral_basis(f);
    ASSERT_TRUE(basis.has_value());
    ASSERT_EQ(basis->size(), c.n);
    for (const FunctionFieldElement& b : *basis) EXPECT_TRUE(is_integral_element(f, b));
    const auto model = integral_basis_radical(c.n, c.p);
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(basis_discriminant(f, *basis), basis_discriminant(radical_modulus(c.n, c.p), *model))
        << qpoly_text(basis_discriminant(f, *basis));
  }
}

TEST(VanHoeijIntegralBasis, PureRadicalGoesToTheRadicalBasis) {
  const CurveModulus f = radical_modulus(2, qp_int({0, 0, 0, 1}));  // y^2 − x^3
  const auto basis = vanhoeij_integral_basis(f);
  ASSERT_TRUE(basis.has_value());
  EXPECT_EQ(*basis, *integral_basis_radical(2, qp_int({0, 0, 0, 1})));
}

TEST(VanHoeijIntegralBasis, EdgeCases) {
  // 2y − x: degree 1, y = x/2 is integral, the basis is [1].
  const auto linear = vanhoeij_integral_basis({qp_int({0, -1}), qp_int({2})});
  ASSERT_TRUE(linear.has_value());
  ASSERT_EQ(linear->size(), 1u);
  EXPECT_EQ((*linear)[0], FunctionFieldElement{RatFn::constant(1)});
  // x·y^2 − 1: y is not integral and nothing improves it.
  EXPECT_FALSE(vanhoeij_integral_basis({qp_int({-1}), {}, qp_int({0, 1})}).has_value());
  // y^2 + x·y + 1: discriminant x^2 − 4 is squarefree, the power basis.
  const auto power = vanhoeij_integral_basis({qp_int({1}), qp_int({0, 1}), qp_int({1})});
  ASSERT_TRUE(power.has_value());
  EXPECT_EQ(*power, (std::vector<FunctionFieldElement>{{RatFn::constant(1)}, {RatFn(), RatFn::constant(1)}}));
}

}  // namespace
}  // namespace quorvane
