// The Puiseux polynomial and its substitutions, and the recursion over Q:
// fixed cases, substitutions checked by evaluation at rational points, the
// depth limit, and the size caps.
#include <gtest/gtest.h>

#include <random>

#include "core/base/contract.hpp"
#include "core/puiseux/newton_recursion.hpp"
#include "tests/cpp/puiseux/puiseux_fixture.hpp"

namespace quorvane {
namespace {

using namespace test;

// One term c·x^v·y^j; v and c are strings so that the tables can hold fractions such as 1/2.
struct PolyTerm {
  const char* v;
  uint32_t j;
  const char* c;
};

// Terms may come in any order and may repeat a key, since collect sorts and merges them.
PuiseuxPoly poly(std::initializer_list<PolyTerm> terms) {
  std::vector<PuiseuxPoly::Entry> entries;
  for (const PolyTerm& t : terms) entries.push_back({SupportPoint{rat(t.v), t.j}, rat(t.c)});
  return PuiseuxPoly::collect(RationalField{}, std::move(entries));
}

// "c·x^v·y^j + …" in key order.
std::string text(const PuiseuxPoly& f) {
  std::string s;
  for (size_t i = 0; i < f.size(); ++i) {
    s += (i ? " + " : "") + test::text(f.coefficients()[i]) + "·x^" + test::text(f.keys()[i].x_exponent) + "·y^" +
         std::to_string(f.keys()[i].y_degree);
  }
  return s.empty() ? "0" : s;
}

std::vector<std::string> describe_branches(const std::vector<PuiseuxBranch>& branches) {
  std::vector<std::string> out;
  for (const PuiseuxBranch& b : branches) out.push_back(describe(b));
  return out;
}

TEST(PuiseuxPoly, CollectAddsEqualKeysAndDropsZeros) {
  // The two x terms cancel, 2 - 2 = 0, and vanish; the two y terms add up to 2. Keys sort by x
  // exponent first, then by y degree.
  EXPECT_EQ(text(poly({{"1", 0, "2"}, {"0", 1, "1"}, {"1", 0, "-2"}, {"1/2", 3, "1/3"}, {"0", 1, "1"}})),
            "2·x^0·y^1 + 1/3·x^1/2·y^3");
  EXPECT_TRUE(poly({{"1", 0, "0"}}).empty());
  // The lowest exponent, 3/2, is subtracted from each key: 3/2 becomes 0 and 5/2 becomes 1.
  EXPECT_EQ(text(strip_x_power(poly({{"3/2", 1, "1"}, {"5/2", 0, "-1"}}))), "1·x^0·y^1 + -1·x^1·y^0");
  const PuiseuxPoly f = poly({{"0", 2, "1"}, {"1", 0, "-1"}});
  EXPECT_EQ(strip_x_power(f), f);
  EXPECT_EQ(shift_y(f, BigRat()), f);
  EXPECT_EQ(text(shift_y(f, rat(1))), "1·x^0·y^0 + 2·x^0·y^1 + 1·x^0·y^2 + -1·x^1·y^0");
  // With y replaced by x^(1/2)·(1 + y), y^2 - x becomes x·(1 + y)^2 - x = x·(2y + y^2), and the
  // common x is then divided out.
  EXPECT_EQ(text(puiseux_substitute(f, rat(1, 2), rat(1))), "2·x^0·y^1 + 1·x^0·y^2");
  EXPECT_TRUE(shift_y(PuiseuxPoly(), rat(3)).empty());
}

TEST(PuiseuxPoly, DenseCoefficients) {
  EXPECT_TRUE(dense_coefficients({}).empty());
  EXPECT_EQ(test::text(dense_coefficients({{0, rat(1)}, {3, rat(2)}})), "[1, 0, 0, 2]");
  // Only terms with x exponent 0 survive, so -x is left out and the missing y^1 is filled with a
  // zero.
  EXPECT_EQ(test::text(y_polynomial_at_zero(poly({{"0", 2, "1"}, {"1", 0, "-1"}, {"0", 0, "5"}}))), "[5, 0, 1]");
  EXPECT_THROW(dense_coefficients({{1u << 23, rat(1)}}), LimitExceeded);
}

// f(x, x^s·(c + y)) = x^μ·g(x, y) at x = t^L (L clears every exponent's
// denominator), at random rational t and y; μ is the lowest exponent of the
// unstripped expansion.
BigRat evaluate(const PuiseuxPoly& f, const BigRat& t, uint64_t l, const BigRat& y) {
  BigRat sum;
  for (size_t i = 0; i < f.size(); ++i) {
    const BigRat& v = f.keys()[i].x_exponent;
    const BigRat scaled = v * BigRat::from_i64(static_cast<int64_t>(l));
    EXPECT_TRUE(scaled.is_integer());
    const int64_t e = scaled.numerator().to_i64();
    BigRat term = f.coefficients()[i] * BigRat::pow(y, f.keys()[i].y_degree);
    // Negative exponents go through the inverse of a positive power, so t must not be zero.
    term *= e >= 0 ? BigRat::pow(t, static_cast<uint64_t>(e)) : BigRat::pow(t, static_cast<uint64_t>(-e)).invert();
    sum += term;
  }
  return sum;
}

TEST(PuiseuxPoly, SubstitutionsAgreeWithEvaluation) {
  std::mt19937_64 rng(122);
  std::uniform_int_distribution<int> count(1, 6), num(-6, 6), den(1, 3), degree(0, 4);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE("seed 122, trial " + std::to_string(trial));
    std::vector<PuiseuxPoly::Entry> entries;
    for (int i = 0, n = count(rng); i < n; ++i) {
      // The absolute value keeps the x exponents nonnegative. Zero coefficients and repeated keys
      // can occur, so the collected f may be empty.
      entries.push_back({SupportPoint{BigRat(BigInt(std::abs(num(rng))), BigInt(den(rng))),
                                      static_cast<uint32_t>(degree(rng))},
                         BigRat(BigInt(num(rng)), BigInt(den(rng)))});
    }
    const PuiseuxPoly f = PuiseuxPoly::collect(RationalField{}, std::move(entries));
    const BigRat s(BigInt(1 + std::abs(num(rng))), BigInt(den(rng)));
    const BigRat c(BigInt(num(rng)), BigInt(den(rng)));
    const PuiseuxPoly g = puiseux_substitute(f, s, c);
    const PuiseuxPoly h = shift_y(f, c);
    // t is at least 2/3, which keeps it invertible; y may be zero or negative.
    const BigRat t(BigInt(2 + std::abs(num(rng))), BigInt(den(rng))), y(BigInt(num(rng)), BigInt(den(rng)));
    // Exponents v + s·j combine denominators of at most 3, so theirs divide 6 and hence 36.
    const uint64_t l = 36;  // clears every denominator that occurs
    // x^s is t^(36·s), for example t^18 for s = 1/2, so it stays rational.
    BigRat x_s = BigRat::pow(t, static_cast<uint64_t>((s * BigRat::from_i64(36)).numerator().to_i64()));
    EXPECT_EQ(evaluate(h, t, l, y), evaluate(f, t, l, y + c));
    const BigRat lhs = evaluate(f, t, l, x_s * (c + y));
    // An empty polynomial has no front key to inspect, so the check here is only that the value is
    // zero.
    if (f.empty() || g.empty()) {
      EXPECT_TRUE(lhs.is_zero());
      continue;
    }
    EXPECT_TRUE(g.keys().front().x_exponent.is_zero()) << text(g);
    // The unstripped form still carries x^μ, so it can be compared with lhs directly, without
    // working out μ.
    const PuiseuxPoly unstripped = expand_substitution(RationalField{}, f, s, c);
    EXPECT_EQ(strip_x_power(unstripped), g);
    EXPECT_EQ(evaluate(unstripped, t, l, y), lhs) << text(f);
  }
}

TEST(NewtonRecursion, Table) {
  struct Case {
    PuiseuxPoly f;
    const char* remaining;
    std::vector<std::string> branches;
  };
  // Branches have positive exponents only: y^2 + 2y - x has a second root near y = -2, which is
  // not followed. y^2 - 2x gives none because its leading coefficient would be the irrational √2.
  // The second argument bounds how far the exponents run: y - x - x^2 is cut after x at 1 and
  // comes out exact at 3.
  const std::vector<Case> cases = {
      {PuiseuxPoly(), "3", {"[] exact"}},
      {poly({{"0", 0, "0"}}), "3", {"[] exact"}},
      {poly({{"0", 1, "1"}}), "3", {"[] exact"}},
      {poly({{"0", 0, "1"}}), "3", {}},
      {poly({{"0", 2, "1"}, {"1", 0, "-1"}}), "3", {"[(1/2, 1)] exact", "[(1/2, -1)] exact"}},
      {poly({{"0", 1, "1"}, {"1", 0, "-1"}, {"2", 0, "-1"}}), "1", {"[(1, 1)] cut"}},
      {poly({{"0", 1, "1"}, {"1", 0, "-1"}, {"2", 0, "-1"}}), "3", {"[(1, 1), (2, 1)] exact"}},
      {poly({{"0", 2, "1"}, {"0", 1, "2"}, {"1", 0, "-1"}}), "3", {"[(1, 1/2), (2, -1/8), (3, 1/16)] cut"}},
      {poly({{"0", 2, "1"}, {"1", 0, "-2"}}), "3", {}},
      // Remaining 0: one-term branches, after the exact one of y | f.
      {poly({{"0", 3, "1"}, {"1", 1, "-1"}}), "0", {"[] exact", "[(1/2, 1)] cut", "[(1/2, -1)] cut"}},
      {poly({{"0", 1, "1"}, {"1", 0, "-1"}}), "-2", {"[(1, 1)] cut"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe_branches(newton_recursion(c.f, rat(c.remaining), 0)), c.branches) << text(c.f);
  }
}

// y·(1 − x) − x: y = x + x² + …, an edge at every level; calls at depths
// 0 … 64 each add a term, and the 66th call ends the branch.
TEST(NewtonRecursion, DepthLimitEndsABranchAfter65Terms) {
  const PuiseuxPoly f = poly({{"0", 1, "1"}, {"1", 1, "-1"}, {"1", 0, "-1"}});
  // The exponent bound of 1000 is far above the 65 exponents reached, so only the depth limit can
  // end the series.
  const std::vector<PuiseuxBranch> branches = newton_recursion(f, rat(1000), 0);
  // Fatal checks, because the lines after them index into the branch and its terms.
  ASSERT_EQ(branches.size(), 1u);
  EXPECT_FALSE(branches[0].exact);
  ASSERT_EQ(branches[0].terms.size(), 65u);
  for (size_t i = 0; i < 65; ++i) {
    EXPECT_EQ(branches[0].terms[i].exponent, BigRat::from_i64(static_cast<int64_t>(i) + 1));
    EXPECT_EQ(branches[0].terms[i].coefficient, rat(1));
  }
  // Starting at depth 64 leaves room for one term. Starting at 65 leaves none, yet the branch is
  // still returned, empty and marked as cut, rather than dropped.
  EXPECT_EQ(describe_branches(newton_recursion(f, rat(1000), 64)), (std::vector<std::string>{"[(1, 1)] cut"}));
  EXPECT_EQ(describe_branches(newton_recursion(f, rat(1000), 65)), (std::vector<std::string>{"[] cut"}));
}

// (1 + y)^100000 would be built by the first substitution of y^100000 − x.
TEST(NewtonRecursion, OutsizedSubstitutionIsRefused) {
  // The single edge has slope 1/100000, and its polynomial y^100000 - 1 has the rational roots 1
  // and -1, so the recursion does go on to substitute.
  const PuiseuxPoly f = poly({{"0", 100000, "1"}, {"1", 0, "-1"}});
  EXPECT_THROW(newton_recursion(f, rat(1), 0), LimitExceeded);
}

}  // namespace
}  // namespace quorvane
