#include <gtest/gtest.h>

#include <random>

#include "core/groebner/monomial_order.hpp"
#include "core/groebner/packed_monomial.hpp"

namespace quorvane {
namespace {

using Vec = std::vector<uint32_t>;

TEST(MonomialOrder, ParseNamesInAnyCaseAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<MonomialOrder> want;
  } cases[] = {
      {"lex", MonomialOrder::Lex},         {"LEX", MonomialOrder::Lex},
      {"LeX", MonomialOrder::Lex},         {"grlex", MonomialOrder::Grlex},
      {"GRLEX", MonomialOrder::Grlex},     {"grevlex", MonomialOrder::Grevlex},
      {"DegRevLex", MonomialOrder::Grevlex}, {"degrevlex", MonomialOrder::Grevlex},
      {" lex", std::nullopt},              {"lex ", std::nullopt},
      {"", std::nullopt},                  {"deglex", std::nullopt},
      {"revlex", std::nullopt},            {"l\xC3\xA9x", std::nullopt},  // an accented e
      {"\xE2\x84\xAA" "ex", std::nullopt},  // KELVIN SIGN lower-cases to k, not l
  };
  for (const Case& c : cases) {
    auto got = MonomialOrder::parse(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) { EXPECT_EQ(got->value, c.want->value) << c.text; }
  }
}

TEST(MonomialOrder, CompareDecidesAsEachOrderSays) {
  // Variables x, y, z: x*z^2 against y^3 (degree 3 both).
  Vec xz2{1, 0, 2};
  Vec y3{0, 3, 0};
  EXPECT_TRUE(MonomialOrder::compare(MonomialOrder::Lex, xz2, y3) > 0);
  EXPECT_TRUE(MonomialOrder::compare(MonomialOrder::Grlex, xz2, y3) > 0);
  EXPECT_TRUE(MonomialOrder::compare(MonomialOrder::Grevlex, xz2, y3) < 0);  // the last variable decides
  // Degree first under the graded orders.
  Vec x2y{2, 1};
  Vec xy3{1, 3};
  EXPECT_TRUE(MonomialOrder::compare(MonomialOrder::Lex, x2y, xy3) > 0);
  EXPECT_TRUE(MonomialOrder::compare(MonomialOrder::Grlex, x2y, xy3) < 0);
  EXPECT_TRUE(MonomialOrder::compare(MonomialOrder::Grevlex, x2y, xy3) < 0);
  // Lengths: under Lex a proper prefix is smaller; under Grevlex vectors are
  // aligned at their ends and running out is a tie.
  EXPECT_TRUE(MonomialOrder::compare(MonomialOrder::Lex, Vec{1}, Vec{1, 0}) < 0);
  EXPECT_TRUE(MonomialOrder::compare(MonomialOrder::Grevlex, Vec{2}, Vec{0, 2}) == 0);
}

// Degrees that pass 2^32 are compared by their true value: summed in 32
// bits, [2^31, 2^31] would have degree 0 and sort below [1, 0].
TEST(MonomialOrder, DegreesDoNotWrap) {
  Vec big{0x80000000u, 0x80000000u};
  Vec one{1, 0};
  EXPECT_EQ(total_degree(big), uint64_t{1} << 32);
  EXPECT_TRUE(MonomialOrder::compare(MonomialOrder::Grlex, big, one) > 0);
  EXPECT_TRUE(MonomialOrder::compare(MonomialOrder::Grevlex, big, one) > 0);
}

TEST(MonomialOrder, ExponentHelpers) {
  EXPECT_TRUE(monomial_divides(Vec{1, 0, 2}, Vec{1, 1, 2}));
  EXPECT_FALSE(monomial_divides(Vec{1, 0, 3}, Vec{1, 1, 2}));
  EXPECT_FALSE(monomial_divides(Vec{0, 0, 0}, Vec{1, 1}));  // a longer divisor never divides
  EXPECT_TRUE(monomial_divides(Vec{}, Vec{1}));
  EXPECT_EQ(monomial_lcm(Vec{3, 0, 1}, Vec{1, 2}), (Vec{3, 2}));
  EXPECT_TRUE(exponents_equal(Vec{1, 2, 3}, Vec{1, 2, 4}, 2));
  EXPECT_FALSE(exponents_equal(Vec{1, 2, 3}, Vec{1, 2, 4}, 3));
  EXPECT_TRUE(exponents_equal(Vec{5}, Vec{6}, 0));
  EXPECT_TRUE(lex_compare(Vec{0, 9}, Vec{1, 0}));
}

// The packed layout agrees with the plain definitions on random vectors, in
// every width and order, and reports every overflow of a product.
TEST(MonomialLayout, AgreesWithPlainExponentVectors) {
  std::mt19937_64 rng(20240519);
  for (unsigned bits : {8u, 16u, 32u, 64u}) {
    for (MonomialOrder order : {MonomialOrder::Lex, MonomialOrder::Grlex, MonomialOrder::Grevlex}) {
      for (size_t n : {size_t{1}, size_t{2}, size_t{6}, size_t{7}, size_t{8}, size_t{13}}) {
        MonomialLayout L(order, n, bits);
        const size_t w = L.words();
        std::vector<uint64_t> pa(w), pb(w), pc(w);
        for (int it = 0; it < 2000; ++it) {
          Vec a(n), b(n);
          for (auto& v : a) v = static_cast<uint32_t>(rng() % 4);
          for (auto& v : b) v = static_cast<uint32_t>(rng() % 4);
          ASSERT_TRUE(L.pack(a, pa.data()));
          ASSERT_TRUE(L.pack(b, pb.data()));
          auto want = MonomialOrder::compare(order, a, b);
          int got = L.compare(pa.data(), pb.data());
          ASSERT_EQ(got < 0, want < 0) << bits << " " << int(order.value) << " n=" << n;
          ASSERT_EQ(got == 0, want == 0);
          ASSERT_EQ(L.divides(pa.data(), pb.data()), monomial_divides(a, b));
          ASSERT_TRUE(L.lcm(pa.data(), pb.data(), pc.data()));
          ASSERT_EQ(L.unpack(pc.data()), monomial_lcm(a, b));
          ASSERT_EQ(L.degree(pc.data()), total_degree(monomial_lcm(a, b)));
          bool coprime = true;
          for (size_t k = 0; k < n; ++k) coprime = coprime && (a[k] == 0 || b[k] == 0);
          ASSERT_EQ(L.coprime(pa.data(), pb.data()), coprime);
          ASSERT_TRUE(L.mul(pa.data(), pb.data(), pc.data()));
          Vec sum(n);
          for (size_t k = 0; k < n; ++k) sum[k] = a[k] + b[k];
          ASSERT_EQ(L.unpack(pc.data()), sum);
        }
      }
    }
  }
}

TEST(MonomialLayout, ProductsThatDoNotFitAreReported) {
  for (MonomialOrder order : {MonomialOrder::Lex, MonomialOrder::Grevlex}) {
    MonomialLayout L(order, 3, 8);
    std::vector<uint64_t> a(L.words()), b(L.words()), c(L.words());
    ASSERT_TRUE(L.pack(Vec{100, 0, 0}, a.data()));
    ASSERT_TRUE(L.pack(Vec{27, 0, 0}, b.data()));
    EXPECT_TRUE(L.mul(a.data(), b.data(), c.data()));  // 127 fits
    ASSERT_TRUE(L.pack(Vec{28, 0, 0}, b.data()));
    EXPECT_FALSE(L.mul(a.data(), b.data(), c.data()));  // 128 does not
    // The degree field overflows before any exponent does.
    ASSERT_TRUE(L.pack(Vec{60, 60, 0}, a.data()));
    ASSERT_TRUE(L.pack(Vec{0, 0, 10}, b.data()));
    EXPECT_FALSE(L.mul(a.data(), b.data(), c.data()));
    EXPECT_FALSE(L.pack(Vec{128, 0, 0}, a.data()));
  }
  // 64-bit fields keep exponents within 32 bits.
  MonomialLayout wide(MonomialOrder::Grevlex, 2, 64);
  std::vector<uint64_t> a(wide.words()), b(wide.words()), c(wide.words());
  ASSERT_TRUE(wide.pack(Vec{0xFFFFFFFFu, 0}, a.data()));
  ASSERT_TRUE(wide.pack(Vec{1, 0}, b.data()));
  EXPECT_FALSE(wide.mul(a.data(), b.data(), c.data()));
}

}  // namespace
}  // namespace quorvane
