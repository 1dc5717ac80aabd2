// The second stage: the exact shape of a system's solutions. The basis
// decides none, a curve or a finite count with multiplicity; the real
// solutions come exactly, each coordinate's ball holding the exact value
// (rational roots by construction, irrational ones by their squares).
#include <gtest/gtest.h>

#include <cstdint>

#include <cmath>
#include <string>
#include <vector>

#include "core/solver/homotopy_count.hpp"
#include "core/solver/homotopy_opts.hpp"
#include "tests/cpp/support/groebner_systems.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using test::rat;

std::optional<SolutionCount> count_of(test::PolyText& p, const std::vector<std::string>& system,
                                      uint64_t work = Budget::kUnlimited) {
  return SolutionCount::of(p(system), work, nullptr);
}

TEST(HomotopyCount, TheBasisShowsNoSolutionACurveOrTheFiniteCount) {
  test::PolyText p({"x", "y"});
  EXPECT_TRUE(count_of(p, {"x*y - 1", "x"})->none());
  EXPECT_EQ(count_of(p, {"(x - 1)^2*(x - 2)", "(y - 3)^2"})->with_multiplicity(), 6u);
  EXPECT_EQ(count_of(p, {"x^2 + 1", "y - 1"})->with_multiplicity(), 2u);
  // The three axes: no two equations share a factor, yet every point of
  // them is a solution.
  test::PolyText p3({"x", "y", "z"});
  try {
    count_of(p3, {"x*y", "y*z", "z*x"});
    FAIL() << "no error";
  } catch (const HomotopyError& err) {
    EXPECT_EQ(err.kind(), HomotopyErrorKind::SingularJacobian);
    EXPECT_EQ(err.message(), "singular Jacobian: the solution set is positive-dimensional (not isolated points)");
  }
  // A basis past its allowance leaves the count unknown.
  EXPECT_FALSE(SolutionCount::of(test::katsura_system(4), 2000, nullptr).has_value());
  EXPECT_EQ(SolutionCount::of(test::katsura_system(4), Budget::kUnlimited, nullptr)->with_multiplicity(), 16u);
  EXPECT_EQ(count_allowance(64), Budget::kUnlimited);
  EXPECT_EQ(count_allowance(100), kCountWorkFloor);
  EXPECT_EQ(count_allowance(10'000), 10'000 * kCountWorkPerPath);
}

struct RealCase {
  std::vector<std::string> system;
  std::vector<std::vector<BigRat>> roots;  // every real solution, in the eliminant's order of its form
};

// Systems with shared tops and a root at 10^4 and 10^5 that tracking alone can miss, a
// double root beside a simple one at 7·10^10, roots only one of which is
// real.
const RealCase kRealCases[] = {
    {{"-96*x^3 + 72*x^2*y - 696016*x^2 + 270012*x*y - 1260116006*x + 45002*y - 209960000",
      "-48*x^3 + 36*x^2*y - 348000*x^2 + 135000*x*y - 630000003*x + y + 20000"},
     {{rat(-3750), rat(-31250)}, {rat(14800), rat(24400)}}},
    {{"6*x^2*y - 799996*x^2 - 2999989*x*y + 399999980000*x + 6*y^2 + 40000*y - 210000000000",
      "-3*x^2*y + 399998*x^2 + 1499993*x*y - 199999790000*x - 3*y^2 + 730000*y + 5000000000"},
     {{rat(-420000), rat(400000, 3)}, {rat(175000, 3), rat(400000, 3)}, {rat(500000), rat(-750000)},
      {rat(500000), rat(-520000, 3)}}},
    {{"(x - 7)^2*(x - 107)", "y - 700000000*(x - 7)"}, {{rat(7), rat(0)}, {rat(107), rat(70000000000)}}},
    {{"(x^2 + 1)*(x - 5)", "y^2 - x - 4"}, {{rat(5), rat(-3)}, {rat(5), rat(3)}}},
};

bool holds_each(const ExactRealSolution& s, const std::vector<BigRat>& root) {
  for (size_t k = 0; k < root.size(); ++k) {
    if (!s.coordinates[k].contains(root[k])) return false;
  }
  return true;
}

TEST(HomotopyCount, EveryRealSolutionComesExactlyEachOnce) {
  for (const RealCase& c : kRealCases) {
    test::PolyText p({"x", "y"});
    const std::optional<SolutionCount> count = count_of(p, c.system);
    ASSERT_TRUE(count.has_value()) << c.system[0];
    const std::optional<std::vector<ExactRealSolution>>& real = count->real_solutions(nullptr);
    ASSERT_TRUE(real.has_value()) << c.system[0];
    ASSERT_EQ(real->size(), c.roots.size()) << c.system[0];
    for (const std::vector<BigRat>& root : c.roots) {
      size_t holders = 0;
      for (const ExactRealSolution& s : *real) holders += holds_each(s, root) ? 1 : 0;
      EXPECT_EQ(holders, 1u) << c.system[0] << " at " << root[0].to_string() << ", " << root[1].to_string();
    }
    for (const ExactRealSolution& s : *real) {
      for (const ArbBall& b : s.coordinates) {
        EXPECT_TRUE(b.rad_f64() <= 0x1p-60 * std::fabs(b.mid_f64()) || b.rad_f64() <= 0x1p-1074) << b.to_string();
      }
    }
  }
}

TEST(HomotopyCount, IrrationalAndMultipleRealSolutionsAreEnclosed) {
  // (±√2, ±√3), each ball's square holding the exact square; and the
  // double point (1, 1) where the line y = 2x − 1 touches y = x².
  test::PolyText p({"x", "y"});
  const std::optional<SolutionCount> four = count_of(p, {"x^2 - 2", "y^2 - 3"});
  const std::optional<std::vector<ExactRealSolution>>& squares = four->real_solutions(nullptr);
  ASSERT_TRUE(squares.has_value());
  ASSERT_EQ(squares->size(), 4u);
  for (const ExactRealSolution& s : *squares) {
    EXPECT_TRUE(ArbBall::mul(s.coordinates[0].clone(), s.coordinates[0].clone()).contains(rat(2)));
    EXPECT_TRUE(ArbBall::mul(s.coordinates[1].clone(), s.coordinates[1].clone()).contains(rat(3)));
  }
  const std::optional<SolutionCount> double_point = count_of(p, {"y - x^2", "y - 2*x + 1"});
  ASSERT_TRUE(double_point.has_value());
  EXPECT_EQ(double_point->with_multiplicity(), 2u);
  const std::optional<std::vector<ExactRealSolution>>& one = double_point->real_solutions(nullptr);
  ASSERT_TRUE(one.has_value());
  ASSERT_EQ(one->size(), 1u);
  EXPECT_TRUE(holds_each(one->front(), {rat(1), rat(1)}));
}

TEST(HomotopyCount, TheExactSolutionsHearTheBudget) {
  // Squares of two lines against squares of two others: the distinct count
  // forms characteristic polynomials over entries of hundreds of bits.
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> system =
      p({"((91*x + 392*y - 184)*(305*x + 366*y - 162))^2", "4*((109*x + 350*y - 315)*(190*x - 38*y + 63))^2"});
  const std::optional<SolutionCount> count = SolutionCount::of(system, Budget::kUnlimited, nullptr);
  ASSERT_TRUE(count.has_value());
  EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* b) { count->real_solutions(b); }));
  // The polls come all along, not only before the long parts: a stop asked
  // for at any of them (here at a tenth, half and nine tenths of them) ends
  // the call there.
  testing::StopAtPoll never{0, INT32_MAX};
  Budget counting(Budget::kUnlimited, testing::StopAtPoll::poll, &never, 1);
  const std::optional<SolutionCount> fresh = SolutionCount::of(system, Budget::kUnlimited, nullptr);
  const std::optional<std::vector<ExactRealSolution>>& real = fresh->real_solutions(&counting);
  ASSERT_TRUE(real.has_value());
  EXPECT_EQ(real->size(), 4u);
  ASSERT_GT(never.calls, 100);
  for (const int share : {1, 5, 9}) {
    testing::StopAtPoll stop{0, never.calls * share / 10};
    Budget budget(Budget::kUnlimited, testing::StopAtPoll::poll, &stop, 1);
    const std::optional<SolutionCount> again = SolutionCount::of(system, Budget::kUnlimited, nullptr);
    EXPECT_THROW(again->real_solutions(&budget), Interrupted) << share;
    EXPECT_EQ(stop.calls, stop.stop_at) << share;
  }
  // A cap on the work (a multiple of the runs' own) leaves them out of
  // reach, with no answer and no stop; the same count asked again with the
  // usual allowance, after the last run, forms them (a refusal there would
  // refuse what the wait answers).
  for (const uint64_t cap : {uint64_t{10}, uint64_t{1000}}) {
    const std::optional<SolutionCount> capped = SolutionCount::of(system, Budget::kUnlimited, nullptr);
    EXPECT_FALSE(capped->real_solutions(nullptr, cap).has_value()) << cap;
    EXPECT_FALSE(capped->real_solutions(nullptr, cap).has_value()) << cap;
    const std::optional<std::vector<ExactRealSolution>>& later = capped->real_solutions(nullptr);
    ASSERT_TRUE(later.has_value()) << cap;
    EXPECT_EQ(later->size(), 4u) << cap;
  }
}

}  // namespace
}  // namespace quorvane
