// Pantelides' index reduction: rounds and counts of the classical examples,
// and the index-1 property of what it returns: the Jacobian of the reduced
// equations with respect to the highest derivatives (and algebraic
// variables) has full column rank at a consistent point.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "core/dae/pantelides.hpp"
#include "core/diff/jacobian.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/subs.hpp"
#include "core/matrix/matrix.hpp"
#include "tests/cpp/support/error_text.hpp"
#include "tests/cpp/support/model_fixture.hpp"

namespace quorvane {
namespace {

using test::error_text;

class PantelidesTest : public test::ModelFixture {
 protected:
  // The rank of the Jacobian of every equation by `unknowns` at `point`.
  size_t rank_at(const DAE& d, const std::vector<ExprId>& unknowns, const std::map<ExprId, int64_t>& point) {
    const std::vector<ExprId> entries = jacobian(d.equations, unknowns, pool);
    SubstitutionMap m;
    for (const auto& [s, v] : point) m[s] = n(v);
    std::vector<std::vector<ExprId>> rows;
    for (size_t i = 0; i < d.equations.size(); ++i) {
      std::vector<ExprId> row;
      for (size_t j = 0; j < unknowns.size(); ++j) row.push_back(substitute(pool, entries[i * unknowns.size() + j], m));
      rows.push_back(std::move(row));
    }
    return Matrix::rank(Matrix::from_rows(rows), pool);
  }
};

// The semi-explicit index-1 system needs no differentiation.
TEST_F(PantelidesTest, IndexOneSystemIsMatchedAtOnce) {
  const DAE d = dae({sub(dx, y), add({x, y})}, {x, y}, {dx, dy});
  const PantelidesResult r = d.pantelides(pool);
  EXPECT_EQ(r.dae.pantelides_rounds, 0u);
  EXPECT_EQ(r.differentiation_steps, 0u);
  EXPECT_EQ(r.dae.equations, d.equations);
  EXPECT_EQ(r.differentiation_counts, (std::vector<uint32_t>{0, 0}));
  EXPECT_FALSE(d.pantelides_rounds.has_value());
  EXPECT_EQ(DAE{}.pantelides(pool).dae.pantelides_rounds, 0u);
}

// Regression: matching an equation to a variable or to its derivative alike
// found x − t = 0 matched to x and returned the index-2 system unreduced.
TEST_F(PantelidesTest, IndexTwoSystemNeedsOneRound) {
  const DAE d = dae({sub(dx, y), sub(x, t)}, {x, y}, {dx, dy});
  const PantelidesResult r = d.pantelides(pool);
  EXPECT_EQ(r.dae.pantelides_rounds, 1u);
  EXPECT_EQ(r.differentiation_steps, 1u);
  EXPECT_EQ(r.differentiation_counts, (std::vector<uint32_t>{0, 0, 1}));
  ASSERT_EQ(r.dae.equations.size(), 3u);
  EXPECT_EQ(text(r.dae.equations[2]), "(dx/dt + -1)");
  // Before: the highest unknowns dx/dt, y are not determined; after: they are.
  EXPECT_EQ(rank_at(d, {dx, y}, {{x, 0}, {t, 0}}), 1u);
  EXPECT_EQ(rank_at(r.dae, {dx, y}, {{x, 0}, {t, 0}}), 2u);
}

// The pendulum x' = u, y' = v, u' = λx, v' = λy − g, x² + y² = L² has index 3.
TEST_F(PantelidesTest, PendulumNeedsTwoRounds) {
  const ExprId u = sym("u"), v = sym("v"), lam = sym("lambda"), g = sym("g"), len = sym("L");
  const ExprId du = sym("du/dt"), dv = sym("dv/dt"), dlam = sym("dlambda/dt");
  const DAE d = dae({sub(dx, u), sub(dy, v), sub(du, mul({lam, x})), add({sub(dv, mul({lam, y})), g}),
                      sub(add({pw(x, 2), pw(y, 2)}), pw(len, 2))},
                     {x, y, u, v, lam}, {dx, dy, du, dv, dlam});
  const PantelidesResult r = d.pantelides(pool);
  EXPECT_EQ(r.dae.pantelides_rounds, 2u);
  EXPECT_EQ(r.differentiation_steps, 4u);
  EXPECT_EQ(r.differentiation_counts, (std::vector<uint32_t>{0, 0, 0, 0, 0, 1, 1, 1, 2}));
  // Every derivative symbol the new equations hold was promoted, with its own derivative.
  EXPECT_EQ(texts({r.dae.variables.begin() + 5, r.dae.variables.end()}),
            (std::vector<std::string>{"dx/dt", "dy/dt", "du/dt", "ddx/dt/dt", "dv/dt", "ddy/dt/dt"}));
  EXPECT_EQ(texts({r.dae.derivatives.begin() + 5, r.dae.derivatives.end()}),
            (std::vector<std::string>{"ddx/dt/dt", "ddy/dt/dt", "ddu/dt/dt", "dddx/dt/dt/dt", "ddv/dt/dt",
                                      "dddy/dt/dt/dt"}));
  // At rest at (L, 0): consistent with every hidden constraint.
  const ExprId ddx = r.dae.derivatives[5], ddy = r.dae.derivatives[6];
  const std::vector<ExprId> highest = {ddx, ddy, du, dv, lam};
  const std::map<ExprId, int64_t> rest = {{x, 2}, {y, 0}, {len, 2}, {u, 0}, {v, 0}, {dx, 0}, {dy, 0}, {g, 10}};
  EXPECT_EQ(rank_at(r.dae, highest, rest), 5u);
  EXPECT_LT(rank_at(d, {dx, dy, du, dv, lam}, rest), 5u);
}

// Random square systems: what Pantelides returns is structurally index 1. Its
// equations not differentiated further match one to one onto the highest
// member present of each variable's chain (Kuhn's matching, written here).
TEST_F(PantelidesTest, RandomSquareSystemsReduceToStructuralIndexOne) {
  std::mt19937_64 rng(2024);
  int reduced = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const size_t nv = 2 + rng() % 4;
    std::vector<ExprId> vars, ders;
    for (size_t i = 0; i < nv; ++i) {
      vars.push_back(sym("v" + std::to_string(i)));
      ders.push_back(sym("dv" + std::to_string(i) + "/dt"));
    }
    std::vector<ExprId> eqs;
    for (size_t e = 0; e < nv; ++e) {
      std::vector<ExprId> terms = {n(static_cast<int64_t>(e))};
      for (size_t i = 0; i < nv; ++i) {
        const uint64_t r = rng() % 6;
        if (r == 0) terms.push_back(mul({n(static_cast<int64_t>(1 + e)), vars[i]}));
        if (r == 1) terms.push_back(pw(vars[i], 2));
        if (r == 2) terms.push_back(mul({vars[i], ders[i]}));
        if (r == 3) terms.push_back(ders[i]);
      }
      eqs.push_back(add(terms));
    }
    const DAE d = dae(eqs, vars, ders);
    PantelidesResult r;
    try {
      r = d.pantelides(pool);
    } catch (const DaeError&) {
      continue;
    }
    ++reduced;
    const DAE& out = r.dae;
    std::set<ExprId> all(out.equations.begin(), out.equations.end());
    std::vector<ExprId> active;
    for (ExprId e : out.equations) {
      if (all.count(total_time_derivative(e, out.variables, out.derivatives, t, pool)) == 0) active.push_back(e);
    }
    // The highest member of each chain that the system holds.
    std::set<ExprId> present;
    for (ExprId e : out.equations) collect_symbols(pool, e, present);
    std::vector<ExprId> highest;
    for (size_t i = 0; i < nv; ++i) {
      ExprId h = vars[i];
      for (ExprId m = ders[i];; m = out.derivatives[std::find(out.variables.begin(), out.variables.end(), m) -
                                                    out.variables.begin()]) {
        if (present.count(m) > 0) h = m;
        if (std::find(out.variables.begin(), out.variables.end(), m) == out.variables.end()) break;
      }
      highest.push_back(h);
    }
    ASSERT_EQ(active.size(), nv) << out.equations_text(pool);
    std::vector<int> owner(nv, -1);
    std::function<bool(size_t, std::vector<bool>&)> try_match = [&](size_t e, std::vector<bool>& seen) {
      std::set<ExprId> syms;
      collect_symbols(pool, active[e], syms);
      for (size_t j = 0; j < nv; ++j) {
        if (seen[j] || syms.count(highest[j]) == 0) continue;
        seen[j] = true;
        if (owner[j] < 0 || try_match(static_cast<size_t>(owner[j]), seen)) {
          owner[j] = static_cast<int>(e);
          return true;
        }
      }
      return false;
    };
    for (size_t e = 0; e < nv; ++e) {
      std::vector<bool> seen(nv, false);
      EXPECT_TRUE(try_match(e, seen)) << "trial " << trial << "\n" << d.equations_text(pool) << "\nreduced:\n"
                                      << out.equations_text(pool);
    }
  }
  EXPECT_GT(reduced, 100);
}

// Regression: a derivative an equation holds linearly is gone from the
// equation's derivative, which holds its own derivative instead; only the
// derivative equation's symbols were promoted, so dy/dt was never listed and
// ddy/dt/dt stood in the reduced system as a symbol of no chain.
TEST_F(PantelidesTest, ADerivativeHeldLinearlyIsPromoted) {
  const ExprId v = sym("v");
  const ExprId dv = sym("dv/dt");
  const DAE d = dae({add({dy, x}), add({dy, n(1)}), add({dv, mul({x, dx})})}, {v, x, y}, {dv, dx, dy});
  const PantelidesResult r = d.pantelides(pool);
  EXPECT_EQ(r.dae.pantelides_rounds, 1u);
  EXPECT_EQ(texts({r.dae.variables.begin() + 3, r.dae.variables.end()}),
            (std::vector<std::string>{"dx/dt", "dy/dt", "ddy/dt/dt"}));
  EXPECT_EQ(texts({r.dae.derivatives.begin() + 3, r.dae.derivatives.end()}),
            (std::vector<std::string>{"ddx/dt/dt", "ddy/dt/dt", "dddy/dt/dt/dt"}));
}

// Equations that cannot each be matched to a variable of their own (with its
// derivatives) are structurally singular: no number of differentiations
// helps, and the failure says so instead of blaming the index.
TEST_F(PantelidesTest, StructurallySingularSystemsSaySo) {
  const struct {
    DAE d;
    const char* text;
  } t[] = {
      {dae({sub(dx, y), sub(sym("a"), n(1))}, {x, y}, {dx, dy}),
       "E-DAE-007: DAE is structurally singular: 1 equation involves 0 variables (with their derivatives)"},
      {dae({sub(x, y)}, {}, {}),
       "E-DAE-007: DAE is structurally singular: 1 equation involves 0 variables (with their derivatives)"},
      {dae({x, x}, {x}, {dx}),
       "E-DAE-007: DAE is structurally singular: 2 equations involve 1 variable (with their derivatives)"},
      {dae({sub(dx, y), add({x, y}), mul({n(2), add({x, y})})}, {x, y}, {dx, dy}),
       "E-DAE-007: DAE is structurally singular: 3 equations involve 2 variables (with their derivatives)"},
  };
  for (const auto& c : t) EXPECT_EQ(error_text<DaeError>([&] { c.d.pantelides(pool); }), c.text);
}

// A determined system of index 12 (x1 = t and x_i' = x_{i+1}) needs its
// constraint differentiated 11 times: past the round limit.
TEST_F(PantelidesTest, AnIndexPastTheLimitRunsOutOfRounds) {
  std::vector<ExprId> xs, dxs, equations;
  for (int i = 1; i <= 12; ++i) {
    xs.push_back(sym("x" + std::to_string(i)));
    dxs.push_back(sym("dx" + std::to_string(i) + "/dt"));
  }
  equations.push_back(sub(xs[0], t));
  for (size_t i = 0; i + 1 < xs.size(); ++i) equations.push_back(sub(dxs[i], xs[i + 1]));
  const DAE d = dae(equations, xs, dxs);
  EXPECT_EQ(error_text<DaeError>([&] { d.pantelides(pool); }), "E-DAE-002: DAE structural index too high (> 10)");
  // One index fewer is reduced.
  std::vector<ExprId> fewer(equations.begin(), equations.end() - 2);
  const DAE e = dae(fewer, {xs.begin(), xs.end() - 2}, {dxs.begin(), dxs.end() - 2});
  EXPECT_EQ(e.pantelides(pool).dae.pantelides_rounds, 9u);
}

TEST_F(PantelidesTest, UndifferentiableEquationIsADaeError) {
  const DAE d = dae({sub(dx, y), sub(x, pool.func("abs", {t}))}, {x, y}, {dx, dy});
  EXPECT_EQ(error_text<DaeError>([&] { d.pantelides(pool); }),
            "E-DAE-001: differentiation error: cannot differentiate abs: the function has no derivative rule (it has "
            "no derivative where its argument is 0)");
}

// Variables without derivative symbols get theirs: no out-of-range access.
TEST_F(PantelidesTest, UnpairedListsArePaired) {
  const DAE d = dae({sub(dx, y), sub(x, t)}, {x, y}, {});
  const PantelidesResult r = d.pantelides(pool);
  EXPECT_EQ(r.dae.pantelides_rounds, 1u);
  EXPECT_EQ(r.dae.variables.size(), r.dae.derivatives.size());
  EXPECT_EQ(r.dae.derivatives[0], dx);
}

}  // namespace
}  // namespace quorvane
