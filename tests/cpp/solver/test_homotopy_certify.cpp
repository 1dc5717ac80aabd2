// The fifth stage: proofs. Alpha at doubles, then at the doubles of the
// scaled system, then at an exact point with the system preconditioned
// there, each region holding the exact root.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/solver/homotopy_certify.hpp"
#include "core/solver/homotopy_prepare.hpp"
#include "core/solver/smale_certify.hpp"
#include "tests/cpp/support/groebner_systems.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"

namespace quorvane {
namespace {

using test::rat;

PreparedSystem prepared_of(test::PolyText& p, const std::vector<std::string>& system) {
  return prepare_system(p(system), HomotopyOpts{}, nullptr);
}

bool holds_root(const CertifiedSolution& s, const std::vector<BigRat>& root) {
  for (size_t k = 0; k < root.size(); ++k) {
    if (!s.enclosures[k].contains(root[k])) return false;
  }
  return true;
}

TEST(HomotopyCertify, AlphaIsTriedOnTheScaledSystemWhereTheCallersDoublesFail) {
  // Two pairs of lines meeting near (−2·10^8, 6000), 10^-5 of their size
  // apart: in the caller's variables alpha's max norm weighs the error of
  // x (units of 3·10^-8) against γ from y; the scales weigh them alike.
  test::PolyText p({"x", "y"});
  const PreparedSystem prepared =
      prepared_of(p, {"(3*x + 100000*y)*(3*x + 100000*y - 10000)",
                      "(x - 50000*y + 500000000)*(199999*x - 10000000000*y + 100000000000000)"});
  const std::vector<double> x{-200000400.0008, 6000.012000024};
  EXPECT_FALSE(certify_solution(prepared.balanced, x, 128).smale_certified);
  const CertifiedSolution s = certify_real_root(prepared, x, 128, nullptr);
  ASSERT_TRUE(s.smale_certified);
  EXPECT_TRUE(holds_root(s, {rat(-5000010000020, 25000), rat(150000300000600, 25000000000)}))
      << s.enclosures[0].to_string() << " " << s.enclosures[1].to_string();
}

TEST(HomotopyCertify, AlphaAtAnExactPointPreconditionedWhereNoDoubleCertifies) {
  struct Case {
    std::vector<std::string> system;
    std::vector<BigRat> root;
  };
  const Case cases[] = {
      // x·(y − x) + 1 = x·(y − (1 + 10^-16)·x) + 2 = 0: x = 10^8, y = x − 1/x;
      // in doubles 1 + 10^-16 is 1 and the Jacobian is singular.
      {{"x*(y - x) + 1", "x*(y - (1 + 1/10000000000000000)*x) + 2"},
       {rat(100000000), rat(9999999999999999, 100000000)}},
      // Curves nearly parallel at the root: its Jacobian's condition
      // passes the doubles' precision.
      {{"2*x*y^2 + 1840000*x*y - 360000*y^2 - 331199999930*y + 139200000000 + (x - 180000)*(y + 920000)",
        "2*x*y^2 + 1840000*x*y - 360000*y^2 - 331199999930*y + 139200000000"},
       {rat(180000), rat(-13920000000, 7)}},
  };
  for (const Case& c : cases) {
    test::PolyText p({"x", "y"});
    const PreparedSystem prepared = prepared_of(p, c.system);
    std::vector<double> nearest;
    for (const BigRat& v : c.root) nearest.push_back(coefficient_f64(v));
    EXPECT_FALSE(certify_real_root(prepared, nearest, 128, nullptr).smale_certified) << c.system[0];
    const CertifiedSolution s = certify_exact_point(prepared.balanced, c.root, 128, nullptr);
    ASSERT_TRUE(s.smale_certified) << c.system[0];
    EXPECT_EQ(s.coordinates, nearest);
    EXPECT_TRUE(holds_root(s, c.root)) << c.system[0];
  }
  // Far from a root, alpha refuses whatever the preconditioning; and what
  // it certifies from afar (a linear system, γ = 0) is the root it proves.
  test::PolyText p({"x", "y"});
  const PreparedSystem curve = prepared_of(p, {"x^2 - 2", "y - x"});
  EXPECT_FALSE(certify_exact_point(curve.balanced, {rat(10), rat(10)}, 128, nullptr).smale_certified);
  const PreparedSystem lines = prepared_of(p, {"x - 1", "y - 2"});
  const CertifiedSolution far = certify_exact_point(lines.balanced, {rat(1), rat(3)}, 128, nullptr);
  ASSERT_TRUE(far.smale_certified);
  EXPECT_TRUE(holds_root(far, {rat(1), rat(2)}));
}

}  // namespace
}  // namespace quorvane
