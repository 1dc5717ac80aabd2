// The algebraic numbers of a coefficient: the perfect-power tests at the
// edges of 64 bits, what the walks collect and skip, and the field named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <variant>
#include <vector>

#include "core/integrate/risch/algebraic_constants.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

TEST(PerfectPowers, ExactOverTheWhole64BitRange) {
  const int64_t r = 3037000499;  // the largest root whose square fits
  struct Square {
    int64_t n;
    bool square;
  };
  const Square squares[] = {{0, true},          {1, true},          {2, false},     {4, true},
                            {-4, false},        {INT64_MIN, false}, {r * r, true},  {r * r - 1, false},
                            {r * r + 1, false}, {INT64_MAX, false}, {(int64_t(1) << 62), true}};
  for (const Square& s : squares) EXPECT_EQ(is_perfect_square(s.n), s.square) << s.n;
  struct Power {
    int64_t a;
    uint32_t n;
    bool power;
  };
  const int64_t c = 2097151;  // the largest cube root whose cube fits
  const Power powers[] = {{8, 3, true},      {9, 3, false},         {1, 7, true},          {0, 3, false},
                          {-8, 3, false},    {c * c * c, 3, true},  {c * c * c - 1, 3, false},
                          {INT64_MAX, 63, false}, {int64_t(1) << 62, 62, true}, {4, 2, true},
                          {2, 1, true},      {INT64_MAX, 1, true}};
  for (const Power& p : powers) EXPECT_EQ(is_perfect_power(p.a, p.n), p.power) << p.a << "^(1/" << p.n << ")";
}

class AlgebraicConstants : public IntegrateTest {
 protected:
  ExprId sqrt_(int64_t m) { return call("sqrt", n(m)); }
  ExprId root(int64_t c, int64_t k) { return pool.pow(n(c), pool.rational(BigInt(1), BigInt(k))); }
};

TEST_F(AlgebraicConstants, WhatTheWalksCollect) {
  // Repeats count as they occur; perfect squares, non-integers, sqrt(x) and
  // radicands below 2 are skipped, and a sqrt argument is never searched.
  const ExprId e = pool.add({sqrt_(2), pool.mul({x, sqrt_(2)}), sqrt_(4), sqrt_(1), sqrt_(0), sqrt_(-3),
                             call("sqrt", x), call("sqrt", pool.add({sqrt_(5), n(1)})), call("sin", sqrt_(7))});
  std::vector<IntegerSqrt> sqrts;
  collect_integer_sqrts(pool, e, sqrts);
  std::vector<int64_t> ms;
  for (const IntegerSqrt& s : sqrts) ms.push_back(s.m);
  std::sort(ms.begin(), ms.end());
  EXPECT_EQ(ms, (std::vector<int64_t>{2, 7}));  // a DAG: the shared sqrt(2) node read once
  // Roots: cbrt and c^(1/n); a perfect cube is none.
  std::vector<IntegerSqrt> s2;
  std::vector<IntegerRoot> roots;
  collect_algebraic_constants(pool, pool.add({root(2, 3), root(8, 3), call("cbrt", n(5)), call("cbrt", n(27))}), s2,
                              roots);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_TRUE(s2.empty());
  for (const IntegerRoot& r : roots) EXPECT_TRUE((r.c == 2 && r.n == 3) || (r.c == 5 && r.n == 3)) << r.c;
}

// The generators as (tag, node ids, values), for comparison.
std::vector<int64_t> fields(const std::optional<AlgFieldGenerators>& gens) {
  if (!gens) return {};
  if (const auto* s = std::get_if<AlgFieldSqrt>(&*gens)) return {0, s->node, s->m};
  if (const auto* c = std::get_if<AlgFieldCompositum>(&*gens)) return {1, c->node_a, c->node_b, c->a, c->b};
  const auto& r = std::get<AlgFieldRadical>(*gens);
  return {2, r.n, r.node, r.c};
}

TEST_F(AlgebraicConstants, TheFieldNamed) {
  const auto gens = [&](ExprId e) { return fields(find_alg_field_generators(pool, e)); };
  using V = std::vector<int64_t>;
  EXPECT_EQ(gens(pool.add({x, sqrt_(2)})), (V{0, sqrt_(2), 2}));
  EXPECT_EQ(gens(pool.add({x, sqrt_(2), pool.mul({x, sqrt_(2)})})), (V{0, sqrt_(2), 2}));
  EXPECT_EQ(gens(pool.add({sqrt_(5), sqrt_(3)})), (V{1, sqrt_(3), sqrt_(5), 3, 5}));
  EXPECT_EQ(gens(pool.add({x, root(2, 3)})), (V{2, 3, root(2, 3), 2}));
  EXPECT_EQ(gens(x), V{});
  EXPECT_EQ(gens(pool.add({sqrt_(2), root(2, 3)})), V{});
  EXPECT_EQ(gens(pool.add({sqrt_(2), sqrt_(3), sqrt_(5)})), V{});
  EXPECT_EQ(gens(pool.add({root(2, 3), root(3, 5)})), V{});
}

}  // namespace
}  // namespace quorvane
