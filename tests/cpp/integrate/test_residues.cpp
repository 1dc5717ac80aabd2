// Local series at places, residues of B·y dx on y^n = P and the decision on
// the logarithmic part: the series' edge cases and the identity S·S⁻¹ = 1,
// residues checked against values from an independent series expansion and
// against the residue theorem (they sum to zero over a complete divisor), and
// the verdicts, where an incomplete divisor must never read as non-elementary.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "core/algebra/expr_exact.hpp"
#include "core/algebra/rational_roots.hpp"
#include "core/curves/local_series.hpp"
#include "core/integrate/algebraic/log_part.hpp"
#include "core/integrate/algebraic/residues.hpp"
#include "core/integrate/integration_error.hpp"
#include "tests/cpp/curves/qpoly_literals.hpp"

namespace quorvane {
namespace {

using testing::poly;
using testing::q;

// x^k·c, lowest degree first.
QPoly monomial(size_t k, int64_t c = 1) {
  QPoly out(k + 1);
  out[k] = q(c);
  return out;
}

LocalSeries ls(std::initializer_list<std::pair<int64_t, BigRat>> entries) {
  LocalSeries out;
  for (const auto& [k, c] : entries) out[k] = c;
  return out;
}

std::string show(const LocalSeries& s) {
  std::string out = "{";
  for (const auto& [k, c] : s) out += std::to_string(k) + ": " + c.to_string() + ", ";
  return out + "}";
}

TEST(LocalSeries, ArithmeticEdgeCases) {
  EXPECT_EQ(series_add(ls({{0, q(1)}, {1, q(2)}}), ls({{1, q(-2)}})), ls({{0, q(1)}}));
  EXPECT_EQ(series_mul(ls({{-1, q(1)}}), ls({{0, q(1)}, {1, q(1)}, {2, q(1)}}), 1), ls({{-1, q(1)}, {0, q(1)}}));
  EXPECT_EQ(series_mul(ls({}), ls({{0, q(1)}}), 5), ls({}));
  EXPECT_EQ(*series_inverse(ls({{0, q(1)}, {1, q(1)}}), 4), ls({{0, q(1)}, {1, q(-1)}, {2, q(1)}, {3, q(-1)}}));
  EXPECT_EQ(*series_inverse(ls({{2, q(2)}}), 0), ls({{-2, q(1, 2)}}));
  const std::optional<LocalSeries> nothing_survives = series_inverse(ls({{2, q(2)}}), -2);
  ASSERT_TRUE(nothing_survives.has_value());
  EXPECT_TRUE(nothing_survives->empty());
  EXPECT_FALSE(series_inverse(ls({}), 5).has_value());
  EXPECT_EQ(series_pow(ls({{3, q(7)}}), 0, 0), ls({{0, q(1)}}));
  EXPECT_EQ(series_pow(ls({{0, q(1)}, {1, q(1)}}), 3, 3), ls({{0, q(1)}, {1, q(3)}, {2, q(3)}}));
}

TEST(LocalSeries, PolynomialAndRationalFunctionAtAPlace) {
  EXPECT_EQ(series_eval_poly(monomial(2), q(3), 2, 10), ls({{0, q(9)}, {2, q(6)}, {4, q(1)}}));
  EXPECT_EQ(series_eval_poly(monomial(2), q(3), 2, 3), ls({{0, q(9)}, {2, q(6)}}));
  // x^3 - 1 at x = 1 + t: the constant cancels and is not stored.
  EXPECT_EQ(series_eval_poly(poly({-1, 0, 0, 1}), q(1), 1, 10), ls({{1, q(3)}, {2, q(3)}, {3, q(1)}}));
  // [0, 1/x] at x = t with Y = 2: a skipped zero still counts its position,
  // so the second entry is multiplied by Y^1.
  const std::vector<RatFn> r{RatFn(), RatFn(poly({1}), poly({0, 1}))};
  EXPECT_EQ(series_eval_ratfn(r, q(0), 1, 5, ls({{0, q(2)}})), ls({{-1, q(2)}}));
  // A denominator that vanishes along the place drops the term.
  const std::vector<RatFn> constant{RatFn(poly({5}), poly({1}))};
  EXPECT_EQ(series_eval_ratfn(constant, q(0), 1, 5, ls({})), ls({{0, q(5)}}));
}

TEST(LocalSeries, FromExpansionKeepsTheLaterTermAndStoredZeros) {
  PuiseuxExpansion ex;
  ex.ramification = 2;
  ex.terms = {{q(1, 2), q(3)}, {q(1), q(0)}, {q(2, 4), q(5)}};
  EXPECT_EQ(series_from_expansion(ex), ls({{1, q(5)}, {2, q(0)}}));
}

// S·S⁻¹ = 1 below the precision, for series with poles and zeros.
TEST(LocalSeries, InverseIsAnInverse) {
  std::mt19937 rng(41);
  std::uniform_int_distribution<int> coeff(-9, 9), valuation(-3, 3);
  for (int round = 0; round < 30; ++round) {
    const int64_t v = valuation(rng);
    LocalSeries s{{v, q(coeff(rng) == 0 ? 1 : 3, 1 + round % 4)}};
    for (int64_t k = v + 1; k < v + 6; ++k) {
      if (const int c = coeff(rng); c != 0) s[k] = q(c);
    }
    const int64_t prec = 6;
    const LocalSeries inv = *series_inverse(s, prec - v);  // S⁻¹ known below t^(prec − v)
    EXPECT_EQ(series_mul(s, inv, prec), ls({{0, q(1)}})) << show(s);
  }
}

struct ResidueCase {
  const char* name;
  uint64_t n;
  QPoly p;
  std::vector<RatFn> r;
  std::vector<BigRat> finite;    // residues at finite places, as a sorted multiset
  std::vector<BigRat> infinite;  // the same above infinity
};

std::vector<BigRat> sorted_residues(const std::vector<PlaceResidue>& places) {
  std::vector<BigRat> out;
  for (const PlaceResidue& p : places) out.push_back(p.residue);
  std::sort(out.begin(), out.end());
  return out;
}

RatFn rf(QPoly num, QPoly den) { return RatFn(std::move(num), std::move(den)); }

void check_residues(const ResidueCase& c) {
  SCOPED_TRACE(c.name);
  const std::vector<PlaceResidue> finite = residues_at_places(c.n, c.p, c.r);
  const std::vector<PlaceResidue> infinite = residues_at_infinity(c.n, c.p, c.r);
  EXPECT_EQ(sorted_residues(finite), c.finite);
  EXPECT_EQ(sorted_residues(infinite), c.infinite);
  for (const PlaceResidue& p : finite) EXPECT_FALSE(p.at_infinity);
  for (const PlaceResidue& p : infinite) EXPECT_TRUE(p.at_infinity);
  EXPECT_EQ(residue_sum(c.n, c.p, c.r), q(0));
  EXPECT_EQ(all_place_residues(c.n, c.p, c.r).size(), finite.size() + infinite.size());
}

// Expected values: the coefficient of (x − a)^(−1) of B·y on each branch (and
// of t on the branches at infinity) from an independent series expansion.
TEST(Residues, AgreeWithSeriesExpansionAndSumToZero) {
  const std::vector<ResidueCase> cases = {
      {"1/x on y^2 = x^3 + 1", 2, poly({1, 0, 0, 1}), {RatFn(), rf(poly({1}), poly({0, 1}))}, {q(-1), q(1)}, {}},
      {"dx/x on y^2 = x^3 + x (ramified at 0 and at infinity)", 2, poly({0, 1, 0, 1}),
       {rf(poly({1}), poly({0, 1})), RatFn()}, {q(2)}, {q(-2)}},
      {"x on y^3 = x^3 + 1 (three places at infinity)", 3, poly({1, 0, 0, 1}),
       {RatFn(), RatFn(), RatFn::from_poly(monomial(1))}, {}, {}},
      {"no coefficients", 2, poly({1, 0, 0, 1}), {}, {}, {}},
  };
  for (const ResidueCase& c : cases) check_residues(c);
}

// Series cut at a fixed length (2e + 4 at finite places, e·(2·deg P + 2) + 8
// above infinity) lose these residues and the divisor reads empty.
TEST(Residues, SeriesLongEnoughForPoleOrderAndNumeratorDegree) {
  // (10x^6 − 7x^5 − 12)/(2x^7(x^5 + 1)): a pole of order 7 at x = 0.
  const RatFn long_pole = rf(poly({-12, 0, 0, 0, 0, -7, 10}), qpoly_mul(monomial(7, 2), poly({1, 0, 0, 0, 0, 1})));
  const std::vector<ResidueCase> cases = {
      {"pole of order 7 on y^2 = x^5 + 1", 2, poly({1, 0, 0, 0, 0, 1}), {RatFn(), long_pole}, {q(-5), q(5)}, {}},
      {"x^26 on y^2 = x^6 + 1", 2, poly({1, 0, 0, 0, 0, 0, 1}), {RatFn(), RatFn::from_poly(monomial(26))}, {},
       {q(-7, 256), q(7, 256)}},
      {"x^14·y^3 on y^2 = x^6 + 1", 2, poly({1, 0, 0, 0, 0, 0, 1}),
       {RatFn(), RatFn(), RatFn(), RatFn::from_poly(monomial(14))}, {}, {q(-3, 128), q(3, 128)}},
  };
  for (const ResidueCase& c : cases) check_residues(c);
}

// C(1/2, k), the coefficient of z^k in sqrt(1 + z).
BigRat half_binomial(int64_t k) {
  BigRat out = q(1);
  for (int64_t i = 0; i < k; ++i) out = out * (q(1, 2) - q(i)) / q(i + 1);
  return out;
}

// On y^2 = x^6 + 1, x^m·y dx has the residues ∓C(1/2, k) above infinity
// when m = 6k − 4, and x^(−m)·y dx the residues ±C(1/2, k) above 0 when
// m = 6k + 1: the series must reach exponents that grow with m.
TEST(Residues, SeriesLengthGrowsWithTheData) {
  const QPoly p = poly({1, 0, 0, 0, 0, 0, 1});
  for (int64_t k : {1, 5, 17, 34}) {
    SCOPED_TRACE(k);
    const BigRat c = half_binomial(k);
    const std::vector<BigRat> expected = c.sign() < 0 ? std::vector<BigRat>{c, -c} : std::vector<BigRat>{-c, c};
    const std::vector<RatFn> high{RatFn(), RatFn::from_poly(monomial(static_cast<size_t>(6 * k - 4)))};
    EXPECT_EQ(sorted_residues(residues_at_infinity(2, p, high)), expected);
    EXPECT_TRUE(residues_at_places(2, p, high).empty());
    const std::vector<RatFn> pole{RatFn(), rf(poly({1}), monomial(static_cast<size_t>(6 * k + 1)))};
    EXPECT_EQ(sorted_residues(residues_at_places(2, p, pole)), expected);
    EXPECT_EQ(residue_sum(2, p, pole), q(0));
  }
}

TEST(Residues, PlaceRecords) {
  // Two unramified places above 0, y = ±1, listed in the expansions' order.
  const std::vector<RatFn> r{RatFn(), rf(poly({1}), poly({0, 1}))};
  const std::vector<PlaceResidue> at_zero = residues_at_places(2, poly({1, 0, 0, 1}), r);
  ASSERT_EQ(at_zero.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(at_zero[i].branch, i);
    EXPECT_EQ(at_zero[i].ramification, 1u);
    EXPECT_EQ(at_zero[i].x0, q(0));
    EXPECT_EQ(at_zero[i].residue, at_zero[i].y0);  // residue of y/x at (0, y0) is y0
  }
  // The ramified place of y^2 = x^3 + x above 0 is reported once.
  const std::vector<RatFn> dx_over_x{rf(poly({1}), poly({0, 1}))};
  const std::vector<PlaceResidue> ramified = residues_at_places(2, poly({0, 1, 0, 1}), dx_over_x);
  ASSERT_EQ(ramified.size(), 1u);
  EXPECT_EQ(ramified[0].ramification, 2u);
  EXPECT_EQ(ramified[0].y0, q(0));
  EXPECT_TRUE(residues_at_places(1, poly({1, 0, 0, 1}), r).empty());
  EXPECT_TRUE(conjugate_pole_residues(1, poly({1, 0, 0, 1}), r).empty());
  // An exponent past 32 bits is no curve the expansions can take: nothing, quickly.
  EXPECT_TRUE(residues_at_places(uint64_t(1) << 40, poly({1, 0, 0, 1}), r).empty());
  EXPECT_TRUE(residues_at_infinity(uint64_t(1) << 40, poly({1, 0, 0, 1}), r).empty());
  EXPECT_TRUE(residues_at_places(2, QPoly{q(0)}, r).empty());
  EXPECT_EQ(rational_roots(poly({0, -2, 1, 1})).size(), 3u);  // x(x − 1)(x + 2)
  EXPECT_TRUE(rational_roots(QPoly{}).empty());
}

TEST(Residues, ConjugatePoles) {
  const QPoly p = poly({1, 0, 0, 1});
  // P(1) = 2 is no square: the places above 1 are conjugate, res = ±sqrt(2).
  const std::vector<RatFn> at_one{RatFn(), rf(poly({1}), poly({-1, 1}))};
  const std::vector<ConjugatePole> one = conjugate_pole_residues(2, p, at_one);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].minpoly, poly({-1, 1}));
  EXPECT_EQ(one[0].degree, 1u);
  EXPECT_EQ(one[0].res0, QPoly{});
  EXPECT_EQ(one[0].res1, poly({1}));
  EXPECT_TRUE(residues_at_places(2, p, at_one).empty());
  // A pole at 0 with P(0) = 2 is such a pole too (the factor x counts).
  const std::vector<RatFn> at_zero{rf(poly({3}), poly({0, 1})), rf(poly({1}), poly({0, 1}))};
  const std::vector<ConjugatePole> zero = conjugate_pole_residues(2, poly({2, 0, 0, 1}), at_zero);
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(zero[0].minpoly, poly({0, 1}));
  EXPECT_EQ(zero[0].res0, poly({3}));
  // 2·res0 at 0 and −2·3 above infinity (x = t^(−2) on the odd-degree curve).
  EXPECT_EQ(residue_sum(2, poly({2, 0, 0, 1}), at_zero), q(0));
  // An irrational pole x^2 = 2 off the branch points: degree 2, residues in Q(z).
  const std::vector<RatFn> irrational{RatFn(), rf(poly({1}), poly({-2, 0, 1}))};
  const std::vector<ConjugatePole> quad = conjugate_pole_residues(2, p, irrational);
  ASSERT_EQ(quad.size(), 1u);
  EXPECT_EQ(quad[0].degree, 2u);
  EXPECT_EQ(quad[0].res1, (QPoly{q(0), q(1, 4)}));  // 1/(2z) = z/4
  // A double pole makes the common denominator non-squarefree: no record.
  const std::vector<RatFn> double_pole{RatFn(), rf(poly({1}), poly({1, -2, 1}))};
  EXPECT_TRUE(conjugate_pole_residues(2, p, double_pole).empty());
}

struct VerdictCase {
  const char* name;
  QPoly p;
  RatFn b;
  IntegrationErrorKind kind;
  const char* message;
};

TEST(LogPartDecision, NeverNonElementaryOnAnIncompleteDivisor) {
  const RatFn long_pole = rf(poly({-12, 0, 0, 0, 0, -7, 10}), qpoly_mul(monomial(7, 2), poly({1, 0, 0, 0, 0, 1})));
  const std::vector<VerdictCase> cases = {
      // Elementary (u = x^4 gives sqrt(2u^2 + 1)): irrational places above infinity.
      {"x^3*sqrt(2x^8+1)", qpoly_add(monomial(8, 2), poly({1})), RatFn::from_poly(monomial(3)),
       IntegrationErrorKind::NotImplemented, kResidueDivisorIncomplete},
      // Residues ±5 above 0; poles at the irrational roots of x^4 − x^3 +
      // x^2 − x + 1, branch points, where ω is even in the local parameter
      // and has no residue: the divisor is complete, its torsion undecided.
      {"(10x^6-7x^5-12)/(2x^7(x^5+1))*sqrt(x^5+1)", poly({1, 0, 0, 0, 0, 1}), long_pole,
       IntegrationErrorKind::NotImplemented, kTorsionUndecided},
      // Elementary (u = x^3): residues ±7/256 above infinity.
      {"x^26*sqrt(x^6+1)", poly({1, 0, 0, 0, 0, 0, 1}), RatFn::from_poly(monomial(26)),
       IntegrationErrorKind::NotImplemented, kTorsionUndecided},
      {"sqrt(x^3+1)/(x-1): residues ±sqrt(2)", poly({1, 0, 0, 1}), rf(poly({1}), poly({-1, 1})),
       IntegrationErrorKind::NotImplemented, kGenus1AlgebraicResiduesUndecided},
      {"sqrt(2x^4+1): irrational places above infinity", poly({1, 0, 0, 0, 2}), RatFn::from_poly(poly({1})),
       IntegrationErrorKind::NotImplemented, kResidueDivisorIncomplete},
      // Poles at the irrational branch points carry no residue: the divisor
      // is complete and empty ((x + 1)/sqrt(x^3 + 1), first and second kind).
      {"sqrt(x^3+1)/(x^2-x+1): poles at irrational branch points", poly({1, 0, 0, 1}),
       rf(poly({1}), poly({1, -1, 1})), IntegrationErrorKind::NonElementary, kNoLogNoAlgebraicPart},
      {"sqrt(x^3+1)/(x^2-x+1)^2: a double pole there", poly({1, 0, 0, 1}),
       rf(poly({1}), qpoly_mul(poly({1, -1, 1}), poly({1, -1, 1}))), IntegrationErrorKind::NonElementary,
       kNoLogNoAlgebraicPart},
      // Genus 1 refusals name genus 1.
      {"sqrt(x^3+1)/x with its algebraic part taken away", poly({1, 0, 0, 1}),
       rf(poly({1}), poly({0, 1, 0, 0, 1})), IntegrationErrorKind::NotImplemented, kGenus1TorsionUndecided},
      // Chebyshev: x^m(a + b·x^n)^p with none of p, (m+1)/n, (m+1)/n + p an integer.
      {"sqrt(x^3+1)", poly({1, 0, 0, 1}), RatFn::from_poly(poly({1})), IntegrationErrorKind::NonElementary,
       kNoLogNoAlgebraicPart},
      {"x*sqrt(x^5+1)", poly({1, 0, 0, 0, 0, 1}), RatFn::from_poly(monomial(1)), IntegrationErrorKind::NonElementary,
       kNoLogNoAlgebraicPart},
      {"sqrt(x^4+1)", poly({1, 0, 0, 0, 1}), RatFn::from_poly(poly({1})), IntegrationErrorKind::NonElementary,
       kNoLogNoAlgebraicPart},
      // Pole at the rational branch point −1 carries no residue.
      {"sqrt(x^3+1)/(x+1)", poly({1, 0, 0, 1}), rf(poly({1}), poly({1, 1})), IntegrationErrorKind::NonElementary,
       kNoLogNoAlgebraicPart},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    const IntegrationError err = decide_sqrt_log_part(c.p, c.b);
    EXPECT_EQ(err.kind(), c.kind);
    EXPECT_STREQ(err.code(), c.kind == IntegrationErrorKind::NotImplemented ? "E-INT-001" : "E-INT-004");
    EXPECT_NE(err.message().find(c.message), std::string::npos) << err.message();
    EXPECT_EQ(residue_divisor_complete(c.p, c.b), std::string(c.message) != kResidueDivisorIncomplete);
  }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

TEST(LogPartDecision, SquarefreeKernel) {
  const BigInt big_prime(int64_t(2305843009213693951));  // 2^61 − 1
  const std::vector<std::pair<BigRat, BigInt>> cases = {
      {q(-12), BigInt(int64_t(-3))}, {q(8, 3), BigInt(int64_t(6))}, {q(1, 4), BigInt(int64_t(1))},
      {q(18), BigInt(int64_t(2))},   {q(-1), BigInt(int64_t(-1))},
      {BigRat(big_prime * big_prime * BigInt(int64_t(3))), BigInt(int64_t(3))},
  };
  for (const auto& [v, d] : cases) {
    EXPECT_EQ(squarefree_kernel(v), d) << v.to_string();
    // v/d is the square of a rational.
    EXPECT_TRUE(exact_rational_sqrt(v / BigRat(d))) << v.to_string();
  }
}

// A torsion test that records every divisor it is asked about and answers
// from a script.
struct RecordingTorsion {
  std::vector<TorsionAnswer> script;
  std::vector<std::vector<BigInt>> divisors{};  // rational multiplicities, then algebraic ones
  JacobianTorsionTest test() {
    return [this](uint64_t, const QPoly&, const std::vector<PlaceResidue>& rational,
                  const std::vector<AlgebraicPlace>& algebraic) {
      std::vector<BigInt> row;
      for (const PlaceResidue& p : rational) row.push_back(p.residue.numerator());
      for (const AlgebraicPlace& p : algebraic) row.push_back(p.multiplicity);
      divisors.push_back(row);
      return script.at(divisors.size() - 1);
    };
  }
};

std::vector<BigInt> ints(std::initializer_list<int64_t> v) {
  std::vector<BigInt> out;
  for (int64_t x : v) out.emplace_back(x);
  return out;
}

std::string show(const std::vector<std::vector<BigInt>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    out += "(";
    for (const BigInt& v : row) out += v.to_string() + " ";
    out += ") ";
  }
  return out;
}

PlaceResidue rational_place(BigRat residue) { return {BigRat(), BigRat(), std::move(residue), 0, 1, false}; }

TEST(TragerLog, ComponentsOfTheResidueDivisor) {
  const QPoly p = poly({1, 0, 0, 0, 0, 1});
  {  // 1/2, 1, −1/6 in dimension 1: one divisor 3, 6, −1
    const std::vector<PlaceResidue> places{rational_place(q(1, 2)), rational_place(q(1)), rational_place(q(-1, 6))};
    const std::vector<std::vector<BigRat>> vectors{{q(1, 2)}, {q(1), q(99)}, {q(-1, 6)}};  // q(99) is beyond dim
    RecordingTorsion t{{{0, 4}}};
    const TorsionAnswer a = trager_log(2, p, places, vectors, {}, {}, 1, t.test());
    EXPECT_EQ(a.code, 0u);
    EXPECT_EQ(a.order, 4u);
    EXPECT_EQ(t.divisors, std::vector<std::vector<BigInt>>{ints({3, 6, -1})});
  }
  {  // residues 1, √2, 1 − √2 in the basis 1, √2: rank 2, a zero coordinate keeps its place
    const std::vector<PlaceResidue> places{rational_place(q(1))};
    const std::vector<std::vector<BigRat>> rv{{q(1)}};
    const std::vector<AlgebraicPlace> alg(2);
    const std::vector<std::vector<BigRat>> av{{q(0), q(1)}, {q(1), q(-1)}};
    RecordingTorsion t{{{0, 4}, {0, 6}}};
    const TorsionAnswer a = trager_log(2, p, places, rv, alg, av, 2, t.test());
    EXPECT_EQ(a.code, 0u);
    EXPECT_EQ(a.order, 12u);
    EXPECT_EQ(t.divisors, (std::vector<std::vector<BigInt>>{ints({1, 0, 1}), ints({0, 1, -1})}));
    RecordingTorsion stop{{{1, 0}, {0, 6}}};
    EXPECT_EQ(trager_log(2, p, places, rv, alg, av, 2, stop.test()).code, 1u);
    EXPECT_EQ(stop.divisors.size(), 1u);  // the first non-torsion component ends the search
    RecordingTorsion zero_order{{{0, 4}, {0, 0}}};
    EXPECT_EQ(trager_log(2, p, places, rv, alg, av, 2, zero_order.test()).order, 0u);
  }
  const std::vector<PlaceResidue> one{rational_place(q(1))};
  const std::vector<std::vector<BigRat>> zero_vector{{q(0)}};
  RecordingTorsion never{{}};
  EXPECT_EQ(trager_log(2, p, {}, {}, {}, {}, 1, never.test()).code, 2u);               // no places
  EXPECT_EQ(trager_log(2, p, one, {}, {}, {}, 1, never.test()).code, 2u);              // mismatched lists
  EXPECT_EQ(trager_log(2, p, one, zero_vector, {}, {}, 1, never.test()).code, 0u);     // rank 0
  EXPECT_EQ(trager_log(2, p, one, zero_vector, {}, {}, 0, never.test()).code, 0u);     // dim 0
  const std::vector<std::vector<BigRat>> unit{{q(1)}};
  EXPECT_EQ(trager_log(2, p, one, unit, {}, {}, 1, JacobianTorsionTest{}).code, 2u);  // no test: undecided
  EXPECT_TRUE(never.divisors.empty());
}

TEST(TragerLog, RationalPolesSplitByKernel) {
  // sqrt(x^3 + 1)·(1/(x − 1) + 1/(x − 3)): P(1) = 2, P(3) = 28 = 2^2·7, so the
  // residues are ±sqrt(2) and ±2·sqrt(7): dim 3, two components.
  const QPoly p = poly({1, 0, 0, 1});
  const RatFn b = RatFn::add(rf(poly({1}), poly({-1, 1})), rf(poly({1}), poly({-3, 1})));
  const std::vector<RatFn> r{RatFn(), b};
  const std::vector<ConjugatePole> records = conjugate_pole_residues(2, p, r);
  ASSERT_EQ(records.size(), 2u);
  RecordingTorsion t{{{0, 2}, {0, 3}}};
  EXPECT_EQ(trager_rational_poles(p, r, records, t.test()), 0u);
  // Places (1, ±sqrt 2), (3, ±2·sqrt 7) in the order of the records.
  std::vector<std::vector<BigInt>> expected{ints({1, -1, 0, 0}), ints({0, 0, 2, -2})};
  if (records[0].minpoly != poly({-1, 1})) expected = {ints({0, 0, 1, -1}), ints({2, -2, 0, 0})};
  std::sort(t.divisors.begin(), t.divisors.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(t.divisors, expected) << show(t.divisors);
  // A record of degree 2 is not this shape.
  const std::vector<RatFn> irrational{RatFn(), rf(poly({1}), poly({-2, 0, 1}))};
  EXPECT_EQ(trager_rational_poles(p, irrational, conjugate_pole_residues(2, p, irrational), t.test()), 3u);
  // With a torsion test that finds a component non-torsion the verdict is final.
  RecordingTorsion non_torsion{{{1, 0}}};
  const IntegrationError err = decide_sqrt_log_part(p, rf(poly({1}), poly({-1, 1})), nullptr, non_torsion.test());
  EXPECT_EQ(err.kind(), IntegrationErrorKind::NonElementary);
  EXPECT_NE(err.message().find(kTragerNonTorsion), std::string::npos);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// Random curves y^2 = P and weights B with poles of order up to 4: whenever
// the divisor is complete the residues sum to zero, and y → −y pairs every
// place's residue with its negative at the conjugate place.
TEST(Residues, ResidueTheoremOnRandomIntegrands) {
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int> small(-3, 3), degree(3, 6), order(1, 4), poles(0, 2);
  int complete_cases = 0, with_residues = 0;
  for (int round = 0; round < 24; ++round) {
    QPoly p(static_cast<size_t>(degree(rng)) + 1);
    for (BigRat& c : p) c = q(small(rng));
    p.back() = q(round % 3 == 0 ? 4 : 1);
    if (qpoly_degree(qpoly_gcd(p, qpoly_derivative(p))) >= 1) continue;  // P squarefree
    QPoly num(static_cast<size_t>(degree(rng)));
    for (BigRat& c : num) c = q(small(rng));
    if (qpoly_is_zero(num)) num = poly({1});
    QPoly den = poly({1});
    for (int k = poles(rng); k > 0; --k) den = qpoly_mul(den, qpoly_pow(poly({small(rng), 1}), order(rng)));
    const RatFn b(num, den);
    const std::vector<RatFn> r{RatFn(), b};
    SCOPED_TRACE(round);
    const std::vector<PlaceResidue> places = all_place_residues(2, p, r);
    for (const PlaceResidue& place : places) {
      const bool paired = std::any_of(places.begin(), places.end(), [&](const PlaceResidue& other) {
        return other.at_infinity == place.at_infinity && other.x0 == place.x0 && other.y0 == -place.y0 &&
               other.residue == -place.residue;
      });
      // A ramified place is its own conjugate: its residue is 0 and it is never listed.
      EXPECT_TRUE(paired) << place.x0.to_string() << " " << place.residue.to_string();
    }
    if (!residue_divisor_complete(p, b)) continue;
    ++complete_cases;
    with_residues += places.empty() ? 0 : 1;
    EXPECT_EQ(residue_sum(2, p, r), q(0));
  }
  EXPECT_GE(complete_cases, 5);
  EXPECT_GE(with_residues, 2);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// sqrt(x^3 + 1)/(x^2 − 2): residues ±(√2/4)·sqrt(1 + 2√2) and their
// conjugates ±(√2/4)·sqrt(1 − 2√2), in the degree-8 closure. Each component
// handed to the torsion test is a divisor of degree 0 (the residues sum to 0
// and the coordinates are linear in them).
TEST(TragerLog, QuadraticPoleOverItsTower) {
  const QPoly p = poly({1, 0, 0, 1});
  const std::vector<RatFn> r{RatFn(), rf(poly({1}), poly({-2, 0, 1}))};
  const std::vector<ConjugatePole> records = conjugate_pole_residues(2, p, r);
  ASSERT_EQ(records.size(), 1u);
  RecordingTorsion t{{{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}};
  EXPECT_EQ(trager_quadratic_pole(p, r, records, t.test()), 0u);
  EXPECT_EQ(t.divisors.size(), 2u);  // rank 2: two Q-independent residues up to sign
  for (const std::vector<BigInt>& divisor : t.divisors) {
    ASSERT_EQ(divisor.size(), 4u);
    BigInt degree(int64_t(0));
    for (const BigInt& m : divisor) degree += m;
    EXPECT_EQ(degree, BigInt(int64_t(0))) << show(t.divisors);
  }
  // P = x^3 − 2x + 3 has P(±√2) = 3: the normal quartic Q(√2, √3), where
  // every residue is ±√6/4 = ±(θ^2 − 5)/8 for θ = √2 + √3, and one component
  // remains, read at its pivot coordinate −5/8 and scaled by 8.
  const QPoly biquadratic = poly({3, -2, 0, 1});
  RecordingTorsion one{{{0, 5}, {0, 5}}};
  EXPECT_EQ(trager_quadratic_pole(biquadratic, r, conjugate_pole_residues(2, biquadratic, r), one.test()), 0u);
  ASSERT_EQ(one.divisors.size(), 1u);
  std::vector<BigInt> multiplicities = one.divisors[0];
  std::sort(multiplicities.begin(), multiplicities.end());
  EXPECT_EQ(multiplicities, ints({-5, -5, 5, 5})) << show(one.divisors);
  // Shapes it does not handle.
  EXPECT_EQ(trager_quadratic_pole(p, r, {}, t.test()), 3u);
  const std::vector<RatFn> two_poles{RatFn(), rf(poly({1}), qpoly_mul(poly({-2, 0, 1}), poly({-3, 0, 1})))};
  EXPECT_EQ(trager_quadratic_pole(p, two_poles, conjugate_pole_residues(2, p, two_poles), t.test()), 3u);
  // Without a torsion test the verdict stays open.
  const IntegrationError err = decide_sqrt_log_part(p, r[1]);
  EXPECT_EQ(err.kind(), IntegrationErrorKind::NotImplemented);
  EXPECT_NE(err.message().find(kGenus1AlgebraicResiduesUndecided), std::string::npos);
}

}  // namespace
}  // namespace quorvane
