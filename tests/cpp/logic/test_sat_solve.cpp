// The clause search: the documented small cases and random clause sets
// against exhaustive enumeration.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/base/contract.hpp"
#include "core/logic/sat_solve.hpp"

namespace quorvane {
namespace {

using Clauses = std::vector<std::vector<int32_t>>;

bool satisfies(const Clauses& clauses, const std::vector<bool>& a) {
  for (const auto& c : clauses) {
    bool ok = false;
    for (int32_t l : c) ok = ok || a[static_cast<size_t>(std::abs(l) - 1)] == (l > 0);
    if (!ok) return false;
  }
  return true;
}

TEST(SatSolve, DocumentedCases) {
  EXPECT_EQ(sat_solve({{1, 2}, {-1, -2}, {1, -2}}, 2), (std::vector<bool>{true, false}));
  EXPECT_EQ(sat_solve({{1}, {-1}}, 1), std::nullopt);
  EXPECT_EQ(sat_solve({}, 3), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(sat_solve({{}}, 2), std::nullopt);  // the empty clause
  // Propagation alone: 1, then 2 from (-1 or 2), then 3 false from (-2 or -3).
  EXPECT_EQ(sat_solve({{1}, {-1, 2}, {-2, -3}}, 3), (std::vector<bool>{true, true, false}));
}

TEST(SatSolve, RandomClauseSetsAgreeWithEnumeration) {
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 400; ++trial) {
    const uint32_t n = 1 + rng() % 9;
    const size_t m = rng() % (4 * n + 2);
    Clauses clauses(m);
    for (auto& c : clauses) {
      const size_t len = 1 + rng() % 3;
      for (size_t i = 0; i < len; ++i) {
        const int32_t v = static_cast<int32_t>(1 + rng() % n);
        c.push_back(rng() % 2 ? v : -v);
      }
    }
    bool any = false;
    for (uint32_t mask = 0; mask < (1u << n) && !any; ++mask) {
      std::vector<bool> a(n);
      for (uint32_t v = 0; v < n; ++v) a[v] = (mask >> v) & 1;
      any = satisfies(clauses, a);
    }
    const auto got = sat_solve(clauses, n);
    ASSERT_EQ(got.has_value(), any) << "trial " << trial;
    if (got) {
      EXPECT_TRUE(satisfies(clauses, *got)) << "trial " << trial;
    }
  }
}

TEST(SatSolve, DeepChoicesRunOnAnExplicitStack) {
  // One long clause and its last literal denied: every variable but the last
  // is chosen false, the clause then forces the last true, the conflict
  // undoes the latest choice, which is taken true.
  const int32_t n = 3000;
  Clauses clauses(1);
  for (int32_t v = 1; v <= n; ++v) clauses[0].push_back(v);
  clauses.push_back({-n});
  const auto got = sat_solve(clauses, n);
  ASSERT_TRUE(got.has_value());
  for (int32_t v = 1; v <= n - 2; ++v) ASSERT_FALSE((*got)[v - 1]) << v;
  EXPECT_TRUE((*got)[n - 2]);
  EXPECT_FALSE((*got)[n - 1]);
}

TEST(SatSolve, LiteralsOutsideTheVariablesAreRefused) {
  EXPECT_THROW(sat_solve({{3}}, 2), ContractViolation);
  EXPECT_THROW(sat_solve({{0}}, 2), ContractViolation);
  EXPECT_THROW(sat_solve({{INT32_MIN}}, 2), ContractViolation);
}

}  // namespace
}  // namespace quorvane
