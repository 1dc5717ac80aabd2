#include <gtest/gtest.h>

#include "core/errors/area_error.hpp"
#include "core/ideal/ideal_ops.hpp"
#include "core/solver/regular_chains.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"

namespace quorvane {
namespace {

using test::lex_basis;

// (C) : h^∞ with h the product of the initials.
GroebnerBasis saturated_ideal(const RegularChain& C) {
  if (C.polys.empty()) return {{}, MonomialOrder::Lex};
  GbPoly h = GbPoly::constant(BigRat(BigInt(1)), C.n_vars);
  for (const GbPoly& p : C.polys) h = GbPoly::mul(h, initial_of(p));
  return saturate_by_polynomial(C.polys, h);
}

// Every chain is triangular with ascending distinct main variables, and every
// input polynomial vanishes on its zero set.
void check_chains(const std::vector<GbPoly>& input, const std::vector<RegularChain>& chains) {
  for (const RegularChain& C : chains) {
    std::optional<size_t> last;
    for (const GbPoly& p : C.polys) {
      std::optional<size_t> v = p.main_variable();
      ASSERT_TRUE(v.has_value());
      if (last) {
        EXPECT_LT(*last, *v);
      }
      last = v;
      EXPECT_EQ(p, p.monic(MonomialOrder::Lex));
    }
    EXPECT_TRUE(contains_all(saturated_ideal(C), input));
  }
}

// Together the chains reach every zero of the input: every product of one
// element of each saturated ideal vanishes on V(input), so a power of it lies
// in the input's ideal.
bool chains_cover(const std::vector<GbPoly>& input, const std::vector<RegularChain>& chains, size_t n) {
  GroebnerBasis I = lex_basis(input);
  std::vector<GbPoly> products = {GbPoly::constant(BigRat(BigInt(1)), n)};
  for (const RegularChain& C : chains) {
    std::vector<GbPoly> next;
    for (const GbPoly& p : products) {
      for (const GbPoly& g : saturated_ideal(C).generators) next.push_back(GbPoly::mul(p, g));
    }
    products = std::move(next);
  }
  return test::powers_in(I, products);
}

struct ChainCase {
  std::vector<std::string> vars;
  std::vector<std::string> equations;
  std::vector<std::vector<std::string>> chains;  // in order
};

const ChainCase kChainCases[] = {
    {{"x"}, {"x", "x - 1"}, {}},
    {{"x"}, {"x^2 - 2"}, {{"x^2 - 2"}}},
    {{"x"}, {"(x - 1)^2"}, {{"x^2 - 2*x + 1"}}},
    // Both elements stay: x0 - x1 leads with x0, x1^2 - 2 with x1.
    {{"x0", "x1"}, {"x0 - x1", "x1^2 - 2"}, {{"x0 - x1", "x1^2 - 2"}}},
    // y^3 - 1 is kept (and split), not dropped for x - y^2.
    {{"x", "y"}, {"x*y - 1", "x^2 - y"}, {{"x - y^2", "y - 1"}, {"x - y^2", "y^2 + y + 1"}}},
    // The points where the initial y vanishes form a chain of their own.
    {{"x", "y"}, {"x*y"}, {{"x*y"}, {"y"}}},
    // The product of the initials, y^2, lies in the ideal of the points on it:
    // the splitting goes on by each initial instead of stalling.
    {{"x", "y", "z"}, {"(x*y + z)^2"}, {{"x^2*y^2 + 2*x*y*z + z^2"}, {"y^2", "z"}}},
    {{"x", "y", "z"}, {"(x^2*y - y + 2*z)^2"}, {{"(x^2*y - y + 2*z)^2"}, {"y^2", "z"}}},
};

TEST(Triangularize, TableOfSystems) {
  for (const ChainCase& c : kChainCases) {
    test::PolyText P(c.vars);
    SCOPED_TRACE(c.equations.front());
    std::vector<RegularChain> chains = triangularize_polys(P(c.equations), P.n());
    check_chains(P(c.equations), chains);
    EXPECT_TRUE(chains_cover(P(c.equations), chains, P.n()));
    ASSERT_EQ(chains.size(), c.chains.size());
    for (size_t k = 0; k < chains.size(); ++k) {
      EXPECT_EQ(chains[k].n_vars, P.n());
      EXPECT_EQ(chains[k].polys, P(c.chains[k]));
    }
  }
}

TEST(Triangularize, FactorSplitsFollowFlintOrder) {
  test::PolyText P({"x0", "x1"});
  auto chains = triangularize_polys(P({"x0 - 2", "x1^2 - 1"}), 2);
  ASSERT_EQ(chains.size(), 2u);
  for (const RegularChain& C : chains) EXPECT_EQ(C.polys.front(), P("x0 - 2"));
  EXPECT_TRUE((chains[0].polys[1] == P("x1 - 1") && chains[1].polys[1] == P("x1 + 1")) ||
              (chains[0].polys[1] == P("x1 + 1") && chains[1].polys[1] == P("x1 - 1")));
}

TEST(Triangularize, PositiveDimensionalSystems) {
  // The twisted cubic: a chain with initial y, then the origin.
  test::PolyText P({"x", "y", "z"});
  auto chains = triangularize_polys(P({"y - x^2", "z - x^3"}), 3);
  check_chains(P({"y - x^2", "z - x^3"}), chains);
  ASSERT_GE(chains.size(), 1u);
  EXPECT_TRUE(same_ideal(saturated_ideal(chains.front()), lex_basis(P({"y - x^2", "z - x^3"}))));
  auto cyclic = triangularize_polys(P({"x + y + z", "x*y + y*z + z*x", "x*y*z - 1"}), 3);
  check_chains(P({"x + y + z", "x*y + y*z + z*x", "x*y*z - 1"}), cyclic);
  EXPECT_FALSE(cyclic.empty());
}

TEST(Triangularize, EdgeInputs) {
  test::PolyText P({"x", "y"});
  auto none = triangularize_polys({}, 2);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].polys.empty());
  EXPECT_TRUE(triangularize_polys({GbPoly(2)}, 2).size() == 1u);
  EXPECT_TRUE(triangularize_polys({}, 0).empty());
  // Through expressions: a non-polynomial is the converter's error.
  ExprPool& pool = P.pool();
  ExprId bad = pool.func("sin", {P.vars()[0]});
  EXPECT_THROW(triangularize(pool, {bad}, P.vars()), SolverError);
}

TEST(RegularChain, FromBasisKeepsTheFirstOfLeastDegree) {
  test::PolyText P({"x", "y"});
  RegularChain C = RegularChain::from_basis(P({"3", "2*x*y - 2", "x + y", "x^2", "y^2 - 1"}), 2, MonomialOrder::Lex);
  EXPECT_EQ(C.polys, P({"x*y - 1", "y^2 - 1"}));
  EXPECT_EQ(initial_of(P("x*y - 1")), P("y"));
}

}  // namespace
}  // namespace quorvane
