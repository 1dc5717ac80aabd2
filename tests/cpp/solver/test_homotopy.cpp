// The continuation driver: the worked cases, its errors and budget, and
// counts against theory: on generic systems every path ends at a distinct
// solution, as many as the Bézout number or the mixed volume (katsura-n,
// cyclic-5, random dense systems, random sparse ones by the polyhedral
// start); on products of lines every rational intersection point comes back
// certified, its enclosure holding the exact point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "core/base/nearest_double.hpp"
#include "core/parse/parser.hpp"
#include "core/solver/generic_jacobian.hpp"
#include "core/solver/homotopy.hpp"
#include "core/solver/mixed_volume.hpp"
#include "core/solver/poly_system.hpp"
#include "core/solver/univariate_roots.hpp"
#include "tests/cpp/solver/homotopy_fixtures.hpp"
#include "tests/cpp/support/ball_check.hpp"
#include "tests/cpp/support/groebner_systems.hpp"
#include "tests/cpp/support/poly_expr_fixture.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using test::gb;
using test::rat;

class HomotopyTest : public test::PolyExprFixture {
 protected:
  SymbolTable symbols;
  ExprId e(const std::string& text) { return parse_expr(text, pool, symbols); }
  std::vector<CertifiedSolution> solve(const std::vector<std::string>& eqs, std::vector<ExprId> vars,
                                       const HomotopyOpts& opts = HomotopyOpts{}, HomotopyStats* stats = nullptr) {
    std::vector<ExprId> ids;
    for (const std::string& t : eqs) ids.push_back(e(t));
    return solve_homotopy(pool, ids, vars, opts, nullptr, stats);
  }
  static std::vector<std::vector<double>> points(const std::vector<CertifiedSolution>& s) {
    std::vector<std::vector<double>> out;
    for (const CertifiedSolution& c : s) out.push_back(c.coordinates);
    return out;
  }
};

void expect_point(const CertifiedSolution& s, const std::vector<double>& expected, double tol = 1e-10) {
  ASSERT_EQ(s.coordinates.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(s.coordinates[i], expected[i], tol) << i;
  EXPECT_TRUE(s.smale_certified);
}

TEST_F(HomotopyTest, WorkedCases) {
  std::vector<CertifiedSolution> two = solve({"x^2 - 4"}, {x});
  ASSERT_EQ(two.size(), 2u);
  expect_point(two[0], {-2});
  expect_point(two[1], {2});
  EXPECT_TRUE(solve({"x^2 + 1"}, {x}).empty());
  std::vector<CertifiedSolution> circle = solve({"x^2 + y^2 - 1", "x - y"}, {x, y});
  ASSERT_EQ(circle.size(), 2u);
  expect_point(circle[0], {-std::sqrt(0.5), -std::sqrt(0.5)});
  expect_point(circle[1], {std::sqrt(0.5), std::sqrt(0.5)});
}

TEST_F(HomotopyTest, SolutionsOnTheAxesAreFound) {
  // The mixed volume (1) counts only the solution with nonzero coordinates;
  // the total-degree start finds (0, 2) as well.
  HomotopyStats stats;
  std::vector<CertifiedSolution> s = solve({"x*y - x", "x + y - 2"}, {x, y}, HomotopyOpts{}, &stats);
  EXPECT_FALSE(stats.polyhedral);
  ASSERT_EQ(s.size(), 2u);
  expect_point(s[0], {0, 2});
  expect_point(s[1], {1, 1});
}

TEST_F(HomotopyTest, ShapeAndConversionFailuresWrapTheSolverError) {
  try {
    solve({"x + y", "x - y"}, {x, y, z});
    FAIL() << "no error";
  } catch (const HomotopyError& err) {
    EXPECT_EQ(err.kind(), HomotopyErrorKind::Solver);
    EXPECT_EQ(err.raised_as(), ErrorArea::Solver);
    EXPECT_STREQ(err.code(), "E-SOLVE-003");
    EXPECT_EQ(err.message(), "number of equations must equal number of variables for zero-dimensional solving");
  }
  try {
    solve({"sin(x)"}, {x});
    FAIL() << "no error";
  } catch (const HomotopyError& err) {
    EXPECT_EQ(err.kind(), HomotopyErrorKind::Solver);
    EXPECT_STREQ(err.code(), "E-SOLVE-001");
    EXPECT_EQ(err.message(), "not a polynomial: function 'sin' is not a polynomial");
  }
}

TEST_F(HomotopyTest, PathsThatFailLeaveACountedSystemToItsExactSolutions) {
  // No step after the first: every path fails at t = 0.02, by its start
  // point. The system's exact count (three finite solutions, one real)
  // shows the run short, and its one real solution comes from the
  // quotient's exact representation, certified.
  HomotopyOpts opts;
  opts.max_tracker_steps = 0;
  HomotopyStats stats;
  const std::vector<CertifiedSolution> s = solve({"x^3 - 2*x + 2", "y - 1"}, {x, y}, opts, &stats);
  EXPECT_EQ(stats.failed, stats.paths);
  EXPECT_TRUE(stats.exact);
  ASSERT_EQ(s.size(), 1u);
  expect_point(s[0], {-1.7692923542386314, 1.0}, 1e-15);
  // A system with a count tracks without the endgame: x·y·z = 1, x = 1,
  // y = 2 has one solution of Bézout number 3, the other two paths go to
  // infinity and end at no regular point; the one root proven is every
  // finite solution.
  HomotopyStats counted;
  const std::vector<CertifiedSolution> one =
      solve({"x*y*z - 1", "x - 1", "y - 2"}, {x, y, z}, HomotopyOpts{}, &counted);
  ASSERT_EQ(one.size(), 1u);
  expect_point(one[0], {1, 2, 0.5});
  EXPECT_EQ(counted.paths, 3u);
  EXPECT_EQ(counted.at_infinity + counted.failed, 2u);
  EXPECT_FALSE(counted.exact);
}

TEST_F(HomotopyTest, MultipleRootsEndByNewtonAndComeBackUncertified) {
  for (const char* eq : {"x^2", "x^3", "(x - 2)^2"}) {
    HomotopyStats stats;
    std::vector<CertifiedSolution> s = solve({eq}, {x}, HomotopyOpts{}, &stats);
    ASSERT_EQ(s.size(), 1u) << eq;
    EXPECT_NEAR(s[0].coordinates[0], std::string(eq) == "(x - 2)^2" ? 2.0 : 0.0, 1e-6) << eq;
    EXPECT_FALSE(s[0].smale_certified) << eq;
  }
}

TEST_F(HomotopyTest, DependentEquationsAreASingularJacobian) {
  // The last four have a curve of solutions while their Jacobian is
  // singular only on it: their paths ended on the curve off the real line
  // (the answer was []) or at arbitrary real points of it.
  for (const std::vector<std::string>& eqs : std::vector<std::vector<std::string>>{
           {"x*y", "x*y"}, {"0", "0"}, {"x^2 + y", "2*x^2 + 2*y"}, {"x - 1", "0"},
           {"x - 1", "(x - 1)*(y^2 - 4)"}, {"x + y - 1", "(x + y - 1)*(x - y)"}, {"y - x^2", "x^4 - y^2"},
           {"x*(x - 1)", "x*(y - 2)"}}) {
    try {
      solve(eqs, {x, y});
      FAIL() << eqs[0];
    } catch (const HomotopyError& err) {
      EXPECT_EQ(err.kind(), HomotopyErrorKind::SingularJacobian) << eqs[0];
    }
  }
}

TEST_F(HomotopyTest, SimpleRootsWithAZeroCoordinateAreKept) {
  // y = 0 comes as rounding noise, and every term of 3xy + y² holds y: the
  // equation is 1 against its terms there, yet (±√20, 0) is a simple root.
  std::vector<CertifiedSolution> s = solve({"x^2 - y - 20", "3*x*y + y^2"}, {x, y});
  ASSERT_EQ(s.size(), 4u);
  expect_point(s[1], {-std::sqrt(20.0), 0.0});
  expect_point(s[3], {std::sqrt(20.0), 0.0});
}

TEST_F(HomotopyTest, PathsThatJumpOntoAnotherPathsRootAreNeverASilentlyShorterList) {
  // A corrector that accepts a residual of 0.1 lets paths slide onto their
  // neighbours' roots: nine simple roots, and a run whose ends met fewer.
  // The exact count shows the run short, and the nine come back from the
  // quotient; before, the roots the paths met came back alone. With the
  // default tolerance the same grid comes back whole from its one run.
  const std::vector<std::string> grid = {"(x - 1)*(x - 2)*(x - 3)", "(y - 1)*(y - 2)*(y - 3)"};
  for (const double corrector_tol : {1e-1, 1e-2}) {
    HomotopyOpts loose;
    loose.corrector_tol = corrector_tol;
    loose.dt_initial = 0.1;
    HomotopyStats stats;
    const std::vector<CertifiedSolution> s = solve(grid, {x, y}, loose, &stats);
    ASSERT_EQ(s.size(), 9u) << corrector_tol;
    for (size_t k = 0; k < 9; ++k) expect_point(s[k], {double(k / 3 + 1), double(k % 3 + 1)});
    EXPECT_TRUE(stats.exact || stats.duplicates == 0) << corrector_tol;
  }
  HomotopyStats stats;
  std::vector<CertifiedSolution> s = solve(grid, {x, y}, HomotopyOpts{}, &stats);
  ASSERT_EQ(s.size(), 9u);
  for (size_t k = 0; k < 9; ++k) expect_point(s[k], {double(k / 3 + 1), double(k % 3 + 1)});
  EXPECT_EQ(stats.paths, 9u);
  EXPECT_FALSE(stats.exact);
}

TEST_F(HomotopyTest, AConstantEquationHasNoSolutionAndTracksNoPath) {
  HomotopyStats stats;
  EXPECT_TRUE(solve({"x - 1", "3"}, {x, y}, HomotopyOpts{}, &stats).empty());
  EXPECT_EQ(stats.paths, 0u);
  // Nor does a system whose ideal is the unit ideal.
  EXPECT_TRUE(solve({"x*y - 1", "x*y - 2"}, {x, y}, HomotopyOpts{}, &stats).empty());
  EXPECT_TRUE(solve({"x^2 + y - 1", "x^2 + y - 3"}, {x, y}, HomotopyOpts{}, &stats).empty());
  EXPECT_EQ(stats.paths, 0u);
}

TEST_F(HomotopyTest, CloseRootsAreOneOnlyWhenNoCertificateTellsThemApart) {
  // Certified simple roots whose enclosures are disjoint are two, however
  // close (6.2e-7 and 8.28e-6 beside 10^6 were one); a multiple root is one
  // point (the real endpoints of a double root at 10^8 are over 1 apart and
  // came back twice).
  struct Case {
    std::string equation;
    std::vector<std::pair<int64_t, int64_t>> roots;  // exact, as numerator and denominator
    std::vector<bool> certified;
  };
  const std::vector<Case> cases = {
      {"(x - 62/100000000)*(x - 828/100000000)*(x - 1000000)*(x + 300000)",
       {{-300000, 1}, {62, 100000000}, {828, 100000000}, {1000000, 1}},
       {true, true, true, true}},
      {"(x - 1)*(x - 1 - 1/200000)", {{1, 1}, {200001, 200000}}, {true, true}},
      {"(x - 100000000)^2*(x - 1)", {{1, 1}, {100000000, 1}}, {true, false}},
      {"(x - 100000000)^2", {{100000000, 1}}, {false}},
      {"(x - 1)^2*(x - 2)", {{1, 1}, {2, 1}}, {false, true}},
      // A simple root 10^-8 from a double root at 10^-7, 0.08 apart in the
      // scaled variable: two.
      {"(x - 1/10000000)^2*(x - 11/100000000)", {{1, 10000000}, {11, 100000000}}, {false, true}},
  };
  // Coarse enclosures (8 bits) lose no root that the certificates tell apart.
  for (const Case& c : cases) {
    for (const uint32_t bits : {128u, 8u}) {
      HomotopyOpts opts;
      opts.certify_prec_bits = bits;
      const std::vector<CertifiedSolution> s = solve({c.equation}, {x}, opts);
      ASSERT_EQ(s.size(), c.roots.size()) << c.equation << " at " << bits << " bits";
      for (size_t i = 0; i < s.size(); ++i) {
        const BigRat root = rat(c.roots[i].first, c.roots[i].second);
        const double near = coefficient_f64(root);
        // A double root is known to about eps^(1/2) of its size; the exact
        // root of a certified one is in its enclosure.
        EXPECT_NEAR(s[i].coordinates[0], near, 1e-7 * std::max(1.0, std::fabs(near))) << c.equation << " " << i;
        EXPECT_EQ(s[i].smale_certified, c.certified[i]) << c.equation << " " << i;
        EXPECT_EQ(s[i].enclosures[0].prec(), bits);
        if (c.certified[i]) {
          EXPECT_TRUE(s[i].enclosures[0].contains(root)) << c.equation << " " << i << " at " << bits << " bits";
        }
      }
    }
  }
}

TEST_F(HomotopyTest, SimpleRootsBesideOthersAreNeverSilentlyDropped) {
  // Each simple root (given exactly) must come back certified in its own
  // enclosure, or the call must fail: a shorter list is a silent loss.
  // Four simple roots 10^-3 apart at 1 came back as two; a simple root
  // 10^-3 from a double root at 1 vanished into it.
  struct Case {
    std::string equation;
    std::vector<std::pair<int64_t, int64_t>> simple;  // exact simple roots
    std::vector<std::pair<int64_t, int64_t>> multiple = {};  // each met by some point, uncertified
  };
  const std::vector<Case> cases = {
      {"(x - 1)*(x - 1001/1000)*(x - 1002/1000)*(x - 1003/1000)", {{1, 1}, {1001, 1000}, {1002, 1000}, {1003, 1000}}},
      {"(x - 1)^2*(x - 1001/1000)*(x + 1)", {{-1, 1}, {1001, 1000}}},
      {"(x - 1)^3*(x - 1001/1000)*(x + 1)", {{-1, 1}, {1001, 1000}}},
      // 10^-9 from a double root at 10^-7: the double root was merged into it.
      {"(x - 1/10000000)^2*(x - 101/1000000000)*(x - 2)", {{101, 1000000000}, {2, 1}}, {{1, 10000000}}},
      // Below 1, points that alpha does not certify are one within 10^-5:
      // two simple roots 1.49e-7 and 1.5943e-7 beside a double root at
      // -1.56e-9 came back as that double root alone (every root, if
      // uncertified, came back before).
      {"(x - 149/1000000000)*(x - 15943/100000000000)*(x + 39/25000000000)^2",
       {{149, 1000000000}, {15943, 100000000000}},
       {{-39, 25000000000}}},
      {"(x - 67/10000000000)^2*(x - 871/125000000000)", {{871, 125000000000}}, {{67, 10000000000}}},
  };
  for (const Case& c : cases) {
    HomotopyStats stats;
    std::vector<CertifiedSolution> s;
    try {
      s = solve({c.equation}, {x}, HomotopyOpts{}, &stats);
    } catch (const HomotopyError&) {
      continue;  // reported, not silent
    }
    for (const auto& [num, den] : c.simple) {
      const BigRat root = rat(num, den);
      const size_t holding = std::count_if(s.begin(), s.end(), [&](const CertifiedSolution& p) {
        return p.smale_certified && p.enclosures[0].contains(root);
      });
      EXPECT_EQ(holding, 1u) << c.equation << ": root " << num << "/" << den << " among " << s.size()
                             << " points; paths " << stats.paths << " endpoints " << stats.endpoints << " failed "
                             << stats.failed << " duplicates " << stats.duplicates << " nonreal " << stats.nonreal
                             << " unresolved " << stats.unresolved;
    }
    for (const auto& [num, den] : c.multiple) {
      // A point at the multiple root, far closer to it than to the simple
      // root beside it.
      const double root = double(num) / double(den);
      EXPECT_TRUE(std::any_of(s.begin(), s.end(), [&](const CertifiedSolution& p) {
        return std::fabs(p.coordinates[0] - root) <= 1e-3 * std::fabs(root);
      })) << c.equation << ": no point at the multiple root " << num << "/" << den;
    }
  }
}

TEST_F(HomotopyTest, FiniteRootsNearAZeroAtInfinityAreFoundOrTheCallFails) {
  // x·(y − x) + 1 = x·(y − (1 + δ)·x) + 2 = 0 has the simple real roots
  // x = ±δ^(-1/2), y = x − 1/x (Jacobian determinant 2), and its parts of
  // top degree share the zero at infinity x = 0. Both roots came back lost
  // from δ = 10^-8 (x = ±10^4) on: an empty list, no error.
  for (const int e : {8, 16}) {
    const std::string delta = "1/1" + std::string(e, '0');
    HomotopyStats stats;
    std::vector<CertifiedSolution> s;
    try {
      s = solve({"x*(y - x) + 1", "x*(y - (1 + " + delta + ")*x) + 2"}, {x, y}, HomotopyOpts{}, &stats);
    } catch (const HomotopyError&) {
      continue;  // reported, not silent
    }
    ASSERT_EQ(s.size(), 2u) << "delta 10^-" << e << ": paths " << stats.paths << " endpoints " << stats.endpoints
                            << " failed " << stats.failed << " nonreal " << stats.nonreal << " duplicates "
                            << stats.duplicates;
    const double root = std::pow(10.0, e / 2);
    expect_point(s[0], {-root, -root + 1 / root}, 1e-6 * root);
    expect_point(s[1], {root, root - 1 / root}, 1e-6 * root);
  }
}

TEST_F(HomotopyTest, AFarLineIntersectionBesideParallelLinesIsFoundOrTheCallFails) {
  // (x + y − 1)·(x − y) = (x + (1 + 10^-12)·y − 2)·(x − y − 1) = 0: three
  // intersections, one at (1 − 10^12, 10^12); the parallel pair x − y = 0,
  // x − y = 1 meets at infinity, so the path to the far point was taken for
  // one going there and the list came back with two points.
  std::vector<CertifiedSolution> s;
  try {
    s = solve({"(x + y - 1)*(x - y)", "(x + (1 + 1/1000000000000)*y - 2)*(x - y - 1)"}, {x, y});
  } catch (const HomotopyError&) {
    return;  // reported, not silent
  }
  ASSERT_EQ(s.size(), 3u);
  expect_point(s[0], {1 - 1e12, 1e12}, 1e-3);
}

// The simple root 1.001 beside a double root at 1 and nothing else: its
// path ends off the real line (1.000714 − 0.000208i), where Newton in balls
// from the real part first overshoots past it and then closes in at the
// double root's slower pace; it was lost without an error.
TEST_F(HomotopyTest, ASimpleRootBesideOnlyADoubleRootIsFoundOrTheCallFails) {
  std::vector<CertifiedSolution> s;
  try {
    s = solve({"(x - 1)^2*(x - 1001/1000)"}, {x});
  } catch (const HomotopyError&) {
    return;  // reported, not silent
  }
  const BigRat root = rat(1001, 1000);
  EXPECT_EQ(std::count_if(s.begin(), s.end(),
                          [&](const CertifiedSolution& p) { return p.smale_certified && p.enclosures[0].contains(root); }),
            1);
}

TEST_F(HomotopyTest, PointsApartInASmallCoordinateAreNotOneBesideALargeOne) {
  // Points not certified are one within 10^-5 of the whole point's size, so
  // a coordinate far smaller than another no longer tells them apart: x = 1
  // and x = 1.001 beside y near 10^8 (a double root, or two simple roots
  // 0.1 apart that doubles do not resolve) came back with x = 1 alone; every
  // x came back before.
  for (const std::string y_equation : {"(y - 100000000)^2", "(y - 100000000)*(y - 100000000 - 1/10)"}) {
    std::vector<CertifiedSolution> s;
    try {
      s = solve({"(x - 1)*(x - 1001/1000)", y_equation}, {x, y});
    } catch (const HomotopyError&) {
      continue;  // reported, not silent
    }
    for (const double x_root : {1.0, 1.001}) {
      EXPECT_TRUE(std::any_of(s.begin(), s.end(), [&](const CertifiedSolution& p) {
        return std::fabs(p.coordinates[0] - x_root) < 1e-6;
      })) << y_equation << ": no point with x = " << x_root;
    }
  }
}

TEST_F(HomotopyTest, TheSeedChoosesGammaAndAnAbsentSeedIsTheDefault) {
  const Complex g = homotopy_gamma(std::nullopt);
  EXPECT_EQ(g.re, homotopy_gamma(kDefaultGammaSeed).re);
  EXPECT_EQ(g.im, homotopy_gamma(kDefaultGammaSeed).im);
  EXPECT_NEAR(modulus(g), 1.0, 1e-15);
  EXPECT_NE(homotopy_gamma(0).re, g.re);  // 0 is a seed like any other
  HomotopyOpts absent, zero;
  absent.gamma_angle_seed = std::nullopt;
  zero.gamma_angle_seed = 0;
  const std::vector<std::string> eqs = {"x^2 + y^2 - 4", "x*y - 1"};
  EXPECT_EQ(points(solve(eqs, {x, y}, absent)), points(solve(eqs, {x, y})));
  const std::vector<std::vector<double>> with_zero = points(solve(eqs, {x, y}, zero));
  ASSERT_EQ(with_zero.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(with_zero[i][0], points(solve(eqs, {x, y}))[i][0], 1e-9);
}

// The intersection points of one line from each product, exactly.
std::set<std::pair<BigRat, BigRat>> intersections(const std::vector<test::AffineForm>& l1,
                                                   const std::vector<test::AffineForm>& l2) {
  std::set<std::pair<BigRat, BigRat>> out;
  for (const test::AffineForm& a : l1) {
    for (const test::AffineForm& b : l2) {
      const int64_t det = a.a[0] * b.a[1] - a.a[1] * b.a[0];
      out.emplace(BigRat(BigInt(-a.c * b.a[1] + b.c * a.a[1]), BigInt(det)),
                  BigRat(BigInt(-a.a[0] * b.c + b.a[0] * a.c), BigInt(det)));
    }
  }
  return out;
}

// Lines in general position: none parallel (nor degenerate), so every pair
// from the two products meets once, and no three through a point.
bool general_position(const std::vector<test::AffineForm>& l1, const std::vector<test::AffineForm>& l2) {
  std::vector<test::AffineForm> all = l1;
  all.insert(all.end(), l2.begin(), l2.end());
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t j = i + 1; j < all.size(); ++j) {
      if (all[i].a[0] * all[j].a[1] == all[i].a[1] * all[j].a[0]) return false;
    }
  }
  return intersections(l1, l2).size() == l1.size() * l2.size();
}

TEST(HomotopySolutions, ProductsOfLinesGiveEveryIntersectionCertified) {
  std::mt19937_64 rng(77);
  int systems = 0;
  while (systems < 6) {
    const std::vector<test::AffineForm> l1 = test::random_forms(rng, 3, 2), l2 = test::random_forms(rng, 2, 2);
    if (!general_position(l1, l2)) continue;
    ++systems;
    const std::set<std::pair<BigRat, BigRat>> points = intersections(l1, l2);
    const std::vector<GbPoly> f = {test::product_of(l1), test::product_of(l2)};
    const std::vector<CertifiedSolution> s = solve_homotopy_system(f, HomotopyOpts{});
    ASSERT_EQ(s.size(), 6u) << "system " << systems;
    for (const CertifiedSolution& c : s) {
      EXPECT_TRUE(c.smale_certified);
      bool held = false;
      for (const auto& [px, py] : points) {
        held = held || (testing_ball::holds(c.enclosures[0], px) && testing_ball::holds(c.enclosures[1], py));
      }
      EXPECT_TRUE(held) << c.coordinates[0] << ", " << c.coordinates[1];
    }
    // Sorted lexicographically.
    for (size_t i = 1; i < s.size(); ++i) EXPECT_LE(s[i - 1].coordinates[0], s[i].coordinates[0]);
  }
}

TEST(HomotopySolutions, PolyhedralStartFindsEveryRealSolutionOfAProductSystem) {
  // p1(x)·q1(y) and p2(x)·q2(y): p1 = 0 with q2 = 0, or q1 = 0 with p2 = 0,
  // 2·2 + 2·2 = 8 = the mixed volume, below the Bézout number 16.
  const GbPoly p1q1 = GbPoly::mul(test::product_of({{{1, 0}, -1}, {{1, 0}, -2}}),
                                  test::product_of({{{0, 1}, -3}, {{0, 1}, -4}}));
  const GbPoly p2q2 = GbPoly::mul(test::product_of({{{1, 0}, 1}, {{1, 0}, 2}}),
                                  test::product_of({{{0, 1}, 3}, {{0, 1}, 4}}));
  HomotopyStats stats;
  const std::vector<CertifiedSolution> s = solve_homotopy_system({p1q1, p2q2}, HomotopyOpts{}, nullptr, &stats);
  EXPECT_TRUE(stats.polyhedral);
  EXPECT_EQ(stats.paths, 8u);
  ASSERT_EQ(s.size(), 8u);
  // Each expected point is held by exactly one solution's enclosures.
  const int64_t expected[8][2] = {{-2, 3}, {-2, 4}, {-1, 3}, {-1, 4}, {1, -4}, {1, -3}, {2, -4}, {2, -3}};
  for (const auto& [px, py] : expected) {
    int holders = 0;
    for (const CertifiedSolution& c : s) {
      EXPECT_TRUE(c.smale_certified);
      holders += testing_ball::holds(c.enclosures[0], rat(px)) && testing_ball::holds(c.enclosures[1], rat(py));
    }
    EXPECT_EQ(holders, 1) << px << ", " << py;
  }
}

TEST_F(HomotopyTest, OneVariableRootsAreTheDoublesNearestThemWithTheirMultiplicities) {
  // Roots of every multiplicity, rational and not, at 0 and beside it; a
  // degree past the isolation's reach and a constant are left to the paths.
  const auto roots = [&](const std::string& text) {
    return real_roots_as_doubles(exprs_to_gbpolys(pool, {e(text)}, {x})[0]);
  };
  const std::optional<std::vector<RealRootNear>> got = roots("x^2*(x^2 - 2)^3*(x - 7/5)*(x^2 + 1)");
  ASSERT_TRUE(got.has_value());
  const std::vector<std::pair<double, uint64_t>> expected = {{-std::sqrt(2.0), 3}, {0.0, 2}, {1.4, 1}, {std::sqrt(2.0), 3}};
  ASSERT_EQ(got->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*got)[i].value, expected[i].first) << i;  // sqrt and 1.4 are correctly rounded
    EXPECT_EQ((*got)[i].multiplicity, expected[i].second) << i;
  }
  // Two roots 10^-12 apart at 10^6 are two doubles.
  const std::optional<std::vector<RealRootNear>> close = roots("(x - 1000000)*(x - 1000000 - 1/1000000000000)");
  ASSERT_TRUE(close.has_value());
  ASSERT_EQ(close->size(), 2u);
  EXPECT_EQ((*close)[0].value, 1e6);
  EXPECT_EQ((*close)[1].value, 1e6 + 1e-12);
  EXPECT_FALSE(roots("x^1001 - 2").has_value());
  // A root past the doubles' range stands at an infinity, for the caller to refuse.
  const std::optional<std::vector<RealRootNear>> far = roots("(x - 1)*(x + 10^400)");
  ASSERT_TRUE(far.has_value());
  ASSERT_EQ(far->size(), 2u);
  EXPECT_EQ((*far)[0].value, -INFINITY);
  EXPECT_EQ((*far)[1].value, 1.0);
  EXPECT_FALSE(roots("7").has_value());
}

TEST_F(HomotopyTest, OneVariableRootsOfDifferentFactorsNeverShareAnInterval) {
  // The factors are isolated apart, so a triple root and a simple one
  // 2^-80 of it away start in overlapping intervals; each ends in its own,
  // both ends of it rounding to the root's value, and the two share that value.
  const BigRat a(BigInt(int64_t{-37}), BigInt(int64_t{5}));
  BigInt big(int64_t{1});
  big.mul_2exp(80);
  const BigRat b = a + BigRat(BigInt(int64_t{1}), big);
  // prod (x - r)^m over (r, m).
  const auto product = [](const std::vector<std::pair<BigRat, int>>& factors) {
    GbPoly out = GbPoly::constant(BigRat::from_i64(1), 1);
    for (const auto& [r, m] : factors) {
      for (int k = 0; k < m; ++k) out = GbPoly::mul(out, GbPoly::add(GbPoly::variable(1, 0), GbPoly::constant(-r, 1)));
    }
    return out;
  };
  const std::pair<std::string, GbPoly> cases[] = {
      {"(x - a)^3 (x - b) (x + 4)", product({{a, 3}, {b, 1}, {BigRat::from_i64(-4), 1}})},
      {"(x - a) (x - b)^2", product({{a, 1}, {b, 2}})}};
  for (const auto& [text, poly] : cases) {
    const std::optional<std::vector<RealRootNear>> got = real_roots_as_doubles(poly);
    ASSERT_TRUE(got.has_value()) << text;
    ASSERT_GE(got->size(), 2u) << text;
    for (size_t i = 0; i < got->size(); ++i) {
      const RealRootNear& r = (*got)[i];
      EXPECT_LE(r.lo, r.hi);
      EXPECT_EQ(nearest_double(r.lo), r.value) << text << " " << i;
      EXPECT_EQ(nearest_double(r.hi), r.value) << text << " " << i;
      if (i + 1 < got->size()) {
        EXPECT_LT(r.hi, (*got)[i + 1].lo) << text << " " << i;
      }
    }
    EXPECT_EQ((*got)[0].value, -7.4);
    EXPECT_EQ((*got)[1].value, -7.4);
    EXPECT_TRUE((*got)[0].lo <= a && a <= (*got)[0].hi) << text;
    EXPECT_TRUE((*got)[1].lo <= b && b <= (*got)[1].hi) << text;
  }
}

TEST_F(HomotopyTest, RootsCloserThanADoubleCostNoMoreThanTheirOwnBits) {
  // Mignotte's x^d − 2(a·x − 1)^2: two roots about 1/a, far closer than a
  // double, whose isolating intervals touch at an end that is no root. Each
  // is halved only until its ends round to one double; halving both until
  // the common end left them cost a bit per halving down to the roots'
  // separation (2.1·10^5 units against 2.5·10^4 at d = 100).
  for (const auto& [text, near] :
       {std::pair<std::string, double>{"x^100 - 2*(1000000*x - 1)^2", 1e-6}, {"x^60 - 2*(100000*x - 1)^2", 1e-5}}) {
    Budget budget;
    const std::optional<std::vector<RealRootNear>> got =
        real_roots_as_doubles(exprs_to_gbpolys(pool, {e(text)}, {x})[0], &budget);
    ASSERT_TRUE(got.has_value()) << text;
    ASSERT_EQ(got->size(), 4u) << text;
    EXPECT_EQ((*got)[1].value, near) << text;
    EXPECT_EQ((*got)[2].value, near) << text;
    EXPECT_LE((*got)[1].hi, (*got)[2].lo) << text;
    EXPECT_LT(budget.used(), 40'000u) << text;
  }
}

TEST(HomotopySolutions, CtrlCStopsTheSolver) {
  EXPECT_TRUE(testing::stops_at_first_poll(
      [&](Budget* b) { solve_homotopy_system(test::katsura_system(3), HomotopyOpts{}, b); }));
}

}  // namespace
}  // namespace quorvane
