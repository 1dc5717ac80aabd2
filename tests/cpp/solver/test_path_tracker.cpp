// The path tracker: its step control on homotopies made to stand still, to
// defeat the corrector or to converge slowly, the homotopies' values and
// derivatives against their formulas and central differences, and the
// budget's stop.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/solver/path_tracker.hpp"
#include "tests/cpp/solver/homotopy_fixtures.hpp"
#include "tests/cpp/support/groebner_systems.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using test::gb;
using test::rat;

// A one-variable homotopy given by functions of x and t (∂H/∂t is 0 unless
// `dt` says otherwise), counting the predictor's calls and recording their t.
class ScriptedHomotopy final : public Homotopy {
 public:
  std::function<Complex(Complex, double)> h;
  std::function<Complex(Complex)> dh;
  std::function<Complex(Complex, double)> dt = [](Complex, double) { return Complex{}; };
  mutable int predictions = 0;
  mutable std::vector<double> prediction_t;

  size_t size() const noexcept override { return 1; }
  void value(const ComplexPoint& x, double t, std::vector<Complex>& out, std::vector<double>* m) const override {
    out = {h(x[0], t)};
    if (m != nullptr) *m = {0.0};
  }
  void jacobian(const ComplexPoint& x, double, ComplexMatrix& out) const override { out = {{dh(x[0])}}; }
  void t_derivative(const ComplexPoint& x, double t, std::vector<Complex>& out) const override {
    ++predictions;
    prediction_t.push_back(t);
    out = {dt(x[0], t)};
  }
  uint64_t cost() const noexcept override { return 1; }
};

const char* reason_of(const PathOutcome& outcome) {
  const HomotopyError* e = std::get_if<HomotopyError>(&outcome);
  return e == nullptr ? "endpoint" : e->message().c_str();
}

TEST(PathTracker, AStillPathTakesFiftyStepsOfTheInitialLength) {
  ScriptedHomotopy still;
  still.h = [](Complex x, double) { return x - Complex{1, 0}; };
  still.dh = [](Complex) { return Complex{1, 0}; };
  const PathOutcome out = track_path(still, {{1, 0}}, HomotopyOpts{});
  ASSERT_TRUE(std::holds_alternative<ComplexPoint>(out));
  EXPECT_EQ(std::get<ComplexPoint>(out)[0].re, 1.0);
  EXPECT_EQ(still.predictions, 50);
  EXPECT_NEAR(still.prediction_t.back(), 0.98, 1e-12);
}

TEST(PathTracker, ACorrectorThatNeverConvergesFailsAtTheTwentyFirstHalving) {
  ScriptedHomotopy stuck;
  stuck.h = [](Complex, double) { return Complex{1, 0}; };
  stuck.dh = [](Complex) { return Complex{1, 0}; };
  const PathOutcome out = track_path(stuck, {{0, 0}}, HomotopyOpts{});
  EXPECT_STREQ(reason_of(out), "path tracker failed: corrector");
  EXPECT_EQ(std::get<HomotopyError>(out).kind(), HomotopyErrorKind::PathTrackerFailed);
  EXPECT_EQ(stuck.predictions, 21);  // 0.02/2^21 < 1e-8 ≤ 0.02/2^20
}

TEST(PathTracker, AStepBudgetOfZeroAllowsOneStep) {
  ScriptedHomotopy still;
  still.h = [](Complex x, double) { return x; };
  still.dh = [](Complex) { return Complex{1, 0}; };
  HomotopyOpts opts;
  opts.max_tracker_steps = 0;
  EXPECT_STREQ(reason_of(track_path(still, {{0, 0}}, opts)), "path tracker failed: max_tracker_steps");
  EXPECT_EQ(still.predictions, 1);
}

TEST(PathTracker, APredictorSingularAtEveryLengthIsASingularJacobian) {
  ScriptedHomotopy flat;
  flat.h = [](Complex, double) { return Complex{0, 0}; };
  flat.dh = [](Complex) { return Complex{0, 0}; };
  const PathOutcome out = track_path(flat, {{0, 0}}, HomotopyOpts{});
  EXPECT_STREQ(reason_of(out), "singular Jacobian");
}

// H = x − 1 − a·t with a Jacobian of 1.5 instead of 1: each Newton step
// leaves a third of the error. From the root at t = 0, the predicted point
// at t = 0.02 is a·0.02/3 off, and after the corrector's three iterations
// a·0.02/81.
ScriptedHomotopy slow_corrector(double a) {
  ScriptedHomotopy s;
  s.h = [a](Complex x, double t) { return x - Complex{1 + a * t, 0}; };
  s.dh = [](Complex) { return Complex{1.5, 0}; };
  s.dt = [a](Complex, double) { return Complex{-a, 0}; };
  return s;
}

TEST(PathTracker, AfterItsIterationsTheCorrectorAcceptsUpToEightTimesItsTolerance) {
  HomotopyOpts opts;
  opts.max_tracker_steps = 1;
  // Residual 3·tol after the last iteration: the first step is accepted, the
  // second predicted from t = 0.02.
  ScriptedHomotopy accepted = slow_corrector(3e-10 * 81 / 0.02);
  track_path(accepted, {{1, 0}}, opts);
  ASSERT_EQ(accepted.predictions, 2);
  EXPECT_EQ(accepted.prediction_t[1], 0.02);
  // Residual 9·tol: a corrector failure, the second attempt from t = 0.
  ScriptedHomotopy refused = slow_corrector(9e-10 * 81 / 0.02);
  track_path(refused, {{1, 0}}, opts);
  ASSERT_EQ(refused.predictions, 2);
  EXPECT_EQ(refused.prediction_t[1], 0.0);
}

TEST(PathTracker, ANewtonStepThatDoesNotContractIsACorrectorFailure) {
  // A Jacobian of −1 for H = c + 1e-11/x: every step is as long as the last
  // (about c): the corrector is not converging to its path.
  ScriptedHomotopy wandering;
  wandering.h = [](Complex x, double) { return Complex{3e-9 + 1e-11 / x.re, 0}; };
  wandering.dh = [](Complex) { return Complex{-1, 0}; };
  HomotopyOpts opts;
  opts.max_tracker_steps = 1;
  track_path(wandering, {{1, 0}}, opts);
  ASSERT_EQ(wandering.predictions, 2);
  EXPECT_EQ(wandering.prediction_t[1], 0.0);
}

TEST(PathTracker, AJacobianOfTinyEntriesIsNotSingular) {
  // H = 1e-20·(x − 1 − t): every entry far below the solvers' thresholds,
  // the path x = 1 + t as plain as any.
  ScriptedHomotopy tiny;
  tiny.h = [](Complex x, double t) { return scale(1e-20, x - Complex{1 + t, 0}); };
  tiny.dh = [](Complex) { return Complex{1e-20, 0}; };
  tiny.dt = [](Complex, double) { return Complex{-1e-20, 0}; };
  const PathOutcome out = track_path(tiny, {{1, 0}}, HomotopyOpts{});
  ASSERT_TRUE(std::holds_alternative<ComplexPoint>(out)) << reason_of(out);
  EXPECT_NEAR(std::get<ComplexPoint>(out)[0].re, 2.0, 1e-12);
}

TEST(PathTracker, ACorrectorStartingBelowToleranceTakesNoNewtonStep) {
  int jacobians = 0;
  ScriptedHomotopy still;
  still.h = [](Complex x, double) { return x; };
  still.dh = [&](Complex) {
    ++jacobians;
    return Complex{1, 0};
  };
  track_path(still, {{0, 0}}, HomotopyOpts{});
  EXPECT_EQ(jacobians, still.predictions);  // the predictor's only
}

TEST(PathTracker, TheBudgetStopsAPath) {
  ScriptedHomotopy still;
  still.h = [](Complex x, double) { return x; };
  still.dh = [](Complex) { return Complex{1, 0}; };
  EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* b) { track_path(still, {{0, 0}}, HomotopyOpts{}, b); }));
}

// --- the homotopies ---------------------------------------------------------------------

const std::vector<GbPoly> kF = test::dense_total_degree_system({2, 3}, 17);
const std::vector<GbPoly> kG = test::dense_total_degree_system({2, 2}, 18);
const ComplexPoint kPoint = {{0.4, -0.3}, {-0.8, 0.6}};

TEST(Homotopies, StartSystemHomotopyRunsFromGToF) {
  for (double t : {0.0, 1.0}) {
    const std::vector<Complex> h = eval_start_system_homotopy(kF, kG, kPoint, t);
    const std::vector<GbPoly>& ends = t == 0.0 ? kG : kF;
    for (size_t i = 0; i < 2; ++i) {
      const Complex e = gbpoly_eval_complex(ends[i], kPoint);
      EXPECT_EQ(h[i].re, e.re);
      EXPECT_EQ(h[i].im, e.im);
    }
  }
}

TEST(PathTracker, AFailedPathSaysWhereItStoppedAndHowItGrew) {
  // From x - 1 to the constant 3: x = 1 - 3t/(γ(1 - t)) goes to infinity
  // like 1/(1 - t), tenfold a decade. From x - 1 to x^3: the path closes in
  // on the triple root 0 like (1 - t)^(1/3), shrinking, and the corrector's
  // contraction test refuses its last steps.
  struct Case {
    std::vector<GbPoly> f;
    uint64_t degree;
    bool grows;
  };
  const std::vector<Case> cases = {{{gb(1, {{rat(3), {0}}})}, 1, true}, {{gb(1, {{rat(1), {3}}})}, 1, false}};
  for (const Case& c : cases) {
    const CompiledSystem f(c.f);
    const TotalDegreeHomotopy h(f, {0.6, 0.8}, {c.degree});
    PathStop stop;
    const PathOutcome out = track_path(h, {{1, 0}}, HomotopyOpts{}, nullptr, &stop);
    if (std::holds_alternative<ComplexPoint>(out)) {
      ADD_FAILURE() << "no failure: " << c.grows;
      continue;
    }
    EXPECT_GT(stop.t, 0.9) << c.grows;
    ASSERT_EQ(stop.x.size(), 1u);
    if (c.grows) {
      EXPECT_GE(stop.growth, 2.0);
    } else {
      EXPECT_LT(stop.growth, 1.05);
    }
  }
}

TEST(Homotopies, TotalDegreeHomotopyStartsFromGammaTimesUnitRoots) {
  const Complex gamma{0.6, 0.8};
  const std::vector<uint64_t> d = {2, 3};
  const std::vector<Complex> h0 = eval_total_degree_homotopy(gamma, kF, d, kPoint, 0.0);
  for (size_t i = 0; i < 2; ++i) {
    const Complex g = gamma * (complex_pow(kPoint[i], d[i]) - Complex{1, 0});
    EXPECT_NEAR(h0[i].re, g.re, 1e-15);
    EXPECT_NEAR(h0[i].im, g.im, 1e-15);
  }
  const std::vector<Complex> h1 = eval_total_degree_homotopy(gamma, kF, d, kPoint, 1.0);
  EXPECT_EQ(h1[1].re, gbpoly_eval_complex(kF[1], kPoint).re);
}

// ∂H/∂x and ∂H/∂t of a homotopy against central differences.
void expect_derivatives(const Homotopy& h, const ComplexPoint& x, double t) {
  const double step = 1e-6;
  ComplexMatrix jac;
  h.jacobian(x, t, jac);
  std::vector<Complex> up, down;
  for (size_t j = 0; j < x.size(); ++j) {
    ComplexPoint xu = x, xd = x;
    xu[j].re += step;
    xd[j].re -= step;
    h.value(xu, t, up);
    h.value(xd, t, down);
    for (size_t i = 0; i < up.size(); ++i) {
      EXPECT_NEAR(jac[i][j].re, (up[i].re - down[i].re) / (2 * step), 1e-5) << i << "," << j;
      EXPECT_NEAR(jac[i][j].im, (up[i].im - down[i].im) / (2 * step), 1e-5) << i << "," << j;
    }
  }
  std::vector<Complex> dt;
  h.t_derivative(x, t, dt);
  h.value(x, t + step, up);
  h.value(x, t - step, down);
  for (size_t i = 0; i < dt.size(); ++i) {
    EXPECT_NEAR(dt[i].re, (up[i].re - down[i].re) / (2 * step), 1e-5) << i;
    EXPECT_NEAR(dt[i].im, (up[i].im - down[i].im) / (2 * step), 1e-5) << i;
  }
}

TEST(Homotopies, DerivativesMatchCentralDifferences) {
  const CompiledSystem f(kF), g(kG);
  expect_derivatives(TotalDegreeHomotopy(f, {0.6, 0.8}, {2, 3}), kPoint, 0.37);
  expect_derivatives(StartSystemHomotopy(f, g), kPoint, 0.61);
}

}  // namespace
}  // namespace quorvane
