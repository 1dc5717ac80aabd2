// The continued fraction of √D, the fundamental unit and the classes of
// x² − D·y² = N, against independent references: the first convergent of
// norm 1 found by plain expansion, and every solution below the classical
// bound on the fundamental solutions of each class.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

#include "core/flint/integer_ntheory.hpp"
#include "core/ntheory/pell.hpp"
#include "core/ntheory/quadratic_cf.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

BigInt bi(int64_t v) { return BigInt(v); }
std::string text(const IntegerPair& p) { return "(" + p.x.to_string() + ", " + p.y.to_string() + ")"; }
BigInt norm(const IntegerPair& p, const BigInt& d) { return p.x * p.x - d * p.y * p.y; }

constexpr FactorLimits kLimits{180, 40, 1024, 8192, 1'000'000};
const PellLimits kPellLimits{uint64_t{1} << 22, size_t{1} << 14, kLimits};

// The first convergent h/k of √D with h² − D·k² = target, by the textbook
// recurrences on GMP integers (the independent reference).
std::optional<IntegerPair> first_convergent_of_norm(const BigInt& d, const BigInt& target, int max_terms) {
  const BigInt a0 = BigInt::isqrt(d);
  BigInt m(0), q(1), a = a0, h_prev(1), h = a0, k_prev(0), k(1);
  for (int i = 0; i < max_terms; ++i) {
    if (h * h - d * k * k == target) return IntegerPair{h, k};
    m = q * a - m;
    q = BigInt::divexact(d - m * m, q);
    a = BigInt::tdiv(a0 + m, q);
    BigInt h_next = a * h + h_prev, k_next = a * k + k_prev;
    h_prev = std::move(h);
    h = std::move(h_next);
    k_prev = std::move(k);
    k = std::move(k_next);
  }
  return std::nullopt;
}

TEST(PellUnit, MatchesThePlainExpansionForEveryNonSquareBelow1500) {
  for (int64_t v = 2; v < 1500; ++v) {
    const BigInt d = bi(v);
    if (BigInt::exact_sqrt(d)) continue;
    SCOPED_TRACE(v);
    const std::optional<PellUnit> u = pell_unit(d, 1 << 20);
    ASSERT_TRUE(u.has_value());
    const std::optional<IntegerPair> expected = first_convergent_of_norm(d, bi(1), 300);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(text(u->unit), text(*expected));
    const std::optional<IntegerPair> negative = first_convergent_of_norm(d, bi(-1), 300);
    ASSERT_EQ(u->negative.has_value(), negative.has_value());
    EXPECT_EQ(u->negative.has_value(), u->period % 2 == 1);
    if (negative) {
      EXPECT_EQ(text(*u->negative), text(*negative));
    }
  }
}

TEST(PellUnit, KnownUnitsAndLargeD) {
  struct Case {
    int64_t d;
    const char* x;
    const char* y;
  };
  const Case cases[] = {{2, "3", "2"},
                        {7, "8", "3"},
                        {13, "649", "180"},
                        {61, "1766319049", "226153980"},
                        {991, "379516400906811930638014896080", "12055735790331359447442538767"}};
  for (const Case& c : cases) {
    const std::optional<PellUnit> u = pell_unit(bi(c.d), 1 << 20);
    ASSERT_TRUE(u.has_value()) << c.d;
    EXPECT_EQ(text(u->unit), std::string("(") + c.x + ", " + c.y + ")") << c.d;
  }
  // Periods in the hundreds of thousands: the unit has that many digits.
  std::mt19937_64 rng(31);
  for (int i = 0; i < 4; ++i) {
    BigInt d = BigInt::from_u64(900000000 + rng() % 100000000);
    if (BigInt::exact_sqrt(d)) continue;
    const std::optional<PellUnit> u = pell_unit(d, 1 << 20);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(norm(u->unit, d), bi(1)) << d.to_string();
    EXPECT_TRUE(u->unit.y.sign() > 0);
    if (u->negative) { EXPECT_EQ(norm(*u->negative, d), bi(-1)); }
  }
}

TEST(PellUnit, StopsAtItsStepLimitAndHandsOnItsBudget) {
  // √(10^12 + 1) = [10^6; 2·10^6] has period 1; a prime near 10^12 has a
  // long one.
  const BigInt d = next_prime(BigInt::pow(bi(10), 12), false);
  EXPECT_FALSE(pell_unit(d, 1000).has_value());
  EXPECT_TRUE(pell_unit(bi(1000000000001), 10).has_value());
  testing::expect_budget_handed_on([&](Budget* b) { return text(pell_unit(bi(991), 1 << 20, b)->unit); });
}

// Every class of x² − D·y² = N by brute force: the least |y| of each class is
// at most y1·√(|N| / (2·(x1 ± 1))) (+ for N > 0, − for N < 0).
std::vector<IntegerPair> classes_by_search(const BigInt& d, const BigInt& n, const PellUnit& u) {
  const BigInt& x1 = u.unit.x;
  const BigInt& y1 = u.unit.y;
  const BigInt denominator = BigInt(2) * (n.sign() > 0 ? x1 + bi(1) : x1 - bi(1));
  // y ≤ √(y1²·|N| / denominator).
  const BigInt bound = BigInt::isqrt(BigInt::tdiv(y1 * y1 * n.abs(), denominator)) + bi(1);
  std::set<std::string> seen;
  std::vector<IntegerPair> out;
  for (BigInt y(0); y <= bound; y += bi(1)) {
    std::optional<BigInt> x = BigInt::exact_sqrt(n + d * y * y);
    if (!x) continue;
    for (const IntegerPair& s : {IntegerPair{*x, y}, IntegerPair{*x, -y}}) {
      IntegerPair r = pell_class_representative(s, d, u);
      if (seen.insert(text(r)).second) out.push_back(std::move(r));
    }
  }
  std::sort(out.begin(), out.end(), [](const IntegerPair& a, const IntegerPair& b) {
    const int c = BigInt::compare_abs(a.y, b.y);
    return c != 0 ? c < 0 : a.y < b.y;
  });
  return out;
}

std::string joined(const std::vector<IntegerPair>& v) {
  std::string out;
  for (const IntegerPair& p : v) out += text(p) + " ";
  return out;
}

TEST(PellClasses, EveryClassOfSmallEquationsAgainstTheBoundedSearch) {
  for (int64_t dv : {2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 15, 17, 18, 19, 20, 21, 24, 28, 29, 34, 40, 45, 52, 63}) {
    const BigInt d = bi(dv);
    const PellUnit u = *pell_unit(d, 1 << 20);
    for (int64_t nv = -75; nv <= 75; ++nv) {
      if (nv == 0) continue;
      SCOPED_TRACE(std::to_string(dv) + " " + std::to_string(nv));
      const BigInt n = bi(nv);
      const std::optional<std::vector<IntegerPair>> got = pell_classes(d, n, u, kPellLimits);
      ASSERT_TRUE(got.has_value());
      for (const IntegerPair& s : *got) EXPECT_EQ(norm(s, d), n) << text(s);
      EXPECT_EQ(joined(*got), joined(classes_by_search(d, n, u)));
    }
  }
}

TEST(PellClasses, LargeDWithShortPeriodsAgainstTheBoundedSearch) {
  // Past 2^59 each root's expansion runs a whole period (no cycle table):
  // D = a² + 1, a² + 2, a² − 1 and a² + a have periods 1 and 2 and small
  // units relative to D, so the bounded search stays short.
  const BigInt a = BigInt::pow(bi(2), 70) + bi(3);
  for (const BigInt& d : {a * a + bi(1), a * a + bi(2), a * a - bi(1), a * a + a}) {
    const PellUnit u = *pell_unit(d, 1 << 20);
    for (int64_t nv = -40; nv <= 40; ++nv) {
      if (nv == 0) continue;
      SCOPED_TRACE(d.to_string() + " " + std::to_string(nv));
      const std::optional<std::vector<IntegerPair>> got = pell_classes(d, bi(nv), u, kPellLimits);
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(joined(*got), joined(classes_by_search(d, bi(nv), u)));
    }
    // A planted solution with a large N.
    const IntegerPair planted{a * bi(977) + bi(12345), bi(977)};
    const BigInt n = norm(planted, d);
    const std::vector<IntegerPair> got = *pell_classes(d, n, u, kPellLimits);
    EXPECT_NE(std::find(got.begin(), got.end(), pell_class_representative(planted, d, u)), got.end());
  }
}

TEST(PellClasses, OneSolutionPerClassNotOne) {
  // (3, 0) and (7, 2) lie in different classes of x² − 10y² = 9, and so does
  // (7, −2) ~ (13, 4): the unit and one solution do not give the rest.
  const BigInt d = bi(10);
  const PellUnit u = *pell_unit(d, 1 << 20);
  EXPECT_EQ(joined(*pell_classes(d, bi(9), u, kPellLimits)), "(3, 0) (7, -2) (7, 2) ");
  EXPECT_EQ(joined(*pell_classes(bi(7), bi(2), *pell_unit(bi(7), 1 << 20), kPellLimits)), "(3, 1) ");
  EXPECT_EQ(joined(*pell_classes(bi(2), bi(-1), *pell_unit(bi(2), 1 << 20), kPellLimits)), "(1, 1) ");
  EXPECT_EQ(joined(*pell_classes(bi(3), bi(2), *pell_unit(bi(3), 1 << 20), kPellLimits)), "");
}

TEST(PellClasses, FindsTheSolutionPastTheOldSearchBound) {
  // y = 2379267 lies beyond a scan of y up to 2·10^6; the class search finds it.
  const BigInt d = bi(61), n = bi(25434271);
  const PellUnit u = *pell_unit(d, 1 << 20);
  const std::vector<IntegerPair> got = *pell_classes(d, n, u, kPellLimits);
  const IntegerPair expected = pell_class_representative({bi(18582670), bi(2379267)}, d, u);
  EXPECT_NE(std::find(got.begin(), got.end(), expected), got.end()) << joined(got);
  for (const IntegerPair& s : got) EXPECT_EQ(norm(s, d), n);
}

TEST(PellClasses, RandomLargeInstancesContainTheirPlantedSolution) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20; ++i) {
    BigInt d = BigInt::from_u64(1 + rng() % 1000000000);
    if (BigInt::exact_sqrt(d)) continue;
    const IntegerPair planted{BigInt::from_u64(rng() % 1000000000), BigInt::from_u64(1 + rng() % 1000)};
    const BigInt n = norm(planted, d);
    if (n.is_zero()) continue;
    SCOPED_TRACE(d.to_string() + " " + n.to_string());
    const PellUnit u = *pell_unit(d, 1 << 20);
    const std::optional<std::vector<IntegerPair>> got = pell_classes(d, n, u, kPellLimits);
    ASSERT_TRUE(got.has_value());
    const IntegerPair expected = pell_class_representative(planted, d, u);
    EXPECT_NE(std::find(got->begin(), got->end(), expected), got->end());
    for (const IntegerPair& s : *got) EXPECT_EQ(norm(s, d), n);
  }
}

TEST(PellClasses, LimitsGiveNoAnswer) {
  const BigInt d = bi(13);
  const PellUnit u = *pell_unit(d, 1 << 20);
  // 1000² − 13·7² = 3·43·61·127: several classes, each needing steps.
  const BigInt n = bi(999363);
  ASSERT_GE(pell_classes(d, n, u, kPellLimits)->size(), 2u);
  EXPECT_FALSE(pell_classes(d, n, u, PellLimits{uint64_t{1} << 22, 1, kLimits}).has_value());
  EXPECT_FALSE(pell_classes(d, n, u, PellLimits{3, size_t{1} << 14, kLimits}).has_value());
  // N with two 120-bit prime factors is past the factorisation limits.
  const BigInt p = next_prime(BigInt::pow(bi(2), 120), false), q = next_prime(BigInt::pow(bi(2), 121), false);
  EXPECT_FALSE(pell_classes(d, p * q, u, kPellLimits).has_value());
  testing::expect_budget_handed_on(
      [&](Budget* b) { return joined(*pell_classes(d, bi(-12), u, kPellLimits, b)); });
}

TEST(QuadraticExpansion, ConvergentMatricesAreProductsOfTheTerms) {
  // (1 + √7)/2 = [1; 1, 4, 1, 1, 4, ...] from P = 1, Q = 2 (7 − 1 is even).
  QuadraticExpansion e(bi(7), bi(1), bi(2));
  for (int i = 0; i < 40; ++i) e.advance();
  IntMatrix2 product = IntMatrix2::identity();
  for (uint64_t i = 0; i < 40; ++i) product = product * e.convergent_matrix(i, i + 1);
  const IntMatrix2 split = e.convergent_matrix(0, 40);
  EXPECT_EQ(split.a, product.a);
  EXPECT_EQ(split.b, product.b);
  EXPECT_EQ(split.c, product.c);
  EXPECT_EQ(split.d, product.d);
  // 1 + 1/(1 + 1/4) = 9/5.
  EXPECT_EQ(e.convergent_matrix(0, 3).a, bi(9));
  EXPECT_EQ(e.convergent_matrix(0, 3).c, bi(5));
}

}  // namespace
}  // namespace quorvane
