// The polynomial Risch equation y′ + k·f·y = g over Q and over a number
// field: the fixed cases, random equations built from a known solution (the
// only one, since f ≠ 0), and equations built to have none.
#include <gtest/gtest.h>

#include <string>

#include "core/base/contract.hpp"
#include "core/risch/poly_rde.hpp"
#include "tests/cpp/risch/rde_checks.hpp"
#include "tests/cpp/support/field_fixtures.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane {
namespace {

using namespace test;

TEST(PolyRde, FixedCases) {
  struct Case {
    const char* what;
    int64_t k;
    QPoly f, g;
    std::optional<QPoly> y;
  };
  const Case cases[] = {
      {"g = 0, k = 0", 0, qp_int({1}), {}, QPoly{}},
      {"f = 0: the antiderivative", 0, {}, qp_int({1, 2}), qp_int({0, 1, 1})},
      {"y' + y = x", 1, qp_int({1}), qp_int({0, 1}), qp_int({-1, 1})},
      {"y' + 2x·y = 2x", 1, qp_int({0, 2}), qp_int({0, 2}), qp_int({1})},
      {"y' + x·y = x + 1: the candidate fails the check", 1, qp_int({0, 1}), qp_int({1, 1}), std::nullopt},
      {"deg f > deg g", 1, qp_int({0, 1}), qp_int({1}), std::nullopt},
      {"y' - 2y = x^2", -2, qp_int({1}), qp_int({0, 0, 1}), qp({"-1/4", "-1/2", "-1/2"})},
      {"trailing zeros", 1, qp_int({1, 0, 0}), qp_int({0, 1, 0}), qp_int({-1, 1})},
      {"k = INT64_MIN", INT64_MIN, qp_int({1}), qp({"-9223372036854775808"}), qp_int({1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decided(solve_poly_rde(c.k, c.f, c.g)), c.y);
  }
  EXPECT_EQ(testing::contract_message([] { solve_poly_rde(0, qp_int({1}), qp_int({1})); }),
            "solve_poly_rde called with k=0: caller bug");
  const NumberField k(qp_int({-2, 0, 1}));
  EXPECT_EQ(testing::contract_message([&] { solve_poly_rde_k(k, 0, NfPoly{qp_int({1})}, NfPoly{qp_int({1})}); }),
            "solve_poly_rde_k called with k=0: caller bug");
}

// g = y′ + k·f·y for random y, f ≠ 0, k ≠ 0 has exactly the solution y; with
// a nonzero δ of degree below deg f added to g it has none (a solution z of
// z′ + k·f·z = δ would need deg f + deg z ≤ deg δ).
TEST(PolyRde, ConstructedOverQ) {
  RandomRationals r(1601);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE("seed 1601, trial " + std::to_string(trial));
    const int64_t k = static_cast<int64_t>(r.rng()() % 9) - 4;
    if (k == 0) continue;
    const QPoly y = r.poly(static_cast<int>(r.rng()() % 6) - 1);
    const QPoly f = r.poly(static_cast<int>(r.rng()() % 4));
    const QPoly g = qpoly_add(qpoly_derivative(y), qpoly_scale(qpoly_mul(f, y), BigRat::from_i64(k)));
    EXPECT_EQ(decided(solve_poly_rde(k, f, g)), qpoly_trim(y));
    if (qpoly_degree(f) >= 1) {
      const QPoly delta = r.poly(static_cast<int>(r.rng()() % static_cast<uint64_t>(qpoly_degree(f))));
      if (!qpoly_is_zero(delta)) {
        EXPECT_TRUE(solve_poly_rde(k, f, qpoly_add(g, delta)).proves_no_solution());
      }
    }
  }
}

TEST(PolyRde, ConstructedOverANumberField) {
  const NumberField k(qp_int({-2, 0, 1}));  // Q(sqrt 2)
  RandomRationals r(1602);
  auto random_nf = [&](int degree) {
    NfPoly p;
    for (int i = 0; i <= degree; ++i) p.push_back(k.reduce(r.poly(1, 8)));
    return nf_poly_trim(k, p);
  };
  for (int trial = 0; trial < 25; ++trial) {
    SCOPED_TRACE("seed 1602, trial " + std::to_string(trial));
    const int64_t kk = trial % 2 ? 3 : -1;
    const NfPoly y = random_nf(static_cast<int>(r.rng()() % 5));
    NfPoly f = random_nf(static_cast<int>(r.rng()() % 3));
    if (f.empty()) f = NfPoly{qp_int({0, 1})};
    const NfPoly g = nf_poly_add(k, nf_poly_derivative(k, y), nf_poly_scale(k, nf_poly_mul(k, f, y), k.from_i64(kk)));
    const RdeResult<NfPoly> got = solve_poly_rde_k(k, kk, f, g);
    ASSERT_TRUE(got.is_solved());
    EXPECT_TRUE(nf_poly_eq(k, got.value(), y));
    if (nf_poly_degree(k, f) >= 1) {
      EXPECT_TRUE(solve_poly_rde_k(k, kk, f, nf_poly_add(k, g, NfPoly{qp_int({0, 1})})).proves_no_solution());
    }
  }
  // f = 0 integrates; g = 0 gives zero.
  EXPECT_EQ(solve_poly_rde_k(k, 0, {}, NfPoly{qp_int({0, 2})}).value(), (NfPoly{QPoly{}, qp_int({0, 2})}));
  EXPECT_EQ(solve_poly_rde_k(k, 0, NfPoly{qp_int({1})}, {}).value(), NfPoly{});
}

// The scope's edges: the degree deg g − deg f is exact (a solution of degree
// 300, the top coefficient fixed by the lowest equation the recurrence
// reaches), f a nonzero constant keeps the degree of g, and deg f > deg g or a
// failed check proves that no polynomial solves the equation.
TEST(PolyRde, DegreeIsExact) {
  RandomRationals r(1603);
  const QPoly y = r.poly(300, 8);
  for (const QPoly& f : {qp_int({3}), r.poly(1, 4), r.poly(4, 4)}) {
    const QPoly g = qpoly_add(qpoly_derivative(y), qpoly_mul(f, y));
    EXPECT_EQ(decided(solve_poly_rde(1, f, g)), y);
    // x^(deg f − 1) more has no polynomial preimage: z′ + f·z has degree
    // at least deg f for z ≠ 0.
    if (qpoly_degree(f) >= 1) {
      QPoly bump(static_cast<size_t>(qpoly_degree(f)));
      bump.back() = BigRat::from_i64(1);
      EXPECT_TRUE(solve_poly_rde(1, f, qpoly_add(g, bump)).proves_no_solution());
    }
  }
  EXPECT_TRUE(solve_poly_rde(2, qp_int({0, 0, 1}), qp_int({1, 1})).proves_no_solution());
}

TEST(PolyRde, DegreesPastTheCapAreRefused) {
  QPoly g(5000);
  g.back() = BigRat::from_i64(1);
  EXPECT_THROW(solve_poly_rde(1, qp_int({1}), g), LimitExceeded);
  // Past the cap but answered before the recurrence: deg f > deg g, f = 0.
  EXPECT_TRUE(solve_poly_rde(1, g, qp_int({1})).proves_no_solution());
  EXPECT_EQ(qpoly_degree(solve_poly_rde(1, {}, g).value()), 5000);
}

// The recurrence charges the budget one step per coefficient of y.
TEST(PolyRde, BudgetCountsTheRecurrence) {
  QPoly y;
  for (int64_t i = 0; i < 40; ++i) y.push_back(BigRat::from_i64(i % 7 - 3));
  const QPoly f = qp_int({1, 2});
  const QPoly g = qpoly_add(qpoly_derivative(y), qpoly_mul(f, y));
  Budget counted;
  EXPECT_EQ(solve_poly_rde(1, f, g, &counted).value(), y);
  EXPECT_GE(counted.used(), 40u);
  Budget small(10);
  EXPECT_THROW(solve_poly_rde(1, f, g, &small), LimitExceeded);
}

}  // namespace
}  // namespace quorvane
