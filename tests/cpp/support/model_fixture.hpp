// The shared expression builders with the symbols of small dynamical models,
// and the checks the ODE, DAE and acausal tests share: exact residuals at
// random rational points and a fixed-step RK4 of an ODE's right-hand sides in
// doubles.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/dae/dae.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/queries.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/render/display.hpp"
#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane::test {

// Time first: the symbols' ids, and so the stored order of sums, put t
// before the states.
class ModelFixture : public ::testing::Test, public ExprBuilders {
 protected:
  ExprId t = sym("t");
  ExprId x = sym("x");
  ExprId y = sym("y");
  ExprId dx = sym("dx/dt");
  ExprId dy = sym("dy/dt");

  ExprId pw(ExprId b, int64_t e) { return pool.pow(b, n(e)); }
  DAE dae(std::vector<ExprId> equations, std::vector<ExprId> variables, std::vector<ExprId> derivatives) {
    DAE d;
    d.equations = std::move(equations);
    d.variables = std::move(variables);
    d.derivatives = std::move(derivatives);
    d.time_var = t;
    return d;
  }
  std::vector<std::string> texts(const std::vector<ExprId>& ids) {
    std::vector<std::string> out;
    for (ExprId id : ids) out.push_back(text(id));
    return out;
  }

  // Random rational values for `symbols`, from a fixed stream.
  std::map<ExprId, BigRat> random_point(const std::vector<ExprId>& symbols, std::mt19937_64& rng) {
    std::uniform_int_distribution<int64_t> num(-40, 40);
    std::uniform_int_distribution<int64_t> den(1, 9);
    std::map<ExprId, BigRat> point;
    for (ExprId s : symbols) point[s] = BigRat(BigInt(num(rng)), BigInt(den(rng)));
    return point;
  }
  // The exact value, failing the test where there is none.
  BigRat value(ExprId e, const std::map<ExprId, BigRat>& point) {
    std::optional<BigRat> v = testing::exact_eval(pool, e, point);
    EXPECT_TRUE(v.has_value()) << text(e);
    return v.value_or(BigRat(BigInt(0)));
  }
  double num(ExprId e, const EvalBindings& at) {
    std::optional<double> v = eval_expr(e, at, pool);
    EXPECT_TRUE(v.has_value()) << text(e);
    return v.value_or(0.0);
  }

  // The states at time `t_end` of d(states)/dt = rhs from `start` at t = 0,
  // by `steps` classical RK4 steps; `fixed` binds the other symbols.
  std::vector<double> rk4(const std::vector<ExprId>& states, const std::vector<ExprId>& rhs,
                          std::vector<double> start, const EvalBindings& fixed, double t_end, int steps) {
    const size_t m = states.size();
    auto f = [&](double time, const std::vector<double>& s) {
      EvalBindings at = fixed;
      at[t] = time;
      for (size_t i = 0; i < m; ++i) at[states[i]] = s[i];
      std::vector<double> out(m);
      for (size_t i = 0; i < m; ++i) out[i] = num(rhs[i], at);
      return out;
    };
    const double h = t_end / steps;
    std::vector<double> s = std::move(start);
    auto axpy = [&](const std::vector<double>& a, double c, const std::vector<double>& b) {
      std::vector<double> out(m);
      for (size_t i = 0; i < m; ++i) out[i] = a[i] + c * b[i];
      return out;
    };
    for (int k = 0; k < steps; ++k) {
      const double time = k * h;
      const auto k1 = f(time, s);
      const auto k2 = f(time + h / 2, axpy(s, h / 2, k1));
      const auto k3 = f(time + h / 2, axpy(s, h / 2, k2));
      const auto k4 = f(time + h, axpy(s, h, k3));
      for (size_t i = 0; i < m; ++i) s[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    }
    return s;
  }
};

}  // namespace quorvane::test
