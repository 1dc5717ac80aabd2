// The verdicts of the logarithmic-part decision on ∫ B·sqrt(P) from the
// torsion order of the residue divisor: genus 1 by point arithmetic, genus 2
// by the Jacobian torsion test; non-torsion is final, torsion stays not
// implemented.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/curves/jacobian_torsion.hpp"
#include "core/integrate/algebraic/log_part.hpp"
#include "core/integrate/integration_error.hpp"
#include "tests/cpp/curves/qpoly_literals.hpp"

namespace quorvane {
namespace {

using testing::poly;

// y² = x⁵ − x + 1 (points at x = 0, ±1 with y = ±1); y² = x⁵ + 1.
const QPoly kQuintic = poly({1, -1, 0, 0, 0, 1});
const QPoly kFermat = poly({1, 0, 0, 0, 0, 1});

// The verdict of the log-part decision on genus-1 curves with a rational
// residue divisor: non-torsion is final, torsion stays not implemented.
TEST(LogPartDecision, GenusOneByPointArithmetic) {
  // sqrt(x^3 − 2)/(x − 3): residues ±5 at (3, ±5), 2G of infinite order.
  const IntegrationError non_torsion = decide_sqrt_log_part(poly({-2, 0, 0, 1}), RatFn(poly({1}), poly({-3, 1})));
  EXPECT_EQ(non_torsion.kind(), IntegrationErrorKind::NonElementary);
  EXPECT_NE(non_torsion.message().find(kFindOrderNonTorsion), std::string::npos);
  // sqrt(x^3 + 1)/x: residues ±1 at (0, ±1), of order 3.
  const IntegrationError torsion = decide_sqrt_log_part(poly({1, 0, 0, 1}), RatFn(poly({1}), poly({0, 1})));
  EXPECT_EQ(torsion.kind(), IntegrationErrorKind::NotImplemented);
  EXPECT_NE(torsion.message().find(kGenus1TorsionUndecided), std::string::npos);
  EXPECT_EQ(torsion.message().find("genus ≥ 2"), std::string::npos);
}

RatFn over(const QPoly& num, const QPoly& den) { return RatFn(num, den); }

TEST(LogPartDecision, GenusTwoByTheJacobianTorsionTest) {
  struct Case {
    const char* name;
    QPoly p;
    RatFn b;
    IntegrationErrorKind kind;
    const char* message;
  };
  const std::vector<Case> cases = {
      // Residues ±1 at (0, ±1): the class of 2·(0, 1), of infinite order.
      {"sqrt(x^5-x+1)/x", kQuintic, over(poly({1}), poly({0, 1})), IntegrationErrorKind::NonElementary,
       kFindOrderNonTorsion},
      // Order 5 there: elementary (u = x⁵), a logarithm not built yet.
      {"sqrt(x^5+1)/x", kFermat, over(poly({1}), poly({0, 1})), IntegrationErrorKind::NotImplemented,
       kTorsionUndecided},
      // Residues ±sqrt(31)/... at x = 2: the conjugate places of the families above.
      {"sqrt(x^5-x+1)/(x-2)", kQuintic, over(poly({1}), poly({-2, 1})), IntegrationErrorKind::NonElementary,
       kTragerNonTorsion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IntegrationError err = decide_sqrt_log_part(c.p, c.b, nullptr, jacobian_torsion_test());
    EXPECT_EQ(err.kind(), c.kind);
    EXPECT_NE(err.message().find(c.message), std::string::npos) << err.message();
  }
}

}  // namespace
}  // namespace quorvane
