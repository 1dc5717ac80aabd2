// The logarithm of a genus-1 residue divisor with conjugate places: the
// rational residues read off the conjugate poles, and the function Cantor's
// steps build, checked exactly in the function field (its logarithmic
// derivative, times the coefficient, has the divisor's residues, and equals
// the integrand when that is a logarithmic derivative); then whole
// integrands on every model kind, answered by the genus-1 method and
// checked exactly at rational points.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "core/algebra/alg_field.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/integrate/algebraic/genus1_divisor.hpp"
#include "core/integrate/algebraic/genus1_log.hpp"
#include "core/integrate/algebraic/log_part.hpp"
#include "core/integrate/algebraic/integrate_algebraic.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

BigRat q(int64_t a, int64_t b = 1) { return BigRat(BigInt(a), BigInt(b)); }

class Genus1DivisorTest : public IntegrateTest {
 protected:
  // coefficient·h′/h in Q(x)[y]/(y^2 − P) for h on a cubic model
  // (X = lead·x + c2/3, Y = lead·y).
  AlgField::Element log_derivative(const QPoly& p, const Genus1Model& model, const Genus1DivisorFunction& fn) {
    const AlgField field = AlgField::radical(2, p);
    const auto& cubic = std::get<Genus1Model::Cubic>(model.map);
    const auto c = [&](const BigRat& v) { return field.from_ratfn(RatFn(QPoly{v}, QPoly{q(1)})); };
    const AlgField::Element X = field.add(field.from_ratfn(RatFn(QPoly{q(0), cubic.lead}, QPoly{q(1)})),
                                          c(cubic.c2 / q(3)));
    const AlgField::Element Y = field.mul(field.reduce(AlgField::gen()), c(cubic.lead));
    const auto at = [&](const QPoly& poly) {
      AlgField::Element acc = field.zero();
      for (size_t i = poly.size(); i-- > 0;) acc = field.add(field.mul(acc, X), c(poly[i]));
      return acc;
    };
    AlgField::Element h = field.one();
    for (const auto& [form, exponent] : fn.factors) {
      h = field.mul(h, *field.pow(field.add(at(form.p), field.mul(at(form.q), Y)), exponent));
    }
    return field.mul(c(fn.coefficient), field.mul(field.derivative(h), *field.inv(h)));
  }
};

std::vector<RatFn> coefficients(const AlgField::Element& e) {
  return {e.size() > 0 ? e[0] : RatFn(), e.size() > 1 ? e[1] : RatFn()};
}

TEST_F(Genus1DivisorTest, ConjugatePlacesWithRationalResidues) {
  // (3/4)·log((y − 3x − 1)/(−y − 3x − 1))′ on y^2 = x^3 + 2: residues ±3/4
  // over the roots of x^3 − 9x^2 − 6x + 1, where y = ±(3x + 1).
  const QPoly p = qpoly("x^3 + 2");
  const RatFn b = ratfn("(9*x^3 + 9*x^2 - 36)/(4*x^6 - 36*x^5 - 24*x^4 + 12*x^3 - 72*x^2 - 48*x + 8)");
  const std::optional<std::vector<ConjugatePlaceSet>> sets =
      rational_conjugate_places(p, conjugate_pole_residues(2, p, std::vector<RatFn>{RatFn(), b}));
  ASSERT_TRUE(sets);
  ASSERT_EQ(sets->size(), 2u);
  const QPoly f = qpoly("x^3 - 9*x^2 - 6*x + 1");
  for (const ConjugatePlaceSet& set : *sets) {
    EXPECT_EQ(set.minpoly, f);
    // y^2 = P at the places, y = ±(3x + 1) there.
    EXPECT_TRUE(qpoly_is_zero(qpoly_rem(qpoly_sub(qpoly_mul(set.y, set.y), p), f)));
    const QPoly y = qpoly_trim(set.y);
    EXPECT_EQ(set.residue.sign() > 0 ? y : qpoly_neg(y), qpoly("3*x + 1")) << set.residue.to_double();
    EXPECT_EQ(set.residue.sign() > 0 ? set.residue : -set.residue, q(3, 4));
  }
  // Residues ±sqrt(P(α))/(2α) at α = ±sqrt(2) are not rational.
  const std::vector<RatFn> irrational{RatFn(), ratfn("1/(x^2 - 2)")};
  EXPECT_FALSE(rational_conjugate_places(p, conjugate_pole_residues(2, p, irrational)));
  // A pole of the y-free part: both sheets, one residue (a vertical set).
  const std::optional<std::vector<ConjugatePlaceSet>> vertical =
      rational_conjugate_places(p, conjugate_pole_residues(2, p, std::vector<RatFn>{ratfn("2*x/(x^2 - 2)"), RatFn()}));
  ASSERT_TRUE(vertical);
  ASSERT_EQ(vertical->size(), 1u);
  EXPECT_TRUE((*vertical)[0].y.empty());
  EXPECT_EQ((*vertical)[0].residue, q(1));
}

TEST_F(Genus1DivisorTest, TheFunctionsLogarithmicDerivativeIsTheIntegrand) {
  // Odd parts of c·log(A + B·y): the remainder is the integrand itself, and
  // the class of the divisor is 0 (n = 1).
  struct Case {
    const char* p;
    const char* b;
  };
  const Case cases[] = {
      {"x^3 + 2", "(9*x^3 + 9*x^2 - 36)/(4*x^6 - 36*x^5 - 24*x^4 + 12*x^3 - 72*x^2 - 48*x + 8)"},
      // (1/2)·log((x^2 + 1 + y)/(x^2 + 1 − y))′ on a cubic with an x^2 term
      // and leading coefficient 2: the places over a quartic's roots.
      {"2*x^3 + 3*x^2 - x + 5",
       "(-2*x^4 - 6*x^3 + 9*x^2 - 14*x - 1)/(4*x^7 - 2*x^6 - 18*x^5 + 12*x^4 - 28*x^3 - 36*x^2 + 18*x - 40)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    const QPoly p = qpoly(c.p);
    const std::vector<RatFn> r{RatFn(), ratfn(c.b)};
    const std::optional<std::vector<ConjugatePlaceSet>> sets =
        rational_conjugate_places(p, conjugate_pole_residues(2, p, r));
    ASSERT_TRUE(sets && !sets->empty());
    const std::optional<Genus1Model> model = genus1_model(p, {});
    ASSERT_TRUE(model);
    const std::optional<Genus1DivisorFunction> fn = genus1_divisor_function(*model, {}, *sets);
    ASSERT_TRUE(fn);
    // Each set is the whole zero divisor of its short function (on the
    // model, A ± B·y): two factors, no step of Cantor's algorithm, whose
    // reductions of a degree-3 or 4 set would carry large coefficients.
    EXPECT_EQ(fn->factors.size(), 2u);
    const std::vector<RatFn> g = coefficients(log_derivative(p, *model, *fn));
    EXPECT_TRUE(RatFn::sub(g[0], r[0]).is_zero());
    EXPECT_TRUE(RatFn::sub(g[1], r[1]).is_zero());
  }
}

TEST_F(Genus1DivisorTest, AClassOfOrderThreeTakesThreeTimesTheDivisor) {
  // On y^2 = x^3 + 1 the line y = 3x − 3 meets the curve at (2, 3), of order
  // 6, and at the places over the roots of x^2 − 7x + 4: their class is
  // −(2, 3). Residues ±3 there make the class 2·(−(2, 3)), of order 3, so h
  // has divisor 3·(D/3) and log h has coefficient 1.
  const QPoly p = qpoly("x^3 + 1");
  const QPoly f = qpoly("x^2 - 7*x + 4");
  const std::vector<ConjugatePlaceSet> sets{{f, qpoly("3*x - 3"), q(3)}, {f, qpoly("-3*x + 3"), q(-3)}};
  const std::optional<Genus1Model> model = genus1_model(p, {});
  ASSERT_TRUE(model);
  const std::optional<Genus1DivisorFunction> fn = genus1_divisor_function(*model, {}, sets);
  ASSERT_TRUE(fn);
  EXPECT_EQ(fn->coefficient, q(1));
  const std::vector<RatFn> g = coefficients(log_derivative(p, *model, *fn));
  EXPECT_TRUE(g[0].is_zero());
  // Its residues are the divisor's: the same sets, no rational place.
  EXPECT_TRUE(residues_at_places(2, p, g).empty());
  EXPECT_TRUE(residues_at_infinity(2, p, g).empty());
  std::optional<std::vector<ConjugatePlaceSet>> back = rational_conjugate_places(p, conjugate_pole_residues(2, p, g));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  std::sort(back->begin(), back->end(), [](const auto& a, const auto& b) { return a.residue > b.residue; });
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(qpoly_monic((*back)[i].minpoly), f);
    EXPECT_EQ((*back)[i].residue, sets[i].residue);
    EXPECT_EQ(qpoly_trim((*back)[i].y), sets[i].y);
  }
}

TEST_F(Genus1DivisorTest, NoFunctionWhereTheDivisorCannotBeSummed) {
  const QPoly p = qpoly("x^3 + 1");
  const std::optional<Genus1Model> cubic = genus1_model(p, {});
  ASSERT_TRUE(cubic);
  const QPoly f = qpoly("x^2 - 7*x + 4");
  const QPoly w = qpoly("3*x - 3");
  // Residues that do not sum to 0: a place was missed.
  Genus1LogStop stop = Genus1LogStop::Order;
  EXPECT_FALSE(genus1_divisor_function(*cubic, {}, {{f, w, q(3)}}, nullptr, &stop));
  // No cap was met: the refusal comes before the search.
  EXPECT_EQ(stop, Genus1LogStop::Order);
  stop = Genus1LogStop::None;
  // Multiplicities 257 and −256 with gcd 1 (the rational place (0, 1) takes
  // the rest): more additions than the cap.
  const PlaceResidue place{q(1), q(0), q(-2), 0, 1, false};
  EXPECT_FALSE(
      genus1_divisor_function(*cubic, {place}, {{f, w, q(257)}, {f, qpoly_neg(w), q(-256)}}, nullptr, &stop));
  EXPECT_EQ(stop, Genus1LogStop::Multiplicity);
  // A class of infinite order: y = x + 2 meets y^2 = x^3 − 2 at (3, 5)
  // (infinite order) and over the roots of x^2 + 2x + 2.
  const QPoly p2 = qpoly("x^3 - 2");
  const std::optional<Genus1Model> m2 = genus1_model(p2, {});
  ASSERT_TRUE(m2);
  const QPoly f2 = qpoly("x^2 + 2*x + 2");
  EXPECT_FALSE(genus1_divisor_function(*m2, {}, {{f2, qpoly("x + 2"), q(1)}, {f2, qpoly("-x - 2"), q(-1)}},
                                       nullptr, &stop));
  EXPECT_EQ(stop, Genus1LogStop::Order);
  // Both sheets over the roots of f on a model through a point, whose X
  // reads y: not carried.
  const QPoly quartic = qpoly("2*x^4 - 4*x^3 - 2*x^2 + 4*x + 1");
  const std::optional<Genus1Model> point_model = genus1_model(quartic, {});
  ASSERT_TRUE(point_model);
  ASSERT_TRUE(std::holds_alternative<Genus1Model::QuarticPoint>(point_model->map));
  const std::vector<ConjugatePlaceSet> vertical{{qpoly("x^2 - 3"), {}, q(1)}, {qpoly("x^2 - 5"), {}, q(-1)}};
  EXPECT_FALSE(genus1_divisor_function(*point_model, {}, vertical, nullptr, &stop));
  EXPECT_EQ(stop, Genus1LogStop::SetField);
}

// (5/2)·log((a + b·y)/(a − b·y))′ with a, b generic beside
// (3/2)·log((y − s)/(y + s))′, a log over the rational places over 11, −2,
// −3 and −18, on a quartic through a rational point.
constexpr const char* kBesideP = "6*x^4 - 48*x^3 + 469*x^2 + 2848*x + 3565";
// The integrand is B·y, B = (B1 − B2)/P.
constexpr const char* kBesideB =
    "(5*(-72*x^5 + 702*x^4 - 4674*x^3 + 2636*x^2 + 9635*x - 53425)"
    "/(24*x^6 - 312*x^5 + 2986*x^4 + 812*x^3 - 30984*x^2 - 70*x + 89100)"
    " - 3*(20*x^4 - 457*x^3 - 4248*x^2 - 6337*x + 1902)/(x^4 + 12*x^3 - 157*x^2 - 948*x - 1188))"
    "/(6*x^4 - 48*x^3 + 469*x^2 + 2848*x + 3565)";

TEST_F(Genus1DivisorTest, AdditionsTakenInTurnKeepTheStepsSmall) {
  // Seven rational places of multiplicity ±3 and the other zeros of the
  // short functions, of ±5: 31 additions. Taken entry after entry, the
  // partial sums 3·P1 + 3·P2 + … grew in height with the square of the
  // counts, and the lines through them to 13 000 bits, whose product took
  // 20 s to write out; taken in turn, each partial sum stays within one
  // copy of each entry of a multiple of the whole, which is principal.
  const QPoly p = qpoly(kBesideP);
  const std::vector<RatFn> r{RatFn(), ratfn(kBesideB)};
  std::vector<PlaceResidue> divisor = residues_at_places(2, p, r);
  for (PlaceResidue& e : residues_at_infinity(2, p, r)) divisor.push_back(std::move(e));
  const std::optional<std::vector<ConjugatePlaceSet>> sets =
      rational_conjugate_places(p, conjugate_pole_residues(2, p, r));
  ASSERT_TRUE(sets && !sets->empty());
  const std::optional<Genus1Model> model = genus1_model(p, divisor);
  ASSERT_TRUE(model);
  const std::optional<Genus1DivisorFunction> fn = genus1_divisor_function(*model, divisor, *sets);
  ASSERT_TRUE(fn);
  EXPECT_GT(fn->factors.size(), 40u);
  // The steps' lines and verticals, of exponent ±1 (the short functions
  // have ±5).
  uint64_t widest = 0;
  for (const auto& [form, exponent] : fn->factors) {
    if (exponent != 1 && exponent != -1) continue;
    uint64_t bits = 0;
    for (const QPoly* poly : {&form.p, &form.q}) {
      for (const BigRat& c : *poly) bits += c.numerator_bits() + c.denominator_bits();
    }
    widest = std::max(widest, bits);
  }
  EXPECT_LT(widest, 1000u);
}

TEST_F(Genus1DivisorTest, TheReadingStopsAtItsAllowanceAndTheRefusalNamesIt) {
  const QPoly p = qpoly(kBesideP);
  const RatFn b = ratfn(kBesideB);
  Genus1LogStop stop = Genus1LogStop::None;
  EXPECT_FALSE(genus1_elliptic_log(pool, p, {RatFn(), b}, x, nullptr, &stop, 1000));
  EXPECT_EQ(stop, Genus1LogStop::Work);
  const std::string refusal = decide_sqrt_log_part(p, b, nullptr, {}, stop).what();
  const std::string cap = "finding and writing its logarithm pass " + std::to_string(kMaxConjugateLogWork);
  EXPECT_NE(refusal.find(cap + " units of work"), std::string::npos) << refusal;
  // Within the allowance: one logarithm for each multiplicity of the
  // factors, (3/2)·log over the rational places and (5/2)·log over the
  // conjugate ones, rather than (1/2)·log of their product's power.
  stop = Genus1LogStop::None;
  const std::optional<ExprId> answer = genus1_elliptic_log(pool, p, {RatFn(), b}, x, nullptr, &stop);
  ASSERT_TRUE(answer);
  EXPECT_EQ(stop, Genus1LogStop::None);
  const ExprId f = pool.mul({s(kBesideB), pool.func("sqrt", {e(kBesideP)})});
  EXPECT_TRUE(is_antiderivative(f, *answer)) << text(*answer);
}

TEST_F(Genus1DivisorTest, IntegrandsWithConjugatePlacesOnEveryModelKind) {
  // Odd parts of log(A + y)′ whose norm A^2 − P has an irreducible factor of
  // degree ≥ 2.
  struct Case {
    const char* name;
    const char* p;
    const char* b;
    const char* a = "0";
  };
  const Case cases[] = {
      {"cubic", "x^3 + 2", "(9*x^3 + 9*x^2 - 36)/(4*x^6 - 36*x^5 - 24*x^4 + 12*x^3 - 72*x^2 - 48*x + 8)"},
      // With (3/2)·log(x^2 − 3)′ beside: both sheets over ±sqrt(3), one
      // residue (a vertical set), which the log argument takes as
      // (x^2 − 3)^3.
      {"cubic with a vertical set", "x^3 + 2",
       "(9*x^3 + 9*x^2 - 36)/(4*x^6 - 36*x^5 - 24*x^4 + 12*x^3 - 72*x^2 - 48*x + 8)", "3*x/(x^2 - 3)"},
      {"quartic with the rational root 1", "x^4 - x^3 + x^2 + 2*x - 3",
       "(-2*x^4 - 7*x^3 + 6*x^2 - 2*x - 10)/(2*x^8 - 4*x^7 + 4*x^6 - 2*x^5 - 20*x^4 + 16*x^3 - 22*x^2 - 16*x + 42)"},
      // With the rational places (0, ±1) beside the conjugate ones.
      {"quartic with the rational point (−5, 41)", "2*x^4 - 4*x^3 - 2*x^2 + 4*x + 1",
       "(-2*x^4 - 2*x^3 + 6*x^2 + 4*x - 1)/(4*x^8 - 16*x^7 + 6*x^6 + 32*x^5 - 16*x^4 - 20*x^3 + 5*x^2 + 2*x)"},
      {"quartic through a place above infinity", "x^4 + 2*x^3 + 7*x^2 + 6*x + 11",
       "(-x^4 - x^3 + 3*x + 11)/(x^8 + 4*x^7 + 17*x^6 + 38*x^5 + 88*x^4 + 122*x^3 + 179*x^2 + 132*x + 121)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExprId f = pool.add({s(c.a), pool.mul({s(c.b), pool.func("sqrt", {e(c.p)})})});
    const IntegrationAttempt a = integrate_algebraic(pool, f, x);
    const auto* done = std::get_if<IntegrationDone>(&a);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->result.log.steps().back().rule, "genus1_elliptic_log");
    EXPECT_TRUE(is_antiderivative(f, done->result.value)) << text(done->result.value);
  }
}

}  // namespace
}  // namespace quorvane
