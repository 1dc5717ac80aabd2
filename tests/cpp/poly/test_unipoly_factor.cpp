/*
 * Tests factorisation of integer polynomials, over the integers and modulo a prime, mainly by
 * multiplying the factors back together. Over the integers, a signed content carries the sign and
 * the common constant, and the factors have positive leading coefficients. Modulo p the factors
 * are monic with residues in [0, p), and the leading coefficient is not returned, so a caller who
 * needs the product must keep it. Refused input raises FactorError with a kind, while a budget
 * that asks to stop raises Interrupted.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/errors/area_error.hpp"
#include "core/flint/nmod_poly.hpp"
#include "core/poly/unipoly_factor.hpp"
#include "tests/cpp/support/unipoly_fixtures.hpp"

namespace quorvane {

namespace {

using test::kX;
using test::poly;
using test::random_poly;

// Runs the callable and returns the kind of the FactorError it throws; other exceptions pass
// through and fail the test.
template <class F>
FactorErrorKind factor_error(F&& f) {
  try {
    f();
  } catch (const FactorError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no FactorError";
  // No test here expects FlintFailure, so a call that wrongly succeeds also fails the caller's
  // comparison.
  return FactorErrorKind::FlintFailure;
}

TEST(FactorZ, Table) {
  struct Case {
    std::vector<int64_t> input;
    const char* content;
    std::vector<std::pair<std::vector<int64_t>, uint32_t>> factors;  // any order
  };
  // The content takes the sign: -x^2 + 2x - 1 = -1 * (x - 1)^2, and 4 - 4x^2 = -4(x - 1)(x + 1). A
  // constant is all content and has no factors.
  const Case cases[] = {
      {{-6}, "-6", {}},
      {{-2, 0, 2}, "2", {{{-1, 1}, 1}, {{1, 1}, 1}}},
      {{-1, 2, -1}, "-1", {{{-1, 1}, 2}}},
      {{0, -1}, "-1", {{{0, 1}, 1}}},
      {{4, 0, -4}, "-4", {{{-1, 1}, 1}, {{1, 1}, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(poly(c.input).to_string());
    UniPolyFactorization f = factor_z(poly(c.input));
    EXPECT_EQ(f.content.to_string(), c.content);
    // The equal count matters because the search below shows only that the listed factors are
    // present, not that there are no others.
    ASSERT_EQ(f.factors.size(), c.factors.size());
    for (const auto& [coeffs, e] : c.factors) {
      bool found = false;
      for (const auto& [p, m] : f.factors) found = found || (p == poly(coeffs) && m == e);
      EXPECT_TRUE(found) << poly(coeffs).to_string();
    }
  }
  EXPECT_EQ(factor_error([] { factor_z(UniPoly::zero(kX)); }), FactorErrorKind::ZeroPolynomial);
}

TEST(FactorZ, MultiplyBackOnRandomInputsWithRepeatedFactors) {
  std::mt19937_64 rng(808);
  for (int trial = 0; trial < 25; ++trial) {
    SCOPED_TRACE(trial);
    UniPoly a = random_poly(rng, 1 + trial % 4, 1000), b = random_poly(rng, 2 + trial % 3, 1000);
    // The constant runs from -7 to -3, so it is never zero and brings in a negative content. The
    // power 1 + trial % 3 makes factors repeat in two trials out of three.
    UniPoly input = UniPoly::mul(UniPoly::mul(UniPoly::pow(a, 1 + trial % 3), b), poly({trial % 5 - 7}));
    UniPolyFactorization f = factor_z(input);
    EXPECT_EQ(UniPolyFactorization::expand(f, kX), input);
    for (const auto& [p, m] : f.factors) {
      EXPECT_EQ(p.var(), kX);
      EXPECT_GE(m, 1u);
      EXPECT_GT(p.poly().leading_coeff().sign(), 0);
      EXPECT_EQ(factor_z(p).factors.size(), 1u);  // irreducible
    }
  }
}

// The product lc * prod factor^e modulo p, coefficients in [0, p).
std::vector<uint64_t> expand_mod_p(const UniPolyFactorModP& f, uint64_t lc) {
  NmodPoly acc(f.modulus);
  // Starts from the leading coefficient because the factors are monic and their product alone
  // would have leading coefficient 1.
  acc.set_coeff(0, lc);
  for (const auto& [coeffs, e] : f.factors) {
    NmodPoly factor(f.modulus);
    for (size_t k = 0; k < coeffs.size(); ++k) factor.set_coeff(k, coeffs[k]);
    // The accumulator is both input and output, which FLINT allows for this multiplication.
    for (int32_t i = 0; i < e; ++i) nmod_poly_mul(acc.get_mutable(), acc.get(), factor.get());
  }
  std::vector<uint64_t> out(static_cast<size_t>(acc.degree() + 1));
  for (size_t k = 0; k < out.size(); ++k) out[k] = acc.coeff(k);
  return out;
}

TEST(FactorModP, MultiplyBackOnRandomInputs) {
  std::mt19937_64 rng(909);
  // The moduli run from the smallest primes, where factors often coincide, to 2^32 - 5 and 2^64 -
  // 59, whose residues need the full unsigned word.
  for (uint64_t p : {2ull, 3ull, 101ull, 4294967291ull, 18446744073709551557ull}) {
    for (int trial = 0; trial < 10; ++trial) {
      SCOPED_TRACE(std::to_string(p) + " / " + std::to_string(trial));
      // (random)^2 * random, with signed 64-bit inputs.
      UniPoly a = random_poly(rng, 1 + trial % 3, INT64_MAX / 4);
      UniPoly input = UniPoly::mul(UniPoly::pow(random_poly(rng, 1 + trial % 2, 1000), 2), a);
      auto c = input.coefficients_i64_checked();
      // The modular routine takes int64_t coefficients, so a product that outgrew them is skipped
      // instead of failing the trial.
      if (!c) continue;
      std::vector<uint64_t> reduced(c->size());
      for (size_t k = 0; k < c->size(); ++k) {
        __int128 m = static_cast<__int128>(p);
        // The remainder of a negative value is negative or zero in C++, so p is added and the sum
        // reduced again: -1 modulo 5 gives -1 + 5 = 4. The 128-bit type is needed because the
        // largest p does not fit in int64_t and adding it could overflow 64 bits.
        reduced[k] = static_cast<uint64_t>(((static_cast<__int128>((*c)[k]) % m) + m) % m);
      }
      while (!reduced.empty() && reduced.back() == 0) reduced.pop_back();
      // A polynomial that vanishes modulo p is refused as zero, so there is nothing to multiply
      // back. Trailing zeros are already gone, which makes reduced.back() the true leading
      // coefficient modulo p.
      if (reduced.empty()) continue;
      UniPolyFactorModP f = factor_univariate_mod_p(*c, p);
      EXPECT_EQ(f.modulus, p);
      for (const auto& [coeffs, e] : f.factors) {
        EXPECT_EQ(coeffs.back(), 1u);  // monic
        EXPECT_GE(e, 1);
        for (uint64_t r : coeffs) EXPECT_LT(r, p);
      }
      EXPECT_EQ(expand_mod_p(f, reduced.back()), reduced);
    }
  }
}

TEST(FactorModP, EdgeCases) {
  // Modulo 2, (x + 1)^2 = x^2 + 2x + 1 = x^2 + 1, so one factor with exponent 2 is expected.
  auto x2_plus_1 = factor_univariate_mod_p({1, 0, 1}, 2);
  ASSERT_EQ(x2_plus_1.factors.size(), 1u);
  EXPECT_EQ(x2_plus_1.factors[0].first, (std::vector<uint64_t>{1, 1}));
  EXPECT_EQ(x2_plus_1.factors[0].second, 2);
  // -1 + x mod 5 is stored with the residue 4.
  EXPECT_EQ(factor_univariate_mod_p({-1, 1}, 5).factors[0].first, (std::vector<uint64_t>{4, 1}));
  // 2x + 2 mod 5: monic factor x + 1, the 2 is dropped.
  EXPECT_EQ(factor_univariate_mod_p({2, 2}, 5).factors[0].first, (std::vector<uint64_t>{1, 1}));
  // Residues near 2^64: -2^63 modulo p = 2^64 - 59 is p - 2^63 = 2^63 - 59.
  auto big = factor_univariate_mod_p({INT64_MIN, 1}, 18446744073709551557ull);
  EXPECT_EQ(big.factors[0].first[0], 9223372036854775808ull - 59);
  // Nonzero constants have no factors.
  EXPECT_TRUE(factor_univariate_mod_p({3}, 7).factors.empty());
  // 7x + 3 is the constant 3 modulo 7, so the degree has to be taken after reduction.
  EXPECT_TRUE(factor_univariate_mod_p({3, 7}, 7).factors.empty());
}

TEST(FactorModP, RefusedInputs) {
  struct Case {
    std::vector<int64_t> coeffs;
    uint64_t p;
    FactorErrorKind kind;
  };
  // A modulus must be prime: 0, 1 and composites such as 561 = 3 * 11 * 17 are refused, up to 2^64
  // - 1, which is divisible by 3. A polynomial counts as zero after reduction, so 10x + 5 modulo 5
  // is refused like an empty list.
  const Case cases[] = {
      {{1, 1}, 0, FactorErrorKind::InvalidModulus},
      {{1, 1}, 1, FactorErrorKind::InvalidModulus},
      {{1, 1}, 15, FactorErrorKind::InvalidModulus},
      {{1, 1}, 561, FactorErrorKind::InvalidModulus},
      {{1, 1}, 3825123056546413051ull, FactorErrorKind::InvalidModulus},
      {{1, 1}, 18446744073709551615ull, FactorErrorKind::InvalidModulus},
      {{}, 7, FactorErrorKind::ZeroPolynomial},
      {{5, 10}, 5, FactorErrorKind::ZeroPolynomial},
      {{0, 0, 0}, 2, FactorErrorKind::ZeroPolynomial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_EQ(factor_error([&] { factor_univariate_mod_p(c.coeffs, c.p); }), c.kind);
  }
  // The modulus is judged before the polynomial.
  EXPECT_EQ(factor_error([] { factor_univariate_mod_p({}, 4); }), FactorErrorKind::InvalidModulus);
}

}  // namespace
namespace {

// Asks to stop at its first call.
bool stop_now(void*) { return true; }

TEST(FactorBudget, AStopBeforeFlintRunsEndsTheCallWithoutAResult) {
  const UniPoly p = poly({-1, 0, 0, 0, 1});  // x^4 - 1
  // With an unlimited budget the callback is the sole reason to stop.
  Budget stop(Budget::kUnlimited, stop_now, nullptr);
  EXPECT_THROW(factor_z(p, &stop), Interrupted);
  // A budget of its own keeps this check independent of what the first interrupted call left
  // behind.
  Budget stop_mod_p(Budget::kUnlimited, stop_now, nullptr);
  EXPECT_THROW(factor_univariate_mod_p({-1, 0, 0, 0, 1}, 5, &stop_mod_p), Interrupted);
  // A budget that lets it run gives the factorisation it gives without one.
  Budget counting;
  const UniPolyFactorization with = factor_z(p, &counting), without = factor_z(p);
  ASSERT_EQ(with.factors.size(), without.factors.size());
  // Factors are compared position by position, so the budget must not change their order either.
  for (size_t i = 0; i < with.factors.size(); ++i) {
    EXPECT_EQ(with.factors[i].first, without.factors[i].first);
    EXPECT_EQ(with.factors[i].second, without.factors[i].second);
  }
  // Modulo 5 each of 1, 2, 3 and 4 is a root of x^4 - 1, so it splits into four linear factors.
  EXPECT_EQ(factor_univariate_mod_p({-1, 0, 0, 0, 1}, 5, &counting).factors.size(), 4u);
}

}  // namespace

}  // namespace quorvane
