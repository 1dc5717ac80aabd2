#include <gtest/gtest.h>

#include <functional>

#include "core/ideal/ideal_error.hpp"
#include "core/ideal/primary.hpp"
#include "core/ideal/radical.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"

namespace quorvane {
namespace {

using test::lex_basis;

IdealError::Kind error_kind(const std::function<void()>& f) {
  try {
    f();
  } catch (const IdealError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no IdealError";
  return IdealError::Kind::EmptyGenerators;
}

// The intersection of the components is the ideal, each prime contains its
// component and has a power of each generator in it.
void check_decomposition(const std::vector<GbPoly>& input, const std::vector<PrimaryComponent>& components) {
  GroebnerBasis ideal = lex_basis(input);
  ASSERT_FALSE(components.empty());
  std::vector<GbPoly> meet = components.front().primary.generators;
  for (size_t k = 1; k < components.size(); ++k) {
    meet = intersect_ideals(meet, components[k].primary.generators).generators;
  }
  EXPECT_TRUE(same_ideal(lex_basis(meet), ideal));
  for (const PrimaryComponent& c : components) {
    EXPECT_TRUE(contains_all(c.associated_prime, c.primary.generators));
    EXPECT_TRUE(test::powers_in(c.primary, c.associated_prime.generators));
  }
}

struct DecompositionCase {
  std::vector<std::string> vars;
  std::vector<std::string> ideal;
  // The expected components and primes, in any order.
  std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> components;
};

const DecompositionCase kCases[] = {
    {{"x", "y"}, {"x*y"}, {{{"y"}, {"y"}}, {{"x"}, {"x"}}}},
    {{"x"}, {"x^2"}, {{{"x^2"}, {"x"}}}},
    {{"x"}, {"x^2 - 1"}, {{{"x - 1"}, {"x - 1"}}, {{"x + 1"}, {"x + 1"}}}},
    {{"x", "y"}, {"x^2", "x*y"}, {{{"x"}, {"x"}}, {{"x^2", "y"}, {"x", "y"}}}},
    // Not one component: (x) ∩ (y) ∩ (x^2, y^2).
    {{"x", "y"}, {"x^2*y", "x*y^2"}, {{{"x"}, {"x"}}, {{"y"}, {"y"}}, {{"x^2", "y^2"}, {"x", "y"}}}},
    // y^2 - 1 splits too: (x + 1, y^2 - 1) is not primary.
    {{"x", "y"},
     {"x^2 - 1", "y^2 - 1"},
     {{{"x - 1", "y - 1"}, {"x - 1", "y - 1"}},
      {{"x - 1", "y + 1"}, {"x - 1", "y + 1"}},
      {{"x + 1", "y - 1"}, {"x + 1", "y - 1"}},
      {{"x + 1", "y + 1"}, {"x + 1", "y + 1"}}}},
    // Zero-dimensional, not separated by y alone: x^2 - 2 over a double point.
    {{"x", "y"}, {"x^2 - 2", "y^2"}, {{{"x^2 - 2", "y^2"}, {"x^2 - 2", "y"}}}},
    {{"x", "y"}, {"x*y - 1", "x^2 - y"}, {{{"x - 1", "y - 1"}, {"x - 1", "y - 1"}}, {{"x + y + 1", "y^2 + y + 1"}, {"x + y + 1", "y^2 + y + 1"}}}},
    // Principal: the powers of the irreducible factors.
    {{"x", "y"}, {"(x^2 + y^2 - 1)^2*(x - y)"}, {{{"(x^2 + y^2 - 1)^2"}, {"x^2 + y^2 - 1"}}, {{"x - y"}, {"x - y"}}}},
    // Linear in a leading variable: Q[x, y, z]/I is Q[x, y]/(x*y).
    {{"z", "x", "y"}, {"z - x - y", "x*y"}, {{{"z - x", "y"}, {"z - x", "y"}}, {{"z - y", "x"}, {"z - y", "x"}}}},
};

TEST(PrimaryDecomposition, TableOfCasesAndTheirIdentities) {
  for (const DecompositionCase& c : kCases) {
    test::PolyText P(c.vars);
    std::vector<PrimaryComponent> got = primary_decomposition(P(c.ideal), MonomialOrder::Lex);
    SCOPED_TRACE(c.ideal.front());
    check_decomposition(P(c.ideal), got);
    ASSERT_EQ(got.size(), c.components.size());
    for (const auto& [q, p] : c.components) {
      bool found = false;
      for (const PrimaryComponent& g : got) {
        if (same_ideal(g.primary, lex_basis(P(q)))) {
          found = true;
          EXPECT_TRUE(same_ideal(g.associated_prime, lex_basis(P(p))));
        }
      }
      EXPECT_TRUE(found) << q.front();
    }
  }
}

TEST(PrimaryDecomposition, OtherOrdersAreCertifiedToo) {
  test::PolyText P({"x", "y"});
  // Without the lex factor split, x^2 - 1 still comes apart.
  for (MonomialOrder order : {MonomialOrder::Grevlex, MonomialOrder::Grlex}) {
    auto got = primary_decomposition(P({"x^2 - 1"}), order);
    EXPECT_EQ(got.size(), 2u);
    for (const auto& c : got) EXPECT_EQ(c.primary.order, order);
    check_decomposition(P({"x^2 - 1"}), got);
    check_decomposition(P({"x^2*y", "x*y^2"}), primary_decomposition(P({"x^2*y", "x*y^2"}), order));
  }
}

TEST(PrimaryDecomposition, EdgeIdealsAndErrors) {
  test::PolyText P({"x", "y"});
  EXPECT_TRUE(primary_decomposition(P({"1"}), MonomialOrder::Lex).empty());
  EXPECT_TRUE(primary_decomposition(P({"x", "x - 1"}), MonomialOrder::Lex).empty());
  // The zero ideal is prime: one component of empty bases.
  auto zero = primary_decomposition({GbPoly(2), GbPoly(2)}, MonomialOrder::Lex);
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_TRUE(zero[0].primary.generators.empty());
  EXPECT_TRUE(zero[0].associated_prime.generators.empty());
  EXPECT_EQ(error_kind([] { primary_decomposition({}, MonomialOrder::Lex); }), IdealError::Kind::EmptyGenerators);
  EXPECT_EQ(error_kind([] { primary_decomposition({GbPoly(2), GbPoly(3)}, MonomialOrder::Lex); }),
            IdealError::Kind::InconsistentNVars);
  // The twisted cubic's cone, the 2x2 minors of [[x, y, z], [y, z, w]], is
  // prime, but none of the methods shows it: an error, never an uncertified
  // component.
  test::PolyText Q({"x", "y", "z", "w"});
  const std::vector<std::string> minors = {"x*z - y^2", "x*w - y*z", "y*w - z^2"};
  EXPECT_EQ(error_kind([&] { primary_decomposition(Q(minors), MonomialOrder::Lex); }), IdealError::Kind::NotCertified);
  try {
    primary_decomposition(Q(minors), MonomialOrder::Lex);
  } catch (const IdealError& e) {
    EXPECT_NE(e.message().find("primary decomposition could not be certified"), std::string::npos);
  }
  // The affine twisted cubic is linear in its leading variables with the
  // parameter last, and with it first once the variables are reversed.
  for (std::vector<std::string> vars : {std::vector<std::string>{"y", "z", "x"}, {"x", "y", "z"}}) {
    test::PolyText R(vars);
    auto cubic = primary_decomposition(R({"y - x^2", "z - x^3"}), MonomialOrder::Lex);
    ASSERT_EQ(cubic.size(), 1u);
    EXPECT_TRUE(same_ideal(cubic[0].primary, cubic[0].associated_prime));
    EXPECT_TRUE(same_ideal(cubic[0].primary, lex_basis(R({"y - x^2", "z - x^3"}))));
  }
}

TEST(Radical, TableOfCases) {
  struct Case {
    std::vector<std::string> vars;
    std::vector<std::string> ideal;
    std::vector<std::string> radical;
  };
  const Case cases[] = {
      {{"x"}, {"x^2"}, {"x"}},
      {{"x"}, {"2*x^2"}, {"x"}},
      {{"x"}, {"x^2 - 2*x + 1"}, {"x - 1"}},
      {{"x"}, {"4*x^2 - 4*x + 1"}, {"2*x - 1"}},
      {{"x", "y"}, {"x^2", "y^3"}, {"x", "y"}},
      {{"x"}, {"x^2 - 1"}, {"x^2 - 1"}},
      {{"x"}, {"1"}, {"1"}},
      // Not the input back: x^2*y is not radical.
      {{"x", "y"}, {"x^2*y"}, {"x*y"}},
      {{"x", "y"}, {"x^2*y", "x*y^2"}, {"x*y"}},
      // Zero-dimensional with no univariate element in x: the eliminant of x
      // is found all the same.
      {{"x", "y"}, {"(x - y)^2", "y^2 - 2"}, {"x - y", "y^2 - 2"}},
      {{"x", "y"}, {"x^2", "x*y"}, {"x"}},
      {{"z", "x", "y"}, {"z - x", "x^2*y^3"}, {"z - x", "x*y"}},
  };
  for (const Case& c : cases) {
    test::PolyText P(c.vars);
    GroebnerBasis r = radical(P(c.ideal), MonomialOrder::Lex);
    EXPECT_EQ(r.order, MonomialOrder::Lex);
    EXPECT_TRUE(same_ideal(r, lex_basis(P(c.radical)))) << c.ideal.front();
    EXPECT_TRUE(contains_all(r, P(c.ideal)));
    EXPECT_TRUE(test::powers_in(lex_basis(P(c.ideal)), r.generators));
  }
  EXPECT_TRUE(radical({GbPoly(2)}, MonomialOrder::Lex).generators.empty());
  EXPECT_EQ(error_kind([] { radical({}, MonomialOrder::Lex); }), IdealError::Kind::EmptyGenerators);
  EXPECT_EQ(error_kind([] { radical({GbPoly(1), GbPoly(2)}, MonomialOrder::Lex); }),
            IdealError::Kind::InconsistentNVars);
  test::PolyText Q({"x", "y", "z", "w"});
  try {
    radical(Q({"x*z - y^2", "x*w - y*z", "y*w - z^2"}), MonomialOrder::Lex);
    ADD_FAILURE() << "an uncertified radical came back";
  } catch (const IdealError& e) {
    EXPECT_EQ(e.kind(), IdealError::Kind::NotCertified);
    EXPECT_NE(e.message().find("radical could not be certified"), std::string::npos);
  }
}

TEST(Radical, GrevlexResultIsTheSameIdeal) {
  test::PolyText P({"x", "y"});
  GroebnerBasis r = radical(P({"x^3", "x*y^2 - y^3"}), MonomialOrder::Grevlex);
  EXPECT_EQ(r.order, MonomialOrder::Grevlex);
  EXPECT_TRUE(same_ideal(r, lex_basis(P({"x", "y"}))));
}

}  // namespace
}  // namespace quorvane
