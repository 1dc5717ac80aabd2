// The last stage: the distinct proven roots kept over the runs, what the
// call does after a run against the counts, the answer from the quotient's
// exact real solutions, and the finishing of the list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/solver/homotopy_account.hpp"
#include "core/solver/homotopy_prepare.hpp"
#include "tests/cpp/support/groebner_systems.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"

namespace quorvane {
namespace {

using test::rat;

bool holds_root(const CertifiedSolution& s, const std::vector<BigRat>& root) {
  for (size_t k = 0; k < root.size(); ++k) {
    if (!s.enclosures[k].contains(root[k])) return false;
  }
  return true;
}

// Proven roots of a system with `real` real and `nonreal` non-real simple
// roots, every one proven.
ProvenRoots proven_roots(size_t real, size_t nonreal) {
  test::PolyText p({"x", "y"});
  std::string f = "1";
  for (size_t k = 0; k < real; ++k) f += "*(x - " + std::to_string(k + 1) + ")";
  for (size_t k = 0; k < nonreal / 2; ++k) f += "*(x^2 + " + std::to_string(k + 1) + ")";
  const PreparedSystem prepared = prepare_system(p({f, "y"}), HomotopyOpts{}, nullptr);
  std::vector<ComplexPoint> ends;
  for (size_t k = 0; k < real; ++k) ends.push_back({Complex{double(k + 1), 0.0}, Complex{0.0, 0.0}});
  for (size_t k = 0; k < nonreal / 2; ++k) {
    for (const double sign : {1.0, -1.0}) ends.push_back({Complex{0.0, sign * std::sqrt(double(k + 1))}, Complex{0.0, 0.0}});
  }
  for (ComplexPoint& z : ends) {
    for (size_t c = 0; c < 2; ++c) {
      z[c] = Complex{std::ldexp(z[c].re, -static_cast<int>(prepared.scaled.scales[c])),
                     std::ldexp(z[c].im, -static_cast<int>(prepared.scaled.scales[c]))};
    }
  }
  ProvenRoots out;
  out.add(prepared, ends, HomotopyOpts{}, nullptr);
  EXPECT_EQ(out.real(), real);
  EXPECT_EQ(out.nonreal(), nonreal);
  return out;
}

TEST(HomotopyAccount, ProvenRootsAreDistinctAndCountedOnce) {
  // (x² − 4)(x² + 1) = 0, y = x: real roots ±2, complex ±i. A first run's
  // ends: three roots once, −2 twice (a path that jumped), and a point
  // that is no root.
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> system = p({"(x^2 - 4)*(x^2 + 1)", "y - x"});
  PreparedSystem prepared = prepare_system(system, HomotopyOpts{}, nullptr);
  const auto z = [&](double re, double im) {
    return ComplexPoint{Complex{std::ldexp(re, -static_cast<int>(prepared.scaled.scales[0])),
                                std::ldexp(im, -static_cast<int>(prepared.scaled.scales[0]))},
                        Complex{std::ldexp(re, -static_cast<int>(prepared.scaled.scales[1])),
                                std::ldexp(im, -static_cast<int>(prepared.scaled.scales[1]))}};
  };
  ProvenRoots proven;
  const ProvenRoots::RunTally first =
      proven.add(prepared, {z(2, 0), z(-2, 0), z(0, 1), z(-2, 1e-14), z(0.5, 0.3)}, HomotopyOpts{}, nullptr);
  EXPECT_EQ(proven.real(), 2u);
  EXPECT_EQ(proven.nonreal(), 1u);
  EXPECT_EQ(first.duplicates, 1u);
  EXPECT_EQ(first.unresolved, 1u);
  // A later run's ends add the roots not proven yet; an end at a root only
  // an earlier run reached is no duplicate of this run, two ends at one are.
  const ProvenRoots::RunTally second =
      proven.add(prepared, {z(2, 0), z(0, -1), z(0, 1), z(0, -1)}, HomotopyOpts{}, nullptr);
  EXPECT_EQ(second.duplicates, 1u);
  EXPECT_EQ(second.unresolved, 0u);
  EXPECT_EQ(proven.distinct(), 4u);
  // A run at other scales meets the same roots in the caller's variables.
  prepared.scaled = ScaledSystem(system, {prepared.scaled.scales[0] + 5, prepared.scaled.scales[1] - 4});
  const ProvenRoots::RunTally third =
      proven.add(prepared, {z(0, 1), z(0, -1), z(-2, 0), z(0, 1)}, HomotopyOpts{}, nullptr);
  EXPECT_EQ(third.duplicates, 1u);
  EXPECT_EQ(third.unresolved, 0u);
  EXPECT_EQ(proven.distinct(), 4u);
  for (const CertifiedSolution& s : std::move(proven).take_real()) {
    EXPECT_TRUE(s.smale_certified);
    EXPECT_TRUE(holds_root(s, {rat(2), rat(2)}) || holds_root(s, {rat(-2), rat(-2)}));
  }
}

TEST(HomotopyAccount, WhatFollowsARunAgainstTheCounts) {
  test::PolyText p({"x", "y"});
  const std::optional<SolutionCount> three = SolutionCount::of(p({"x^3 - x", "y"}), Budget::kUnlimited, nullptr);
  ASSERT_TRUE(three.has_value());
  // One row per run: counted or not; the paths lost; the real and
  // non-real roots proven, the ends unresolved (at a multiple root, or too
  // ill-conditioned to prove) and the duplicates; what the call does next.
  struct Run {
    bool counted;
    uint64_t lost;
    size_t real, nonreal;
    uint64_t unresolved, duplicates;
    AfterRun expected;
  };
  const Run runs[] = {
      {true, 0, 3, 0, 0, 0, AfterRun::Answer},
      {true, 2, 1, 2, 0, 0, AfterRun::Answer},  // paths lost, every root proven
      {true, 0, 2, 0, 2, 0, AfterRun::Exact},   // short of the count by a multiple root
      {true, 0, 2, 0, 1, 1, AfterRun::Exact},   // or one too ill-conditioned to prove
      {true, 1, 2, 0, 0, 1, AfterRun::Retry},   // paths lost or met: another run
      {false, 0, 2, 4, 0, 0, AfterRun::Answer},
      {false, 0, 2, 0, 2, 0, AfterRun::Widen},  // a multiple root, or a curve
      {false, 1, 2, 0, 0, 0, AfterRun::Retry},  // a path lost
      {false, 0, 2, 0, 0, 1, AfterRun::Retry},  // a path jumped
  };
  for (size_t i = 0; i < std::size(runs); ++i) {
    const Run& r = runs[i];
    SettledRun settled;
    settled.lost = r.lost;
    EXPECT_EQ(judge_run(r.counted ? &*three : nullptr, settled, ProvenRoots::RunTally{r.unresolved, r.duplicates},
                        proven_roots(r.real, r.nonreal)),
              r.expected)
        << i;
  }
}

TEST(HomotopyAccount, TheQuotientsAnswerCertifiesSimpleRootsAndLocatesMultipleOnes) {
  // A double root at (7, 0) beside a simple one at (107, 7·10^10): from
  // its doubles the tracker left (7.000000016, 11.16); the exact solution
  // is (7, 0), uncertified, its enclosures proven.
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> system = p({"(x - 7)^2*(x - 107)", "y - 700000000*(x - 7)"});
  const PreparedSystem prepared = prepare_system(system, HomotopyOpts{}, nullptr);
  const std::optional<SolutionCount> count = SolutionCount::of(system, Budget::kUnlimited, nullptr);
  const std::optional<std::vector<ExactRealSolution>>& exact = count->real_solutions(nullptr);
  ASSERT_TRUE(exact.has_value());
  std::optional<std::vector<CertifiedSolution>> answer = answer_from_quotient(*exact, prepared, HomotopyOpts{}, nullptr);
  ASSERT_TRUE(answer.has_value());
  const std::vector<CertifiedSolution> sorted = finished(std::move(*answer), system, HomotopyOpts{}, nullptr);
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0].coordinates, (std::vector<double>{7.0, 0.0}));
  EXPECT_FALSE(sorted[0].smale_certified);
  EXPECT_TRUE(sorted[0].enclosures[0].contains(rat(7)) && sorted[0].enclosures[1].contains(rat(0)));
  EXPECT_LE(sorted[0].enclosures[1].rad_f64(), 1e-300);
  EXPECT_EQ(sorted[0].max_residual, 0.0);
  EXPECT_EQ(sorted[1].coordinates, (std::vector<double>{107.0, 7e10}));
  EXPECT_TRUE(sorted[1].smale_certified);
  // A real solution past the doubles' range has no point to stand for it:
  // refused as such, not as a failed path.
  const std::vector<GbPoly> far = p({"x - 10^400", "y - 1"});
  const std::optional<SolutionCount> far_count = SolutionCount::of(far, Budget::kUnlimited, nullptr);
  try {
    (void)answer_from_quotient(*far_count->real_solutions(nullptr), prepare_system(far, HomotopyOpts{}, nullptr),
                               HomotopyOpts{}, nullptr);
    ADD_FAILURE() << "a solution past the doubles came back";
  } catch (const HomotopyError& e) {
    EXPECT_NE(e.message().find("past the double range"), std::string::npos) << e.message();
  }
}

TEST(HomotopyAccount, FinishingZeroesNoiseInsideAnEnclosureSortsAndKeepsTheRoot) {
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> system = p({"x*(x - 2)", "y - 1"});
  std::vector<CertifiedSolution> points(2);
  points[0].coordinates = {2.0, 1.0};
  points[1].coordinates = {4.4e-323, 1.0};
  for (CertifiedSolution& s : points) {
    s.smale_certified = true;
    for (double c : s.coordinates) s.enclosures.emplace_back(c, 1e-12, 128);
  }
  HomotopyOpts coarse;
  coarse.certify_prec_bits = 16;
  const std::vector<CertifiedSolution> out = finished(std::move(points), system, coarse, nullptr);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].coordinates, (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(out[0].max_residual, 0.0);
  EXPECT_EQ(out[1].coordinates, (std::vector<double>{2.0, 1.0}));
  for (const CertifiedSolution& s : out) {
    EXPECT_EQ(s.enclosures[0].prec(), 16u);
    EXPECT_TRUE(s.enclosures[0].contains(s.coordinates[0] == 0.0 ? rat(0) : rat(2)));
  }
}

}  // namespace
}  // namespace quorvane
