#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <random>

#include "core/flint/word_prime.hpp"
#include "core/modular/crt.hpp"
#include "core/modular/lucky_prime.hpp"
#include "core/modular/rational_reconstruction.hpp"
#include "core/modular/reduce.hpp"
#include "tests/cpp/modular/modular_test_util.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using test::fp;
using test::mpoly;
using test::modular_error;
using test::random_poly;

constexpr ExprId kX = 3, kY = 4;

std::string text(const MultiPoly& poly) {
  std::string out;
  for (const auto& [key, c] : poly.terms()) {
    out += "[";
    for (uint32_t e : key) out += std::to_string(e) + ",";
    out += "]" + c.to_string(10) + " ";
  }
  return out;
}

std::vector<uint64_t> primes_from(uint64_t start, size_t count) {
  std::vector<uint64_t> out;
  for (uint64_t n = start; out.size() < count; ++n) {
    if (is_prime_u64(n)) out.push_back(n);
  }
  return out;
}

TEST(LiftCrt, SymmetricRangeAndMissingTerms) {
  MultiPoly c = lift_crt({{fp({kX}, 5, {{{}, 3}}), 5}, {fp({kX}, 7, {{{}, 4}}), 7}});
  EXPECT_EQ(text(c), "[]-17 ");
  EXPECT_EQ(c.vars(), std::vector<ExprId>{kX});
  // -3 modulo 7 and 11 is -3 again; x appears in one image only, so its
  // residue in the other is 0; a lift of 0 is not stored.
  MultiPoly d = lift_crt({{fp({kX, kY}, 7, {{{}, 4}, {{1}, 2}, {{0, 1}, 7}}), 7},
                           {fp({kX, kY}, 11, {{{}, 8}, {{0, 1}, 11}}), 11}});
  EXPECT_EQ(text(d), "[]-3 [1,]-33 ");
  // The image's own modulus field is not read, only the paired modulus.
  MultiPoly e = lift_crt({{fp({kX}, 999, {{{}, 4}}), 7}, {fp({kX}, 0, {{{}, 8}}), 11}});
  EXPECT_EQ(text(e), "[]-3 ");
  // A single image gives its residues in the symmetric range.
  EXPECT_EQ(text(lift_crt({{fp({kX}, 7, {{{}, 6}, {{1}, 3}}), 7}})), "[]-1 [1,]3 ");
}

TEST(LiftCrt, ErrorsInCheckOrder) {
  EXPECT_EQ(modular_error([] { lift_crt({}); }), "E-MOD-003: CRT lifting requires at least one modular image");
  const std::string incompatible = "E-MOD-002: polynomials have incompatible variable lists or moduli";
  EXPECT_EQ(modular_error([] { lift_crt({{fp({kX, kY}, 7, {}), 7}, {fp({kY, kX}, 7, {}), 11}}); }), incompatible);
  EXPECT_EQ(modular_error([] { lift_crt({{fp({kX, kY}, 7, {}), 7}, {fp({kX}, 7, {}), 11}}); }), incompatible);
  // The variable lists are judged before the moduli.
  EXPECT_EQ(modular_error([] { lift_crt({{fp({kX}, 7, {}), 0}, {fp({kY}, 7, {}), 11}}); }), incompatible);
}

// These used to return a wrong lift silently (a repeated prime has no
// inverse) or divide by zero; they are refused now.
TEST(LiftCrt, ModuliBelowTwoOrSharingAFactorAreRefused) {
  auto image = [](uint64_t residue, uint64_t m) { return CrtImage{fp({kX}, m, {{{}, residue}}), m}; };
  const std::string incompatible = "E-MOD-002: polynomials have incompatible variable lists or moduli";
  struct Case {
    std::vector<CrtImage> images;
    std::string error;
  };
  std::vector<Case> cases;
  cases.push_back({{image(1, 7), image(1, 7)}, incompatible});
  cases.push_back({{image(1, 7), image(2, 11), image(3, 7)}, incompatible});
  cases.push_back({{image(1, 6), image(1, 9)}, incompatible});
  cases.push_back({{image(0, 0), image(1, 7)}, "E-MOD-001: invalid modulus 0: must be prime \xE2\x89\xA5 2"});
  cases.push_back({{image(1, 7), image(0, 1)}, "E-MOD-001: invalid modulus 1: must be prime \xE2\x89\xA5 2"});
  cases.push_back({{image(1, 7), image(0, 0)}, "E-MOD-001: invalid modulus 0: must be prime \xE2\x89\xA5 2"});
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(modular_error([&] { lift_crt(cases[i].images); }), cases[i].error);
  }
  // Coprime composite moduli lift correctly: 5 mod 6 and 3 mod 35 is 143 - 210.
  EXPECT_EQ(text(lift_crt({image(5, 6), image(3, 35)})), "[]-67 ");
}

TEST(LiftCrt, LiftThenReduceGivesBackEveryImage) {
  std::mt19937_64 rng(31);
  for (int round = 0; round < 20; ++round) {
    const size_t count = 1 + rng() % 30;
    std::vector<uint64_t> primes = primes_from(round % 2 ? (uint64_t{1} << 62) + rng() % 1000000 : 2 + rng() % 1000, count);
    std::vector<CrtImage> images;
    for (uint64_t p : primes) {
      // Unrelated random images, residues occasionally unreduced.
      MultiPolyFp f{{kX, kY}, p, {}};
      for (int t = 0; t < 6; ++t) {
        ExponentKey key{static_cast<uint32_t>(rng() % 3), static_cast<uint32_t>(rng() % 3)};
        while (!key.empty() && key.back() == 0) key.pop_back();
        uint64_t c = rng() % (t == 0 ? ~uint64_t{0} : p);
        if (c % p != 0) f.terms[key] = c;
      }
      images.push_back({std::move(f), p});
    }
    MultiPoly lifted = lift_crt(images);
    // Every coefficient lies in (-M/2, M/2]: above floor(M/2) - M, at most floor(M/2).
    BigInt m(1);
    for (uint64_t p : primes) m *= p;
    const BigInt half = BigInt::tdiv(m, BigInt(2)), low = half - m;
    for (const auto& [key, c] : lifted.terms()) {
      ASSERT_FALSE(c.is_zero());
      ASSERT_LE(c, half);
      ASSERT_GT(c, low);
    }
    for (const CrtImage& image : images) {
      MultiPolyFp back = modular_reduce(lifted, image.modulus);
      std::map<ExponentKey, uint64_t> expected;
      for (const auto& [key, c] : image.poly.terms) {
        if (c % image.modulus != 0) expected[key] = c % image.modulus;
      }
      ASSERT_EQ(back.terms, expected) << "modulus " << image.modulus;
    }
  }
}

TEST(LiftCrt, ReduceThenLiftRecoversPolynomialsWithinTheBound) {
  std::mt19937_64 rng(32);
  for (int round = 0; round < 20; ++round) {
    std::vector<ExprId> vars{kX, kY, 5, 6};
    vars.resize(1 + rng() % 4);
    MultiPoly f = random_poly(rng, vars, 1 + rng() % 25, 1 + static_cast<unsigned>(rng() % 400));
    // Enough primes that their product exceeds twice the largest coefficient.
    std::vector<CrtImage> images;
    BigInt m(1), twice_max;
    for (const auto& [key, c] : f.terms()) twice_max = std::max(twice_max, c.abs() * BigInt(2));
    for (uint64_t p : primes_from(1000003 + rng() % 100000, 200)) {
      if (m > twice_max) break;
      images.push_back({modular_reduce(f, p), p});
      m *= p;
    }
    ASSERT_EQ(lift_crt(images), f);
  }
}

TEST(RationalReconstruction, TableFromTheDefinition) {
  auto rr = [](int64_t n, int64_t m) -> std::string {
    auto r = rational_reconstruction(BigInt(n), BigInt(m));
    return r ? r->first.to_string(10) + "/" + r->second.to_string(10) : "none";
  };
  EXPECT_EQ(rr(68, 101), "2/3");
  EXPECT_EQ(rr(33, 101), "-2/3");
  EXPECT_EQ(rr(50, 101), "-1/2");
  EXPECT_EQ(rr(0, 101), "0/1");
  EXPECT_EQ(rr(-101, 101), "0/1");
  EXPECT_EQ(rr(5, 1), "none");
  EXPECT_EQ(rr(5, 0), "none");
  EXPECT_EQ(rr(5, -7), "none");
  EXPECT_EQ(rr(-33, 101), "2/3");
}

// The plain Euclidean loop answered -2/2 for 3 mod 8 (a denominator sharing
// a factor with m, and the fraction -1, which is 7 mod 8); now there is no
// answer, as no fraction with a bound of 2 and an odd denominator is 3 mod 8.
TEST(RationalReconstruction, DenominatorsSharingAFactorWithTheModulusAreRefused) {
  for (auto [n, m] : {std::pair<int64_t, int64_t>{3, 8}, {5, 8}, {4, 10}, {6, 14}, {7, 16}}) {
    EXPECT_FALSE(rational_reconstruction(BigInt(n), BigInt(m)).has_value()) << n << " mod " << m;
  }
  for (int64_t m = 2; m < 300; ++m) {
    for (int64_t n = 0; n < m; ++n) {
      auto r = rational_reconstruction(BigInt(n), BigInt(m));
      if (!r) continue;
      // a = b n (mod m) with b invertible, so a/b really is n modulo m.
      int64_t a = r->first.to_i64(), b = r->second.to_i64();
      ASSERT_EQ(std::gcd(b, m), 1) << n << " mod " << m;
      ASSERT_EQ(((a - b * n) % m + m) % m, 0) << n << " mod " << m;
    }
  }
}

TEST(RationalReconstruction, InvertsReductionWithinTheBound) {
  std::mt19937_64 rng(33);
  for (int i = 0; i < 500; ++i) {
    // m a product of word primes; a/b in lowest terms with |a|, b <= N.
    BigInt m(1);
    for (uint64_t p : primes_from(1 + rng() % (uint64_t{1} << 60), 1 + rng() % 6)) m *= p;
    const BigInt bound = BigInt::isqrt(BigInt::tdiv(m, BigInt(2)));
    if (bound < int64_t{2}) continue;
    BigInt a, b;
    do {
      a = test::random_below(rng, bound);
      b = test::random_below(rng, bound) + BigInt(1);
    } while (BigInt::gcd(a, b) != int64_t{1} || BigInt::gcd(b, m) != int64_t{1});
    if (rng() % 2) a.negate();
    BigInt n = *BigInt::invert_mod(b, m) * a;
    n.reduce_mod(m);
    auto r = rational_reconstruction(n, m);
    ASSERT_TRUE(r.has_value()) << n.to_string(10) << " mod " << m.to_string(10);
    if (a.is_zero()) {
      EXPECT_EQ(r->second, int64_t{1});
      continue;
    }
    ASSERT_EQ(r->first, a);
    ASSERT_EQ(r->second, b);
  }
}

// Every modular tool hands its budget on: Ctrl-C stops it, and a budget that
// never stops changes no result.
TEST(ModularBudget, EveryToolPollsItsBudgetAndKeepsItsResult) {
  const std::vector<CrtImage> images = {{fp({kX}, 5, {{{}, 3}, {{1}, 1}}), 5}, {fp({kX}, 7, {{{}, 4}}), 7}};
  const MultiPoly f = mpoly({kX, kY}, {{{}, 12}, {{1}, -7}, {{0, 2}, 5}});
  struct Case {
    const char* tool;
    std::function<std::string(Budget*)> call;
  };
  const Case cases[] = {
      {"lift_crt", [&](Budget* b) { return text(lift_crt(images, b)); }},
      {"modular_reduce", [&](Budget* b) { return modular_reduce(f, 5, b).to_string(); }},
      {"mignotte_bound", [&](Budget* b) { return mignotte_bound(f, b).to_string(10); }},
      {"select_lucky_prime", [&](Budget* b) { return std::to_string(*select_lucky_prime(BigInt(30), {}, b)); }},
      {"rational_reconstruction",
       [&](Budget* b) { return rational_reconstruction(BigInt(34), BigInt(101), b)->first.to_string(10); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    testing::expect_budget_handed_on(c.call);
  }
}

}  // namespace
}  // namespace quorvane
