// The total-degree homotopy in projective space: homogenising against its
// definition at random rational points, the homotopy's derivatives against
// central differences and its start points, and single paths tracked to a
// regular root, to infinity and to a double root (the Cauchy endgame, and
// its refusal when the endgame is off), and the budget's stop.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/solver/homotopy_track.hpp"
#include "core/solver/projective_homotopy.hpp"
#include "tests/cpp/solver/homotopy_fixtures.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

constexpr uint64_t kSeed = 20261216;

Complex divide(Complex a, Complex b) {
  const double norm = b.re * b.re + b.im * b.im;
  return Complex{a.re * b.re + a.im * b.im, a.im * b.re - a.re * b.im} * Complex{1.0 / norm, 0.0};
}

Complex random_complex(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  const double re = u(rng);
  return Complex{re, u(rng)};
}

double distance(const ComplexPoint& a, const ComplexPoint& b) {
  double d = 0.0;
  for (size_t k = 0; k < a.size(); ++k) d = std::max(d, modulus(a[k] - b[k]));
  return d;
}

// x / w of a point (x, w) on the patch.
ComplexPoint affine(const ComplexPoint& z) {
  ComplexPoint x(z.begin(), z.end() - 1);
  for (Complex& v : x) v = divide(v, z.back());
  return x;
}

// The homotopy of a system as a run builds it, owning its compiled forms.
struct Projective {
  std::vector<uint64_t> degrees;
  CompiledSystem forms;
  ProjectiveHomotopy h;

  explicit Projective(const std::vector<GbPoly>& f, uint64_t seed = kSeed)
      : degrees(start_degrees(f)),
        forms(homogenise(f), f.size() + 1),
        h(forms, degrees, homotopy_gamma(seed), random_patch(f.size() + 1, seed)) {}

  // The start points (x, 1) scaled onto the patch.
  std::vector<ComplexPoint> starts() const {
    std::vector<ComplexPoint> out;
    for (ComplexPoint p : total_degree_start_points(degrees)) {
      p.push_back(Complex{1.0, 0.0});
      out.push_back(h.on_patch(std::move(p)));
    }
    return out;
  }
};

TEST(ProjectiveHomogenise, IsTheDefinitionAtRandomRationalPoints) {
  // Mixed degrees, a constant (degree 1: 3·w), a polynomial with no
  // constant term, one whose terms all have the top degree, and a
  // univariate one in the second variable.
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> f = p({"x^2*y - 3*x + 7/2", "3", "x^3 - 2*y^3", "x*y^2 + y", "5*y^4 - 1"});
  const std::vector<uint64_t> degrees = start_degrees(f);
  EXPECT_EQ(degrees, (std::vector<uint64_t>{3, 1, 3, 3, 4}));
  const std::vector<GbPoly> fh = homogenise(f);
  ASSERT_EQ(fh.size(), f.size());
  std::mt19937_64 rng(kSeed);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE("seed " + std::to_string(kSeed) + ", trial " + std::to_string(trial));
    const BigRat x = test::small_rational(rng, 50, 7), y = test::small_rational(rng, 50, 11);
    const BigRat w = test::small_rational(rng, 50, 13);  // never 0
    BigRat xw = x, yw = y;
    xw /= w;
    yw /= w;
    for (size_t i = 0; i < f.size(); ++i) {
      ASSERT_EQ(fh[i].n_vars(), 3u);
      BigRat expected = BigRat::pow(w, degrees[i]);
      expected *= test::exact_value(f[i], {xw, yw});
      EXPECT_TRUE(test::exact_value(fh[i], {x, y, w}) == expected) << "equation " << i;
    }
  }
  // Every term of a form has the full degree.
  for (size_t i = 0; i < fh.size(); ++i) {
    for (size_t t = 0; t < fh[i].term_count(); ++t) {
      const ExponentView e = fh[i].exponents(t);
      EXPECT_EQ(uint64_t{e[0]} + e[1] + e[2], degrees[i]);
    }
  }
}

TEST(ProjectiveHomotopyMaps, ValueIsTheDefinitionAndDerivativesMatchDifferences) {
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> f = p({"x^3*y - 2*x*y + 5/3", "y^2 - x + 1/2"});
  const Projective proj(f);
  const ProjectiveHomotopy& h = proj.h;
  const CompiledSystem affine_f(f);
  const Complex gamma = homotopy_gamma(kSeed);
  const std::vector<Complex> patch = random_patch(3, kSeed);
  ASSERT_EQ(h.size(), 3u);
  std::mt19937_64 rng(kSeed + 1);
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE("seed " + std::to_string(kSeed + 1) + ", trial " + std::to_string(trial));
    const ComplexPoint z = {random_complex(rng), random_complex(rng), random_complex(rng)};
    const Complex t = random_complex(rng);
    // H against (1 − t)·γ·(x_i^d − w^d) + t·w^d·F_i(x/w), and a·z − 1.
    std::vector<Complex> value, fx;
    h.value(z, t, value);
    ASSERT_EQ(value.size(), 3u);
    affine_f.values(affine({z[0], z[1], z[2]}), fx);
    for (size_t i = 0; i < 2; ++i) {
      const uint64_t d = proj.degrees[i];
      const Complex wd = complex_pow(z[2], d);
      const Complex expected = (Complex{1.0, 0.0} - t) * gamma * (complex_pow(z[i], d) - wd) + t * wd * fx[i];
      EXPECT_LT(modulus(value[i] - expected), 1e-11 * (1.0 + modulus(expected))) << "equation " << i;
    }
    const Complex on = patch[0] * z[0] + patch[1] * z[1] + patch[2] * z[2] - Complex{1.0, 0.0};
    EXPECT_LT(modulus(value[2] - on), 1e-14);

    // Columns of the Jacobian and ∂H/∂t against central differences
    // (H is analytic, so a real step shows the complex derivative).
    ComplexMatrix jacobian;
    h.jacobian(z, t, jacobian);
    ASSERT_EQ(jacobian.size(), 3u);
    const double step = 1e-6;
    for (size_t k = 0; k < 3; ++k) {
      ComplexPoint up = z, down = z;
      up[k] = up[k] + Complex{step, 0.0};
      down[k] = down[k] - Complex{step, 0.0};
      std::vector<Complex> vu, vd;
      h.value(up, t, vu);
      h.value(down, t, vd);
      for (size_t i = 0; i < 3; ++i) {
        const Complex fd = scale(0.5 / step, vu[i] - vd[i]);
        EXPECT_LT(modulus(jacobian[i][k] - fd), 1e-7 * (1.0 + modulus(fd))) << "entry " << i << ", " << k;
      }
    }
    std::vector<Complex> dt, vu, vd;
    h.t_derivative(z, dt);
    h.value(z, t + Complex{step, 0.0}, vu);
    h.value(z, t - Complex{step, 0.0}, vd);
    for (size_t i = 0; i < 3; ++i) {
      const Complex fd = scale(0.5 / step, vu[i] - vd[i]);
      EXPECT_LT(modulus(dt[i] - fd), 1e-7 * (1.0 + modulus(fd))) << "component " << i;
    }
  }
}

TEST(ProjectiveHomotopyMaps, TheStartPointsOnThePatchAreRootsAtZero) {
  test::PolyText p({"x", "y", "z"});
  const Projective proj(p({"x^2*y - 1", "y^3 + z - x", "x*y*z*z - 2"}));
  const std::vector<ComplexPoint> starts = proj.starts();
  ASSERT_EQ(starts.size(), 3u * 3u * 4u);
  EXPECT_EQ(test::distinct_points(starts, 1e-9), starts.size());
  for (const ComplexPoint& z : starts) {
    std::vector<Complex> value;
    std::vector<double> magnitude;
    proj.h.value(z, Complex{0.0, 0.0}, value, &magnitude);
    EXPECT_LT(largest_scaled_modulus(value, magnitude), 1e-14);
    EXPECT_GT(modulus(z.back()), 0.0);
  }
}

ProjectiveEnd track(const Projective& proj, const ComplexPoint& start, bool endgame = true) {
  const ProjectiveOutcome out = track_projective_path(proj.h, start, HomotopyOpts{}, nullptr, nullptr, endgame);
  if (const HomotopyError* e = std::get_if<HomotopyError>(&out)) {
    ADD_FAILURE() << e->message();
    return ProjectiveEnd{};
  }
  return std::get<ProjectiveEnd>(out);
}

void expect_on_patch(const Projective& proj, const ComplexPoint& z) {
  std::vector<Complex> value;
  proj.h.value(z, Complex{1.0, 0.0}, value);
  EXPECT_LT(modulus(value.back()), 1e-12);
}

TEST(ProjectiveTrack, EveryPathEndsAtItsOwnRegularRoot) {
  // x² + y² = 5, x·y = 2: four simple roots, all finite.
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> f = p({"x^2 + y^2 - 5", "x*y - 2"});
  const Projective proj(f);
  const CompiledSystem affine_f(f);
  const std::vector<ComplexPoint> roots = {{{1, 0}, {2, 0}}, {{2, 0}, {1, 0}}, {{-1, 0}, {-2, 0}}, {{-2, 0}, {-1, 0}}};
  std::vector<int> met(roots.size(), 0);
  for (const ComplexPoint& start : proj.starts()) {
    const ProjectiveEnd end = track(proj, start);
    ASSERT_EQ(end.point.size(), 3u);
    EXPECT_TRUE(end.regular);
    EXPECT_FALSE(end.by_endgame);
    EXPECT_EQ(end.cycle, 1u);
    EXPECT_LT(end.accuracy, 1e-10);
    // The zone's entry is the path's point at t = 1 − s_E = 0.9.
    std::vector<Complex> at_entry;
    std::vector<double> magnitude;
    proj.h.value(end.zone_entry, Complex{0.9, 0.0}, at_entry, &magnitude);
    EXPECT_LT(largest_scaled_modulus(at_entry, magnitude), 1e-9);
    expect_on_patch(proj, end.point);
    const ComplexPoint x = affine(end.point);
    EXPECT_LT(test::scaled_residual(affine_f, x), 1e-13);
    for (size_t r = 0; r < roots.size(); ++r) met[r] += distance(x, roots[r]) < 1e-12;
  }
  EXPECT_EQ(met, (std::vector<int>{1, 1, 1, 1}));
}

TEST(ProjectiveTrack, APathToInfinityEndsWhereWVanishes) {
  // x·y = 1, x = 2: one root (2, 1/2); the other path goes to (0 : 1 : 0).
  test::PolyText p({"x", "y"});
  const Projective proj(p({"x*y - 1", "x - 2"}));
  int finite = 0, infinite = 0;
  for (const ComplexPoint& start : proj.starts()) {
    const ProjectiveEnd end = track(proj, start);
    ASSERT_EQ(end.point.size(), 3u);
    expect_on_patch(proj, end.point);
    const double size = largest_modulus(end.point);
    if (modulus(end.point.back()) < 1e-8 * size) {
      ++infinite;
      EXPECT_LT(modulus(end.point[0]), 1e-8 * size);  // the point at infinity of the y axis
    } else {
      ++finite;
      EXPECT_TRUE(end.regular);
      EXPECT_LT(distance(affine(end.point), {{2, 0}, {0.5, 0}}), 1e-12);
    }
  }
  EXPECT_EQ(finite, 1);
  EXPECT_EQ(infinite, 1);
}

TEST(ProjectiveTrack, ADoubleRootIsEndedByTheCauchyEndgame) {
  // The line x + y = 4 touches the circle x² + y² = 8 at (2, 2): both
  // paths end there, each winding twice round t = 1. (Not at (1, 1), a root
  // of the start system too, where a path would stand still.)
  test::PolyText p({"x", "y"});
  const Projective proj(p({"x^2 + y^2 - 8", "x + y - 4"}));
  const ComplexPoint root = {{2, 0}, {2, 0}};
  for (const ComplexPoint& start : proj.starts()) {
    const ProjectiveEnd end = track(proj, start);
    ASSERT_EQ(end.point.size(), 3u);
    EXPECT_TRUE(end.by_endgame);
    EXPECT_FALSE(end.regular);
    EXPECT_EQ(end.cycle, 2u);
    expect_on_patch(proj, end.point);
    const double off = distance(affine(end.point), root);
    EXPECT_LT(off, 1e-7);
    // The accuracy it claims covers how far it is from the root on the patch.
    EXPECT_LE(distance(end.point, proj.h.on_patch({{2, 0}, {2, 0}, {1, 0}})), end.accuracy);

    // Without the endgame the same path is refused, and where it stopped is
    // near the root.
    ComplexPoint stopped;
    const ProjectiveOutcome refused =
        track_projective_path(proj.h, start, HomotopyOpts{}, nullptr, &stopped, /*endgame=*/false);
    const HomotopyError* error = std::get_if<HomotopyError>(&refused);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), "path tracker failed: corrector");
    ASSERT_EQ(stopped.size(), 3u);
    EXPECT_LT(distance(affine(stopped), root), 1e-3);
  }
}

TEST(ProjectiveTrack, TheBudgetStopsAPath) {
  test::PolyText p({"x", "y"});
  const Projective proj(p({"x^2 + y^2 - 5", "x*y - 2"}));
  const ComplexPoint start = proj.starts().front();
  // A poll that asks to stop, and a result a budget that never stops leaves
  // as it is.
  testing::expect_budget_handed_on([&](Budget* b) {
    const ProjectiveOutcome out = track_projective_path(proj.h, start, HomotopyOpts{}, b);
    const ProjectiveEnd& end = std::get<ProjectiveEnd>(out);
    return std::to_string(end.point[0].re) + " " + std::to_string(end.point[0].im);
  });
  // A work limit far below the path's work.
  const uint64_t used =
      testing::units_charged([&](Budget* b) { track_projective_path(proj.h, start, HomotopyOpts{}, b); });
  ASSERT_GT(used, 100u);
  Budget small(used / 10, nullptr, nullptr, 1);
  EXPECT_THROW(track_projective_path(proj.h, start, HomotopyOpts{}, &small), LimitExceeded);
  EXPECT_TRUE(small.exhausted());
  // The endgame's loops are charged too.
  const Projective doubled(p({"x^2 + y^2 - 8", "x + y - 4"}));
  const ComplexPoint tangent = doubled.starts().front();
  const uint64_t endgame_used =
      testing::units_charged([&](Budget* b) { track_projective_path(doubled.h, tangent, HomotopyOpts{}, b); });
  const uint64_t plain_used = testing::units_charged(
      [&](Budget* b) { track_projective_path(doubled.h, tangent, HomotopyOpts{}, b, nullptr, false); });
  EXPECT_GT(endgame_used, plain_used);
  Budget short_of_endgame(plain_used + (endgame_used - plain_used) / 2, nullptr, nullptr, 1);
  EXPECT_THROW(track_projective_path(doubled.h, tangent, HomotopyOpts{}, &short_of_endgame), LimitExceeded);
}

}  // namespace
}  // namespace quorvane
