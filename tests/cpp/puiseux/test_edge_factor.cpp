// Binomials and edge factors: fixed tables, factors that only arbitrary
// precision holds, factors multiplied back, and the cap on outsized
// binomials.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/base/contract.hpp"
#include "core/puiseux/binomial_expansion.hpp"
#include "core/puiseux/edge_factor.hpp"
#include "tests/cpp/puiseux/puiseux_fixture.hpp"

namespace quorvane {
namespace {

using namespace test;

TEST(Binomial, TableAndCap) {
  EXPECT_EQ(binomial(3, 5), BigInt(0));
  EXPECT_EQ(binomial(5, 0), BigInt(1));
  EXPECT_EQ(binomial(0, 0), BigInt(1));
  EXPECT_EQ(binomial(6, 3), BigInt(20));
  // The cap depends on the size of the result, not on the upper argument: the two ends of this
  // enormous row are small and are returned, while its middle entry below would need about four
  // billion bits and throws.
  EXPECT_EQ(binomial(4294967295u, 4294967295u), BigInt(1));
  EXPECT_EQ(binomial(4294967295u, 1), BigInt::from_u64(4294967295u));
  EXPECT_EQ(binomial(200, 100).to_string(), "90548514656103281165404177077484163874504589675413336841320");
  EXPECT_THROW(binomial(4294967295u, 2147483647u), LimitExceeded);
}

// A multiset leaves the order of the factors open but still tells one copy from two, so a factor
// reported once per multiplicity would fail the (y + 1)^2 case.
std::multiset<std::string> factor_texts(const std::vector<EdgeFactor>& factors) {
  std::multiset<std::string> out;
  for (const EdgeFactor& f : factors) {
    EXPECT_EQ(f.degree + 1, f.coefficients.size());
    out.insert(text(f.coefficients));
  }
  return out;
}

TEST(FactorEdgePolynomial, Table) {
  struct Case {
    std::vector<std::string> coeffs;
    std::multiset<std::string> factors;
  };
  // Coefficients run from the constant term upwards. In the last case 6y - 3/4·y^3 = -3/4·y·(y^2 -
  // 8): the scalar and the power of y are dropped, leaving y^2 - 8.
  const std::vector<Case> cases = {
      {{"0", "0", "1"}, {}},
      {{}, {}},
      {{"0", "0"}, {}},
      {{"-2", "0", "1"}, {"[-2, 0, 1]"}},
      {{"1/2", "3/2", "1"}, {"[1/2, 1]", "[1, 1]"}},
      {{"0", "-1", "0", "1"}, {"[-1, 1]", "[1, 1]"}},
      {{"1", "2", "1"}, {"[1, 1]"}},
      {{"0", "6", "0", "-3/4"}, {"[-8, 0, 1]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(factor_texts(factor_edge_polynomial(qp(c.coeffs))), c.factors);
}

// Factors whose coefficients pass 64 bits are read whole.
TEST(FactorEdgePolynomial, FactorCoefficientsBeyond64Bits) {
  const QPoly linear = qp({"-1000000000000000000000000000000", "1"});
  // Irreducible over Q: with b the middle coefficient, b^2 - 28 lies strictly between (b - 1)^2
  // and b^2, so it is no square.
  const QPoly quadratic = qp({"7", "10000000000000000000000000", "1"});
  const QPoly p = qpoly_mul(qpoly_mul(linear, quadratic), qp({"2/3"}));
  EXPECT_EQ(factor_texts(factor_edge_polynomial(p)),
            (std::multiset<std::string>{text(linear), text(quadratic)}));
}

// Multiplied back, the factors give the monic squarefree part of p / y^k.
TEST(FactorEdgePolynomial, FactorsMultiplyBackToTheSquarefreePart) {
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE("seed 7, trial " + std::to_string(trial));
    const QPoly p = random_factor_product(rng, qp({"5/7"}), 9, 4);
    QPoly product = qpoly_one();
    for (const EdgeFactor& f : factor_edge_polynomial(p)) product = qpoly_mul(product, f.coefficients);
    // Dropping zero low coefficients divides by y^k; p must be nonzero, or the loop would empty
    // the vector and then read its front.
    QPoly stripped = p;
    while (stripped.front().is_zero()) stripped.erase(stripped.begin());
    // Dividing by the gcd with the derivative leaves each factor once: (y + 1)^2 has gcd y + 1 and
    // quotient y + 1.
    QPoly squarefree = qpoly_monic(qpoly_quo(stripped, qpoly_gcd(stripped, qpoly_derivative(stripped))));
    EXPECT_EQ(text(product), text(squarefree)) << text(p);
  }
}

}  // namespace
}  // namespace quorvane
