// Radicals of polynomials in the coefficients of the exponential Risch
// equation: which radical a coefficient holds, and its reading in
// Q(x)(P^(1/n)) and in Q(x)(√p + √q), each reading read back and compared
// with the coefficient at rational points as 256-bit balls.
#include <gtest/gtest.h>

#include <functional>

#include "core/algebra/expr_qpoly.hpp"
#include "core/integrate/risch/coefficient_field.hpp"
#include "core/integrate/risch/radical_coefficients.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

// The denominator defaults to 1, so r(3) is the integer 3.
BigRat r(int64_t a, int64_t b = 1) { return BigRat(BigInt(a), BigInt(b)); }
// Coefficients run from the constant term upwards: {r(0), r(1)} is x. Trimming drops zero leading
// coefficients, so equal polynomials compare equal.
QPoly qp(std::initializer_list<BigRat> c) { return qpoly_trim(QPoly(c)); }
// Without a second list the denominator is 1 and the result is a polynomial seen as a rational
// function.
RatFn rf(std::initializer_list<BigRat> num, std::initializer_list<BigRat> den = {r(1)}) {
  return RatFn(qp(num), qp(den));
}

class RadicalTest : public IntegrateTest {
 protected:
  ExprId q(int a, int b) { return pool.rational_i32(a, b); }
  ExprId poly(const QPoly& p) { return qpoly_to_expr(pool, p, x); }

  // Σ c_j·g^j with g given as an expression.
  ExprId element_expr(const AlgField::Element& v, ExprId g) {
    // The zero term keeps the sum non-empty when the element has no coefficients, so the zero
    // element reads back as 0.
    std::vector<ExprId> terms{n(0)};
    for (size_t j = 0; j < v.size(); ++j) {
      terms.push_back(pool.mul({ratfn_to_expr(pool, v[j].numerator(), v[j].denominator(), x),
                                pool.pow(g, n(static_cast<int64_t>(j)))}));
    }
    return pool.add(terms);
  }

  ::testing::AssertionResult same_values(ExprId a, ExprId b) {
    // A point where a has no value is skipped, but one where only b lacks a value is a failure:
    // the reading must be defined wherever the original is. At least three of the four points have
    // to count, so an expression that hardly evaluates cannot pass.
    int checked = 0;
    for (const BigRat& at : {r(1, 3), r(5, 7), r(11, 2), r(3)}) {
      BallEvaluator balls(256);
      balls.bind(x, ArbBall::from_rational(at, 256));
      const std::optional<ArbBall> va = balls.eval(a, pool);
      if (!va) continue;
      const std::optional<ArbBall> vb = balls.eval(b, pool);
      if (!vb) return ::testing::AssertionFailure() << text(b) << " has no value at " << at.to_string();
      const ArbBall gap = ArbBall::sub(va->clone(), vb->clone());
      // A gap that contains zero only says that the values may agree, and a wide ball would
      // contain zero for almost anything. The radius limit of 2^-200 makes the agreement
      // meaningful.
      if (!gap.contains_zero() || gap.rad_f64() > 0x1p-200) {
        return ::testing::AssertionFailure() << text(b) << " differs from " << text(a) << " at " << at.to_string();
      }
      ++checked;
    }
    if (checked < 3) return ::testing::AssertionFailure() << text(a) << " has a value at " << checked << " points";
    return ::testing::AssertionSuccess();
  }
};

// An absent result covers both no usable radical and more than one.
TEST_F(RadicalTest, TheOneRadicalOfACoefficient) {
  struct Case {
    ExprId expr;
    std::optional<Radical> radical;
  };
  const ExprId x2p1 = e("x^2 + 1");
  // The powers 1/3 and 2/3 of x share index 3 and radicand x, and a sqrt call counts as the same
  // radical as a power 1/2. √x with ∛x is refused and not merged into a sixth root. The radicand
  // of sqrt(2) has no x, and a root inside exp is not taken as a radical of the coefficient.
  const Case cases[] = {
      {pool.add({pool.pow(x, q(1, 3)), pool.pow(x, q(2, 3))}), Radical{3, qp({r(0), r(1)})}},
      {pool.add({pool.func("sqrt", {x}), pool.func("cbrt", {x})}), std::nullopt},
      {pool.add({pool.pow(x2p1, q(1, 2)), pool.func("sqrt", {x2p1})}), Radical{2, qp({r(1), r(0), r(1)})}},
      {e("sqrt(2) + x"), std::nullopt},
      {e("exp(sqrt(x))"), std::nullopt},
      {e("(x + sqrt(x))^2"), Radical{2, qp({r(0), r(1)})}},  // the base of a power is entered
      {pool.mul({pool.pow(x, q(-5, 4)), pool.func("sqrt", {e("x + x")})}), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Radical> got = collect_radicals(pool, c.expr, x);
    ASSERT_EQ(got.has_value(), c.radical.has_value()) << text(c.expr);
    if (got) {
      EXPECT_EQ(got->index, c.radical->index) << text(c.expr);
      EXPECT_EQ(got->radicand, c.radical->radicand) << text(c.expr);
    }
  }
}

TEST_F(RadicalTest, SquareRootRadicandsComeInWalkOrderWithoutConstants) {
  const ExprId terms[] = {pool.func("sqrt", {x}), pool.pow(e("x^2 + 1"), q(3, 2)), pool.func("sqrt", {n(2)}),
                          pool.func("sin", {pool.func("sqrt", {e("x + 1")})}), pool.func("cbrt", {x})};
  const ExprId sum = pool.add({terms[0], terms[1], terms[2], terms[3], terms[4]});
  std::vector<QPoly> expected;
  // The expected list follows the terms as the pool stores them, so the test does not depend on
  // the order in which they were passed. Only the first two terms contribute: √2 is constant, √(x
  // + 1) sits inside sin, and ∛x is no square root.
  for (ExprId child : pool.node(sum).as<AddNode>().terms) {
    if (child == terms[0]) expected.push_back(qp({r(0), r(1)}));
    if (child == terms[1]) expected.push_back(qp({r(1), r(0), r(1)}));
  }
  std::vector<QPoly> got;
  collect_radicand_polys(pool, sum, x, got);
  EXPECT_EQ(got, expected);
}

TEST_F(RadicalTest, PowersOfTheRadicalInTheFieldOfASixthRoot) {
  const QPoly p = qp({r(0), r(1)});
  const AlgField f = AlgField::radical(6, p);
  // Here y^6 = x, so y_to(k) stands for x^(k/6).
  auto y_to = [&](int64_t k) { return *f.pow(AlgField::gen(), k); };
  struct Case {
    ExprId expr;
    std::optional<AlgField::Element> element;
  };
  // A root x^(p/q) fits when q divides 6: √x = y^3, ∛x = y^2 and x^(5/6) = y^5. The negative power
  // is brought back to a positive one through y^6 = x: x^(-1/2) = y^(-3) = y^3/x. One factor
  // outside the field, such as exp(x), makes the whole product absent.
  const Case cases[] = {
      {pool.func("sqrt", {x}), y_to(3)},
      {pool.func("cbrt", {x}), y_to(2)},
      {pool.pow(x, q(5, 6)), y_to(5)},
      {pool.pow(x, q(-1, 2)), f.mul(y_to(3), f.from_ratfn(rf({r(1)}, {r(0), r(1)})))},
      {pool.func("sqrt", {e("x + x")}), std::nullopt},  // √(2x): another radicand
      {pool.pow(x, q(1, 4)), std::nullopt},             // 4 does not divide 6
      {pool.func("sqrt", {e("x + 1")}), std::nullopt},
      {pool.mul({pool.func("exp", {x}), pool.func("sqrt", {x})}), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<AlgField::Element> got = expr_to_radical_field(pool, c.expr, 6, p, f, x);
    ASSERT_EQ(got.has_value(), c.element.has_value()) << text(c.expr);
    if (got) {
      EXPECT_TRUE(f.eq(*got, *c.element)) << text(c.expr);
    }
  }
  // With n = 2 the product y·y reduces to x, so the result must be the rational function x with no
  // y left.
  const AlgField f2 = AlgField::radical(2, p);
  const std::optional<AlgField::Element> square =
      expr_to_radical_field(pool, pool.mul({pool.func("sqrt", {x}), pool.func("sqrt", {x})}), 2, p, f2, x);
  ASSERT_TRUE(square);
  EXPECT_TRUE(f2.eq(*square, f2.from_ratfn(RatFn::from_poly(p))));
}

// Sums, products, quotients and powers of a radical read back to the value.
TEST_F(RadicalTest, RadicalReadingsReadBackToTheSameValue) {
  struct Case {
    uint64_t n;
    QPoly p;
    std::function<ExprId(ExprId)> build;  // of the radicand's node
  };
  // Each row needs a different reduction: a negative power of a sum calls for an inverse in the
  // field, u^(3/2) becomes u·y for n = 2, and u^(-3/4) becomes y/u for n = 4. The radicands are
  // positive at all the sample points, so the roots there are real.
  const Case cases[] = {
      {3, qp({r(1), r(1)}),
       [&](ExprId u) {
         return pool.add({pool.mul({pool.pow(u, q(2, 3)), x}),
                          pool.pow(pool.add({x, pool.mul({n(-1), pool.pow(u, q(1, 3))})}), n(-1)),
                          e("(x^2+1)/(x-1)")});
       }},
      {2, qp({r(1), r(0), r(1)}),
       [&](ExprId u) {
         return pool.add({pool.mul({pool.pow(u, q(3, 2)), pool.pow(pool.add({x, pool.func("sqrt", {u})}), n(-2))}),
                          e("-3*x")});
       }},
      {4, qp({r(2), r(0), r(1)}),
       [&](ExprId u) { return pool.mul({pool.pow(pool.add({pool.pow(u, q(1, 4)), x}), n(3)), pool.pow(u, q(-3, 4))}); }},
      {5, qp({r(0), r(1), r(1)}),
       [&](ExprId u) { return pool.pow(pool.add({n(1), pool.pow(u, q(2, 5))}), n(-1)); }},
  };
  for (const Case& c : cases) {
    const AlgField f = AlgField::radical(static_cast<uint32_t>(c.n), c.p);
    const ExprId expr = c.build(poly(c.p));
    const std::optional<AlgField::Element> v = expr_to_radical_field(pool, expr, c.n, c.p, f, x);
    ASSERT_TRUE(v) << text(expr);
    // The field's generator is replaced by this root, so the polynomial in y becomes an expression
    // that can be evaluated beside the original.
    const ExprId g = pool.pow(poly(c.p), q(1, static_cast<int>(c.n)));
    EXPECT_TRUE(same_values(expr, element_expr(*v, g))) << text(expr);
  }
}

TEST_F(RadicalTest, SquareRootReadingsSplitIntoTwoRationalParts) {
  const QPoly p = qp({r(1), r(0), r(1)});  // x² + 1
  const ExprId root = pool.func("sqrt", {e("x^2 + 1")});
  struct Case {
    ExprId expr;
    QPoly radicand;
    std::optional<SqrtElem> elem;
  };
  // An element is a + b·√p. Thus p^(3/2) = p·√p gives b = p, and p^(-1/2) = √p/p gives b = 1/p.
  // Multiplying 1/(1 + √x) by the conjugate gives (1 − √x)/(1 − x), so a = 1/(1 − x) and b = −1/(1
  // − x). For x + √(x²) the same step would divide by x² − x² = 0.
  const Case cases[] = {
      {pool.add({pool.mul({root, x}), n(3)}), p, SqrtElem{rf({r(3)}), rf({r(0), r(1)})}},
      {pool.pow(e("x^2 + 1"), q(3, 2)), p, SqrtElem{RatFn(), RatFn::from_poly(p)}},
      {pool.pow(e("x^2 + 1"), q(-1, 2)), p, SqrtElem{RatFn(), RatFn(qpoly_one(), p)}},
      {pool.pow(pool.add({n(1), pool.func("sqrt", {x})}), n(-1)), qp({r(0), r(1)}),
       SqrtElem{rf({r(1)}, {r(1), r(-1)}), rf({r(-1)}, {r(1), r(-1)})}},
      {pool.func("exp", {pool.func("sqrt", {x})}), qp({r(0), r(1)}), std::nullopt},
      {pool.pow(e("x + 1"), q(1, 3)), qp({r(1), r(1)}), std::nullopt},
      {pool.pow(pool.add({x, pool.func("sqrt", {pool.pow(x, n(2))})}), n(-1)), qp({r(0), r(0), r(1)}),
       std::nullopt},  // x + √(x²): no inverse, √(x²) = ±x
  };
  for (const Case& c : cases) {
    const std::optional<SqrtElem> got = expr_to_sqrt_elem(pool, c.expr, c.radicand, x);
    ASSERT_EQ(got.has_value(), c.elem.has_value()) << text(c.expr);
    if (!got) continue;
    EXPECT_EQ(got->a, c.elem->a) << text(c.expr);
    EXPECT_EQ(got->b, c.elem->b) << text(c.expr);
  }
}

TEST_F(RadicalTest, CompositumReadingsTakeBothSquareRoots) {
  const QPoly p = qp({r(0), r(1)});
  const QPoly q1 = qp({r(1), r(1)});
  // The generator is g = √x + √(x + 1). Squaring gives g² − (2x + 1) = 2√(x(x + 1)), and squaring
  // again gives g⁴ − (4x + 2)g² + 1 = 0.
  const AlgField f(std::vector<QPoly>{qp({r(1)}), {}, qp({r(-2), r(-4)}), {}, qpoly_one()});  // y⁴ − (4x+2)y² + 1
  // Swapping the arguments picks which root is expressed: ep is the image of √x and eq that of √(x
  // + 1), and the calls below pass them in the order of p and q1. By hand, 1/g = √(x + 1) − √x =
  // (4x + 2)g − g³, so √x = (g − 1/g)/2 = (g³ − (4x + 1)g)/2.
  const AlgField::Element ep = compositum_sqrt_images(p, q1);
  const AlgField::Element eq = compositum_sqrt_images(q1, p);
  const ExprId sx = pool.func("sqrt", {x});
  EXPECT_TRUE(f.eq(*expr_to_compositum_field(pool, sx, p, q1, ep, eq, f, x), f.reduce(ep)));
  EXPECT_TRUE(f.eq(*expr_to_compositum_field(pool, pool.pow(e("x + 1"), q(3, 2)), p, q1, ep, eq, f, x),
                   *f.pow(f.reduce(eq), 3)));
  // Both are refused because the field holds only what √x and √(x + 1) generate over Q(x).
  EXPECT_FALSE(expr_to_compositum_field(pool, pool.func("cbrt", {x}), p, q1, ep, eq, f, x));
  EXPECT_FALSE(expr_to_compositum_field(pool, pool.func("sqrt", {e("x + 2")}), p, q1, ep, eq, f, x));
  // A mixed coefficient reads back to its value with g = √x + √(x+1).
  const ExprId mixed =
      pool.add({e("(sqrt(x) + 2*sqrt(x+1))^3 / (x - sqrt(x)*sqrt(x+1))"), pool.pow(x, q(-1, 2))});
  const std::optional<AlgField::Element> v = expr_to_compositum_field(pool, mixed, p, q1, ep, eq, f, x);
  ASSERT_TRUE(v);
  // The denominator x − √x·√(x + 1) equals −√x/g, which is nonzero for x > 0, so the quotient has
  // a value at the sample points.
  EXPECT_TRUE(same_values(mixed, element_expr(*v, e("sqrt(x) + sqrt(x + 1)"))));
}

TEST_F(RadicalTest, SquareRootsOfPolynomialsInQx) {
  struct Case {
    QPoly p;
    std::optional<QPoly> root;
  };
  // The root returned has a positive leading coefficient: 4x² + 4x + 1 gives 2x + 1, and x²/9
  // gives x/3. An odd degree, a negative leading coefficient or one that is no rational square,
  // such as 2, gives nothing. The zero polynomial is refused too, although 0 is its own square.
  const Case cases[] = {
      {qp({r(1), r(4), r(4)}), qp({r(1), r(2)})},
      {qp({r(0), r(0), r(1, 9)}), qp({r(0), r(1, 3)})},
      {qp({r(0), r(1)}), std::nullopt},
      {qp({r(0), r(0), r(-1)}), std::nullopt},
      {qp({r(0), r(0), r(2)}), std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<QPoly> got = qpoly_square_root(c.p);
    ASSERT_EQ(got.has_value(), c.root.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.root);
    }
  }
}

}  // namespace
}  // namespace quorvane
