// Sparse gcd: the documented cases, the faults of an unscaled or unchecked
// image (leading coefficients, unlucky primes, contents), and agreement with
// FLINT's dense gcd on random products.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/errors/area_error.hpp"
#include "core/algebra/prime_stream.hpp"
#include "core/sparse/sparse_gcd.hpp"
#include "core/sparse/tail_evaluator.hpp"
#include "tests/cpp/support/multipoly_fixtures.hpp"

namespace quorvane {
namespace {

const std::vector<ExprId> kXY{1, 2};

MultiPoly poly(const std::vector<ExprId>& vars, std::vector<std::pair<ExponentKey, int64_t>> terms) {
  std::vector<std::pair<ExponentKey, BigInt>> list;
  for (auto& [k, c] : terms) list.emplace_back(k, BigInt(c));
  return MultiPoly::from_terms(vars, list);
}

MultiPoly dense_gcd(const MultiPoly& a, const MultiPoly& b) {
  MultiPoly g = *MultiPoly::gcd(a, b);
  if (g.leading_sign() < 0) g = MultiPoly::neg(g);
  return g.primitive_part();
}

TEST(SparseGcd, DocumentedCases) {
  // (x - 1)(x + y) and (x + 1)(x + y) give x + y.
  const MultiPoly xy = poly(kXY, {{{1}, 1}, {{0, 1}, 1}});
  const MultiPoly f = MultiPoly::mul(poly(kXY, {{{1}, 1}, {{}, -1}}), xy);
  const MultiPoly g = MultiPoly::mul(poly(kXY, {{{1}, 1}, {{}, 1}}), xy);
  EXPECT_EQ(gcd_sparse(f, g, 4, 3, 0), xy);
  // A zero input returns the other unchanged, not normalised.
  const MultiPoly neg = poly(kXY, {{{1}, -4}, {{}, -2}});
  EXPECT_EQ(gcd_sparse(MultiPoly(kXY), neg, 4, 3, 0), neg);
  EXPECT_EQ(gcd_sparse(neg, MultiPoly(kXY), 4, 3, 0), neg);
  EXPECT_TRUE(gcd_sparse(MultiPoly(kXY), MultiPoly(kXY), 4, 3, 0).is_zero());
}

TEST(SparseGcd, IncompatibleVariables) {
  const MultiPoly a = poly(kXY, {{{1}, 1}});
  for (const std::vector<ExprId>& other : {std::vector<ExprId>{2, 1}, std::vector<ExprId>{1}}) {
    try {
      gcd_sparse(a, poly(other, {{{1}, 1}}), 4, 3, 0);
      FAIL() << "no error";
    } catch (const SparseGcdError& e) {
      EXPECT_EQ(e.kind(), SparseGcdErrorKind::IncompatibleVariables);
      EXPECT_STREQ(e.code(), "E-INTERP-010");
    }
  }
}

// Monic images lose a non-unit leading coefficient unless they are scaled.
TEST(SparseGcd, NonMonicGcdsAreFound) {
  const std::vector<ExprId> x{1};
  const MultiPoly two_x_plus_1 = poly(x, {{{1}, 2}, {{}, 1}});
  const MultiPoly f = MultiPoly::mul(two_x_plus_1, poly(x, {{{1}, 1}, {{}, 1}}));
  const MultiPoly g = MultiPoly::mul(two_x_plus_1, poly(x, {{{1}, 1}, {{}, -1}}));
  EXPECT_EQ(gcd_sparse(f, g, 4, 3, 0), two_x_plus_1);
  // Leading coefficient y + 3 in x: (y + 3) x + 1 times two cofactors.
  const MultiPoly h = poly(kXY, {{{1, 1}, 1}, {{1}, 3}, {{}, 1}});
  const MultiPoly a = MultiPoly::mul(h, poly(kXY, {{{2}, 1}, {{0, 1}, 1}}));
  const MultiPoly b = MultiPoly::mul(h, poly(kXY, {{{1}, 5}, {{0, 2}, -1}}));
  EXPECT_EQ(gcd_sparse(a, b, 4, 3, 0), h);
}

// The coefficient interpolation's own points are small integers (1 ... D + 1
// on its dense path): a leading coefficient y - 1 vanishes at one of them
// for every prime unless the points are moved per prime.
TEST(SparseGcd, LeadingCoefficientZeroAtASmallIntegerIsNoObstacle) {
  const MultiPoly h = poly(kXY, {{{1, 1}, 1}, {{1}, -1}, {{}, 1}});  // (y - 1) x + 1
  const MultiPoly f = MultiPoly::mul(h, poly(kXY, {{{1}, 1}, {{}, 1}}));
  const MultiPoly g = MultiPoly::mul(h, poly(kXY, {{{1}, 1}, {{}, -1}}));
  for (uint64_t seed : {0, 1, 7}) EXPECT_EQ(gcd_sparse(f, g, 4, 4, seed), h) << seed;
}

TEST(SparseGcd, ContentsInTheFirstVariableAreKept) {
  // y (x + 1) and y (x - 1): the gcd is y, invisible to monic images in x.
  const MultiPoly y = poly(kXY, {{{0, 1}, 1}});
  const MultiPoly f = MultiPoly::mul(y, poly(kXY, {{{1}, 1}, {{}, 1}}));
  const MultiPoly g = MultiPoly::mul(y, poly(kXY, {{{1}, 1}, {{}, -1}}));
  EXPECT_EQ(gcd_sparse(f, g, 4, 3, 0), y);
  // Coprime inputs give 1; integer contents are dropped.
  EXPECT_TRUE(gcd_sparse(MultiPoly::mul(poly(kXY, {{{}, 6}}), f), poly(kXY, {{{1}, 4}, {{}, 2}}), 4, 3, 0)
                  .is_constant_value(1));
}

TEST(SparseGcd, AgreesWithFlintOnRandomProducts) {
  std::mt19937_64 rng(23);
  for (size_t nvars : {1u, 2u, 3u, 5u}) {
    std::vector<ExprId> vars;
    for (size_t i = 0; i < nvars; ++i) vars.push_back(static_cast<ExprId>(10 + i));
    for (int trial = 0; trial < 6; ++trial) {
      const MultiPoly g = test::random_multipoly(rng, vars, 4 + trial, 4, 30);
      const MultiPoly a = test::random_multipoly(rng, vars, 5, 4, 30);
      const MultiPoly b = test::random_multipoly(rng, vars, 5, 4, 30);
      if (g.is_zero() || a.is_zero() || b.is_zero()) continue;
      const MultiPoly f1 = MultiPoly::mul(g, a), f2 = MultiPoly::mul(g, b);
      const MultiPoly want = dense_gcd(f1, f2);
      const uint64_t t = want.term_count() + 2;
      EXPECT_EQ(gcd_sparse(f1, f2, t, 12, static_cast<uint64_t>(trial)), want)
          << "vars " << nvars << " trial " << trial << "\n  g = " << g.to_string();
    }
  }
}

// Sparse inputs of high degree, the shape the method is for: the check by
// exact division once refused them (the quotient's degree box passed the
// size caps), so no answer came back at all.
TEST(SparseGcd, SparseInputsOfHighDegree) {
  std::mt19937_64 rng(200);
  const std::vector<ExprId> vars{10, 11, 12, 13};
  for (int trial = 0; trial < 2; ++trial) {
    const MultiPoly g = test::random_multipoly(rng, vars, 4, 150, 30);
    const MultiPoly a = test::random_multipoly(rng, vars, 4, 150, 30);
    const MultiPoly b = test::random_multipoly(rng, vars, 4, 150, 30);
    if (g.is_zero() || a.is_zero() || b.is_zero()) continue;
    const MultiPoly f1 = MultiPoly::mul(g, a), f2 = MultiPoly::mul(g, b);
    EXPECT_EQ(gcd_sparse(f1, f2, 6, 150, static_cast<uint64_t>(trial)), dense_gcd(f1, f2)) << "trial " << trial;
  }
}

TEST(SparseGcd, ResultIsPrimitiveWithPositiveGreatestTerm) {
  const MultiPoly h = poly(kXY, {{{1}, -3}, {{0, 2}, 6}, {{}, 9}});  // -3x + 6y^2 + 9
  const MultiPoly f = MultiPoly::mul(h, poly(kXY, {{{1}, 1}, {{}, 2}}));
  const MultiPoly g = MultiPoly::mul(h, poly(kXY, {{{0, 1}, 1}, {{}, 7}}));
  const MultiPoly r = gcd_sparse(f, g, 4, 4, 0);
  EXPECT_EQ(r, poly(kXY, {{{1}, 1}, {{0, 2}, -2}, {{}, -3}}));
  EXPECT_GT(r.leading_sign(), 0);
  EXPECT_EQ(r.integer_content(), BigInt(1));
}

TEST(SparseGcd, TooSmallBoundsFailWithAnInterpolationError) {
  // A gcd whose coefficient in x^0 has 30 terms, under a term bound of 1.
  std::mt19937_64 rng(4);
  const std::vector<ExprId> vars{1, 2, 3};
  MultiPoly g = MultiPoly::add(test::random_multipoly(rng, vars, 30, 6, 50), poly(vars, {{{3}, 1}}));
  const MultiPoly f1 = MultiPoly::mul(g, poly(vars, {{{1}, 1}, {{0, 0, 1}, 1}}));
  const MultiPoly f2 = MultiPoly::mul(g, poly(vars, {{{1}, 1}, {{0, 1}, 1}}));
  try {
    const MultiPoly r = gcd_sparse(f1, f2, 1, 1, 0);
    // Whatever comes back has been checked by division.
    EXPECT_TRUE(MultiPoly::divides(f1, r).has_value());
  } catch (const SparseGcdError& e) {
    EXPECT_EQ(e.kind(), SparseGcdErrorKind::Interp);
  }
}

// The runs along the powers of an anchor, and the part of each term kept
// from one run to the next, against the point-by-point evaluation at the
// scaled point: for a prime where sums are reduced lazily, one above 2^32
// and one near 2^62, every anchor length, and runs that alternate between
// two tails (the kept part must follow) or read a point too short.
TEST(TailEvaluator, RunsAgreeWithPointEvaluation) {
  const std::vector<uint64_t> primes = {PrimeStream::upward(uint64_t{1} << 24).next(),
                                        PrimeStream::upward(uint64_t{1} << 32).next(),
                                        PrimeStream::downward(uint64_t{1} << 62).next()};
  const std::vector<ExprId> vars{1, 2, 3, 4, 5};
  std::mt19937_64 rng(451);
  for (const uint64_t p : primes) {
    SCOPED_TRACE(p);
    const PrimeField f{p};
    MultiPolyFp poly;
    poly.vars = vars;
    poly.modulus = p;
    for (int t = 0; t < 40; ++t) {
      ExponentKey key;
      for (size_t i = 0; i < vars.size(); ++i) key.push_back(static_cast<uint32_t>(rng() % 6));
      poly.terms[trim_exponent_key(std::move(key))] = 1 + rng() % (p - 1);
    }
    const std::vector<uint64_t> scale = {1 + rng() % (p - 1), 1 + rng() % (p - 1), 1 + rng() % (p - 1)};
    const TailEvaluator eval(poly, scale);
    auto scaled = [&](std::vector<uint64_t> y) {
      for (size_t i = 0; i < y.size() && i < scale.size(); ++i) y[i] = f.mul(y[i], scale[i]);
      return eval_tail_mod_p(poly, y);
    };
    for (size_t j = 0; j <= 4; ++j) {
      std::vector<uint64_t> anchor(j);
      for (uint64_t& a : anchor) a = 1 + rng() % (p - 1);
      for (int tail = 0; tail < 4; ++tail) {
        std::vector<uint64_t> y(4);
        for (uint64_t& v : y) v = rng() % p;
        if (tail % 2 == 1) y[3] = 5;  // the tails alternate in their last value
        const std::vector<FpPoly> values = eval.run(y, anchor, 5);
        ASSERT_EQ(values.size(), 5u);
        std::vector<uint64_t> point = y;
        for (size_t i = 0; i < j; ++i) point[i] = 1;
        for (size_t r = 0; r < values.size(); ++r) {
          EXPECT_EQ(values[r], scaled(point)) << "anchor length " << j << ", step " << r;
          for (size_t i = 0; i < j; ++i) point[i] = f.mul(point[i], anchor[i]);
        }
      }
    }
    const std::vector<uint64_t> short_point = {3, 4};
    EXPECT_EQ(eval.at(short_point), scaled(short_point));
    EXPECT_EQ(TailEvaluator(MultiPolyFp{vars, p, {}}, scale).at(short_point), eval_tail_mod_p(MultiPolyFp{vars, p, {}}, short_point));
  }
}

}  // namespace
}  // namespace quorvane
