// Integer models of rational polynomials: denominators cleared (fixed cases
// and the identity L·p / L = p on random polynomials), squarefree parts
// (against the distinct factors of FLINT's factorisation), and the
// factorisation over Q (factors multiplied back, raised to their
// multiplicities, give the monic polynomial).
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <vector>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/factor_q.hpp"
#include "core/algebra/squarefree.hpp"
#include "core/base/polled_call.hpp"
#include "core/flint/integer.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane {
namespace {

using namespace test;

std::vector<std::string> texts(const std::vector<BigInt>& v) {
  std::vector<std::string> out;
  for (const BigInt& x : v) out.push_back(x.to_string());
  return out;
}

TEST(ClearDenominators, FixedCases) {
  using S = std::vector<std::string>;
  EXPECT_EQ(denominator_lcm(qp({"1/4", "5", "-7/6"})), BigInt(12));
  EXPECT_EQ(denominator_lcm(QPoly{}), BigInt(1));
  EXPECT_EQ(texts(integer_multiple(qp({"1/4", "0", "-7/6"}))), (S{"3", "0", "-14"}));
  EXPECT_EQ(texts(*primitive_integer_multiple(qp({"-2", "-4", "0"}))), (S{"-1", "-2"}));
  EXPECT_FALSE(primitive_integer_multiple(qp({"0", "0"})).has_value());
  const std::optional<ClearedPolynomial> c = clear_denominators(qp({"0", "0", "1/2", "-1/3", "0"}));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->low_degree, 2u);
  EXPECT_EQ(texts(c->coefficients), (S{"3", "-2"}));
  EXPECT_FALSE(clear_denominators(qp({"0"})).has_value());
  const ClearedRows rows = clear_row_denominators({qp({"1/2", "1/3"}), qp({"2", "0"}), {}});
  EXPECT_EQ(texts(rows.multipliers), (S{"6", "1", "1"}));
  EXPECT_EQ(texts(rows.rows[0]), (S{"3", "2"}));
  EXPECT_TRUE(rows.rows[2].empty());
}

// L·p has integer coefficients and gives p back over L; the primitive model is
// a rational multiple of p with coprime integer coefficients and p's sign.
TEST(ClearDenominators, RandomPolynomialsComeBack) {
  RandomRationals r(99);
  for (int trial = 0; trial < 200; ++trial) {
    const QPoly p = r.poly(static_cast<int>(r.rng()() % 6), 30);
    SCOPED_TRACE(qpoly_text(p));
    const BigInt l = denominator_lcm(p);
    const std::vector<BigInt> m = integer_multiple(p);
    ASSERT_EQ(m.size(), p.size());
    for (size_t i = 0; i < p.size(); ++i) {
      EXPECT_EQ(BigInt::tdiv(l, p[i].denominator()) * p[i].denominator(), l);
      EXPECT_EQ(BigRat(m[i], l), p[i]);
    }
    const std::vector<BigInt> prim = *primitive_integer_multiple(p);
    BigInt g;
    for (const BigInt& x : prim) g = BigInt::gcd(g, x);
    EXPECT_EQ(g, BigInt(1));
    EXPECT_EQ(prim.back().sign(), p.back().sign());
    const BigRat ratio = BigRat(prim.back()) / p.back();
    for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(BigRat(prim[i]), p[i] * ratio);
  }
}

FlintPoly zpoly(std::vector<int64_t> c) {
  std::vector<BigInt> v;
  for (int64_t x : c) v.emplace_back(x);
  return FlintPoly::from_integer_coeffs(v);
}

TEST(Squarefree, FixedCases) {
  struct Case {
    std::vector<int64_t> p, part;
  } cases[] = {
      {{2, 2}, {2, 2}},               // squarefree: unchanged, content kept
      {{0, 0, 4}, {0, 1}},            // 4x^2 over gcd 4x
      {{1, -2, 1}, {-1, 1}},          // (x − 1)^2
      {{7}, {7}},                     // constants unchanged
      {{}, {}},                       // zero
      {{-2, 0, 2}, {-2, 0, 2}},       // 2(x^2 − 1), squarefree
      {{0, -1, 0, 1}, {0, -1, 0, 1}}, // x^3 − x
  };
  for (const Case& c : cases) {
    EXPECT_EQ(squarefree_part(zpoly(c.p)), zpoly(c.part)) << zpoly(c.p).to_string();
    EXPECT_EQ(is_squarefree(zpoly(c.p)), c.p == c.part) << zpoly(c.p).to_string();
  }
  EXPECT_EQ(squarefree_primitive_part(zpoly({2, 2})), zpoly({1, 1}));
  EXPECT_EQ(squarefree_primitive_part(zpoly({-4, 0, 4})), zpoly({-1, 0, 1}));
  EXPECT_EQ(squarefree_primitive_part(zpoly({-3})), zpoly({1}));
}

// Products of random factors raised to random powers: the squarefree part is
// the product of FLINT's distinct irreducible factors up to a constant, and
// the monic factors over Q multiply back to the monic polynomial.
TEST(FactorOverQ, ProductsComeBack) {
  std::mt19937_64 rng(5);
  for (int trial = 0; trial < 120; ++trial) {
    SCOPED_TRACE("seed 5, trial " + std::to_string(trial));
    const QPoly p = random_factor_product(rng, qp({"3/5"}), 6, 3, 3);
    QPoly product = qpoly_one();
    FlintPoly distinct = zpoly({1});
    for (const MonicFactor& f : monic_factors_over_q(p)) {
      EXPECT_EQ(f.coefficients.back(), BigRat::from_i64(1));
      for (uint32_t e = 0; e < f.multiplicity; ++e) product = qpoly_mul(product, f.coefficients);
      distinct = distinct * *to_flint_integer_poly(f.coefficients);
    }
    EXPECT_EQ(qpoly_text(product), qpoly_text(qpoly_monic(p)));
    const FlintPoly sq = squarefree_primitive_part(*to_flint_integer_poly(p));
    EXPECT_EQ(sq, distinct.primitive_part()) << qpoly_text(p);
  }
  EXPECT_FALSE(factor_over_q(QPoly{}).has_value());
  EXPECT_TRUE(monic_factors_over_q(qp({"5"})).empty());
  // The budget's poll is asked before FLINT is called.
  Budget stop(Budget::kUnlimited, [](void*) { return true; }, nullptr);
  EXPECT_THROW(factor_over_q(qp_int({-1, 0, 1}), &stop), Interrupted);
}

// Sixty linear and twenty quadratic factors of 200-bit coefficients: a
// polynomial of degree 100 FLINT factors in one call of about two seconds
// (an eliminant of the homotopy's exact route is such a polynomial).
FlintPoly many_factor_product() {
  std::mt19937_64 rng(81);
  const auto coefficient = [&rng] {
    BigInt c(int64_t{1});
    for (int word = 0; word < 3; ++word) c = c * BigInt::from_u64(rng()) + BigInt::from_u64(rng() % 255 + 1);
    return rng() % 2 == 0 ? c : -c;
  };
  FlintPoly p = zpoly({1});
  for (int k = 0; k < 80; ++k) {
    std::vector<BigInt> factor;
    for (int i = 0; i < (k < 60 ? 2 : 3); ++i) factor.push_back(coefficient());
    p = p * FlintPoly::from_integer_coeffs(factor);
  }
  return p;
}

// Answers "stop" from a moment on.
struct StopAfter {
  std::chrono::steady_clock::time_point at;
  static bool poll(void* self) { return std::chrono::steady_clock::now() >= static_cast<StopAfter*>(self)->at; }
};

TEST(FactorOverQ, ALargeFactorisationHearsAStopAndGivesFlintsFactors) {
  const FlintPoly p = many_factor_product();
  const std::optional<FlintPoly::Factored> in_place = p.factor();
  ASSERT_TRUE(in_place.has_value());
  // On the helper thread: FLINT's factors, in its order, and its content.
  PolledHelper helper;
  StopAfter never{std::chrono::steady_clock::time_point::max()};
  Budget patient(Budget::kUnlimited, &StopAfter::poll, &never);
  patient.set_helper(&helper);
  const std::optional<FlintPoly::Factored> heard = factor_integer_poly(p, &patient);
  ASSERT_TRUE(heard.has_value());
  EXPECT_EQ(heard->content, in_place->content);
  ASSERT_EQ(heard->factors.size(), in_place->factors.size());
  for (size_t i = 0; i < heard->factors.size(); ++i) {
    EXPECT_EQ(heard->factors[i].first, in_place->factors[i].first);
    EXPECT_EQ(heard->factors[i].second, in_place->factors[i].second);
  }
  // A stop 50 ms in ends the call within moments, not when FLINT returns
  // (it ran on, deaf, for the whole factorisation).
  const auto start = std::chrono::steady_clock::now();
  StopAfter soon{start + std::chrono::milliseconds(50)};
  Budget stopped(Budget::kUnlimited, &StopAfter::poll, &soon);
  stopped.set_helper(&helper);
  EXPECT_THROW(factor_integer_poly(p, &stopped), Interrupted);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 1.0);
}

}  // namespace
}  // namespace quorvane
