#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/kernel/pool.hpp"
#include "core/kernel/queries.hpp"
#include "tests/cpp/support/expr_fixture.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/resultant.hpp"
#include "core/poly/unipoly.hpp"
#include "tests/cpp/support/unipoly_fixtures.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

class ResultantTest : public test::ExprFixture {
 protected:
  ExprId uni(const std::vector<int64_t>& c) { return UniPoly(FlintPoly::from_i64_coeffs(c), x).to_expr(pool); }
  std::string in_x(ExprId e) { return MultiPoly::from_symbolic(e, {x}, pool).display_with_pool(pool); }
  std::vector<std::string> prs(ExprId p, ExprId q) {
    std::vector<std::string> out;
    for (ExprId e : subresultant_prs(pool, p, q, x).first) out.push_back(in_x(e));
    return out;
  }
};

// The Sylvester determinant of two univariate polynomials, by fraction-free
// elimination over GMP: independent of FLINT.
BigInt sylvester_resultant(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
  const size_t m = a.size() - 1, l = b.size() - 1, size = m + l;
  std::vector<std::vector<BigInt>> s(size, std::vector<BigInt>(size));
  for (size_t r = 0; r < l; ++r)
    for (size_t i = 0; i <= m; ++i) s[r][r + i] = BigInt(a[m - i]);
  for (size_t r = 0; r < m; ++r)
    for (size_t i = 0; i <= l; ++i) s[l + r][r + i] = BigInt(b[l - i]);
  BigInt prev(int64_t{1});
  int sign = 1;
  for (size_t k = 0; k + 1 < size; ++k) {
    if (s[k][k].is_zero()) {
      size_t p = k + 1;
      while (p < size && s[p][k].is_zero()) ++p;
      if (p == size) return BigInt();
      std::swap(s[k], s[p]);
      sign = -sign;
    }
    for (size_t i = k + 1; i < size; ++i) {
      for (size_t j = k + 1; j < size; ++j) {
        BigInt t1, t2;
        mpz_mul(t1.get_mutable(), s[i][j].get(), s[k][k].get());
        mpz_mul(t2.get_mutable(), s[i][k].get(), s[k][j].get());
        mpz_sub(t1.get_mutable(), t1.get(), t2.get());
        mpz_divexact(s[i][j].get_mutable(), t1.get(), prev.get());
      }
    }
    prev = s[k][k];
  }
  BigInt det = s[size - 1][size - 1];
  if (sign < 0) mpz_neg(det.get_mutable(), det.get());
  return det;
}

TEST_F(ResultantTest, KnownValues) {
  DerivedResult r = resultant(pool, add({pw(x, n(2)), pw(y, n(2)), n(-1)}), add({y, mul({n(-1), x})}), y);
  EXPECT_EQ(in_x(r.value), "-1 + 2x^2");
  ASSERT_EQ(r.log.size(), 1u);
  EXPECT_EQ(r.log.steps()[0].rule, "Resultant");
  EXPECT_EQ(r.log.steps()[0].after, r.value);
  EXPECT_EQ(resultant(pool, add({pw(x, n(2)), n(-1)}), add({x, n(-1)}), x).value, n(0));
  EXPECT_EQ(resultant(pool, add({pw(x, n(2)), n(1)}), add({x, n(-2)}), x).value, n(5));
  // The variable need not occur in either input.
  EXPECT_EQ(resultant(pool, n(3), n(4), y).value, n(1));
}

TEST_F(ResultantTest, ConversionFailuresCarryTheirCause) {
  ExprId bad = add({x, pool.rational(BigInt(1), BigInt(2))});
  try {
    resultant(pool, x, bad, x);
    FAIL() << "no error";
  } catch (const ResultantConversionError& e) {
    EXPECT_EQ(e.kind(), ResultantErrorKind::Conversion);
    EXPECT_STREQ(e.code(), "E-RES-001");
    EXPECT_EQ(e.cause().kind(), ConversionErrorKind::NonIntegerCoefficient);
    EXPECT_EQ(e.message().rfind("not a polynomial: ", 0), 0u);
  }
  EXPECT_THROW(subresultant_prs(pool, add({x, y}), x, x), ResultantConversionError);
}

TEST_F(ResultantTest, OutsizedEliminationsAreRefused) {
  ExprId big = add({pw(x, n(5000)), y});
  for (auto call : std::initializer_list<std::function<void()>>{
           [&] { resultant(pool, big, add({pw(x, n(3)), n(1)}), x); },
           [&] { subresultant_prs(pool, add({pw(x, n(5000)), n(1)}), add({x, n(1)}), x); }}) {
    try {
      call();
      ADD_FAILURE() << "expected the refusal";
    } catch (const ResultantError& e) {
      EXPECT_EQ(e.kind(), ResultantErrorKind::TooLarge);
    }
  }
}

// The resultant vanishes exactly when the two polynomials share a root, and
// equals the Sylvester determinant.
TEST_F(ResultantTest, AgreesWithSylvesterAndDetectsCommonFactors) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 30; ++round) {
    UniPoly a = test::random_poly(rng, 1 + round % 5, 30), b = test::random_poly(rng, 1 + round % 4, 30);
    ExprId pa = UniPoly(a.poly(), x).to_expr(pool), pb = UniPoly(b.poly(), x).to_expr(pool);
    ExprId value = resultant(pool, pa, pb, x).value;
    BigInt want = sylvester_resultant(a.coefficients_i64(), b.coefficients_i64());
    EXPECT_EQ(value, pool.integer(want)) << "round " << round;
    // A constructed common factor (x - c) makes it vanish.
    UniPoly common = test::poly({-(round % 7) - 1, 1});
    ExprId ca = UniPoly(UniPoly::mul(common, a).poly(), x).to_expr(pool);
    ExprId cb = UniPoly(UniPoly::mul(common, b).poly(), x).to_expr(pool);
    EXPECT_EQ(resultant(pool, ca, cb, x).value, n(0));
    // The last element of the subresultant sequence is the resultant up to sign.
    auto seq = subresultant_prs(pool, pa, pb, x).first;
    if (!want.is_zero()) {
      BigInt last = *integer_value(pool, seq.back());
      mpz_abs(last.get_mutable(), last.get());
      mpz_abs(want.get_mutable(), want.get());
      EXPECT_EQ(last, want) << "round " << round;
    }
  }
}

TEST_F(ResultantTest, SubresultantSequences) {
  auto classic = prs(uni({-5, 2, 8, -3, -3, 0, 1, 0, 1}), uni({21, -9, -4, 0, 5, 0, 3}));
  ASSERT_EQ(classic.size(), 6u);
  EXPECT_EQ(classic[2], "9 - 3x^2 + 15x^4");
  EXPECT_EQ(classic[3], "-245 + 125x + 65x^2");
  EXPECT_EQ(prs(uni({1, 2, 3}), uni({2, 0, 1})),
            (std::vector<std::string>{"1 + 2x + 3x^2", "2 + x^2", "5 - 2x", "33"}));
  EXPECT_EQ(prs(add({x, n(-1)}), add({pw(x, n(2)), n(-1)})), (std::vector<std::string>{"-1 + x^2", "-1 + x"}));
  EXPECT_EQ(prs(n(0), n(0)), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(prs(add({x, n(1)}), n(0)), (std::vector<std::string>{"1 + x", "0"}));
  EXPECT_EQ(prs(add({x, n(1)}), n(3)), (std::vector<std::string>{"1 + x", "3"}));
  auto log = subresultant_prs(pool, add({x, n(1)}), n(3), x).second;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.steps()[0].rule, "SubresultantPRS");
}

// Ctrl-C reaches the eliminations, the multivariate conversion and the
// factorisation: each hands its budget on, and one that never stops changes
// nothing.
TEST_F(ResultantTest, EveryEntryPointPollsItsBudgetAndKeepsItsResult) {
  const ExprId p = add({pw(x, n(3)), mul({n(-2), x, y}), n(5)});
  const ExprId q = add({pw(x, n(2)), mul({n(3), y}), n(-1)});
  const ExprId p1 = uni({-6, 11, -6, 1}), q1 = uni({1, 0, 1});
  struct Case {
    const char* entry;
    std::function<std::string(Budget*)> call;
  };
  const Case cases[] = {
      {"resultant",
       [&](Budget* b) {
         return MultiPoly::from_symbolic(resultant(pool, p, q, x, b).value, {y}, pool).display_with_pool(pool);
       }},
      {"subresultant_prs", [&](Budget* b) { return in_x(subresultant_prs(pool, p1, q1, x, b).first.back()); }},
      {"MultiPoly::from_symbolic",
       [&](Budget* b) { return MultiPoly::from_symbolic(p, {x, y}, pool, b).display_with_pool(pool); }},
      {"MultiPoly::factor_z",
       [&](Budget* b) {
         return std::to_string(MultiPoly::from_symbolic(p, {x, y}, pool).factor_z(b).factors.size());
       }},
      {"poly_normal", [&](Budget* b) { return in_x(poly_normal(q1, {x}, pool, b)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    testing::expect_budget_handed_on(c.call);
  }
}

}  // namespace
}  // namespace quorvane
