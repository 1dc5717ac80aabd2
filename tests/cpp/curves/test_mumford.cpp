// The F_p polynomial arithmetic under the group law against FLINT's
// nmod_poly, and Cantor's group law against the Jacobian enumerated by brute
// force (its order also from the point counts over F_p and F_p²), and over Q
// against its own reduction modulo p.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/flint/nmod_poly.hpp"
#include "core/curves/mumford.hpp"
#include "tests/cpp/curves/hyperelliptic_reference.hpp"

namespace quorvane {
namespace {

using testing::MumfordKey;

// Coefficients are low degree first. FLINT keeps its polynomials normalised, so trailing zeros in
// a do not survive the conversion.
NmodPoly to_flint(const FpPoly& a, uint64_t p) {
  NmodPoly out(p);
  for (size_t i = 0; i < a.size(); ++i) out.set_coeff(i, a[i]);
  return out;
}

// The zero polynomial has degree −1 and comes out as an empty vector, and no result has a trailing
// zero. The tests compare vectors exactly, so the routines under test must return trimmed
// polynomials too.
FpPoly from_flint(const NmodPoly& a) {
  FpPoly out;
  for (int64_t i = 0; i <= a.degree(); ++i) out.push_back(a.coeff(static_cast<uint64_t>(i)));
  return out;
}

// Length 0 gives the empty polynomial. The forced top zero feeds untrimmed input to the
// arithmetic, whose degree is then lower than the vector's size suggests.
FpPoly random_poly(std::mt19937_64& rng, uint64_t p, size_t length) {
  FpPoly out(length);
  for (uint64_t& c : out) c = rng() % p;
  if (length > 0 && rng() % 4 == 0) out.back() = 0;  // a trailing zero now and then
  return out;
}

TEST(FpPoly, ProductDivisionAndXgcdAgreeWithFlint) {
  std::mt19937_64 rng(20261215);
  // The last modulus lies above 2^63, so even the sum of two residues can overflow 64 bits; the
  // small ones make zero coefficients and common factors frequent.
  for (uint64_t p : {uint64_t(7), uint64_t(199), uint64_t(2305843009213693951), uint64_t(18446744073709551557u)}) {
    const PrimeField k{p};
    for (int trial = 0; trial < 200; ++trial) {
      SCOPED_TRACE(::testing::Message() << "p = " << p << ", trial " << trial);
      // Lengths run to 8 here and to 6 for b, so dividends shorter than the divisor and zero
      // operands both turn up.
      const FpPoly a = random_poly(rng, p, rng() % 9);
      const FpPoly b = random_poly(rng, p, rng() % 7);
      const NmodPoly fa = to_flint(a, p), fb = to_flint(b, p);
      NmodPoly product(p);
      nmod_poly_mul(product.get_mutable(), fa.get(), fb.get());
      EXPECT_EQ(poly_mul(k, a, b), from_flint(product));
      // Division by zero is undefined, so a zero b is used for the product check alone.
      if (fb.is_zero()) continue;
      NmodPoly quotient(p), remainder(p);
      nmod_poly_divrem(quotient.get_mutable(), remainder.get_mutable(), fa.get(), fb.get());
      const PolyDivRem<PrimeField> qr = poly_divrem(k, a, b);
      EXPECT_EQ(qr.quotient, from_flint(quotient));
      EXPECT_EQ(qr.remainder, from_flint(remainder));
      if (fa.is_zero()) continue;
      NmodPoly g(p), s(p), t(p);
      nmod_poly_xgcd(g.get_mutable(), s.get_mutable(), t.get_mutable(), fa.get(), fb.get());
      const PolyXgcd<PrimeField> x = poly_xgcd(k, a, b);
      // Bézout cofactors are not unique: adding a multiple of b/g to s and taking the same
      // multiple of a/g from t gives another pair. Comparing s and t as well as g pins the choice
      // to FLINT's.
      EXPECT_EQ(x.g, from_flint(g));
      EXPECT_EQ(x.s, from_flint(s));
      EXPECT_EQ(x.t, from_flint(t));
    }
  }
}

TEST(FpPoly, SmallCasesOfTheResidueArithmetic) {
  const PrimeField f7{7}, f5{5};
  // The inverse of 2 modulo 7 is 4, so −1/2 is −4 = 3. In the next check the denominator 7
  // vanishes modulo 7 and there is no residue.
  EXPECT_EQ(f7.from_rational(BigRat(BigInt(int64_t(-1)), BigInt(int64_t(2)))), std::optional<uint64_t>(3));
  EXPECT_EQ(f7.from_rational(BigRat(BigInt(int64_t(1)), BigInt(int64_t(7)))), std::nullopt);
  EXPECT_EQ(f7.from_rational(BigRat()), std::optional<uint64_t>(0));
  // The inverse of 4 modulo 5 is 4, which turns 2 + 4x into 8 + 16x = 3 + x.
  EXPECT_EQ(poly_try_monic(f5, FpPoly{2, 4}), std::optional<FpPoly>(FpPoly{3, 1}));
  // Modulo 5 these are x² − 1 and x − 1, so the second is itself the gcd.
  EXPECT_EQ(poly_xgcd(f5, FpPoly{4, 0, 1}, FpPoly{4, 1}).g, (FpPoly{4, 1}));
  const PolyDivRem<PrimeField> small = poly_divrem(f5, FpPoly{1, 2}, FpPoly{1, 1, 1});
  EXPECT_TRUE(small.quotient.empty());
  EXPECT_EQ(small.remainder, (FpPoly{1, 2}));
}

// Monic squarefree f of degree 5 modulo p, from the seed.
HyperellipticFp random_genus2_curve(std::mt19937_64& rng, uint64_t p) {
  const PrimeField k{p};
  for (;;) {
    FpPoly f(6);
    for (size_t i = 0; i < 5; ++i) f[i] = rng() % p;
    f[5] = 1;
    // A repeated root would be shared by f and f′ and make the curve singular, so such an f is
    // thrown away and drawn again.
    if (poly_degree(k, *poly_try_gcd(k, f, poly_derivative(k, f))) == 0) return {k, f, 2};
  }
}

// A reduced class has exactly one pair (u, v), so equal keys mean equal classes.
MumfordKey key(const MumfordFp& d) { return {d.u, d.v}; }

TEST(MumfordFp, GroupLawOnEnumeratedJacobians) {
  std::mt19937_64 rng(42);
  // Enumeration is only practical for small p: by the Hasse–Weil bound a genus-2 Jacobian has at
  // most (1 + √p)⁴ classes, which is under 450 for p = 13.
  for (uint64_t p : {uint64_t(3), uint64_t(5), uint64_t(7), uint64_t(11), uint64_t(13)}) {
    for (int curve_index = 0; curve_index < 3; ++curve_index) {
      const HyperellipticFp c = random_genus2_curve(rng, p);
      SCOPED_TRACE(::testing::Message() << "p = " << p << ", curve " << curve_index);
      const std::set<MumfordKey> classes = testing::all_reduced_classes(c);
      // Enumeration and the L-polynomial count the same group.
      ASSERT_EQ(static_cast<int64_t>(classes.size()), testing::genus2_jacobian_order(c));
      const std::vector<MumfordKey> list(classes.begin(), classes.end());
      // Draws are with replacement, so a pair can be equal or opposite, which reaches doubling and
      // cancellation as well as the general sum.
      const auto pick = [&] {
        const MumfordKey& k = list[rng() % list.size()];
        return MumfordFp{k.first, k.second};
      };
      const MumfordFp zero = mumford_neutral(c.field);
      for (int trial = 0; trial < 60; ++trial) {
        const MumfordFp a = pick(), b = pick(), d = pick();
        const MumfordFp ab = mumford_add(c, a, b);
        EXPECT_TRUE(classes.count(key(ab))) << "sum not a reduced class";
        EXPECT_EQ(key(ab), key(mumford_add(c, b, a)));
        EXPECT_EQ(key(mumford_add(c, ab, d)), key(mumford_add(c, a, mumford_add(c, b, d))));
        EXPECT_EQ(key(mumford_add(c, a, zero)), key(a));
        EXPECT_TRUE(mumford_is_neutral(mumford_add(c, a, mumford_neg(c.field, a))));
        EXPECT_EQ(key(mumford_add(c, ab, mumford_neg(c.field, b))), key(a));
      }
      // Lagrange: the group order kills every class, and each class's order divides it.
      for (const MumfordKey& k : list) {
        const MumfordFp d{k.first, k.second};
        EXPECT_TRUE(mumford_is_neutral(mumford_mul(c, classes.size(), d)));
        const uint64_t order = testing::brute_force_order(c, d, classes.size());
        // The test for zero comes first because the remainder by order would otherwise divide by
        // zero.
        EXPECT_TRUE(order != 0 && classes.size() % order == 0) << order;
        EXPECT_EQ(key(mumford_mul(c, 3, d)), key(mumford_add(c, d, mumford_add(c, d, d))));
      }
    }
  }
}

TEST(MumfordFp, PointClasses) {
  // y^2 = x^5 + 2x + 1 modulo 7 (squarefree).
  const uint64_t p = 7;
  const HyperellipticFp c{PrimeField{p}, FpPoly{1, 2, 0, 0, 0, 1}, 2};
  std::vector<std::pair<uint64_t, uint64_t>> points;
  for (uint64_t x = 0; x < p; ++x) {
    // The scan finds nine points: two each at x = 0, 1, 2 and 4, and (5, 0), since 5⁵ + 2·5 + 1 =
    // 3136 = 7·448.
    for (uint64_t y = 0; y < p; ++y) {
      if (poly_eval(c.field, c.f, x) == c.field.mul(y, y)) points.push_back({x, y});
    }
  }
  ASSERT_GE(points.size(), 3u);
  for (const auto& [x, y] : points) {
    const MumfordFp d = mumford_point_fp(p, x, y);
    // The point plus its mirror image is principal; a Weierstrass point has order 2.
    EXPECT_TRUE(mumford_is_neutral(mumford_add_fp(c, d, mumford_point_fp(p, x, (p - y) % p))));
    EXPECT_EQ(mumford_is_neutral(mumford_add_fp(c, d, d)), y == 0);
    EXPECT_TRUE(mumford_is_neutral(mumford_mul_fp(c, 0, d)));
    EXPECT_EQ(key(mumford_mul_fp(c, 1, d)), key(d));
  }
  // Three points with distinct x reduce to a class of degree at most 2.
  MumfordFp sum = mumford_neutral(c.field);
  std::vector<uint64_t> xs;
  for (const auto& [x, y] : points) {
    // The other point at the same x is the mirror image and would cancel the one already added.
    // The points used are therefore those at x = 0, 1 and 2, whose product of linear factors has
    // degree 3 and must be reduced for genus 2.
    if (std::find(xs.begin(), xs.end(), x) != xs.end()) continue;
    xs.push_back(x);
    sum = mumford_add_fp(c, sum, mumford_point_fp(p, x, y));
    if (xs.size() == 3) break;
  }
  ASSERT_EQ(xs.size(), 3u);
  EXPECT_LE(poly_degree(c.field, sum.u), 2);
  EXPECT_TRUE(testing::all_reduced_classes(c).count(key(sum)));
}

TEST(MumfordQ, ReducesToTheSameClassesAsOverFp) {
  // y^2 = x^5 − x + 1 has the points (0, ±1), (1, ±1), (−1, ±1).
  const RationalField q;
  const auto r = [](int64_t v) { return BigRat::from_i64(v); };
  const HyperellipticQ c{q, QPoly{r(1), r(-1), r(0), r(0), r(0), r(1)}, 2};
  const MumfordQ p0 = mumford_point(q, r(0), r(1));
  const MumfordQ p1 = mumford_point(q, r(1), r(1));
  const MumfordQ p2 = mumford_point(q, r(-1), r(1));
  std::vector<MumfordQ> classes;
  // The three classes build on each other: 3·p0 + 2·p1, then that minus p2, then 7 times the
  // second. The list named expected below must keep this order, as they are compared by index.
  classes.push_back(mumford_add_q(c, mumford_mul_q(c, 3, p0), mumford_mul_q(c, 2, p1)));
  classes.push_back(mumford_add_q(c, classes.back(), mumford_neg(q, p2)));
  classes.push_back(mumford_mul_q(c, 7, classes.back()));
  for (const MumfordQ& d : classes) {
    // Each is a reduced class of the curve: u monic, deg u ≤ 2, u | f − v².
    ASSERT_FALSE(d.u.empty());
    EXPECT_EQ(d.u.back(), r(1));
    EXPECT_LE(qpoly_degree(d.u), 2);
    EXPECT_TRUE(qpoly_is_zero(qpoly_rem(qpoly_sub(c.f, qpoly_mul(d.v, d.v)), d.u)));
  }
  // Reduction respects the group law only where the curve stays nonsingular. The discriminant of
  // x⁵ − x + 1 is 2869 = 19·151, so these odd primes qualify.
  for (uint64_t p : {uint64_t(7), uint64_t(11), uint64_t(13)}) {
    SCOPED_TRACE(p);
    const PrimeField k{p};
    const HyperellipticFp cp{k, *reduce_rationals(k, c.f), 2};
    const auto point = [&](int64_t x) { return mumford_point_fp(p, k.from_i64(x), 1); };
    MumfordFp d = mumford_add_fp(cp, mumford_mul_fp(cp, 3, point(0)), mumford_mul_fp(cp, 2, point(1)));
    const std::vector<MumfordFp> expected{d, mumford_add_fp(cp, d, mumford_neg_fp(p, point(-1))),
                                          mumford_mul_fp(cp, 7, mumford_add_fp(cp, d, mumford_neg_fp(p, point(-1))))};
    for (size_t i = 0; i < classes.size(); ++i) {
      const std::optional<FpPoly> u = reduce_rationals(k, classes[i].u);
      const std::optional<FpPoly> v = reduce_rationals(k, classes[i].v);
      if (!u || !v) continue;  // p divides a denominator: reduction says nothing
      // Since u is monic its degree survives reduction, but the leading coefficient of v can
      // vanish modulo p, so trimming is needed before the comparison.
      EXPECT_EQ(poly_trim(k, *u), expected[i].u);
      EXPECT_EQ(poly_trim(k, *v), expected[i].v);
    }
  }
}

// The norm of p(X) + q(X)·Y, p^2 − q^2·f, is the product of its values on
// both sheets: the x-coordinates of its divisor. For D_a + D_b = D_sum +
// div(h) the norms of h's factors multiply to u_a·u_b/u_sum, up to a
// constant.
TEST(MumfordQ, TheStepsFunctionCarriesTheCancelledPoints) {
  const RationalField q;
  const auto r = [](int64_t v) { return BigRat::from_i64(v); };
  struct Curve {
    HyperellipticQ c;
    std::vector<MumfordQ> points;
  };
  // y^2 = x^5 − x + 1 with (0, ±1), (1, ±1), (−1, ±1); y^2 = x^3 + 1 with
  // (2, 3) of order 6 and (0, 1) of order 3.
  const Curve curves[] = {
      {{q, QPoly{r(1), r(-1), r(0), r(0), r(0), r(1)}, 2},
       {mumford_point(q, r(0), r(1)), mumford_point(q, r(1), r(1)), mumford_point(q, r(-1), r(-1))}},
      {{q, QPoly{r(1), r(0), r(0), r(1)}, 1}, {mumford_point(q, r(2), r(3)), mumford_point(q, r(0), r(1))}},
  };
  for (const Curve& curve : curves) {
    const HyperellipticQ& c = curve.c;
    std::vector<MumfordQ> classes = curve.points;
    // On the cubic, 2·(2, 3) = (0, 1), so this class and the next are both (−1, 0), which is its
    // own negative.
    classes.push_back(mumford_mul_q(c, 3, curve.points[0]));
    classes.push_back(mumford_neg(q, mumford_add_q(c, curve.points[0], curve.points[1])));
    for (const MumfordQ& a : classes) {
      // The choices of b cover doubling, a sum that cancels completely, a fixed point and a
      // composite class. For a = (0, 1) and b = −a the function is x up to a constant, with norm
      // x² = u_a·u_b.
      for (const MumfordQ& b : {a, mumford_neg(q, a), curve.points[1], classes.back()}) {
        MumfordStepFunction<RationalField> h;
        const MumfordQ sum = mumford_add_with_function(c, a, b, h);
        const MumfordQ plain = mumford_add_q(c, a, b);
        EXPECT_EQ(sum.u, plain.u);
        EXPECT_EQ(sum.v, plain.v);
        QPoly top = qpoly_mul(a.u, b.u), bottom = sum.u;
        const auto norm = [&](const CurveLinearForm<RationalField>& f) {
          return qpoly_sub(qpoly_mul(f.p, f.p), qpoly_mul(qpoly_mul(f.q, f.q), c.f));
        };
        // Cross-multiplying avoids a division: numerator norms join u_sum, denominator norms join
        // u_a·u_b. Doubling (2, 3) on y² = x³ + 1 uses the tangent y − 2x + 1, of norm −x(x − 2)²,
        // over x, of norm x². Both sides are then x²(x − 2)² up to sign, and making them monic
        // removes the sign.
        for (const auto& f : h.num) bottom = qpoly_mul(bottom, norm(f));
        for (const auto& f : h.den) top = qpoly_mul(top, norm(f));
        EXPECT_EQ(qpoly_monic(qpoly_trim(top)), qpoly_monic(qpoly_trim(bottom)));
      }
    }
  }
}

}  // namespace
}  // namespace quorvane
