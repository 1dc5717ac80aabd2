// The first stage of homotopy solving: the path budget before anything
// else, the exact scaling and balancing, and the systems refused or
// answered before any path (common factors, dependent equations, no
// solution at all).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/solver/generic_jacobian.hpp"
#include "core/solver/homotopy.hpp"
#include "core/solver/homotopy_prepare.hpp"
#include "core/solver/mixed_volume.hpp"
#include "tests/cpp/solver/homotopy_fixtures.hpp"
#include "tests/cpp/support/groebner_systems.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using test::gb;
using test::rat;

TEST(HomotopyPrepare, ThePathBudgetIsCheckedBeforeAnyPath) {
  // Bézout number 20001 = 3·59·113.
  const std::vector<GbPoly> big = {gb(3, {{rat(1), {3, 0, 0}}, {rat(-1), {0, 0, 0}}}),
                                   gb(3, {{rat(1), {0, 59, 0}}, {rat(-1), {0, 0, 0}}}),
                                   gb(3, {{rat(1), {0, 0, 113}}, {rat(-1), {0, 0, 0}}})};
  try {
    check_path_budget(big, HomotopyOpts{});
    FAIL() << "no error";
  } catch (const HomotopyError& err) {
    EXPECT_EQ(err.kind(), HomotopyErrorKind::BezoutBudgetExceeded);
    // The message names the cap as the callers give it, not a C++ field,
    // and offers no start system the call does not have.
    EXPECT_EQ(err.message(), "B\xC3\xA9zout path budget: the start system needs 20001 paths, more than "
                             "max_bezout_paths = 20000");
    EXPECT_STREQ(err.code(), "E-HOMOTOPY-002");
  }
  // A budget equal to the count is allowed: tracking starts (and here the
  // first poll stops it).
  HomotopyOpts opts;
  opts.max_bezout_paths = 20001;
  EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* b) { solve_homotopy_system(big, opts, b); }));
  // A product of degrees past 64 bits.
  const GbPoly huge = gb(3, {{rat(1), {0xFFFFFFFFu, 0xFFFFFFFFu, 0}}});
  try {
    check_path_budget({huge, huge, huge}, HomotopyOpts{});
    FAIL() << "no error";
  } catch (const HomotopyError& err) {
    EXPECT_NE(err.message().find(" 18446744073709551615 "), std::string::npos);
  }
  // Where the polyhedral start is chosen, its paths are the mixed volume.
  const GbPoly sparse = gb(2, {{rat(1), {6, 1}}, {rat(1), {0, 6}}, {rat(-1), {0, 0}}});
  const GbPoly other = gb(2, {{rat(1), {1, 6}}, {rat(1), {6, 0}}, {rat(-1), {0, 0}}});
  const uint64_t mv = *mixed_volume_2d({sparse, other});
  ASSERT_LT(mv, 49u);
  HomotopyOpts cap;
  cap.max_bezout_paths = mv - 1;
  try {
    check_path_budget({sparse, other}, cap);
    FAIL() << "no error";
  } catch (const HomotopyError& err) {
    EXPECT_EQ(err.message(), "B\xC3\xA9zout path budget: the start system needs " + std::to_string(mv) +
                                 " paths, more than max_bezout_paths = " + std::to_string(mv - 1));
  }
  cap.max_bezout_paths = mv;
  check_path_budget({sparse, other}, cap);
}

TEST(GenericJacobian, SingularEverywhereExactlyForDependentEquations) {
  struct Case {
    std::vector<GbPoly> system;
    bool singular;
  };
  const GbPoly x = gb(2, {{rat(1), {1, 0}}}), y = gb(2, {{rat(1), {0, 1}}});
  const GbPoly xy = gb(2, {{rat(1), {1, 1}}}), one = gb(2, {{rat(1), {0, 0}}});
  const GbPoly f = GbPoly::sub(y, GbPoly::mul(x, x));
  const std::vector<Case> cases = {
      {{xy, xy}, true},
      {{GbPoly(2), GbPoly(2)}, true},
      {{xy, GbPoly::scale(xy, rat(7, 3))}, true},
      // f and f^2 + 3f for f = y - x^2: dependent, not proportional.
      {{f, GbPoly::add(GbPoly::mul(f, f), GbPoly::scale(f, rat(3)))}, true},
      // x^2 - y and x^4 - y^2 = (x^2 - y)(x^2 + y): one curve in common, yet
      // the Jacobian's determinant 4x(y - x^2) is not zero.
      {{f, GbPoly::sub(GbPoly::mul(GbPoly::mul(x, x), GbPoly::mul(x, x)), GbPoly::mul(y, y))}, false},
      {{GbPoly::sub(xy, one), GbPoly::sub(x, y)}, false},
      {{GbPoly::mul(x, x), y}, false},  // x^2 = 0: singular at its root only
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(jacobian_singular_everywhere(cases[i].system, 2, kDefaultGammaSeed), cases[i].singular) << i;
  }
}

TEST(HomotopyPrepare, ScalingIsExactAndBringsFarRootsToAboutOne) {
  // Roots at 10^8 and 10^-5 in two variables: the scaled system vanishes
  // exactly at the images 2^(−s_k)·x_k of the caller's roots, which lie
  // within a few powers of two of 1, and each balanced equation's largest
  // coefficient is within a factor of four of 1.
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> system = p({"(x - 100000000)*(x + 300000000)", "(y - 1/100000)*(y - 3/100000)"});
  const ScaledSystem scaled(system);
  for (const BigRat& xr : {rat(100000000), rat(-300000000)}) {
    for (const BigRat& yr : {rat(1, 100000), rat(3, 100000)}) {
      std::vector<BigRat> z{xr, yr};
      for (size_t k = 0; k < 2; ++k) {
        BigInt two(int64_t{1});
        two.mul_2exp(static_cast<uint64_t>(std::abs(scaled.scales[k])));
        z[k] = scaled.scales[k] >= 0 ? z[k] / BigRat(two) : z[k] * BigRat(two);
        EXPECT_LT(std::fabs(std::log2(std::fabs(z[k].to_double()))), 3.0) << k;
      }
      for (const GbPoly& f : scaled.system) EXPECT_TRUE(test::exact_value(f, z).is_zero());
    }
  }
  for (const GbPoly& f : balanced_equations(system)) {
    double largest = 0.0;
    for (size_t t = 0; t < f.term_count(); ++t) largest = std::max(largest, std::fabs(f.coefficient(t).to_double()));
    EXPECT_GE(largest, 0.25);
    EXPECT_LT(largest, 4.0);
  }
  EXPECT_DOUBLE_EQ(scaled.unscaled(1.5, 0), std::ldexp(1.5, static_cast<int>(scaled.scales[0])));
}

TEST(HomotopyPrepare, ScalesMoveTowardsWhereARunsPointsLie) {
  // The grid of lines at 1 to 9 with slopes of 10^-3: its scales put the
  // roots near 2^-5 (here as given), and the points of a run there move them by the median
  // size of each coordinate; a move below 2 is none. The moved system
  // vanishes at the new images of the roots.
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> system = p({"(x - 1 + y/1000)*(x - 9 + y/1000)", "(y - 2 - x/1000)*(y - 7 - x/1000)"});
  const ScaledSystem scaled(system, {7, 7});
  EXPECT_EQ(scaled.scales, (std::vector<int64_t>{7, 7}));
  const auto at = [](double x, double y) { return ComplexPoint{Complex{x, 0.0}, Complex{y, 0.0}}; };
  struct Case {
    std::vector<ComplexPoint> where;
    std::optional<std::vector<int64_t>> moved;
  };
  const Case cases[] = {
      {{at(1.0 / 128, 2.0 / 128), at(9.0 / 128, 7.0 / 128), at(4.0 / 128, 0.0), at(5.0 / 128, -6.0 / 128)},
       std::vector<int64_t>{2, 3}},  // medians 5/128 and 6/128; a zero passed over
      {{at(0.7, 1.2), at(1.9, -0.6), at(1.1, 2.5)}, std::nullopt},
      {{at(1.0 / 128, 3.0), at(2.0 / 128, 3.0)}, std::vector<int64_t>{1, 9}},
      {{}, std::nullopt},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::optional<std::vector<int64_t>> moved = moved_scales(scaled, cases[i].where);
    EXPECT_EQ(moved, cases[i].moved) << i;
  }
  const ScaledSystem there(system, *moved_scales(scaled, cases[0].where));
  for (const auto& [a, b] : {std::pair{1, 2}, std::pair{9, 7}}) {
    // x − a + y/1000 = 0 = y − b − x/1000
    const BigRat x = rat(1000 * (1000 * a - b), 1000 * 1000 + 1), y = rat(1000 * (1000 * b + a), 1000 * 1000 + 1);
    const std::vector<BigRat> z{x / rat(4), y / rat(8)};
    for (const GbPoly& f : there.system) EXPECT_TRUE(test::exact_value(f, z).is_zero());
  }
}

TEST(HomotopyPrepare, CommonFactorsAndDependentEquationsAreRefusedOrHaveNoSolution) {
  struct Case {
    std::vector<std::string> system;
    enum { Refused, NoSolution, Prepared } expected;
  };
  const Case cases[] = {
      {{"(x + 3)*(x - y)", "(x + 3)*(y - 1)"}, Case::Refused},  // a common line
      {{"x*y", "x*y"}, Case::Refused},
      {{"0", "x - y"}, Case::Refused},
      {{"x*y - 1", "x*y - 2"}, Case::NoSolution},  // dependent, the unit ideal
      {{"x - 1", "5"}, Case::NoSolution},
      {{"x^2 + y^2 - 1", "x - y"}, Case::Prepared},
      {{"(x - 3)^2", "(x - 3)*(y + 3)"}, Case::Refused},  // x = 3, doubled once
  };
  test::PolyText p({"x", "y"});
  for (const Case& c : cases) {
    try {
      const PreparedSystem prepared = prepare_system(p(c.system), HomotopyOpts{}, nullptr);
      EXPECT_EQ(prepared.no_solution, c.expected == Case::NoSolution) << c.system[0];
      EXPECT_NE(c.expected, Case::Refused) << c.system[0];
      EXPECT_EQ(prepared.balanced.size(), 2u);
    } catch (const HomotopyError& err) {
      EXPECT_EQ(c.expected, Case::Refused) << c.system[0];
      EXPECT_EQ(err.kind(), HomotopyErrorKind::SingularJacobian);
      EXPECT_EQ(err.message(), "singular Jacobian: the solution set is positive-dimensional (not isolated points)");
    }
  }
}

}  // namespace
}  // namespace quorvane
