// Rational roots and divisor lists: fixed tables; the candidate scan against
// the factorisation route on random polynomials (same roots, same order);
// roots that only arbitrary precision holds; and the caps on outsized
// arguments.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/algebra/qpoly.hpp"
#include "core/algebra/rational_roots.hpp"
#include "core/base/contract.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane {
namespace {

using namespace test;

std::string text(const BigRat& q) {
  std::string s = q.numerator().to_string();
  if (!q.is_integer()) s += "/" + q.denominator().to_string();
  return s;
}

std::string text(const QPoly& p) { return qpoly_text(p); }

std::vector<std::string> texts(const std::vector<BigRat>& roots) {
  std::vector<std::string> out;
  for (const BigRat& r : roots) out.push_back(text(r));
  return out;
}

std::vector<std::string> texts(const std::vector<BigInt>& values) {
  std::vector<std::string> out;
  for (const BigInt& v : values) out.push_back(v.to_string());
  return out;
}

TEST(RationalRoots, Table) {
  struct Case {
    std::vector<std::string> coeffs;
    std::vector<std::string> roots;
  };
  const std::vector<Case> cases = {
      {{"0", "0"}, {}},
      {{}, {}},
      {{"0", "1"}, {"0"}},
      {{"-1", "0", "1"}, {"1", "-1"}},
      {{"2", "-3", "1"}, {"1", "2"}},
      {{"0", "0", "-4", "0", "1"}, {"0", "2", "-2"}},
      {{"1/2", "1"}, {"-1/2"}},
      {{"5"}, {}},
      {{"1", "-2", "1"}, {"1"}},
      {{"0", "0", "3"}, {"0"}},
      // 2y − 12: the candidate 12/2 comes before 6/1, so 6 is found there.
      {{"-12", "2", "0"}, {"6"}},
      // (3y − 2)(2y + 3) = 6y² + 5y − 6: candidates by p in 1, 6, 2, 3.
      {{"-6", "5", "6"}, {"2/3", "-3/2"}},
  };
  for (const Case& c : cases) {
    const QPoly p = qp(c.coeffs);
    EXPECT_EQ(texts(rational_roots(p)), c.roots) << text(p);
    EXPECT_EQ(texts(rational_roots_by_scan(p)), c.roots) << text(p);
    EXPECT_EQ(texts(rational_roots_by_factoring(p)), c.roots) << text(p);
  }
}

// Polynomials k·Π(b·y − a)·(irreducible quadratic): contents and repeated
// roots make the first candidate of a root a·g/(b·g) with g > 1 as often as
// a/b, so the factorisation route must find the scan's order without it.
TEST(RationalRoots, FactoringAgreesWithTheScan) {
  std::mt19937_64 rng(18);
  std::uniform_int_distribution<int64_t> small(-12, 12), count(0, 4), content(1, 30);
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE("seed 18, trial " + std::to_string(trial));
    QPoly p = qp_int({content(rng)});
    std::set<std::string> expected;
    const int linear = static_cast<int>(count(rng));
    for (int i = 0; i < linear; ++i) {
      int64_t a = small(rng), b = small(rng);
      if (b == 0) b = 1;
      p = qpoly_mul(p, qp_int({-a, b}));
      expected.insert(text(BigRat(BigInt(a), BigInt(b))));
    }
    if (trial % 2 == 0) p = qpoly_mul(p, qp_int({small(rng) == 0 ? 1 : 2, 0, 1}));
    if (trial % 5 == 0) p = qpoly_mul(p, qp({"1/3"}));
    const std::vector<BigRat> scanned = rational_roots_by_scan(p);
    EXPECT_EQ(texts(rational_roots_by_factoring(p)), texts(scanned)) << text(p);
    EXPECT_EQ(texts(rational_roots(p)), texts(scanned)) << text(p);
    std::vector<std::string> found = texts(scanned);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected) << text(p);
    for (const BigRat& r : scanned) {
      BigRat value;
      for (size_t i = p.size(); i-- > 0;) value = value * r + p[i];
      EXPECT_TRUE(value.is_zero()) << text(p) << " at " << text(r);
    }
  }
}

// A 40-digit constant term: the roots come from FLINT's linear factors (a scan
// of its divisors would never end), in the candidate order, which puts the
// root of the smaller prime first whichever it is.
TEST(RationalRoots, FortyDigitConstantTerm) {
  const BigInt p = *BigInt::from_string("100000000000000000039");
  const BigInt q = *BigInt::from_string("100000000000000000129");
  auto roots_of = [](const BigInt& u, const BigInt& v) {
    // (y − u)(3y + v)(y² + 1)
    QPoly a{BigRat(BigInt(0) - u), BigRat::from_i64(1)};
    QPoly b{BigRat(v), BigRat::from_i64(3)};
    return texts(rational_roots(qpoly_mul(qpoly_mul(a, b), qp_int({1, 0, 1}))));
  };
  const std::string third = "-" + q.to_string() + "/3";
  EXPECT_EQ(roots_of(p, q), (std::vector<std::string>{p.to_string(), third}));
  EXPECT_EQ(roots_of(q, p), (std::vector<std::string>{"-" + p.to_string() + "/3", q.to_string()}));
}

TEST(PositiveDivisors, Table) {
  struct Case {
    int64_t n;
    std::vector<std::string> divisors;
  };
  const std::vector<Case> cases = {
      {0, {"1"}}, {1, {"1"}}, {-12, {"1", "12", "2", "6", "3", "4"}}, {16, {"1", "16", "2", "8", "4"}}, {-7, {"1", "7"}},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(positive_divisors(BigInt(c.n))), c.divisors) << c.n;
}

// Numbers from 2^16 on are factored; their lists keep the scan's order.
TEST(PositiveDivisors, FactoredListsKeepTheScanOrder) {
  for (uint64_t m : {uint64_t(1) << 16, uint64_t(65537), uint64_t(720720), uint64_t(1) << 40, uint64_t(3) << 40,
                     uint64_t(7420738134810), uint64_t(1099511627791)}) {
    std::vector<std::string> expected;
    for (uint64_t d = 1; d * d <= m; ++d) {
      if (m % d != 0) continue;
      expected.push_back(std::to_string(d));
      if (d * d != m) expected.push_back(std::to_string(m / d));
    }
    EXPECT_EQ(texts(positive_divisors(BigInt::from_u64(m))), expected) << m;
  }
  const BigInt p = *BigInt::from_string("100000000000000000039");
  const BigInt q = *BigInt::from_string("100000000000000000129");
  EXPECT_EQ(texts(positive_divisors(p * q)),
            (std::vector<std::string>{"1", (p * q).to_string(), p.to_string(), q.to_string()}));
}

TEST(PositiveDivisors, OutsizedArgumentsAreRefused) {
  EXPECT_THROW(positive_divisors(BigInt::pow(BigInt(3), 110)), LimitExceeded);
  // The first 21 primes: 2^21 divisors.
  BigInt primorial(1);
  for (int64_t prime : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73}) {
    primorial *= BigInt(prime);
  }
  EXPECT_THROW(positive_divisors(primorial), LimitExceeded);
}

}  // namespace
}  // namespace quorvane
