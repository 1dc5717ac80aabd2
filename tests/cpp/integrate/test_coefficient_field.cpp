// The number-field coefficients of the exponential Risch equation: readings
// of expressions over K, the fields built for the algebraic numbers of a
// coefficient (reduced to a field where the naive modulus factors), and the
// way back to expressions. Every reading is checked by reading it back and
// evaluating both sides exactly (Calcium algebraic numbers) at rational x.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "core/algebra/expr_qpoly.hpp"
#include "core/integrate/risch/coefficient_field.hpp"
#include "core/integrate/risch/nf_convert.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

BigRat r(int64_t a, int64_t b = 1) { return BigRat(BigInt(a), BigInt(b)); }
QPoly qp(std::initializer_list<BigRat> c) { return qpoly_trim(QPoly(c)); }

class CoefficientFieldTest : public IntegrateTest {
 protected:
  ExprId sqrt_(int64_t v) { return pool.func("sqrt", {n(v)}); }
  // The power c^(1/k), the node a coefficient holds for a k-th root.
  ExprId root(int64_t c, int32_t k) { return pool.pow(n(c), pool.rational_i32(1, k)); }

  // The real positive k-th root of c.
  static test::Qqbar qqbar_root(int64_t c, uint32_t k) {
    test::Qqbar v(c);
    test::Qqbar out;
    qqbar_root_ui(out.get(), v.get(), k);
    return out;
  }

  std::optional<test::Qqbar> value(ExprId e, const BigRat& at, const std::map<ExprId, test::Qqbar>& roots) {
    std::map<ExprId, test::Qqbar> bound = roots;
    bound.emplace(x, test::qqbar_of(at));
    return test::qqbar_eval(pool, e, bound);
  }

  // a and b agree at several rational points where a has a value.
  ::testing::AssertionResult same_values(ExprId a, ExprId b, const std::map<ExprId, test::Qqbar>& roots = {}) {
    int checked = 0;
    for (const BigRat& at : {r(1, 3), r(-5, 7), r(11, 2), r(3)}) {
      const std::optional<test::Qqbar> va = value(a, at, roots);
      if (!va) continue;
      const std::optional<test::Qqbar> vb = value(b, at, roots);
      if (!vb || !(*va == *vb)) {
        return ::testing::AssertionFailure() << text(b) << " differs from " << text(a) << " at " << at.to_string();
      }
      ++checked;
    }
    if (checked < 3) return ::testing::AssertionFailure() << text(a) << " has a value at " << checked << " points";
    return ::testing::AssertionSuccess();
  }
};

// --- readings over Q(√2) with the generator sqrt(2) -----------------------

TEST_F(CoefficientFieldTest, ReadingsOverAQuadraticFieldReadBackToTheSameValue) {
  const NumberField k(qp({r(-2), r(0), r(1)}));
  const ExprId s2 = sqrt_(2);
  const ExprId inv_x1 = pool.pow(e("x + 1"), n(-1));
  struct Case {
    ExprId expr;
    bool polynomial;  // the polynomial readings take it too
  };
  const Case cases[] = {
      {pool.add({pool.mul({n(3), x}), s2}), true},
      {pool.pow(s2, n(2)), true},
      {pool.pow(pool.add({s2, x}), n(5)), true},
      {pool.pow(pool.add({n(1), s2}), n(-3)), true},  // a constant inverted in K
      {pool.pow(n(2), n(-1)), true},
      {pool.mul({e("x^2 - 2"), pool.pow(s2, n(3)), pool.rational_i32(-3, 4)}), true},
      {pool.pow(x, n(0)), true},
      {inv_x1, false},
      {pool.mul({pool.add({x, s2}), pool.pow(pool.add({x, pool.mul({n(-1), s2})}), n(-2))}), false},
      {pool.add({pool.pow(x, n(-1)), pool.mul({s2, pool.pow(e("x^2 + 3"), n(-1))})}), false},
  };
  for (const Case& c : cases) {
    const std::optional<NfFraction> f = expr_to_nf_fraction(pool, c.expr, x, s2, k);
    ASSERT_TRUE(f) << text(c.expr);
    EXPECT_TRUE(same_values(c.expr, nf_ratfn_to_expr(pool, *f, x, s2)));
    const std::optional<NfPoly> p = expr_to_nf_poly(pool, c.expr, x, s2, k);
    ASSERT_EQ(p.has_value(), c.polynomial) << text(c.expr);
    if (p) {
      EXPECT_TRUE(same_values(c.expr, nf_poly_to_expr(pool, *p, x, s2)));
    }
  }
}

TEST_F(CoefficientFieldTest, ReadingsDeclineWhatIsNoElementOfTheField) {
  const NumberField k(qp({r(-2), r(0), r(1)}));
  const ExprId s2 = sqrt_(2);
  const ExprId zero_sum = pool.add({x, pool.mul({n(-1), x})});  // x − x, kept unfolded
  const ExprId declined[] = {
      pool.pow(x, pool.rational_i32(1, 2)),
      pool.float_(1.5, 53),
      sqrt_(3),  // not the generator
      pool.symbol("y", Domain::Real),
      pool.func("sin", {x}),
      pool.pow(zero_sum, n(-2)),
      pool.integer(BigInt::pow(BigInt(int64_t{2}), 63)),  // a rational, but beyond 64 bits
      pool.pow(x, pool.integer(BigInt::pow(BigInt(int64_t{2}), 40))),
  };
  for (ExprId d : declined) {
    EXPECT_FALSE(expr_to_nf_poly(pool, d, x, s2, k)) << text(d);
    EXPECT_FALSE(expr_to_nf_fraction(pool, d, x, s2, k)) << text(d);
  }
  // A negative power of a non-constant polynomial is a fraction only.
  const ExprId inv = pool.pow(e("x + 1"), n(-1));
  EXPECT_FALSE(expr_to_nf_poly(pool, inv, x, s2, k));
  const std::optional<NfFraction> f = expr_to_nf_fraction(pool, inv, x, s2, k);
  ASSERT_TRUE(f);
  EXPECT_TRUE(nf_poly_eq(k, f->numerator, {k.one()}));
  EXPECT_TRUE(nf_poly_eq(k, f->denominator, {k.one(), k.one()}));
  // 3x + √2 has the coefficients (α, 3).
  const std::optional<NfPoly> p = expr_to_nf_poly(pool, pool.add({pool.mul({n(3), x}), s2}), x, s2, k);
  ASSERT_TRUE(p);
  EXPECT_TRUE(nf_poly_eq(k, *p, {qp({r(0), r(1)}), qp({r(3)})}));
}

TEST_F(CoefficientFieldTest, ATableTakesItsNodesWholeAndTheFirstEntryWins) {
  const NumberField k(qp({r(-2), r(0), r(0), r(1)}));  // y³ − 2
  const ExprId cube = root(2, 3);                       // a Pow node, taken as an atom
  const AtomTable table{{cube, qp({r(0), r(1)})}, {cube, qp({r(5)})}};
  const std::optional<NfPoly> p = expr_to_nf_poly_atoms(pool, pool.pow(cube, n(3)), x, table, k);
  ASSERT_TRUE(p);
  EXPECT_TRUE(nf_poly_eq(k, *p, {qp({r(2)})}));
  const std::optional<NfFraction> f =
      expr_to_nf_fraction_atoms(pool, pool.pow(pool.add({x, cube}), n(-1)), x, table, k);
  ASSERT_TRUE(f);
  EXPECT_TRUE(nf_poly_eq(k, f->denominator, {qp({r(0), r(1)}), k.one()}));
}

// --- the fields of the algebraic numbers a coefficient holds --------------

TEST_F(CoefficientFieldTest, TwoSquareRootsBuildTheQuarticOfTheirSum) {
  const ExprId s2 = sqrt_(2);
  const ExprId s3 = sqrt_(3);
  const AlgFieldGenerators gens = AlgFieldCompositum{s2, s3, 2, 3};
  const std::optional<CoefficientField> cf = alg_field_from_generators(gens);
  ASSERT_TRUE(cf);
  EXPECT_EQ(cf->field.modulus(), qp({r(1), r(0), r(-10), r(0), r(1)}));
  ASSERT_EQ(cf->atoms.size(), 2u);
  EXPECT_EQ(cf->atoms[0].second, qp({r(0), r(-9, 2), r(0), r(1, 2)}));
  EXPECT_EQ(cf->atoms[1].second, qp({r(0), r(11, 2), r(0), r(-1, 2)}));
  // y reads back as √2 + √3, y² as 5 + 2·√2·√3.
  EXPECT_EQ(alg_elem_to_expr(pool, qp({r(0), r(1)}), gens), pool.add({s2, s3}));
  EXPECT_EQ(alg_elem_to_expr(pool, qp({r(0), r(0), r(1)}), gens),
            pool.add({n(5), pool.mul({n(2), pool.mul({s2, s3})})}));
}

// The field of AlgFieldGenerators is a field (NumberField refuses a reducible modulus), the
// atoms are roots of the intended numbers, and every reading of a coefficient
// reads back to its value.
TEST_F(CoefficientFieldTest, GeneratorsGiveFieldsWhoseAtomsAreTheirNumbers) {
  struct Case {
    AlgFieldGenerators gens;
    int64_t degree;
  };
  const ExprId s2 = sqrt_(2), s3 = sqrt_(3), s8 = sqrt_(8), s18 = sqrt_(18), s5 = sqrt_(5);
  const ExprId r44 = root(4, 4), r86 = root(8, 6), r23 = root(2, 3), r166 = root(16, 6), r94 = root(9, 4),
               cb = pool.func("cbrt", {n(5)});
  const Case cases[] = {
      {AlgFieldSqrt{s5, 5}, 2},
      {AlgFieldCompositum{s2, s3, 2, 3}, 4},
      {AlgFieldCompositum{s2, s8, 2, 8}, 2},  // √8 = 2·√2
      {AlgFieldCompositum{s2, s18, 2, 18}, 2},
      {AlgFieldRadical{4, r44, 4}, 2},  // 4^(1/4) = √2
      {AlgFieldRadical{6, r86, 8}, 2},
      {AlgFieldRadical{3, r23, 2}, 3},
      {AlgFieldRadical{6, r166, 16}, 3},  // 2^(2/3)
      {AlgFieldRadical{4, r94, 9}, 2},    // √3
      {AlgFieldRadical{3, cb, 5}, 3},
  };
  const std::map<ExprId, test::Qqbar> roots{{r44, qqbar_root(4, 4)},   {r86, qqbar_root(8, 6)},
                                           {r23, qqbar_root(2, 3)},   {r166, qqbar_root(16, 6)},
                                           {r94, qqbar_root(9, 4)},   {cb, qqbar_root(5, 3)}};
  for (const Case& c : cases) {
    const std::optional<CoefficientField> cf = alg_field_from_generators(c.gens);
    ASSERT_TRUE(cf);
    EXPECT_EQ(cf->field.degree(), c.degree);
    // Each atom's element, read back, is its node's value.
    for (const auto& [node, element] : cf->atoms) {
      EXPECT_TRUE(same_values(node, alg_elem_to_expr(pool, element, c.gens), roots)) << text(node);
    }
    // A coefficient with every atom, products, powers and an inverse.
    std::vector<ExprId> terms{x};
    ExprId product = e("x^2 + 1");
    for (const auto& [node, element] : cf->atoms) {
      terms.push_back(pool.pow(node, n(3)));
      product = pool.mul({product, pool.add({x, node})});
    }
    const ExprId coefficient = pool.add({pool.pow(pool.add(terms), n(3)), product});
    const std::optional<NfPoly> p = expr_to_nf_poly_atoms(pool, coefficient, x, cf->atoms, cf->field);
    ASSERT_TRUE(p) << text(coefficient);
    EXPECT_TRUE(same_values(coefficient, alg_poly_to_expr(pool, *p, x, c.gens), roots));
    const ExprId quotient = pool.mul({coefficient, pool.pow(pool.add(terms), n(-2))});
    const std::optional<NfFraction> f = expr_to_nf_fraction_atoms(pool, quotient, x, cf->atoms, cf->field);
    ASSERT_TRUE(f);
    EXPECT_TRUE(same_values(quotient, alg_ratfn_to_expr(pool, *f, x, c.gens), roots));
  }
}

TEST_F(CoefficientFieldTest, TheRootFactorVanishesAtTheRealPositiveRoot) {
  // (c, n): y^n − c factors for each; the factor kept has the root c^(1/n).
  const std::pair<int64_t, uint32_t> cases[] = {{4, 4}, {8, 6}, {16, 6}, {9, 4}, {64, 4}, {32, 10}, {27, 6}};
  for (const auto& [c, k] : cases) {
    const std::optional<CoefficientField> cf = alg_field_from_generators(AlgFieldRadical{k, root(c, int32_t(k)), c});
    ASSERT_TRUE(cf) << c << "^(1/" << k << ")";
    test::Qqbar at = qqbar_root(c, k);
    const ExprId m = qpoly_to_expr(pool, cf->field.modulus(), x);
    const std::optional<test::Qqbar> v = test::qqbar_eval(pool, m, {{x, at}});
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->is_zero()) << text(m) << " at " << c << "^(1/" << k << ")";
    // The minimal polynomial: the root's degree over Q.
    EXPECT_EQ(cf->field.degree(), qqbar_degree(at.get())) << c << "^(1/" << k << ")";
  }
}

TEST_F(CoefficientFieldTest, GeneratorsOutsideTheirContractBuildNoField) {
  const ExprId s = sqrt_(4);
  for (const AlgFieldGenerators& gens : {AlgFieldGenerators{AlgFieldSqrt{s, 4}}, AlgFieldGenerators{AlgFieldSqrt{s, 1}},
                                   AlgFieldGenerators{AlgFieldCompositum{s, s, 2, 2}},
                                   AlgFieldGenerators{AlgFieldCompositum{s, s, 2, 4}},
                                   AlgFieldGenerators{AlgFieldRadical{3, s, 8}},
                                   AlgFieldGenerators{AlgFieldRadical{kMaxRadicalIndex + 1, s, 3}}}) {
    EXPECT_FALSE(alg_field_from_generators(gens));
  }
}

// --- the way back -----------------------------------------------------------

TEST_F(CoefficientFieldTest, ReadBackBuildsTheNodesUnsimplified) {
  const ExprId s2 = sqrt_(2);
  EXPECT_EQ(ratfn_to_expr(pool, qp({r(1), r(1)}), qp({r(1), r(0)}), x), qpoly_to_expr(pool, qp({r(1), r(1)}), x));
  EXPECT_EQ(ratfn_to_expr(pool, qp({r(1)}), qp({r(0), r(1)}), x), pool.mul({n(1), pool.pow(x, n(-1))}));
  EXPECT_EQ(quad_elem_to_expr(pool, qp({r(0), r(1)}), s2), s2);
  EXPECT_EQ(quad_elem_to_expr(pool, qp({r(3, 2), r(-1)}), s2),
            pool.add({pool.rational_i32(3, 2), pool.mul({n(-1), s2})}));
  EXPECT_EQ(quad_elem_to_expr(pool, {}, s2), n(0));
  EXPECT_EQ(nf_poly_to_expr(pool, {qp({r(0), r(1)}), qp({r(1)})}, x, s2), pool.add({s2, x}));
  EXPECT_EQ(nf_poly_to_expr(pool, {{}, {}, qp({r(2)})}, x, s2), pool.mul({n(2), pool.pow(x, n(2))}));
}

TEST_F(CoefficientFieldTest, CompositumImagesAreTheSquareRoots) {
  const QPoly p = qp({r(0), r(1)});
  const QPoly q = qp({r(1), r(1)});
  const AlgField::Element sp = compositum_sqrt_images(p, q);
  ASSERT_EQ(sp.size(), 4u);
  EXPECT_EQ(sp[1], RatFn(qp({r(-1, 2), r(-2)}), qpoly_one()));
  EXPECT_EQ(sp[3], RatFn(qp({r(1, 2)}), qpoly_one()));
  // In the field of y = √x + √(x+1), the images square to x and x + 1 and sum to y.
  const AlgField f(std::vector<QPoly>{qpoly_mul(qpoly_sub(p, q), qpoly_sub(p, q)), {},
                                      qpoly_scale(qpoly_add(p, q), r(-2)), {}, qpoly_one()});
  const AlgField::Element sq = compositum_sqrt_images(q, p);
  EXPECT_TRUE(f.eq(f.mul(sp, sp), f.from_ratfn(RatFn::from_poly(p))));
  EXPECT_TRUE(f.eq(f.mul(sq, sq), f.from_ratfn(RatFn::from_poly(q))));
  EXPECT_TRUE(f.eq(f.add(sp, sq), f.reduce(AlgField::gen())));
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

TEST_F(CoefficientFieldTest, TheAlgebraicNumbersOfACoefficientNameItsField) {
  const ExprId s2 = sqrt_(2), s3 = sqrt_(3), s5 = sqrt_(5), c2 = root(2, 3), cb = pool.func("cbrt", {n(6)});
  struct Case {
    ExprId expr;
    std::optional<AlgFieldGenerators> gens;
  };
  const Case cases[] = {
      {pool.add({x, pool.mul({s2, s2})}), AlgFieldSqrt{s2, 2}},
      {pool.add({s5, s3}), AlgFieldCompositum{s3, s5, 3, 5}},  // the smaller radicand first
      {pool.add({x, c2}), AlgFieldRadical{3, c2, 2}},
      {pool.func("sin", {cb}), AlgFieldRadical{3, cb, 6}},  // other calls are entered
      {pool.add({s2, c2}), std::nullopt},
      {pool.add({s2, s3, s5}), std::nullopt},
      {pool.add({sqrt_(4), sqrt_(1), sqrt_(0), sqrt_(-3), pool.func("sqrt", {x}), root(8, 3), x}), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<AlgFieldGenerators> got = find_alg_field_generators(pool, c.expr);
    ASSERT_EQ(got.has_value(), c.gens.has_value()) << text(c.expr);
    if (!got) continue;
    ASSERT_EQ(got->index(), c.gens->index()) << text(c.expr);
    if (const auto* s = std::get_if<AlgFieldSqrt>(&*got)) {
      EXPECT_EQ(s->node, std::get<AlgFieldSqrt>(*c.gens).node);
      EXPECT_EQ(s->m, std::get<AlgFieldSqrt>(*c.gens).m);
    } else if (const auto* s = std::get_if<AlgFieldCompositum>(&*got)) {
      const auto& want = std::get<AlgFieldCompositum>(*c.gens);
      EXPECT_EQ(std::tuple(s->node_a, s->node_b, s->a, s->b), std::tuple(want.node_a, want.node_b, want.a, want.b));
    } else {
      const auto& r = std::get<AlgFieldRadical>(*got);
      const auto& want = std::get<AlgFieldRadical>(*c.gens);
      EXPECT_EQ(std::tuple(r.n, r.node, r.c), std::tuple(want.n, want.node, want.c));
    }
  }
  // The square roots alone: only sqrt calls, with other calls entered.
  std::vector<IntegerSqrt> sqrts;
  collect_integer_sqrts(pool, pool.add({c2, pool.func("exp", {s3}), s2, s2}), sqrts);
  ASSERT_EQ(sqrts.size(), 2u);
}

TEST_F(CoefficientFieldTest, PerfectPowersAreDecidedExactly) {
  const int64_t big_square = int64_t{3037000499} * int64_t{3037000499};  // near 2^63
  EXPECT_TRUE(is_perfect_square(big_square));
  EXPECT_FALSE(is_perfect_square(big_square - 1));
  EXPECT_FALSE(is_perfect_square(-4));
  EXPECT_TRUE(is_perfect_power(int64_t{1} << 62, 62));
  EXPECT_FALSE(is_perfect_power((int64_t{1} << 62) + 1, 62));
  EXPECT_TRUE(is_perfect_power(int64_t{2097151} * 2097151 * 2097151, 3));
  EXPECT_FALSE(is_perfect_power(int64_t{2097151} * 2097151 * 2097151 - 1, 3));
  EXPECT_FALSE(is_perfect_power(3, 4000000000u));
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

TEST_F(CoefficientFieldTest, RationalAntiderivativesOverTheFieldOfTheCoefficients) {
  const ExprId s2 = sqrt_(2), s3 = sqrt_(3), c2 = root(2, 3);
  const ExprId integrands[] = {
      pool.pow(pool.add({x, s2}), n(-2)),
      pool.add({pool.mul({s2, x}), s3, pool.pow(pool.add({x, s3}), n(-3))}),
      // (x² + 2cx)/(x + c)² is the derivative of x²/(x + c).
      pool.mul({c2, pool.add({pool.pow(x, n(2)), pool.mul({n(2), c2, x})}), pool.pow(pool.add({x, c2}), n(-2))}),
  };
  for (ExprId a : integrands) {
    const std::optional<ExprId> F = rational_antiderivative_over_number_field(pool, a, x);
    ASSERT_TRUE(F) << text(a);
    EXPECT_TRUE(is_antiderivative(a, *F));
  }
  // A logarithm is no rational antiderivative; x alone holds no algebraic number.
  EXPECT_FALSE(rational_antiderivative_over_number_field(pool, pool.pow(pool.add({x, s2}), n(-1)), x));
  EXPECT_FALSE(rational_antiderivative_over_number_field(pool, e("x^2"), x));
}

}  // namespace
}  // namespace quorvane
