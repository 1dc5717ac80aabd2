// The prime-field toolkit: primitive roots, discrete logarithms, root finding
// by splitting, and the linear systems, each checked by its identity
// (power back, substitute the roots, multiply the solution back).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/base/contract.hpp"
#include "core/base/word_mod.hpp"
#include "core/sparse/fp_linear.hpp"
#include "core/sparse/fp_poly.hpp"
#include "core/sparse/unit_group.hpp"

namespace quorvane {
namespace {

TEST(UnitGroup, PrimitiveRoots) {
  EXPECT_EQ(primitive_root(997), 7u);
  EXPECT_EQ(primitive_root(3), 2u);
  // The unit group modulo 2 holds only 1, so 1 generates it.
  EXPECT_EQ(primitive_root(2), 1u);
  EXPECT_EQ(primitive_root(1009), 11u);
  // The units modulo 9 are cyclic too, with generator 2, so this refusal is about 9 not being
  // prime.
  EXPECT_THROW(primitive_root(9), ContractViolation);
  // A prime near 2^64 is factored by FLINT, not by trial division.
  const uint64_t big = 18446744073709551557ULL;
  const UnitGroup g = unit_group(big);
  // A generator is one whose power (p - 1) / q differs from 1 for every prime q dividing p - 1.
  // Testing the primes in g.order is enough and avoids walking the group.
  for (const PrimePower& f : g.order) EXPECT_NE(pow_mod_u64(g.generator, (big - 1) / f.prime, big), 1u);
}

TEST(UnitGroup, DiscreteLogsInvertPowers) {
  for (uint64_t p : {5ULL, 997ULL, 1000003ULL, 2305843009213693951ULL}) {
    const UnitGroup g = unit_group(p);
    // Logarithms are feasible even for 2^61 - 1, because p - 1 has no prime factor above 1321. The
    // size of the factors decides, not the size of p.
    ASSERT_TRUE(g.logs_feasible()) << p;
    EXPECT_FALSE(discrete_log(g, 0).has_value());
    EXPECT_EQ(discrete_log(g, 1), 0u);
    std::mt19937_64 rng(p);
    for (int i = 0; i < 20; ++i) {
      // Exponents stay in 0 to p - 2, where each power has exactly one logarithm, so the result
      // can be compared with e directly.
      const uint64_t e = rng() % (p - 1);
      EXPECT_EQ(discrete_log(g, pow_mod_u64(g.generator, e, p)), e) << p;
    }
  }
}

TEST(FpPoly, GcdIsMonicAndZeroOnlyForZeros) {
  const PrimeField f{101};
  EXPECT_TRUE(poly_gcd_mod_p(f, {}, {}).empty());
  // (x + 1)(x + 2) and 3(x + 1)(x + 5): gcd x + 1.
  FpPoly a = poly_mul(f, FpPoly{1, 1}, FpPoly{2, 1});
  // Coefficients run from the constant upwards, so {5, 1} is x + 5. The factor 3 must not show in
  // the gcd, which is monic.
  FpPoly b = poly_scale(f, poly_mul(f, FpPoly{1, 1}, FpPoly{5, 1}), 3);
  EXPECT_EQ(poly_gcd_mod_p(f, a, b), (FpPoly{1, 1}));
  // The inverse of 4 modulo 101 is 76, and 2 * 76 = 152 = 51 mod 101.
  EXPECT_EQ(make_monic_mod_p(f, FpPoly{2, 4}), (FpPoly{51, 1}));
  EXPECT_FALSE(poly_divrem_mod_p(f, a, {}).has_value());
}

TEST(FpPoly, RootsOfSplitProductsAreAllFound) {
  for (uint64_t p : {7ULL, 1009ULL, 4294967311ULL}) {
    const PrimeField f{p};
    std::mt19937_64 rng(p);
    std::vector<uint64_t> want;
    FpPoly prod{1};
    while (want.size() < 12) {
      const uint64_t r = rng() % p;
      // Roots are kept distinct, so the product is squarefree and the expected list has no
      // repeats.
      if (std::find(want.begin(), want.end(), r) != want.end()) continue;
      // There are only seven residues modulo 7, so twelve distinct roots cannot be drawn. Once six
      // are held, the next fresh draw ends the loop.
      if (p == 7 && want.size() == 6) break;
      want.push_back(r);
      prod = poly_mul(f, prod, FpPoly{f.neg(r), 1});
    }
    RandomState state{42};
    std::vector<uint64_t> got;
    roots_mod_p(f, prod, state, got);
    // Splitting finds the roots in no promised order, so both lists are sorted before they are
    // compared.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << p;
  }
}

TEST(FpPoly, LinearRootLeavesTheStateAlone) {
  const PrimeField f{1009};
  RandomState state{7};
  std::vector<uint64_t> got;
  roots_mod_p(f, FpPoly{5, 2}, state, got);  // 2x + 5
  // A linear factor is solved directly (here the root is 502, as 2 * 502 + 5 = 1009) and must draw
  // no random numbers, or the caller's later draws would shift.
  EXPECT_EQ(state.x, 7u);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(poly_eval(f, FpPoly{5, 2}, got[0]), 0u);
}

TEST(FpLinear, SolveChecksPivots) {
  const PrimeField f{13};
  // The second equation is twice the first, so solutions exist, but the first column has no pivot.
  // A singular matrix is refused even when the system is consistent.
  EXPECT_FALSE(solve_mod_p(f, {{0, 1}, {0, 2}}, {1, 2}).has_value());
  auto x = solve_mod_p(f, {{2, 1}, {1, 3}}, {3, 4});
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ((2 * (*x)[0] + (*x)[1]) % 13, 3u);
  EXPECT_EQ(((*x)[0] + 3 * (*x)[1]) % 13, 4u);
}

TEST(FpLinear, StructuredSolversAgreeWithGaussJordan) {
  const PrimeField f{1000003};
  std::mt19937_64 rng(3);
  const size_t n = 9;
  std::vector<uint64_t> nodes, values, exps;
  for (size_t i = 0; i < n; ++i) {
    nodes.push_back(1 + rng() % (f.p - 1));
    // Exponents 0 to n - 1 turn the general power system into ordinary interpolation, so its
    // solution can be compared with the dense one coefficient by coefficient.
    values.push_back(rng() % f.p);
    exps.push_back(i);
  }
  // Transposed: sum_i c_i b_i^k = s_k.
  auto fast = solve_transposed_vandermonde(f, nodes, values);
  ASSERT_TRUE(fast.has_value());
  for (size_t k = 0; k < n; ++k) {
    uint64_t acc = 0;
    for (size_t i = 0; i < n; ++i) acc = f.add(acc, f.mul((*fast)[i], f.pow(nodes[i], k)));
    EXPECT_EQ(acc, values[k]);
  }
  // Plain: the interpolating polynomial, against the power-Vandermonde solve.
  auto dense = interpolate_dense(f, nodes, values);
  auto slow = solve_vandermonde_mod_p(f, nodes, exps, values);
  ASSERT_TRUE(dense && slow);
  EXPECT_EQ(*dense, *slow);
  // Repeated nodes are singular everywhere.
  nodes[1] = nodes[0];
  EXPECT_FALSE(solve_transposed_vandermonde(f, nodes, values).has_value());
  EXPECT_FALSE(interpolate_dense(f, nodes, values).has_value());
  EXPECT_FALSE(solve_vandermonde_mod_p(f, nodes, exps, values).has_value());
}

TEST(FpLinear, OversizedSystemsAreRefusedBeforeAllocating) {
  const PrimeField f{101};
  std::vector<uint64_t> x(kMaxFpSystem + 1, 1);
  // The system is singular as well, all nodes being 1, so the exception instead of an empty result
  // shows that the size is judged first.
  EXPECT_THROW(solve_vandermonde_mod_p(f, x, x, x), LimitExceeded);
}

}  // namespace
}  // namespace quorvane
