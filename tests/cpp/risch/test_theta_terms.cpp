// An integrand taken apart by powers of a generator θ: fixed shapes, the
// decomposition checked by identity at random points, coefficients that
// must not hold θ, exponent caps and overflow, and shared DAGs.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "core/base/contract.hpp"
#include "core/risch/theta_terms.hpp"
#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

// Σ c_k·t^k against e with θ replaced by t, evaluated exactly at three
// random points (x, y and t rational); the number of points where e has a
// value.
int agreements_at_random_points(ExprPool& pool, std::mt19937_64& rng, ExprId e, ExprId theta, ExprId t, ExprId x,
                                ExprId y, const std::vector<std::pair<int64_t, ExprId>>& terms) {
  std::vector<ExprId> parts{pool.integer_i64(0)};
  for (const auto& [k, c] : terms) {
    EXPECT_FALSE(testing::occurs_in(pool, c, theta));
    parts.push_back(pool.mul({c, pool.pow(t, pool.integer_i64(k))}));
  }
  const ExprId rebuilt = pool.add(parts);
  const ExprId original = testing::replace_all(pool, e, theta, t);
  int checked = 0;
  for (int point = 0; point < 3; ++point) {
    std::map<ExprId, BigRat> at{{x, BigRat::from_i64(static_cast<int64_t>(rng() % 7) - 3)},
                                {y, BigRat(BigInt(static_cast<int64_t>(rng() % 11) - 5), BigInt(3))},
                                {t, BigRat(BigInt(static_cast<int64_t>(rng() % 9) + 1), BigInt(2))}};
    std::optional<BigRat> want = testing::exact_eval(pool, original, at);
    if (!want) continue;
    std::optional<BigRat> got = testing::exact_eval(pool, rebuilt, at);
    EXPECT_TRUE(got.has_value());
    if (got) { EXPECT_EQ(*got, *want); }
    ++checked;
  }
  return checked;
}

class ThetaTerms : public test::ExprFixture {
 protected:
  ExprId theta = pool.func("exp", {x});
  ExprId zero = pool.integer_i64(0);
  ExprId one = pool.integer_i64(1);
  ExprId tp(ExprId k) { return pool.pow(theta, k); }
  ExprId sum0(ExprId c) { return pool.add({zero, c}); }
};

TEST_F(ThetaTerms, PolyInThetaFixedShapes) {
  // 3θ^2 + xθ + 5: each slot the interned sum of 0 and its coefficient.
  const ExprId e = pool.add({pool.mul({n(3), tp(n(2))}), pool.mul({x, theta}), n(5)});
  EXPECT_EQ(*poly_in_theta(pool, e, theta), (std::vector<ExprId>{sum0(n(5)), sum0(x), sum0(n(3))}));
  EXPECT_EQ(*poly_in_theta(pool, theta, theta), (std::vector<ExprId>{zero, sum0(one)}));
  EXPECT_EQ(*poly_in_theta(pool, x, theta), (std::vector<ExprId>{sum0(x)}));
  EXPECT_EQ(*poly_in_theta(pool, tp(n(3)), theta), (std::vector<ExprId>{zero, zero, zero, sum0(one)}));
  // θ·θ^(−1)·x has no power of θ left: its coefficient x goes to slot 0.
  EXPECT_EQ(*poly_in_theta(pool, pool.mul({theta, tp(n(-1)), x}), theta), (std::vector<ExprId>{sum0(x)}));
  // A sum free of θ is one coefficient, not taken apart.
  const ExprId free_sum = pool.add({x, y});
  EXPECT_EQ(*poly_in_theta(pool, pool.add({free_sum, theta}), theta),
            (std::vector<ExprId>{sum0(free_sum), sum0(one)}));

  // A node free of θ, of any kind, is one coefficient.
  const ExprId pw = pool.piecewise({{pool.lt(x, zero), y}}, one);
  EXPECT_EQ(*poly_in_theta(pool, pool.add({pw, theta}), theta), (std::vector<ExprId>{sum0(pw), sum0(one)}));

  struct Absent {
    const char* what;
    ExprId e;
  };
  const Absent absent[] = {
      {"θ^(-1)", tp(n(-1))},
      {"x/θ", pool.mul({x, tp(n(-1))})},
      {"sin θ", pool.func("sin", {theta})},
      {"θ^(1/2)", tp(pool.rational_i32(1, 2))},
      {"(θ + 1)^2", pool.pow(pool.add({theta, one}), n(2))},
      // Coefficients must be free of θ: these are no polynomials in θ.
      {"θ·sin θ", pool.mul({theta, pool.func("sin", {theta})})},
      {"θ^(1/2)·θ", pool.mul({theta, tp(pool.rational_i32(1, 2))})},
      {"θ·(θ + 1)", pool.mul({theta, pool.add({theta, one})})},
      {"θ^(-2^64)·θ", pool.mul({theta, tp(big("-18446744073709551616"))})},
      // θ inside a Piecewise is seen: the Piecewise is no coefficient.
      {"Piecewise holding θ", pool.add({theta, pool.piecewise({{pool.lt(x, zero), theta}}, one)})},
  };
  for (const Absent& c : absent) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(poly_in_theta(pool, c.e, theta).has_value());
  }
}

TEST_F(ThetaTerms, DecomposeAddsIntoAnArrayWithAMultiplier) {
  std::vector<ExprId> coefficients;
  ASSERT_TRUE(decompose_in_theta(pool, pool.add({pool.mul({x, theta}), y}), theta, coefficients, n(2), 5));
  EXPECT_EQ(coefficients, (std::vector<ExprId>{pool.add({zero, pool.mul({n(2), y})}), sum0(pool.mul({x, n(2)}))}));
  // A failure leaves the array as it was, even when earlier terms fit.
  const std::vector<ExprId> before = coefficients;
  EXPECT_FALSE(decompose_in_theta(pool, pool.add({theta, pool.func("sin", {theta})}), theta, coefficients, one, 5));
  EXPECT_EQ(coefficients, before);
  EXPECT_FALSE(decompose_in_theta(pool, theta, theta, coefficients, one, 0));
  // The fuel bounds the nesting of sums: θ + (θ + (θ + …)) nested 20 deep
  // needs 21.
  ExprId nested = theta;
  for (int i = 0; i < 20; ++i) nested = pool.add({theta, nested});
  std::vector<ExprId> fresh;
  EXPECT_FALSE(decompose_in_theta(pool, nested, theta, fresh, one, 20));
  EXPECT_TRUE(fresh.empty());
  EXPECT_TRUE(decompose_in_theta(pool, nested, theta, fresh, one, 21));
  EXPECT_FALSE(poly_in_theta(pool, nested, theta).has_value());
}

TEST_F(ThetaTerms, ExponentsPastTheCapAreRefused) {
  // A power of θ is a slot of the coefficient array: beyond the dense degree
  // cap it is refused before the array grows, not allocated.
  for (ExprId e : {tp(n(int64_t(1) << 30)), pool.mul({x, tp(n(int64_t(1) << 31))}), tp(big("4294967295")),
                   tp(big("100000000000000000000")), pool.mul({theta, tp(big("100000000000000000000"))})}) {
    EXPECT_THROW(poly_in_theta(pool, e, theta), LimitExceeded);
  }
  // Exponent sums do not wrap: 2^62 + 2^62 overflows 64 bits.
  const ExprId half = tp(n(int64_t(1) << 62));
  EXPECT_FALSE(theta_monomial(pool, pool.mul({half, half}), theta).has_value());
  EXPECT_FALSE(theta_monomial(pool, pool.mul({half, half, x}), theta).has_value());
  const ExprId low = tp(n(INT64_MIN));
  EXPECT_FALSE(theta_monomial(pool, pool.mul({low, tp(n(-1))}), theta).has_value());
  // INT64_MIN on its own fits.
  EXPECT_EQ(theta_monomial(pool, pool.mul({low, x}), theta)->k, INT64_MIN);
}

TEST_F(ThetaTerms, MonomialsAndTheirSplit) {
  struct Case {
    const char* what;
    ExprId term;
    bool present;
    ExprId coefficient;
    int64_t k;
  };
  const Case cases[] = {
      {"θ", theta, true, one, 1},
      {"θ^-3", tp(n(-3)), true, one, -3},
      {"θ^0", tp(n(0)), true, one, 0},
      {"x·θ^2", pool.mul({x, tp(n(2))}), true, x, 2},
      {"x·y·θ", pool.mul({x, y, theta}), true, pool.mul({x, y}), 1},
      {"θ^(1/2)·θ keeps the root as coefficient", pool.mul({theta, tp(pool.rational_i32(1, 2))}), true,
       tp(pool.rational_i32(1, 2)), 1},
      {"x·y", pool.mul({x, y}), false, 0, 0},
      {"θ·θ^-1 (k = 0)", pool.mul({theta, tp(n(-1))}), false, 0, 0},
      {"θ^x", tp(x), false, 0, 0},
      {"θ^(2^64)", tp(big("18446744073709551616")), false, 0, 0},
      {"x·θ^(2^64)", pool.mul({x, tp(big("18446744073709551616"))}), false, 0, 0},
      {"θ + 1", pool.add({theta, one}), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ThetaTerm> m = theta_monomial(pool, c.term, theta);
    ASSERT_EQ(m.has_value(), c.present);
    if (m) {
      EXPECT_EQ(m->coefficient, c.coefficient);
      EXPECT_EQ(m->k, c.k);
    }
  }
  // x·θ^2 + θ + x: remainder x, the terms in stored order.
  const ExprId a = pool.mul({x, tp(n(2))});
  const ExprId e = pool.add({a, theta, x});
  const ExpTermSplit s = split_exp_terms(pool, e, theta);
  EXPECT_EQ(s.remainder, x);
  std::vector<std::pair<ExprId, int64_t>> got, want;
  for (const ThetaTerm& t : s.terms) got.emplace_back(t.coefficient, t.k);
  for (ExprId t : pool.node(e).as<AddNode>().terms) {
    if (t == a) want.emplace_back(x, 2);
    if (t == theta) want.emplace_back(one, 1);
  }
  EXPECT_EQ(got, want);
  // Two leftovers become one sum; a single monomial leaves 0; equal k stay apart.
  EXPECT_EQ(split_exp_terms(pool, pool.add({x, y, theta}), theta).remainder, pool.add({x, y}));
  const ExpTermSplit single = split_exp_terms(pool, tp(n(-3)), theta);
  EXPECT_EQ(single.remainder, zero);
  ASSERT_EQ(single.terms.size(), 1u);
  EXPECT_EQ(single.terms[0].k, -3);
  EXPECT_EQ(split_exp_terms(pool, x, theta).remainder, x);
  EXPECT_EQ(split_exp_terms(pool, pool.add({theta, pool.mul({n(2), theta})}), theta).terms.size(), 2u);
}

TEST_F(ThetaTerms, MonomialDegree) {
  struct Case {
    const char* what;
    ExprId e;
    std::optional<uint32_t> degree;
  };
  const Case cases[] = {
      {"x", x, 1},
      {"x^3·y", pool.mul({pool.pow(x, n(3)), y}), 3},
      {"x^2 + x^5", pool.add({pool.pow(x, n(2)), pool.pow(x, n(5))}), 5},
      {"y", y, 0},
      {"2^x", pool.pow(n(2), x), 0},
      {"x^0", pool.pow(x, n(0)), 0},
      {"x^(2^32 - 1)", pool.pow(x, big("4294967295")), 4294967295u},
      {"x·x^(2^32 - 1) passes 2^32 - 1", pool.mul({x, pool.pow(x, big("4294967295"))}), std::nullopt},
      {"x^(2^32)", pool.pow(x, big("4294967296")), std::nullopt},
      {"x^(1/2)", pool.pow(x, pool.rational_i32(1, 2)), std::nullopt},
      {"x^-1", pool.pow(x, n(-1)), std::nullopt},
      {"(x + 1)^2", pool.pow(pool.add({x, one}), n(2)), std::nullopt},
      {"sin x", pool.func("sin", {x}), std::nullopt},
      {"x + sin x", pool.add({x, pool.func("sin", {x})}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(monomial_degree(pool, c.e, x), c.degree);
  }
}

TEST_F(ThetaTerms, OneAndProductsByOne) {
  EXPECT_TRUE(is_one(pool, one));
  EXPECT_FALSE(is_one(pool, n(2)));
  EXPECT_FALSE(is_one(pool, pool.rational_i32(1, 2)));
  EXPECT_FALSE(is_one(pool, pool.float_(1.0, 53)));
  const uint32_t before = pool.len();
  EXPECT_EQ(mul_unless_one(pool, one, x), x);
  EXPECT_EQ(pool.len(), before);
  EXPECT_EQ(mul_unless_one(pool, y, x), pool.mul({x, y}));
  EXPECT_EQ(testing::contract_message([&] { is_one(pool, 1000000); }), testing::kOutOfRange);
}

// Σ c_i·θ^i equals e: θ is replaced by a symbol t in both and they are
// evaluated exactly at random points.
TEST_F(ThetaTerms, DecompositionHoldsAtRandomPoints) {
  const ExprId t = pool.symbol("t", Domain::Real);
  std::mt19937_64 rng(777);
  int checked = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE("seed 777, trial " + std::to_string(trial));
    const ExprId e = testing::random_expr(pool, rng, {x, theta, y}, 4);
    std::optional<std::vector<ExprId>> coefficients = poly_in_theta(pool, e, theta);
    if (!coefficients) continue;
    std::vector<std::pair<int64_t, ExprId>> terms;
    for (size_t i = 0; i < coefficients->size(); ++i) terms.emplace_back(static_cast<int64_t>(i), (*coefficients)[i]);
    checked += agreements_at_random_points(pool, rng, e, theta, t, x, y, terms);
  }
  EXPECT_GT(checked, 100);
}

// Sums that reuse the sum below twice, 19 deep: the tree has 2^19 leaves, the
// DAG 19 sums. The decomposition reads each sum once and makes a number of
// nodes in proportion to the DAG.
TEST_F(ThetaTerms, SharedSumsDecomposedOnce) {
  ExprId s = pool.add({pool.mul({x, theta}), pool.pow(theta, n(2)), y});
  for (int level = 0; level < 18; ++level) s = pool.add({s, s, pool.mul({n(level + 2), tp(n(3))})});
  const uint32_t before = pool.len();
  std::optional<std::vector<ExprId>> c = poly_in_theta(pool, s, theta);
  ASSERT_TRUE(c.has_value());
  ASSERT_EQ(c->size(), 4u);
  EXPECT_LT(pool.len() - before, 400u);
  // The value: slot 1 holds 2^18 copies of x; check it exactly at x = 1.
  const ExprId t = pool.symbol("t", Domain::Real);
  std::map<ExprId, BigRat> at{{x, BigRat::from_i64(1)}, {y, BigRat::from_i64(0)}, {t, BigRat::from_i64(1)}};
  EXPECT_EQ(*testing::exact_eval(pool, (*c)[1], at), BigRat::from_i64(1 << 18));
  EXPECT_EQ(*testing::exact_eval(pool, (*c)[2], at), BigRat::from_i64(1 << 18));

  // Products squared level by level: the degree of x^(2^k) without the tree.
  ExprId p = x;
  for (int level = 0; level < 31; ++level) p = pool.mul({p, p});
  EXPECT_EQ(monomial_degree(pool, p, x), uint32_t(1) << 31);
  for (int level = 0; level < 200; ++level) p = pool.mul({p, p});
  EXPECT_EQ(monomial_degree(pool, p, x), std::nullopt);
}

// The walks charge the caller's budget: a limit below the nodes they visit
// stops them (a stop is never taken for "no decomposition").
TEST_F(ThetaTerms, WalksChargeTheBudget) {
  ExprId s = pool.mul({x, y});
  for (int level = 0; level < 10; ++level) s = pool.add({s, pool.mul({n(level + 2), pool.pow(x, n(2)), s})});
  Budget ample;
  ASSERT_TRUE(monomial_degree(pool, s, x, &ample).has_value());
  Budget tight(3);
  EXPECT_THROW(monomial_degree(pool, s, x, &tight), LimitExceeded);
  ExprId sum = pool.add({pool.mul({x, theta}), y});
  for (int level = 0; level < 10; ++level) sum = pool.add({sum, pool.mul({n(level + 2), tp(n(2))}), sum});
  Budget tight_sum(2);
  EXPECT_THROW(poly_in_theta(pool, sum, theta, &tight_sum), LimitExceeded);
  Budget enough;
  EXPECT_TRUE(poly_in_theta(pool, sum, theta, &enough).has_value());
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

class LaurentTerms : public test::ExprFixture {
 protected:
  ExprId theta = pool.func("exp", {x});
  ExprId tp(int64_t k) { return pool.pow(theta, n(k)); }
  // The decomposition as (power, coefficient text).
  std::map<int64_t, std::string> shape(ExprId e) {
    std::map<int64_t, std::string> out;
    const std::optional<quorvane::LaurentTerms> terms = laurent_in_theta(pool, e, theta);
    if (!terms) return {{INT64_MIN, "absent"}};
    for (const auto& [k, c] : *terms) out.emplace(k, text(c));
    return out;
  }
};

TEST_F(LaurentTerms, FixedShapes) {
  using Shape = std::map<int64_t, std::string>;
  const Shape absent{{INT64_MIN, "absent"}};
  // Terms of one power are summed; products of sums are multiplied out.
  EXPECT_EQ(shape(add({mul({n(2), pw(x, n(2)), theta}), theta})), (Shape{{1, "(1 + (2 * x^2))"}}));
  EXPECT_EQ(shape(mul({add({x, theta}), add({n(1), pw(theta, n(-1))})})),
            (Shape{{-1, "x"}, {0, "(x + 1)"}, {1, "1"}}));
  // Nested products and powers of monomials, negative ones included.
  EXPECT_EQ(shape(mul({x, mul({n(3), tp(2)})})), (Shape{{2, "(x * 3)"}}));
  EXPECT_EQ(shape(pw(mul({x, theta}), n(-2))), (Shape{{-2, "x^-2"}}));
  EXPECT_EQ(shape(pw(add({theta, n(1)}), n(2))).size(), 3u);
  // Free of θ: one coefficient; zero: none.
  EXPECT_EQ(shape(pool.func("sin", {x})), (Shape{{0, "sin(x)"}}));
  EXPECT_EQ(shape(n(0)), Shape{});
  EXPECT_EQ(shape(add({theta, neg(theta)})).count(1), 1u);  // not simplified: the sum stays
  // θ inside a function, under a symbolic exponent, or a negative power of
  // a sum: no Laurent polynomial.
  EXPECT_EQ(shape(pool.func("sin", {theta})), absent);
  EXPECT_EQ(shape(pw(theta, x)), absent);
  EXPECT_EQ(shape(pw(theta, q(1, 2))), absent);
  EXPECT_EQ(shape(pw(add({theta, n(1)}), n(-1))), absent);
  // Exponents past 64 bits, powers of sums past their cap and expansions
  // past the term cap are refused.
  EXPECT_EQ(shape(pw(tp(INT64_MAX), n(2))), absent);
  EXPECT_EQ(shape(pw(add({theta, x}), n(65))), absent);
  EXPECT_EQ(laurent_in_theta(pool, pw(add({theta, x}), n(64)), theta)->size(), 65u);
  ExprId wide = n(0);
  for (int64_t k = 0; k < 80; ++k) wide = add({wide, tp(k * 80)});
  ExprId other = n(0);
  for (int64_t k = 0; k < 80; ++k) other = add({other, tp(k)});
  EXPECT_EQ(shape(mul({wide, other})), absent);  // 6400 powers
}

// Σ c_k·θ^k equals e: θ is replaced by a symbol t and both are evaluated
// exactly at random points.
TEST_F(LaurentTerms, DecompositionHoldsAtRandomPoints) {
  const ExprId t = pool.symbol("t", Domain::Real);
  std::mt19937_64 rng(4242);
  int checked = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE("seed 4242, trial " + std::to_string(trial));
    ExprId e = testing::random_expr(pool, rng, {x, theta, y}, 4);
    if (trial % 3 == 0) e = pool.mul({e, pool.pow(theta, n(-static_cast<int64_t>(trial % 4) - 1))});
    std::optional<quorvane::LaurentTerms> terms = laurent_in_theta(pool, e, theta);
    if (!terms) continue;
    checked += agreements_at_random_points(pool, rng, e, theta, t, x, y, {terms->begin(), terms->end()});
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace quorvane
