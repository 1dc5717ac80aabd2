// Rational Puiseux expansions: the fixed cases, and random curves whose
// branches are all rational: substituting each record into the curve leaves
// only terms at or above its truncation (nothing for an exact one), there is
// one record per branch (as many as the degree in y), and the records of a
// ramified place come in groups of its ramification.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "core/base/contract.hpp"
#include "core/puiseux/puiseux.hpp"
#include "tests/cpp/puiseux/puiseux_fixture.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using namespace test;

TEST(PuiseuxExpansions, Table) {
  struct Case {
    std::vector<BivariateTerm> f;
    const char* a;
    uint32_t n;
    std::vector<std::string> records;
  };
  const std::vector<Case> cases = {
      {{}, "0", 3, {}},
      {curve({{0, 0, "0"}, {2, 1, "0"}}), "0", 3, {}},
      {curve({{0, 0, "1"}, {1, 1, "1"}}), "0", 3, {}},
      {curve({{0, 2, "1"}, {1, 0, "-1"}}), "0", 3, {"[(1/2, 1)] e=2 exact", "[(1/2, -1)] e=2 exact"}},
      {curve({{0, 2, "1"}, {1, 0, "-1"}}),
       "1",
       3,
       {"[(0, 1), (1, 1/2), (2, -1/8)] e=1 n=3", "[(0, -1), (1, -1/2), (2, 1/8)] e=1 n=3"}},
      {curve({{0, 1, "1"}, {1, 0, "-1"}, {2, 0, "-1"}}), "0", 3, {"[(1, 1), (2, 1)] e=1 exact"}},
      {curve({{0, 1, "1"}, {1, 0, "-1"}, {2, 0, "-1"}}), "0", 1, {"[] e=1 n=1"}},
      {curve({{0, 1, "1"}, {0, 0, "-1"}}), "0", 0, {"[(0, 1)] e=1 exact"}},
      {curve({{0, 2, "1"}, {0, 0, "-2"}}), "0", 3, {}},
      {curve({{2, 0, "1"}, {2, 0, "-1"}, {0, 1, "1"}}), "0", 3, {"[] e=1 exact"}},
      // x·(y − 1): the power of x is divided out before f(a, y) is formed.
      {curve({{1, 1, "1"}, {1, 0, "-1"}}), "0", 2, {"[(0, 1)] e=1 exact"}},
      {curve({{1, 1, "1"}, {1, 0, "-1"}}), "5", 2, {"[(0, 1)] e=1 exact"}},
      // y² = x³ at x = 0 and, shifted, y² = (t + 1)³ at t = x − 1.
      {curve({{0, 2, "1"}, {3, 0, "-1"}}), "0", 2, {"[(3/2, 1)] e=2 exact", "[(3/2, -1)] e=2 exact"}},
      {curve({{0, 2, "1"}, {3, 0, "-1"}}),
       "1",
       2,
       {"[(0, 1), (1, 3/2)] e=1 n=2", "[(0, -1), (1, -3/2)] e=1 n=2"}},
      // (y² − x³)² − 4x^5·y − x^7: one place of ramification 4 whose branches
      // y = ±x^(3/2) + c·x^(7/4), c^4 = 1, solve the curve exactly; two are rational.
      {curve({{0, 4, "1"}, {3, 2, "-2"}, {6, 0, "1"}, {5, 1, "-4"}, {7, 0, "-1"}}),
       "0",
       2,
       {"[(3/2, 1), (7/4, 1)] e=4 exact", "[(3/2, 1), (7/4, -1)] e=4 exact"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe_all(puiseux_expansions(c.f, rat(c.a), c.n)), c.records) << "a = " << c.a;
    if (std::string(c.a) == "0") { EXPECT_EQ(describe_all(newton_puiseux(c.f, c.n)), c.records); }
  }
}

TEST(PuiseuxExpansions, TruncateRationalTerms) {
  std::vector<PuiseuxTerm> terms{{rat(0), rat(1)}, {rat(3, 2), rat(2)}, {rat(3), rat(-1)}, {rat(7, 2), rat(5)}};
  std::vector<PuiseuxTerm> kept = terms;
  truncate_rational_terms(kept, true, rat(3));
  EXPECT_EQ(text(kept), text(terms));
  truncate_rational_terms(kept, false, rat(3));
  EXPECT_EQ(text(kept), "[(0, 1), (3/2, 2)]");
}

// Π (y^e − r^e·x^k) over factors of distinct slopes k/e (e = 1 or 2, k odd
// when e = 2), plus x^K·g(x, y) with K above the Newton polygon and
// deg_y g below deg_y f: every branch at x = 0 has rational coefficients.
struct RandomCurve {
  std::vector<BivariateTerm> f;
  std::vector<uint32_t> ramifications;  // of the branches, one per factor's branch
  uint32_t order;
};

RandomCurve random_curve(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> factors(1, 3), root(1, 4), sign(0, 1), k_dist(0, 4), coeff(-3, 3), g_terms(0, 4);
  RandomCurve out{curve({{0, 0, "1"}}), {}, 0};
  std::set<std::pair<int, int>> slopes;  // (k, e) in lowest terms
  uint32_t k_sum = 0, degree = 0, max_k = 0;
  for (int i = 0, n = factors(rng); i < n; ++i) {
    const uint32_t e = sign(rng) ? 2 : 1;
    uint32_t k = static_cast<uint32_t>(k_dist(rng));
    if (e == 2) k = 2 * k + 1;
    if (!slopes.insert({static_cast<int>(k), static_cast<int>(e)}).second) continue;
    const BigRat r(BigInt(sign(rng) ? root(rng) : -root(rng)), BigInt(root(rng)));
    const std::vector<BivariateTerm> factor{{0, e, BigRat::from_i64(1)}, {k, 0, -BigRat::pow(r, e)}};
    out.f = curve_product(out.f, factor);
    for (uint32_t b = 0; b < e; ++b) out.ramifications.push_back(e);
    k_sum += k;
    degree += e;
    max_k = std::max(max_k, k);
  }
  const uint32_t lift = k_sum + 1;
  for (int i = 0, n = g_terms(rng); i < n; ++i) {
    out.f.push_back(BivariateTerm{lift + static_cast<uint32_t>(k_dist(rng)),
                                  static_cast<uint32_t>(k_dist(rng)) % degree, BigRat::from_i64(coeff(rng))});
  }
  out.order = max_k + 2;
  return out;
}

void check_records(const std::vector<BivariateTerm>& f, const BigRat& a, const std::vector<PuiseuxExpansion>& records,
                   const std::vector<uint32_t>& ramifications) {
  const RationalField q;
  std::vector<uint32_t> found;
  for (const PuiseuxExpansion& r : records) {
    const std::string what = describe(r);
    expect_residual_order(curve_at_series(q, f, a, r.terms, [](const BigRat& c) { return c; }), r.truncation, what);
    EXPECT_EQ(r.ramification, ramification_index(r.terms)) << what;
    for (size_t i = 0; i + 1 < r.terms.size(); ++i) EXPECT_LT(r.terms[i].exponent, r.terms[i + 1].exponent) << what;
    found.push_back(static_cast<uint32_t>(r.ramification));
  }
  // One record per branch: as many as the degree in y, with the ramification
  // of the factor each belongs to.
  std::vector<uint32_t> expected = ramifications;
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  // Read as places, e records of ramification e making one place: the
  // ramification indices of the places above the point add up to the degree.
  std::map<uint32_t, uint32_t> per_index;
  for (uint32_t e : found) ++per_index[e];
  uint32_t index_sum = 0;
  for (const auto& [e, count] : per_index) {
    EXPECT_EQ(count % e, 0u) << "records of ramification " << e;
    index_sum += count / e * e;
  }
  EXPECT_EQ(index_sum, y_degree_of(f));
}

TEST(PuiseuxExpansions, RandomRationalCurvesAtZero) {
  std::mt19937_64 rng(120);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE("seed 120, trial " + std::to_string(trial));
    RandomCurve c = random_curve(rng);
    check_records(c.f, BigRat(), newton_puiseux(c.f, c.order), c.ramifications);
  }
}

// The same curves written in t = x − a and expanded at x = a.
TEST(PuiseuxExpansions, RandomRationalCurvesAtAPoint) {
  std::mt19937_64 rng(1201);
  std::uniform_int_distribution<int> num(-5, 5), den(1, 3);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE("seed 1201, trial " + std::to_string(trial));
    RandomCurve c = random_curve(rng);
    BigRat a(BigInt(num(rng)), BigInt(den(rng)));
    if (a.is_zero()) a = rat(1, 2);
    const std::vector<BivariateTerm> in_x = curve_in_x(c.f, a);
    check_records(in_x, a, puiseux_expansions(in_x, a, c.order), c.ramifications);
    EXPECT_EQ(describe_all(puiseux_expansions(in_x, a, c.order)), describe_all(newton_puiseux(c.f, c.order)));
  }
}

TEST(PuiseuxExpansions, OutsizedShiftIsRefused) {
  const std::vector<BivariateTerm> f = curve({{4000000000u, 0, "1"}, {0, 1, "1"}});
  EXPECT_THROW(puiseux_expansions(f, rat(3), 2), LimitExceeded);
  // A vanishing term is ignored, however large its degree.
  EXPECT_EQ(describe_all(puiseux_expansions(curve({{4000000000u, 0, "0"}, {0, 1, "1"}, {0, 0, "-2"}}), rat(3), 2)),
            (std::vector<std::string>{"[(0, 2)] e=1 exact"}));
}

// Every level of the recursion is charged and polled: y·(1 − x) − 1 at a
// high order follows its series to the depth limit; a budget too small for
// that stops it with LimitExceeded, a poll that asks to stop with Interrupted,
// and an ample one gives the same records, rational and algebraic alike.
TEST(PuiseuxExpansions, BudgetStopsTheRecursion) {
  const std::vector<BivariateTerm> f = curve({{0, 1, "1"}, {1, 1, "-1"}, {0, 0, "-1"}});
  Budget counted;
  EXPECT_EQ(describe_all(newton_puiseux(f, 1000, &counted)), describe_all(newton_puiseux(f, 1000)));
  EXPECT_GT(counted.used(), 64u);
  Budget small(20);
  EXPECT_THROW(newton_puiseux(f, 1000, &small), LimitExceeded);
  testing::StopAtPoll stop{0, 3};
  Budget interrupted(Budget::kUnlimited, &testing::StopAtPoll::poll, &stop);
  EXPECT_THROW(puiseux_expansions(f, rat(2), 1000, &interrupted), Interrupted);
  const std::vector<BivariateTerm> g = curve({{0, 2, "1"}, {0, 0, "-2"}, {1, 0, "-2"}});
  Budget algebraic(30);
  EXPECT_THROW(newton_puiseux_algebraic(g, 1000, &algebraic), LimitExceeded);
  // Passed no budget, every stage charges the call's own (the one Ctrl-C
  // stops from Python) as it charges a budget passed: integration reaches
  // the recursion without one. (The field kernels, passed none, charge the
  // current budget on top.)
  Budget passed;
  (void)newton_puiseux_algebraic(g, 1000, &passed);
  Budget current;
  {
    CurrentBudgetScope scope(&current);
    (void)newton_puiseux_algebraic(g, 1000);
  }
  EXPECT_GE(current.used(), passed.used());
  Budget current_small(20);
  CurrentBudgetScope scope(&current_small);
  EXPECT_THROW(newton_puiseux(f, 1000), LimitExceeded);
}

}  // namespace
}  // namespace quorvane
