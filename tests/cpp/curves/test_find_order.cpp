// The torsion decision on residue divisors: genus, rational roots in their
// fixed candidate order, the rational-point search, the genus-1 models with
// their place maps (every mapped place lies on the model), and find_order on
// divisors whose point sums are known to be torsion or of infinite order,
// with huge multiplicities decided or left undecided at once, never run out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/curves/find_order.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane {
namespace {

BigRat q(int64_t a, int64_t b = 1) { return test::rat(a, b); }
QPoly poly(std::vector<int64_t> c) { return test::qp_int(std::move(c)); }
PlaceResidue place(BigRat x0, BigRat y0, BigRat residue) { return {std::move(y0), std::move(x0), std::move(residue)}; }
PlaceResidue at_infinity(BigRat residue) {
  PlaceResidue p{q(0), q(0), std::move(residue)};
  p.at_infinity = true;
  return p;
}

TEST(FindOrderHelpers, GenusOfSuperellipticCurves) {
  struct Case {
    uint64_t n;
    QPoly p;
    std::optional<uint64_t> genus;
  };
  const std::vector<Case> cases = {
      {2, poly({1, 1}), 0},
      {2, poly({1, 0, 1}), 0},
      {2, poly({1, 0, 0, 1}), 1},
      {2, poly({1, 1, 0, 0, 1}), 1},
      {2, poly({1, 0, 0, 0, 0, 1}), 2},
      {2, poly({1, 0, 0, 0, 0, 0, 1, 0, 0}), 2},  // trailing zeros trimmed
      {3, poly({1, 0, 0, 1}), 1},
      {3, poly({1, 0, 0, 0, 1}), 3},
      {2, poly({0, 1, -2, 1}), std::nullopt},  // x(x − 1)^2
      {1, poly({1, 0, 0, 1}), std::nullopt},
      {2, poly({5}), std::nullopt},
      {2, {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(superelliptic_genus(c.n, c.p), c.genus) << c.n << " " << c.p.size();
}

TEST(FindOrderHelpers, RationalRootsInCandidateOrder) {
  struct Case {
    QPoly p;
    std::optional<BigRat> root;
  };
  const std::vector<Case> cases = {
      {poly({1, -3, 2}), q(1)},                             // 2x^2 − 3x + 1: 1 before 1/2
      {poly({-2, 0, 1}), std::nullopt},                     // x^2 − 2
      {poly({0, 1, 0, 1}), q(0)},                           // x^3 + x
      {QPoly{q(-3, 2), q(5, 2), q(1)}, q(1, 2)},            // (x − 1/2)(x + 3): 1/2 before −3
      {poly({6, -5, 1}), q(2)},                             // (x − 2)(x − 3)
      {poly({4}), std::nullopt},
      {poly({-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), q(1)},
  };
  for (const Case& c : cases) EXPECT_EQ(rational_root(c.p), c.root);
}

TEST(FindOrderHelpers, RationalPointSearch) {
  const auto p1 = find_rational_point(poly({1, 0, 0, 0, 1}));  // x^4 + 1
  ASSERT_TRUE(p1.has_value());
  EXPECT_EQ(p1->first, q(0));
  EXPECT_EQ(p1->second, q(1));
  // 2u^2 − 4u + 1 with u = x^2 − x: the first square on the grid is at x = −5.
  const QPoly p2 = poly({1, 4, -2, -4, 2});
  const auto p2pt = find_rational_point(p2);
  ASSERT_TRUE(p2pt.has_value());
  EXPECT_EQ(p2pt->first, q(-5));
  EXPECT_EQ(p2pt->second, q(41));
  EXPECT_FALSE(find_rational_point(poly({-1, 0, 0, 0, -1})).has_value());
  EXPECT_FALSE(find_rational_point(poly({1, 0, 0, 1})).has_value());
  // 32x^4 − 1: no integer on the grid works, −1/2 is the first fraction.
  const auto p3 = find_rational_point(QPoly{q(-1), q(0), q(0), q(0), q(32)});
  ASSERT_TRUE(p3.has_value());
  EXPECT_EQ(p3->first, q(-1, 2));
  EXPECT_EQ(p3->second, q(1));
}

// Every finite rational place of y^2 = P off the base point maps onto the
// model: the three kinds of model on curves with known points.
TEST(FindOrderHelpers, PlacesMapOntoTheModel) {
  struct Case {
    const char* name;
    QPoly p;
    std::vector<std::pair<BigRat, BigRat>> points;
    size_t kind;
  };
  const std::vector<Case> cases = {
      {"2x^3 + 3x^2 + 1", poly({1, 0, 3, 2}), {{q(0), q(1)}, {q(0), q(-1)}, {q(-3, 2), q(1)}, {q(-3, 2), q(-1)}}, 0},
      // −(1/24)x(x − 1)(x + 1)(x − 2) + 1, rational root 3.
      {"quartic with a root", QPoly{q(1), q(-1, 12), q(1, 24), q(1, 12), q(-1, 24)},
       {{q(0), q(1)}, {q(1), q(-1)}, {q(-1), q(1)}, {q(2), q(-1)}, {q(3), q(0)}},
       1},
      {"quartic with a point", poly({1, 4, -2, -4, 2}), {{q(0), q(1)}, {q(1), q(-1)}, {q(-1), q(1)}, {q(2), q(1)}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Genus1Model> m = genus1_model(c.p, {});
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->map.index(), c.kind);
    for (const auto& [x, y] : c.points) {
      BigRat v;
      for (size_t i = c.p.size(); i-- > 0;) v = v * x + c.p[i];
      ASSERT_EQ(y * y, v);
      EXPECT_TRUE(m->curve.contains(map_place(*m, place(x, y, q(1)))));
    }
    if (c.kind == 0) { EXPECT_TRUE(map_place(*m, at_infinity(q(1))).is_infinity()); }
  }
  // A place above infinity of a quartic recorded without its sign cannot be
  // mapped; with it, it can.
  EXPECT_FALSE(genus1_model(poly({1, 4, -2, -4, 2}), {at_infinity(q(1)), place(q(0), q(1), q(-1))}).has_value());
  EXPECT_TRUE(genus1_model(poly({1, 0, 0, 1}), {at_infinity(q(1))}).has_value());
  EXPECT_FALSE(genus1_model(poly({1, 0, 0, 0, 0, 1}), {}).has_value());
}

// The sum of the mapped places of a principal divisor is O: a wrong map of
// a place (above infinity, over the model's own point, through the reversed
// quartic) shows as a nonzero sum. Divisors: x − x0 has (x0, y0) + (x0, −y0)
// − ∞₊ − ∞₋; y − A(x) with P = A² + c has 2·∞∓ − 2·∞± (its norm is −c).
TEST(FindOrderHelpers, PrincipalDivisorsMapToZero) {
  const auto inf = [](BigRat sign, BigRat residue) {
    PlaceResidue p = at_infinity(std::move(residue));
    p.y0 = std::move(sign);
    return p;
  };
  struct Case {
    const char* name;
    QPoly p;
    size_t kind;
    bool reversed;
    std::vector<PlaceResidue> divisor;
  };
  const std::vector<Case> cases = {
      // x^4 + 1: the searched point is (0, 1).
      {"x - 0 over the model's point", poly({1, 0, 0, 0, 1}), 2, false,
       {place(q(0), q(1), q(1)), place(q(0), q(-1), q(1)), inf(q(1), q(-1)), inf(q(-1), q(-1))}},
      {"y - x^2 above infinity", poly({1, 0, 0, 0, 1}), 2, false, {inf(q(1), q(-2)), inf(q(-1), q(2))}},
      // x^4 + x has the root 0, the model's base point; −1 is another.
      {"x + 1 on the root model", poly({0, 1, 0, 0, 1}), 1, false,
       {place(q(-1), q(0), q(2)), inf(q(1), q(-1)), inf(q(-1), q(-1))}},
      {"x on the root model", poly({0, 1, 0, 0, 1}), 1, false,
       {place(q(0), q(0), q(2)), inf(q(1), q(-1)), inf(q(-1), q(-1))}},
      // (y − x^2)·(y + x^2) = x: y + x^2 ~ 2x^2 at ∞₊ and x/(y − x^2) ~
      // −1/(2x) at ∞₋, so div(y + x^2) = (0, 0) + ∞₋ − 2·∞₊.
      {"y + x^2 on the root model", poly({0, 1, 0, 0, 1}), 1, false,
       {place(q(0), q(0), q(1)), inf(q(1), q(-2)), inf(q(-1), q(1))}},
      // (x^2 + x + 3)^2 + 2: no root, no point on the search grid.
      {"y - (x^2 + x + 3) through the reversed quartic", poly({11, 6, 7, 2, 1}), 2, true,
       {inf(q(1), q(-2)), inf(q(-1), q(2))}},
      {"(y - x^2 - x - 3)^3 through the reversed quartic", poly({11, 6, 7, 2, 1}), 2, true,
       {inf(q(1), q(-6)), inf(q(-1), q(6))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Genus1Model> m = genus1_model(c.p, c.divisor);
    ASSERT_TRUE(m.has_value());
    ASSERT_EQ(m->map.index(), c.kind);
    if (c.kind == 2) { EXPECT_EQ(std::get<Genus1Model::QuarticPoint>(m->map).reversed, c.reversed); }
    CurvePoint sum = CurvePoint::at_infinity();
    for (const PlaceResidue& e : c.divisor) {
      const CurvePoint point = map_place(*m, e);
      ASSERT_TRUE(m->curve.contains(point));
      const std::optional<CurvePoint> k = CurvePoint::mul_signed(m->curve, e.residue.numerator().to_i64(), point);
      ASSERT_TRUE(k.has_value());
      sum = CurvePoint::add(m->curve, sum, *k);
    }
    EXPECT_TRUE(sum.is_infinity());
  }
}

TEST(FindOrder, DecidesDivisorsOfKnownClass) {
  const QPoly c17 = poly({17, 0, 0, 1});   // rank 2: (−2, 3), (4, 9)
  const QPoly c1 = poly({1, 0, 0, 1});     // torsion Z/6: (2, 3), (0, 1), (−1, 0)
  const QPoly c2 = poly({-2, 0, 0, 1});    // rank 1: (3, 5)
  const QPoly c43 = poly({166, -43, 0, 1});  // (3, 8) of order 7
  struct Case {
    const char* name;
    QPoly p;
    std::vector<PlaceResidue> divisor;
    uint32_t code;
  };
  const std::vector<Case> cases = {
      {"empty", c17, {}, 0},
      {"all zero", c17, {place(q(-2), q(3), q(0))}, 0},
      {"nonzero degree", c17, {place(q(-2), q(3), q(1))}, 2},
      {"genus 0", poly({1, 0, 1}), {place(q(0), q(1), q(1)), place(q(0), q(-1), q(-1))}, 0},
      {"repeated root", poly({0, 1, -2, 1}), {place(q(2), q(1), q(1, 2)), place(q(2), q(-1), q(-1, 2))}, 2},
      {"G − (−G) = 2G, infinite order", c2, {place(q(3), q(5), q(5)), place(q(3), q(-5), q(-5))}, 1},
      {"torsion difference", c1, {place(q(2), q(3), q(3, 2)), place(q(0), q(1), q(-3, 2))}, 0},
      {"cubic: residue above infinity is O", c2, {place(q(3), q(5), q(1)), at_infinity(q(-1))}, 1},
      {"order 7 against O", c43, {place(q(3), q(8), q(2, 7)), at_infinity(q(-2, 7))}, 0},
      {"two generators", c17, {place(q(-2), q(3), q(1)), place(q(4), q(9), q(1)), at_infinity(q(-2))}, 1},
      {"a place off the curve", c17, {place(q(0), q(1), q(1)), place(q(0), q(-1), q(-1))}, 2},
      {"quartic, residue above infinity", poly({1, 4, -2, -4, 2}),
       {place(q(0), q(1), q(1)), at_infinity(q(-1))}, 2},
      // (y − 1)/(y + 1) on the quartic with a point: principal.
      {"quartic, principal divisor", poly({1, 4, -2, -4, 2}),
       {place(q(0), q(1), q(1)), place(q(1), q(1), q(1)), place(q(-1), q(1), q(1)), place(q(2), q(1), q(1)),
        place(q(0), q(-1), q(-1)), place(q(1), q(-1), q(-1)), place(q(-1), q(-1), q(-1)), place(q(2), q(-1), q(-1))},
       0},
      {"genus 2 without a torsion test", poly({1, 0, 0, 0, 0, 1}),
       {place(q(0), q(1), q(1)), place(q(0), q(-1), q(-1))}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(find_order(c.p, c.divisor), c.code) << c.name;
}

TEST(FindOrder, HugeMultiplicitiesAreDecidedOrLeftUndecidedAtOnce) {
  const BigRat big(BigInt::pow(BigInt(int64_t(10)), 30));
  const BigRat huge64(BigInt::from_u64(uint64_t(1) << 62));
  const BigRat odd = huge64 + q(1);
  // Beyond 64 bits (gcd 1 with the other multiplicities): undecided.
  EXPECT_EQ(find_order(poly({-2, 0, 0, 1}), {place(q(3), q(5), big), place(q(3), q(-5), q(1)), at_infinity(-big - q(1))}),
            2u);
  // A point of infinite order with a 62-bit multiplicity: its multiple
  // cannot be written down; undecided, at once.
  EXPECT_EQ(find_order(poly({-2, 0, 0, 1}), {place(q(3), q(5), odd), place(q(3), q(-5), q(1)), at_infinity(-odd - q(1))}),
            2u);
  // A torsion point takes any multiplicity (k·P = (k mod 6)·P).
  EXPECT_EQ(find_order(poly({1, 0, 0, 1}), {place(q(2), q(3), odd), place(q(0), q(1), q(1)), at_infinity(-odd - q(1))}),
            0u);
  // The gcd of the multiplicities is divided out first: 2^62·(G − O) is
  // decided as G − O.
  EXPECT_EQ(find_order(poly({-2, 0, 0, 1}), {place(q(3), q(5), huge64), at_infinity(-huge64)}), 1u);
}

TEST(FindOrder, GenusTwoGoesToTheTorsionTestWithIntegerMultiplicities) {
  std::vector<BigRat> seen;
  const JacobianTorsionTest test = [&](uint64_t n, const QPoly& p, const std::vector<PlaceResidue>& rational,
                                       const std::vector<AlgebraicPlace>& algebraic) {
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(p.size(), 6u);
    EXPECT_TRUE(algebraic.empty());
    for (const PlaceResidue& e : rational) seen.push_back(e.residue);
    return TorsionAnswer{1, 0};
  };
  const QPoly p = poly({1, 0, 0, 0, 0, 1, 0});
  EXPECT_EQ(find_order(p, {place(q(0), q(1), q(3, 4)), place(q(0), q(-1), q(-3, 4))}, nullptr, test), 1u);
  EXPECT_EQ(seen, (std::vector<BigRat>{q(1), q(-1)}));
}

TEST(FindOrder, GenusZeroEntries) {
  EXPECT_EQ(find_order_genus0(2, poly({1, 0, 1}), {{q(0), q(1)}, {q(1), q(-1)}}), 0u);
  EXPECT_EQ(find_order_genus0(2, poly({1, 0, 0, 1}), {{q(0), q(1)}, {q(1), q(-1)}}), 2u);
  EXPECT_EQ(find_order_genus0(2, poly({1, 0, 0, 1}), {{q(0), q(0)}}), 0u);
  EXPECT_EQ(find_order_genus0(2, poly({1, 0, 1}), {{q(0), q(1)}}), 2u);
  EXPECT_EQ(sum_place_residues({{q(0), q(1, 2)}, {q(1), q(1, 3)}}), q(5, 6));
}

}  // namespace
}  // namespace quorvane
