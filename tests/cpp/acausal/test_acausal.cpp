// Acausal components flattened under Kirchhoff's laws: counts, order, and
// the solved circuit.
#include <gtest/gtest.h>

#include <map>

#include "core/acausal/acausal.hpp"
#include "core/dae/pantelides.hpp"
#include "core/groebner/groebner_basis.hpp"
#include "core/solver/poly_system.hpp"
#include "tests/cpp/support/model_fixture.hpp"
#include "tests/cpp/support/rc_ladder.hpp"

namespace quorvane {
namespace {

class AcausalTest : public test::ModelFixture {
 protected:
  // The values of a linear system with one solution, read off its reduced
  // Lex basis (every element x_i − c_i); empty when it has no single solution.
  std::map<std::string, BigRat> solve_linear(const DAE& d) {
    const std::vector<GbPoly> polys = exprs_to_gbpolys(pool, d.equations, d.variables);
    const GroebnerBasis b = GroebnerBasis::compute(polys, MonomialOrder::Lex);
    std::map<std::string, BigRat> out;
    if (b.generators.size() != d.variables.size()) return out;
    for (const GbPoly& g : b.generators) {
      const size_t i = *g.main_variable();
      BigRat c(BigInt(0));
      for (size_t k = 0; k < g.term_count(); ++k) {
        if (g.exponents(k)[i] == 0) c = -g.coefficient(k);
      }
      out[text(d.variables[i])] = c;
    }
    return out;
  }
};

TEST_F(AcausalTest, BuildersAndPorts) {
  const Component r = Component::resistor("R1", sym("R"), pool);
  ASSERT_EQ(r.ports.size(), 2u);
  EXPECT_EQ(text(r.ports[0].potential), "R1.p.v");
  EXPECT_EQ(text(r.ports[1].flow), "R1.n.i");
  // Ohm's law, then the conservation p.i + n.i = 0.
  ASSERT_EQ(r.equations.size(), 2u);
  EXPECT_EQ(text(r.equations[1]), "(R1.p.i + R1.n.i)");
  EXPECT_EQ(r.port("R1.n"), &r.ports[1]);
  EXPECT_EQ(r.port("R1.x"), nullptr);
  const Component c = Component::capacitor("C1", sym("C"), pool);
  EXPECT_EQ(texts(c.states), std::vector<std::string>{"C1.vc"});
  EXPECT_EQ(texts(c.state_derivatives), std::vector<std::string>{"dC1.vc/dt"});
  EXPECT_EQ(c.equations.size(), 3u);
}

TEST_F(AcausalTest, EmptyAndLoneComponents) {
  const DAE empty = AcausalSystem{}.flatten(t, pool);
  EXPECT_TRUE(empty.equations.empty());
  EXPECT_TRUE(empty.variables.empty());
  AcausalSystem s;
  s.add_component(Component::resistor("R1", sym("R"), pool));
  const DAE d = s.flatten(t, pool);
  EXPECT_EQ(texts(d.variables), (std::vector<std::string>{"R1.p.v", "R1.p.i", "R1.n.v", "R1.n.i"}));
  EXPECT_EQ(texts(d.derivatives), (std::vector<std::string>{"dR1.p.v/dt", "dR1.p.i/dt", "dR1.n.v/dt", "dR1.n.i/dt"}));
  // Its two laws, and no current through either open terminal.
  EXPECT_EQ(texts({d.equations.begin() + 2, d.equations.end()}), (std::vector<std::string>{"R1.p.i", "R1.n.i"}));
  EXPECT_FALSE(d.pantelides_rounds.has_value());
}

// Regression: connections gave one equality and one flow sum per pair and
// components no conservation law, so V + R flattened to fewer equations than
// unknowns; nodes now carry Kirchhoff's laws and the circuit solves.
TEST_F(AcausalTest, VoltageSourceAndResistorSolve) {
  AcausalSystem s;
  s.add_component(Component::voltage_source("V", n(5), pool));
  s.add_component(Component::resistor("R", n(2), pool));
  const Component& vs = s.components[0];
  const Component& r = s.components[1];
  s.connect(*vs.port("V.p"), *r.port("R.p"));
  s.connect(*r.port("R.n"), *vs.port("V.n"));
  const DAE open = s.flatten(t, pool);
  EXPECT_EQ(open.equations.size(), open.variables.size());
  s.add_component(test::ground("G", pool));
  s.connect(*s.components[0].port("V.n"), *s.components[2].port("G.p"));
  const DAE d = s.flatten(t, pool);
  EXPECT_EQ(d.equations.size(), 10u);
  EXPECT_EQ(d.variables.size(), 10u);
  const std::map<std::string, BigRat> sol = solve_linear(d);
  ASSERT_EQ(sol.size(), 10u);
  EXPECT_EQ(sol.at("R.p.i"), BigRat(BigInt(5), BigInt(2)));
  EXPECT_EQ(sol.at("V.p.i"), BigRat(BigInt(-5), BigInt(2)));
  EXPECT_EQ(sol.at("R.p.v"), BigRat(BigInt(5)));
  EXPECT_EQ(sol.at("G.p.i"), BigRat(BigInt(0)));
}

TEST_F(AcausalTest, SharedPortsAndStates) {
  AcausalSystem s;
  Component c = Component::capacitor("C", sym("Cap"), pool);
  const Port shared = c.ports[0];
  s.add_component(std::move(c));
  // A second component that owns the same port and the capacitor's state.
  s.add_component(Component::make("M").add_port(shared).add_state(sym("C.vc"), sym("other")));
  const DAE d = s.flatten(t, pool);
  EXPECT_EQ(texts(d.variables), (std::vector<std::string>{"C.p.v", "C.p.i", "C.n.v", "C.n.i", "C.vc"}));
  EXPECT_EQ(text(d.derivatives[4]), "dC.vc/dt");
}

// An RC ladder driven by a source is index 1; a capacitor straight across
// the source makes a loop of capacitor and source, index 2.
TEST_F(AcausalTest, LadderIndex) {
  const DAE d = test::rc_ladder(pool, 5).flatten(t, pool);
  EXPECT_EQ(d.equations.size(), d.variables.size());
  EXPECT_EQ(d.pantelides(pool).dae.pantelides_rounds, 0u);
  EXPECT_EQ(test::rc_ladder(pool, 5, true).flatten(t, pool).pantelides(pool).dae.pantelides_rounds, 1u);
}

}  // namespace
}  // namespace quorvane
