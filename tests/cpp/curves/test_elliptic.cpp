// Exact elliptic-curve arithmetic: the group law on points of several curves
// (associativity, inverses, doubling, n·P against repeated addition), the
// coordinate changes checked by polynomial identities at random arguments,
// torsion orders on a table of curves with every torsion structure of small
// order (and against PARI/GP's ellorder when gp is installed), and the
// functions with a given divisor: the double-and-add construction against the
// one-line-per-unit product evaluated exactly at rational points of the curve.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/curves/elliptic.hpp"
#include "tests/cpp/support/peer_program.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

BigRat q(int64_t a, int64_t b = 1) { return BigRat(BigInt(a), BigInt(b)); }
CurvePoint pt(BigRat x, BigRat y) { return CurvePoint::affine(std::move(x), std::move(y)); }
const CurvePoint O = CurvePoint::at_infinity();

BigRat eval(const QPoly& p, const BigRat& x) {
  BigRat acc;
  for (size_t i = p.size(); i-- > 0;) acc = acc * x + p[i];
  return acc;
}

// Curves and a point of known order on each (0: infinite order); the torsion
// generators as PARI/GP's elltors gives them on the short models.
struct KnownPoint {
  const char* name;
  EllipticCurve curve;
  CurvePoint point;
  uint32_t order;
};
std::vector<KnownPoint> known_points() {
  return {
      {"y^2 = x^3 - 43x + 166, order 7", {q(-43), q(166)}, pt(q(3), q(8)), 7},
      {"11a3 short, order 5", {q(-1, 3), q(19, 108)}, pt(q(-1, 3), q(1, 2)), 5},
      {"26b1 short, order 7", {q(-43, 16), q(83, 32)}, pt(q(3, 4), q(1)), 7},
      {"order 10", {q(-2161, 48), q(73225, 864)}, pt(q(1, 12), q(9)), 10},
      {"order 9", {q(-219, 16), q(827, 32)}, pt(q(11, 4), q(3)), 9},
      {"Z/8 x Z/2, order 8", {q(-51361, 48), q(6826609, 864)}, pt(q(49, 12), q(60)), 8},
      {"Z/8 x Z/2, order 2", {q(-51361, 48), q(6826609, 864)}, pt(q(47, 6), q(0)), 2},
      {"90c3 short, order 12", {q(-1947, 16), q(54107, 32)}, pt(q(-37, 4), q(45)), 12},
      {"y^2 = x^3 + 1, order 6", {q(0), q(1)}, pt(q(2), q(3)), 6},
      {"y^2 = x^3 + 1, order 3", {q(0), q(1)}, pt(q(0), q(1)), 3},
      {"y^2 = x^3 + 1, order 2", {q(0), q(1)}, pt(q(-1), q(0)), 2},
      {"y^2 = x^3 - x, order 2", {q(-1), q(0)}, pt(q(0), q(0)), 2},
      {"the point at infinity", {q(0), q(1)}, O, 1},
      {"y^2 = x^3 - 2, rank 1", {q(0), q(-2)}, pt(q(3), q(5)), 0},
      {"y^2 = x^3 + 17, rank 2", {q(0), q(17)}, pt(q(-2), q(3)), 0},
      {"y^2 = x^3 + 17, second generator", {q(0), q(17)}, pt(q(4), q(9)), 0},
  };
}

TEST(EllipticPoints, TorsionOrdersOfKnownPoints) {
  for (const KnownPoint& k : known_points()) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(k.curve.contains(k.point));
    const std::optional<uint32_t> order = torsion_order(k.curve, k.point);
    EXPECT_EQ(order.value_or(0), k.order);
    // Every multiple of a torsion point has the order the group predicts.
    if (k.order > 1) {
      for (uint32_t j = 1; j < k.order; ++j) {
        const CurvePoint m = *CurvePoint::mul(k.curve, j, k.point);
        EXPECT_EQ(torsion_order(k.curve, m).value_or(0), k.order / std::gcd(k.order, j)) << "multiple " << j;
      }
    }
  }
}

// Points of several curves: multiples and sums of the known points.
std::vector<std::pair<EllipticCurve, std::vector<CurvePoint>>> point_sets() {
  std::vector<std::pair<EllipticCurve, std::vector<CurvePoint>>> sets;
  const EllipticCurve c17{q(0), q(17)};
  std::vector<CurvePoint> pts17;
  for (int64_t i = -2; i <= 2; ++i) {
    for (int64_t j = -2; j <= 2; ++j) {
      pts17.push_back(CurvePoint::add(c17, *CurvePoint::mul_signed(c17, i, pt(q(-2), q(3))),
                                      *CurvePoint::mul_signed(c17, j, pt(q(4), q(9)))));
    }
  }
  sets.emplace_back(c17, pts17);
  const EllipticCurve c16{q(-51361, 48), q(6826609, 864)};
  std::vector<CurvePoint> pts16;
  for (int64_t i = 0; i < 8; ++i) {
    pts16.push_back(*CurvePoint::mul(c16, uint64_t(i), pt(q(49, 12), q(60))));
    pts16.push_back(CurvePoint::add(c16, pts16.back(), pt(q(47, 6), q(0))));
  }
  sets.emplace_back(c16, pts16);
  return sets;
}

TEST(EllipticPoints, GroupLawOnRandomPoints) {
  std::mt19937 rng(4242);
  for (const auto& [curve, pts] : point_sets()) {
    std::uniform_int_distribution<size_t> pick(0, pts.size() - 1);
    for (const CurvePoint& p : pts) {
      ASSERT_TRUE(curve.contains(p));
      EXPECT_EQ(CurvePoint::add(curve, p, CurvePoint::neg(p)), O);
      EXPECT_EQ(CurvePoint::add(curve, O, p), p);
      EXPECT_EQ(CurvePoint::add(curve, p, O), p);
      EXPECT_EQ(*CurvePoint::mul(curve, 2, p), CurvePoint::add(curve, p, p));
    }
    for (int trial = 0; trial < 40; ++trial) {
      const CurvePoint &a = pts[pick(rng)], &b = pts[pick(rng)], &c = pts[pick(rng)];
      const CurvePoint ab = CurvePoint::add(curve, a, b);
      ASSERT_TRUE(curve.contains(ab));
      EXPECT_EQ(ab, CurvePoint::add(curve, b, a));
      EXPECT_EQ(CurvePoint::add(curve, ab, c), CurvePoint::add(curve, a, CurvePoint::add(curve, b, c)));
      // n·P by double-and-add against n − 1 additions.
      const uint64_t n = 1 + trial % 9;
      CurvePoint sum = O;
      for (uint64_t i = 0; i < n; ++i) sum = CurvePoint::add(curve, sum, a);
      EXPECT_EQ(*CurvePoint::mul(curve, n, a), sum);
    }
  }
}

TEST(EllipticPoints, MultiplesEdgeCases) {
  const EllipticCurve c{q(0), q(1)};
  const CurvePoint two_torsion = pt(q(-1), q(0));
  EXPECT_EQ(CurvePoint::add(c, two_torsion, two_torsion), O);
  EXPECT_EQ(*CurvePoint::mul(c, 0, pt(q(2), q(3))), O);
  EXPECT_EQ(*CurvePoint::mul(c, 1, pt(q(2), q(3))), pt(q(2), q(3)));
  EXPECT_EQ(CurvePoint::neg(O), O);
  // A torsion point takes any 64-bit multiple: k·P = (k mod 6)·P.
  EXPECT_EQ(*CurvePoint::mul(c, UINT64_MAX, pt(q(2), q(3))), *CurvePoint::mul(c, UINT64_MAX % 6, pt(q(2), q(3))));
  EXPECT_EQ(*CurvePoint::mul_signed(c, INT64_MIN, pt(q(2), q(3))),
            *CurvePoint::mul(c, (uint64_t(1) << 63) % 6, CurvePoint::neg(pt(q(2), q(3)))));
  // The height of k·P grows like k^2: a huge multiple of a point of infinite
  // order is refused, not computed for hours.
  const EllipticCurve c2{q(0), q(-2)};
  EXPECT_FALSE(CurvePoint::mul(c2, uint64_t(1) << 40, pt(q(3), q(5))).has_value());
  EXPECT_FALSE(CurvePoint::mul_signed(c2, INT64_MIN, pt(q(3), q(5))).has_value());
  EXPECT_TRUE(CurvePoint::mul(c2, 20, pt(q(3), q(5))).has_value());
}

TEST(WeierstrassModels, CubicModelIsTheCurveScaled) {
  // X = c3·x + c2/3, Y = c3·y turn y^2 = P(x) into Y^2 = X^3 + aX + b,
  // that is X^3 + aX + b = c3^2·P(x) for every x.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int64_t> coef(-9, 9);
  int checked = 0;
  while (checked < 30) {
    const QPoly p{q(coef(rng)), q(coef(rng)), q(coef(rng), 1 + (coef(rng) & 3)), q(coef(rng) | 1)};
    const std::optional<WeierstrassModel> w = WeierstrassModel::from_cubic(p);
    const QPoly dp = qpoly_derivative(p);
    const bool squarefree = qpoly_degree(qpoly_gcd(p, dp)) == 0;
    ASSERT_EQ(w.has_value(), squarefree) << checked;
    if (!w) continue;
    ++checked;
    EXPECT_FALSE(WeierstrassModel::discriminant(w->a, w->b).is_zero());
    for (int64_t k = -3; k <= 3; ++k) {
      const BigRat x = q(k, 5);
      const BigRat X = to_short_weierstrass(w->lead, w->c2, x, q(0)).x;
      EXPECT_EQ(X * X * X + w->a * X + w->b, w->lead * w->lead * eval(p, x));
    }
  }
}

TEST(WeierstrassModels, Refusals) {
  EXPECT_FALSE(WeierstrassModel::from_cubic({q(0), q(0), q(0), q(1)}).has_value());        // x^3
  EXPECT_FALSE(WeierstrassModel::from_cubic({q(0), q(1), q(-2), q(1)}).has_value());       // x(x − 1)^2
  EXPECT_FALSE(WeierstrassModel::from_cubic({q(1), q(0), q(1)}).has_value());              // degree 2
  const std::optional<WeierstrassModel> w = WeierstrassModel::from_cubic({q(1), q(0), q(0), q(1), q(0)});
  ASSERT_TRUE(w.has_value());  // trailing zeros: 1 + x^3
  EXPECT_EQ(w->a, q(0));
  EXPECT_EQ(w->b, q(1));
  EXPECT_EQ(w->lead, q(1));
  EXPECT_FALSE(WeierstrassModel::is_nonsingular(q(-3), q(2)));
  EXPECT_TRUE(WeierstrassModel::contains(q(0), q(1), O));
}

// P = (x − r)·[(x − r)(x − m)^2 + c·(x − x0)(x − x1)(x − x2)] has the root r
// and, with S = (x − r)(x − m), the rational points (x_i, ±S(x_i)).
struct QuarticWithPoints {
  QPoly p;
  BigRat r;
  std::vector<std::pair<BigRat, BigRat>> points;
};
QuarticWithPoints quartic_with_points(int64_t r, int64_t m, int64_t c, std::array<int64_t, 3> xs) {
  const QPoly lin_r{q(-r), q(1)}, lin_m{q(-m), q(1)};
  QPoly cubic = qpoly_mul(lin_r, qpoly_mul(lin_m, lin_m));
  QPoly other{q(c)};
  for (int64_t xi : xs) other = qpoly_mul(other, QPoly{q(-xi), q(1)});
  QuarticWithPoints out{qpoly_mul(lin_r, qpoly_add(cubic, other)), q(r), {}};
  for (int64_t xi : xs) {
    const BigRat s = (q(xi) - q(r)) * (q(xi) - q(m));
    out.points.push_back({q(xi), s});
    out.points.push_back({q(xi), -s});
  }
  return out;
}

TEST(WeierstrassModels, QuarticModelsMapPointsOntoTheCurve) {
  for (const QuarticWithPoints& c : {quartic_with_points(1, -2, 3, {0, 2, 5}), quartic_with_points(-1, 3, -2, {1, 4, -3})}) {
    ASSERT_EQ(eval(c.p, c.r), q(0));
    for (const auto& [x, y] : c.points) ASSERT_EQ(y * y, eval(c.p, x));
    // The cubic of a root: Q(u) = u^4·P(r + 1/u).
    const std::optional<QPoly> cubic = quartic_root_to_cubic(c.p, c.r);
    ASSERT_TRUE(cubic.has_value());
    for (int64_t k = 1; k <= 4; ++k) {
      const BigRat u = q(k, 3);
      EXPECT_EQ(eval(*cubic, u), u * u * u * u * eval(c.p, c.r + q(1) / u));
    }
    const std::optional<QuarticRootModel> root_model = quartic_root_model(c.p, c.r);
    ASSERT_TRUE(root_model.has_value());
    const EllipticCurve root_curve{root_model->a, root_model->b};
    // The point model through (x0, y0), y0 ≠ 0.
    const auto [x0, y0] = c.points[0];
    const std::optional<QuarticPointModel> point_model = QuarticPointModel::make(c.p, x0, y0);
    ASSERT_TRUE(point_model.has_value());
    const std::optional<WeierstrassModel> point_w = WeierstrassModel::from_cubic(point_model->cubic);
    ASSERT_TRUE(point_w.has_value());
    for (const auto& [x, y] : c.points) {
      EXPECT_TRUE(root_curve.contains(quartic_root_to_short_weierstrass(c.r, root_model->lead, root_model->c2, x, y)));
      const auto xy = point_model->map_point(x, y);
      ASSERT_EQ(xy.has_value(), !(x == x0));
      if (!xy) continue;
      EXPECT_EQ(xy->second * xy->second, eval(point_model->cubic, xy->first));
      EXPECT_TRUE(point_w->curve().contains(to_short_weierstrass(point_w->lead, point_w->c2, xy->first, xy->second)));
    }
  }
}

TEST(WeierstrassModels, QuarticRefusals) {
  const QPoly p{q(-1), q(0), q(0), q(0), q(1)};  // x^4 − 1
  EXPECT_FALSE(quartic_root_to_cubic(p, q(2)).has_value());
  EXPECT_FALSE(quartic_root_to_cubic(QPoly{q(-1), q(0), q(0), q(1)}, q(1)).has_value());
  // A double root: the cubic's last coefficient vanishes and no model exists.
  const QPoly dr = qpoly_mul(QPoly{q(1), q(-2), q(1)}, QPoly{q(2), q(0), q(1)});  // (x − 1)^2 (x^2 + 2)
  const std::optional<QPoly> c = quartic_root_to_cubic(dr, q(1));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->back(), q(0));
  EXPECT_FALSE(quartic_root_model(dr, q(1)).has_value());
  EXPECT_FALSE(QuarticPointModel::make(p, q(2), q(0)).has_value());
  EXPECT_FALSE(QuarticPointModel::make(p, q(2), q(3)).has_value());  // 15 ≠ 9
  const std::optional<QuarticPointModel> m = QuarticPointModel::make(QPoly{q(1), q(0), q(0), q(0), q(1)}, q(0), q(1));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->cubic.size(), 4u);
  EXPECT_FALSE(m->map_point(q(0), q(1)).has_value());
  EXPECT_FALSE(m->map_point(q(0), q(-1)).has_value());
}

// The exact value of a function at an affine point, absent at a zero of a
// denominator factor.
std::optional<BigRat> evaluate(const CurveFunction& f, const CurvePoint& p) {
  const auto factor = [&](const LineFactor& l) {
    return l.kind == LineFactor::Kind::Vertical ? p.x - l.x0 : p.y - l.lambda * p.x - l.nu;
  };
  BigRat v = q(1);
  for (const FactorPower& n : f.num) v *= BigRat::pow(factor(n.factor), n.exponent);
  for (const FactorPower& d : f.den) {
    const BigRat w = factor(d.factor);
    if (w.is_zero()) return std::nullopt;
    v /= BigRat::pow(w, d.exponent);
  }
  return v;
}

// The function of a divisor built one line per unit of multiplicity, the
// construction whose divisor is plain to read off.
std::optional<CurveFunction> slow_function(const EllipticCurve& c,
                                           const std::vector<std::pair<CurvePoint, int64_t>>& entries) {
  CurveFunction f;
  CurvePoint r = O;
  for (const auto& [p, m] : entries) {
    for (int64_t i = 0; i < (m < 0 ? -m : m); ++i) {
      if (m > 0) {
        const LineStep s = line_step(c, r, p);
        for (const LineFactor& l : s.top) f.num.push_back({l, 1});
        for (const LineFactor& l : s.bottom) f.den.push_back({l, 1});
        r = s.sum;
      } else {
        const CurvePoint s = CurvePoint::add(c, r, CurvePoint::neg(p));
        const LineStep step = line_step(c, s, p);
        for (const LineFactor& l : step.bottom) f.num.push_back({l, 1});
        for (const LineFactor& l : step.top) f.den.push_back({l, 1});
        r = s;
      }
    }
  }
  if (!(r == O)) return std::nullopt;
  return f;
}

TEST(FunctionWithDivisor, AgreesWithOneLinePerUnitAtRationalPoints) {
  // y^2 = x^3 + 17 has rank 2: divisors from G1, G2 and the points where
  // the functions are evaluated, all distinct.
  const EllipticCurve c{q(0), q(17)};
  const CurvePoint g1 = pt(q(-2), q(3)), g2 = pt(q(4), q(9));
  const auto mul = [&](int64_t a, int64_t b) {
    return CurvePoint::add(c, *CurvePoint::mul_signed(c, a, g1), *CurvePoint::mul_signed(c, b, g2));
  };
  const std::vector<std::vector<std::pair<CurvePoint, int64_t>>> divisors = {
      {{mul(1, 0), 3}, {mul(0, 1), 2}, {mul(3, 2), -1}, {mul(0, 0), 0}},
      {{mul(1, 0), -5}, {mul(5, 0), 1}},
      {{mul(1, 1), 4}, {mul(1, 0), -4}, {mul(0, 4), -1}},
      {{mul(-1, 0), 2}, {mul(1, 0), 2}},
      {{mul(1, 0), 7}, {mul(1, -1), -7}, {mul(0, 7), -1}},
  };
  const std::vector<CurvePoint> probes = {mul(2, 3), mul(-3, 1), mul(1, -3), mul(4, -1)};
  for (size_t i = 0; i < divisors.size(); ++i) {
    SCOPED_TRACE(i);
    const std::optional<CurveFunction> fast = function_with_divisor(c, divisors[i]);
    const std::optional<CurveFunction> slow = slow_function(c, divisors[i]);
    ASSERT_TRUE(fast.has_value());
    ASSERT_TRUE(slow.has_value());
    // Both are products of lines with leading coefficient 1 at O: equal
    // divisors make them the same function, value for value.
    for (const CurvePoint& probe : probes) {
      const std::optional<BigRat> a = evaluate(*fast, probe), b = evaluate(*slow, probe);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(*a, *b);
      EXPECT_FALSE(a->is_zero());
    }
  }
}

TEST(FunctionWithDivisor, MillerFunctionAgreesWithRepeatedLines) {
  const EllipticCurve c{q(0), q(17)};
  const CurvePoint g = pt(q(-2), q(3)), probe = pt(q(4), q(9));
  for (uint64_t n = 0; n <= 13; ++n) {
    SCOPED_TRACE(n);
    const std::optional<CurveFunction> f = miller_function(c, g, n);
    ASSERT_TRUE(f.has_value());
    // f_n from n − 1 chords: divisor n·(G) − (nG) − (n − 1)·(O).
    CurveFunction slow;
    CurvePoint r = g;
    for (uint64_t i = 1; i < n; ++i) {
      const LineStep s = line_step(c, r, g);
      for (const LineFactor& l : s.top) slow.num.push_back({l, 1});
      for (const LineFactor& l : s.bottom) slow.den.push_back({l, 1});
      r = s.sum;
    }
    EXPECT_EQ(*evaluate(*f, probe), *evaluate(slow, probe));
  }
}

TEST(FunctionWithDivisor, HugeMultiplicitiesStaySmallOrAreRefused) {
  // (0, 3) has order 3 on y^2 = x^3 + 9 (rank 1, generated by (−2, 1)):
  // the function of 3k·(P) − 3k·(O) is f^k for the function f of
  // 3·(P) − 3·(O), and it is built with a handful of factors whatever k.
  const EllipticCurve c{q(0), q(9)};
  const CurvePoint p = pt(q(0), q(3));
  const std::optional<CurveFunction> f3 = function_with_divisor(c, {{p, 3}});
  ASSERT_TRUE(f3.has_value());
  const CurvePoint probe = pt(q(-2), q(1));
  const std::optional<CurveFunction> f300 = function_with_divisor(c, {{p, 300}});
  ASSERT_TRUE(f300.has_value());
  EXPECT_EQ(*evaluate(*f300, probe), BigRat::pow(*evaluate(*f3, probe), 100));
  const std::optional<CurveFunction> huge = function_with_divisor(c, {{p, int64_t(3) << 60}});
  ASSERT_TRUE(huge.has_value());
  EXPECT_LE(huge->num.size() + huge->den.size(), 8u);
  for (const FactorPower& fp : huge->num) EXPECT_GT(fp.exponent, uint64_t(1) << 50);
  const std::optional<CurveFunction> negative = function_with_divisor(c, {{p, -300}});
  ASSERT_TRUE(negative.has_value());
  EXPECT_EQ(*evaluate(*negative, probe) * *evaluate(*f300, probe), q(1));
  // A point of infinite order: the multiples' heights explode, so a large
  // multiplicity is refused at once.
  const EllipticCurve c2{q(0), q(-2)};
  const CurvePoint g = pt(q(3), q(5));
  EXPECT_FALSE(function_with_divisor(c2, {{g, int64_t(1) << 40}, {CurvePoint::neg(g), int64_t(1) << 40}}).has_value());
  EXPECT_FALSE(miller_function(c2, g, uint64_t(1) << 40).has_value());
}

TEST(FunctionWithDivisor, WorkGrowsWithTheLogarithmOfTheMultiplicity) {
  const EllipticCurve c{q(0), q(9)};
  const CurvePoint p = pt(q(0), q(3));
  const auto units = [&](int64_t m) {
    return testing::units_charged([&](Budget* b) { ASSERT_TRUE(function_with_divisor(c, {{p, m}}, b)); });
  };
  EXPECT_LE(units(int64_t(3) << 60), 4 * units(int64_t(3) << 10));
  EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* b) { function_with_divisor(c, {{p, 3000}}, b); }));
}

TEST(FunctionWithDivisor, SmallCases) {
  const EllipticCurve c{q(0), q(17)};
  const CurvePoint p = pt(q(-2), q(3)), r = pt(q(4), q(9));
  EXPECT_FALSE(function_with_divisor(c, {{p, 1}, {r, 1}}).has_value());
  const std::optional<CurveFunction> v = function_with_divisor(c, {{p, 1}, {CurvePoint::neg(p), 1}});
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->num, (std::vector<FactorPower>{{LineFactor::vertical(q(-2)), 1}}));
  EXPECT_TRUE(v->den.empty());
  EXPECT_TRUE(function_with_divisor(c, {}).value().num.empty());

  CurveFunction f{{{LineFactor::vertical(q(1)), 1}, {LineFactor::vertical(q(1)), 1}},
                  {{LineFactor::vertical(q(1)), 1}}};
  ASSERT_TRUE(f.cancel_common());
  EXPECT_EQ(f.num, (std::vector<FactorPower>{{LineFactor::vertical(q(1)), 1}}));
  EXPECT_TRUE(f.den.empty());
  CurveFunction g{{{LineFactor::vertical(q(1)), 2}}, {{LineFactor::line(q(0), q(1)), 1}}};
  ASSERT_TRUE(g.cancel_common());
  EXPECT_EQ(g.num.size(), 1u);
  EXPECT_EQ(g.den.size(), 1u);
}

// PARI/GP's ellorder on the same table, when gp is installed.
TEST(EllipticPoints, TorsionOrdersAgreeWithPariGp) {
  if (!testing::peer_program_installed("gp")) GTEST_SKIP() << "gp is not installed";
  std::ostringstream script;
  const std::vector<KnownPoint> table = known_points();
  for (const KnownPoint& k : table) {
    if (k.point.is_infinity()) {
      script << "print(1)\n";
      continue;
    }
    script << "print(ellorder(ellinit([" << k.curve.a.to_string() << "," << k.curve.b.to_string() << "]),["
           << k.point.x.to_string() << "," << k.point.y.to_string() << "]))\n";
  }
  const std::string path = ::testing::TempDir() + "elliptic_orders.gp";
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(script.str().c_str(), file);
  std::fclose(file);
  FILE* pipe = popen(("gp -q -f < " + path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<uint32_t> orders;
  unsigned value = 0;
  while (std::fscanf(pipe, "%u", &value) == 1) orders.push_back(value);
  pclose(pipe);
  ASSERT_EQ(orders.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(torsion_order(table[i].curve, table[i].point).value_or(0), orders[i]) << table[i].name;
  }
}

}  // namespace
}  // namespace quorvane
