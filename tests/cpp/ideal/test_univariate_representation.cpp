// The rational univariate representation against solutions known by
// construction: each point's ℓ-value is a root of f, where g/g_0 gives the
// point back exactly (rational points) or to the doubles' accuracy
// (irrational ones); f has one root per distinct point, as many as the
// trace form's rank, and each factor's multiplicity is its points'.
#include <gtest/gtest.h>

#include <flint/ulong_extras.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "core/ideal/representation_check.hpp"
#include "core/ideal/univariate_representation.hpp"
#include "core/ideal/zero_dimensional.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"

namespace quorvane {
namespace {

BigRat value_at(const FlintRatPoly& p, const BigRat& t) {
  BigRat sum;
  for (int64_t i = p.degree(); i >= 0; --i) sum = sum * t + p.coefficient(i);
  return sum;
}

std::complex<double> value_at(const FlintRatPoly& p, std::complex<double> t) {
  std::complex<double> sum = 0;
  for (int64_t i = p.degree(); i >= 0; --i) sum = sum * t + p.coefficient(i).to_double();
  return sum;
}

struct Represented {
  QuotientMultiplications m;
  size_t distinct;
  std::optional<UnivariateRepresentation> r;
};

Represented represent(test::PolyText& p, const std::vector<std::string>& ideal) {
  const std::vector<GbPoly> generators = p(ideal);
  const std::vector<GbPoly> basis = buchberger(generators, MonomialOrder::Grevlex);
  std::optional<QuotientMultiplications> m = quotient_multiplications(basis, p.n());
  EXPECT_TRUE(m.has_value());
  const size_t distinct = *distinct_solution_count(*m);
  std::optional<UnivariateRepresentation> r = univariate_representation(*m, generators);
  return {std::move(*m), distinct, std::move(r)};
}

struct RationalCase {
  std::vector<std::string> vars;
  std::vector<std::string> ideal;
  std::vector<std::vector<BigRat>> points;  // every solution, each once
};

BigRat q(int64_t n, int64_t d = 1) { return BigRat(BigInt(n), BigInt(d)); }

// Points of several multiplicities, a fat point, points no single variable
// separates (the list's later forms), squares of lines with big
// coefficients in the quotient.
const RationalCase kRationalCases[] = {
    {{"x", "y"}, {"(x - 1)^2*(x - 2)", "(y - 3)^2*(y + 1)"}, {{q(1), q(3)}, {q(1), q(-1)}, {q(2), q(3)}, {q(2), q(-1)}}},
    {{"x", "y"}, {"x^2", "y^2"}, {{q(0), q(0)}}},
    {{"x", "y"}, {"(x - y)*(x + y - 2)", "(x - 1/3)*(y - 5)"}, {{q(1, 3), q(1, 3)}, {q(1, 3), q(5, 3)}, {q(5), q(5)}, {q(-3), q(5)}}},
    {{"x", "y", "z"}, {"(x - 1)^2", "(y - x)^3", "(z - 2)*(z + 2)"}, {{q(1), q(1), q(2)}, {q(1), q(1), q(-2)}}},
    {{"x", "y"},
     {"((91*x + 392*y - 184)*(305*x + 366*y - 162))^2", "((109*x + 350*y - 315)*(190*x - 38*y + 63))^2"},
     {}},  // the four intersections, formed below
};

// The intersection of a1·x + b1·y + c1 = 0 and a2·x + b2·y + c2 = 0.
std::vector<BigRat> meet(int64_t a1, int64_t b1, int64_t c1, int64_t a2, int64_t b2, int64_t c2) {
  const int64_t det = a1 * b2 - a2 * b1;
  return {q(b1 * c2 - b2 * c1, det), q(a2 * c1 - a1 * c2, det)};
}

TEST(UnivariateRepresentation, EveryRationalPointIsTheImageOfOneRootOfTheEliminant) {
  for (RationalCase c : kRationalCases) {
    if (c.points.empty()) {
      for (const auto& [a1, b1, c1] : {std::tuple{91, 392, -184}, std::tuple{305, 366, -162}}) {
        for (const auto& [a2, b2, c2] : {std::tuple{109, 350, -315}, std::tuple{190, -38, 63}}) {
          c.points.push_back(meet(a1, b1, c1, a2, b2, c2));
        }
      }
    }
    test::PolyText p(c.vars);
    const Represented rep = represent(p, c.ideal);
    ASSERT_TRUE(rep.r.has_value()) << c.ideal[0];
    const UnivariateRepresentation& r = *rep.r;
    EXPECT_EQ(rep.distinct, c.points.size()) << c.ideal[0];
    EXPECT_EQ(r.eliminant.degree(), static_cast<int64_t>(c.points.size())) << c.ideal[0];
    for (const std::vector<BigRat>& point : c.points) {
      BigRat theta;
      for (size_t k = 0; k < point.size(); ++k) theta += BigRat::from_i64(r.form[k]) * point[k];
      EXPECT_TRUE(value_at(r.eliminant, theta).is_zero()) << c.ideal[0] << " at " << theta.to_string();
      const BigRat g0 = value_at(r.denominator, theta);
      ASSERT_FALSE(g0.is_zero()) << c.ideal[0];
      for (size_t k = 0; k < point.size(); ++k) {
        EXPECT_EQ(value_at(r.numerators[k], theta) / g0, point[k]) << c.ideal[0] << " coordinate " << k;
      }
    }
  }
}

TEST(UnivariateRepresentation, IrrationalAndComplexPointsComeBackAtTheirValues) {
  // (±√2, ±√3), and the eight solutions of x² = y, y² = z, z² = x: the
  // origin and (ω, ω², ω⁴) for the seventh roots of unity ω.
  test::PolyText p({"x", "y"});
  const Represented squares = represent(p, {"x^2 - 2", "y^2 - 3"});
  ASSERT_TRUE(squares.r.has_value());
  for (const double sx : {-1.0, 1.0}) {
    for (const double sy : {-1.0, 1.0}) {
      const std::vector<double> point{sx * std::sqrt(2.0), sy * std::sqrt(3.0)};
      const double theta = squares.r->form[0] * point[0] + squares.r->form[1] * point[1];
      EXPECT_LT(std::abs(value_at(squares.r->eliminant, theta)), 1e-9);
      for (size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(std::real(value_at(squares.r->numerators[k], theta) / value_at(squares.r->denominator, theta)),
                    point[k], 1e-12);
      }
    }
  }
  test::PolyText p3({"x", "y", "z"});
  const Represented cyclic = represent(p3, {"x^2 - y", "y^2 - z", "z^2 - x"});
  ASSERT_TRUE(cyclic.r.has_value());
  EXPECT_EQ(cyclic.r->eliminant.degree(), 8);
  for (int j = 0; j <= 7; ++j) {
    const std::complex<double> w = j == 7 ? 0.0 : std::polar(1.0, 2 * M_PI * j / 7);
    const std::vector<std::complex<double>> point{w, w * w, w * w * w * w};
    std::complex<double> theta = 0;
    for (size_t k = 0; k < 3; ++k) theta += static_cast<double>(cyclic.r->form[k]) * point[k];
    EXPECT_LT(std::abs(value_at(cyclic.r->eliminant, theta)), 1e-6) << j;
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_LT(std::abs(value_at(cyclic.r->numerators[k], theta) / value_at(cyclic.r->denominator, theta) - point[k]),
                1e-9)
          << j << " " << k;
    }
  }
}

TEST(UnivariateRepresentation, EachFactorCarriesTheMultiplicityOfItsPoints) {
  // (x − 1)²·(x − 2) = 0, (y − 3)²·(y + 1) = 0: (1, 3) of multiplicity 4,
  // (1, −1) and (2, 3) of 2, (2, −1) simple; the multiplicities add up to
  // the quotient's dimension, 9.
  test::PolyText p({"x", "y"});
  const Represented rep = represent(p, {"(x - 1)^2*(x - 2)", "(y - 3)^2*(y + 1)"});
  ASSERT_TRUE(rep.r.has_value());
  const UnivariateRepresentation& r = *rep.r;
  ASSERT_EQ(r.factors.size(), r.multiplicities.size());
  const std::vector<std::pair<std::vector<BigRat>, uint32_t>> points = {
      {{q(1), q(3)}, 4}, {{q(1), q(-1)}, 2}, {{q(2), q(3)}, 2}, {{q(2), q(-1)}, 1}};
  uint64_t total = 0;
  for (size_t f = 0; f < r.factors.size(); ++f) total += r.multiplicities[f] * static_cast<uint64_t>(r.factors[f].degree());
  EXPECT_EQ(total, 9u);
  for (const auto& [point, multiplicity] : points) {
    const BigRat theta = BigRat::from_i64(r.form[0]) * point[0] + BigRat::from_i64(r.form[1]) * point[1];
    size_t found = 0;
    for (size_t f = 0; f < r.factors.size(); ++f) {
      if (!value_at(r.factors[f], theta).is_zero()) continue;
      ++found;
      EXPECT_EQ(r.multiplicities[f], multiplicity) << point[0].to_string() << ", " << point[1].to_string();
    }
    EXPECT_EQ(found, 1u);
  }
}

TEST(UnivariateRepresentation, TheTraceCheckRefusesMissingPointsAndWrongMultiplicities) {
  // Its points with the right multiplicities account for the quotient's
  // traces; without one factor's points, or with a multiplicity off by
  // one, they do not (whatever primes the check meets).
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> generators = p({"(x - 1)^2*(x^2 - 2)", "(y - 3)*(y + 1)"});
  const std::vector<GbPoly> basis = buchberger(generators, MonomialOrder::Grevlex);
  const std::optional<QuotientMultiplications> m = quotient_multiplications(basis, 2);
  ASSERT_TRUE(m.has_value());
  const std::optional<UnivariateRepresentation> r = univariate_representation(*m, generators);
  ASSERT_TRUE(r.has_value());
  const MatrixImages by_variable(*m);
  EXPECT_TRUE(accounts_for_every_solution(*r, *m, by_variable, {}, nullptr));
  ASSERT_GE(r->factors.size(), 2u);
  for (size_t f = 0; f < r->factors.size(); ++f) {
    UnivariateRepresentation missing = *r;
    missing.factors.erase(missing.factors.begin() + static_cast<std::ptrdiff_t>(f));
    missing.multiplicities.erase(missing.multiplicities.begin() + static_cast<std::ptrdiff_t>(f));
    EXPECT_FALSE(accounts_for_every_solution(missing, *m, by_variable, {}, nullptr)) << f;
    UnivariateRepresentation heavier = *r;
    ++heavier.multiplicities[f];
    EXPECT_FALSE(accounts_for_every_solution(heavier, *m, by_variable, {}, nullptr)) << f;
  }
}

TEST(UnivariateRepresentation, TraceResiduesAreTheTracesOfEveryStandardMonomial) {
  // The row formed from the chain's leaves up against each tr(L_b) formed
  // exactly as the product of the matrices along b's chain, for bases with
  // denominators and with a deep chain.
  test::PolyText p({"x", "y", "z"});
  for (const std::vector<std::string>& ideal :
       {std::vector<std::string>{"3*x^2 - y*z - 1", "2*y^2 - x + z", "z^3 - x*y - 5"},
        std::vector<std::string>{"x^5 - 2", "y - x^2 + 1", "z^2 - x*y"}}) {
    const std::vector<GbPoly> basis = buchberger(p(ideal), MonomialOrder::Grevlex);
    const std::optional<QuotientMultiplications> m = quotient_multiplications(basis, 3);
    ASSERT_TRUE(m.has_value());
    const size_t d = m->dimension();
    const mp_limb_t prime = 4611686018427388039ULL;
    const std::optional<std::vector<NmodMat>> images = MatrixImages(*m).modulo(prime);
    ASSERT_TRUE(images.has_value());
    const std::vector<mp_limb_t> traces = trace_residues(*images, m->chain, nullptr);
    std::vector<std::vector<std::vector<BigRat>>> of_basis(d);
    of_basis[0].assign(d, std::vector<BigRat>(d));
    for (size_t i = 0; i < d; ++i) of_basis[0][i][i] = BigRat::from_i64(1);
    for (size_t i = 1; i < d; ++i) {
      const auto& [parent, k] = m->chain[i];
      of_basis[i].assign(d, std::vector<BigRat>(d));
      for (size_t r = 0; r < d; ++r) {
        for (size_t c = 0; c < d; ++c) {
          for (size_t t = 0; t < d; ++t) of_basis[i][r][c] += m->by_variable[k][r][t] * of_basis[parent][t][c];
        }
      }
    }
    for (size_t i = 0; i < d; ++i) {
      BigRat trace;
      for (size_t r = 0; r < d; ++r) trace += of_basis[i][r][r];
      const mp_limb_t expected = static_cast<mp_limb_t>(
          (static_cast<unsigned __int128>(trace.numerator_mod_u64(prime)) *
           n_invmod(trace.denominator_mod_u64(prime), prime)) % prime);
      EXPECT_EQ(traces[i], expected) << i;
    }
  }
}

}  // namespace
}  // namespace quorvane
