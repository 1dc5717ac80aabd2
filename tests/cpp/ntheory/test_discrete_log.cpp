#include <gtest/gtest.h>

#include <random>

#include "core/flint/integer_factor.hpp"
#include "core/flint/integer_ntheory.hpp"
#include "core/flint/word_prime.hpp"
#include "core/ntheory/arguments.hpp"
#include "core/ntheory/discrete_log.hpp"
#include "tests/cpp/ntheory/ntheory_test_util.hpp"

namespace quorvane {
namespace {

using test::nt_error;

const std::string kNoSolution = "E-NT-003: no discrete logarithm or modular root exists";
const std::string kBeyondBound = "E-NT-002: discrete_log: the order of the base has a prime factor above 2^40";

std::string s(int64_t v) { return std::to_string(v); }
FlintInteger num(const std::string& text) { return parse_flint_integer(text); }

// The exhaustive search: the least e in 0 .. p - 2 with b^e = r, or -1.
int64_t linear_log(int64_t r, int64_t b, int64_t p) {
  r = ((r % p) + p) % p;
  b = ((b % p) + p) % p;
  if (b == 0) return r == 0 ? 1 : -1;
  int64_t acc = 1 % p;
  for (int64_t e = 0; e < p - 1; ++e) {
    if (acc == r) return e;
    acc = acc * b % p;
  }
  return -1;
}

TEST(DiscreteLog, TableAndCheckOrder) {
  EXPECT_EQ(discrete_log("4", "2", "7"), "2");
  EXPECT_EQ(discrete_log("1", "2", "7"), "0");
  EXPECT_EQ(discrete_log("-1", "2", "5"), "2");
  EXPECT_EQ(discrete_log("6", "3", "7"), "3");
  EXPECT_EQ(discrete_log("0", "0", "7"), "1");
  EXPECT_EQ(discrete_log("14", "7", "7"), "1");
  EXPECT_EQ(discrete_log("1", "1", "2"), "0");
  EXPECT_EQ(nt_error([] { discrete_log("3", "2", "7"); }), kNoSolution);
  EXPECT_EQ(nt_error([] { discrete_log("5", "0", "7"); }), kNoSolution);
  EXPECT_EQ(nt_error([] { discrete_log("0", "3", "7"); }), kNoSolution);
  EXPECT_EQ(nt_error([] { discrete_log("0", "1", "2"); }), kNoSolution);
  EXPECT_EQ(nt_error([] { discrete_log("1", "2", "1"); }), "E-NT-002: modulus must be at least 2");
  EXPECT_EQ(nt_error([] { discrete_log("1", "2", "0"); }), "E-NT-002: expected a positive integer");
  EXPECT_EQ(nt_error([] { discrete_log("1", "2", "-7"); }), "E-NT-002: expected a non-negative integer");
  EXPECT_EQ(nt_error([] { discrete_log("1", "2", "8"); }), "E-NT-004: operation requires a prime modulus");
  // The modulus is judged before base and residue are read.
  EXPECT_EQ(nt_error([] { discrete_log("x", "y", "1"); }), "E-NT-002: modulus must be at least 2");
  EXPECT_EQ(nt_error([] { discrete_log("x", "y", "7"); }), "E-NT-001: invalid decimal integer string");
}

TEST(DiscreteLog, AgreesWithTheExhaustiveSearchOnEverySmallCase) {
  for (int64_t p = 2; p < 80; ++p) {
    if (!is_prime_u64(static_cast<uint64_t>(p))) continue;
    for (int64_t b = -1; b <= p; ++b) {
      for (int64_t r = -1; r <= p; ++r) {
        const int64_t expected = linear_log(r, b, p);
        std::string got;
        const std::string error = nt_error([&] { got = discrete_log(s(r), s(b), s(p)); });
        ASSERT_EQ(error == "no error" ? got : error, expected < 0 ? kNoSolution : s(expected))
            << r << " = " << b << "^e mod " << p;
      }
    }
  }
}

TEST(DiscreteLog, AgreesWithTheExhaustiveSearchOnRandomWordPrimes) {
  std::mt19937_64 rng(21);
  for (int i = 0; i < 60; ++i) {
    int64_t p = static_cast<int64_t>(std::stoull(next_prime(FlintInteger::from_i64(static_cast<int64_t>(rng() % 200000)), true).to_string()));
    int64_t b = static_cast<int64_t>(rng() % p), r = static_cast<int64_t>(rng() % p);
    if (i % 2 == 0) {  // a residue that surely has a logarithm
      r = pow_mod(FlintInteger::from_i64(b), FlintInteger::from_i64(static_cast<int64_t>(rng() % p)), FlintInteger::from_i64(p)).to_i64();
    }
    int64_t expected = linear_log(r, b, p);
    std::string got;
    const std::string error = nt_error([&] { got = discrete_log(s(r), s(b), s(p)); });
    ASSERT_EQ(error == "no error" ? got : error, expected < 0 ? kNoSolution : s(expected))
        << r << " = " << b << "^e mod " << p;
  }
}

// b^e mod p for the decimal texts, as FLINT computes it.
FlintInteger power(const FlintInteger& b, const std::string& e, const FlintInteger& p) { return pow_mod(b, num(e), p); }

TEST(DiscreteLog, LargePrimesWithSmoothGroupOrderExponentiateBack) {
  // p - 1 = 2^a 3^b 5^c ... with every prime below 2^40: the order factors and
  // Pohlig-Hellman answers quickly at any size, through both arithmetics.
  std::mt19937_64 rng(22);
  const int64_t small[] = {2, 3, 5, 7, 11, 13, 1000003, 1073741827};
  int found = 0;
  for (int attempt = 0; found < 8 && attempt < 5000; ++attempt) {
    FlintInteger n = FlintInteger::from_i64(2);
    int target_bits = found < 4 ? 60 : 300;
    while (fmpz_bits(n.get()) < static_cast<unsigned>(target_bits)) n = n * FlintInteger::from_i64(small[rng() % 8]);
    FlintInteger p = n + FlintInteger::from_i64(1);
    if (prime_test(p) != 1) continue;
    ++found;
    for (int k = 0; k < 4; ++k) {
      FlintInteger b = mod_nonnegative(FlintInteger::from_i64(static_cast<int64_t>(rng() >> 1)), p);
      if (b.is_zero()) continue;
      FlintInteger e = mod_nonnegative(FlintInteger::from_i64(static_cast<int64_t>(rng() >> 1)) *
                                           FlintInteger::from_i64(static_cast<int64_t>(rng() >> 1)),
                                       n);
      FlintInteger r = pow_mod(b, e, p);
      std::string x = discrete_log(r.to_string(), b.to_string(), p.to_string());
      ASSERT_EQ(power(b, x, p), r) << r.to_string() << " = " << b.to_string() << "^e mod " << p.to_string();
      // The least exponent: not above the one used to build the residue.
      ASSERT_LE(fmpz_cmp(num(x).get(), e.get()), 0);
    }
  }
  EXPECT_EQ(found, 8);
}

// p = 2 k q + 1 with q prime: a base of order divisible by q needs the
// baby-step table of q itself.
FlintInteger prime_with_factor(const FlintInteger& q) {
  for (int64_t k = 1;; ++k) {
    FlintInteger p = FlintInteger::from_i64(2 * k) * q + FlintInteger::from_i64(1);
    if (prime_test(p) == 1) return p;
  }
}

TEST(DiscreteLog, TheLargestPrimeFactorAcceptedIsTwoToTheForty) {
  const FlintInteger largest = num("1099511627689");  // the largest prime below 2^40
  const FlintInteger first_beyond = next_prime(FlintInteger::pow(FlintInteger::from_i64(2), 40), true);
  ASSERT_EQ(prime_test(largest), 1);
  ASSERT_EQ(next_prime(largest, true), first_beyond);
  FlintInteger p = prime_with_factor(largest);
  FlintInteger e = num("987654321987");
  // 3^((p-1)/(2k)) has order exactly q or 1; 3 itself has an order divisible by q, or 3 is a q-th power.
  FlintInteger r = pow_mod(FlintInteger::from_i64(3), e, p);
  std::string x = discrete_log(r.to_string(), "3", p.to_string());
  EXPECT_EQ(power(FlintInteger::from_i64(3), x, p), r);
  FlintInteger beyond = prime_with_factor(first_beyond);
  FlintInteger generator = FlintInteger::from_i64(2);
  // A generator of the whole group: no power (p-1)/f of it is 1.
  auto generates = [&](const FlintInteger& g) {
    FlintIntegerFactor f(beyond - FlintInteger::from_i64(1));
    for (size_t i = 0; i < f.count(); ++i) {
      if (pow_mod(g, (beyond - FlintInteger::from_i64(1)) / f.prime(i), beyond) == FlintInteger::from_i64(1)) return false;
    }
    return true;
  };
  while (!generates(generator)) generator = generator + FlintInteger::from_i64(1);
  FlintInteger r2 = pow_mod(generator, e, beyond);
  EXPECT_EQ(nt_error([&] { discrete_log(r2.to_string(), generator.to_string(), beyond.to_string()); }), kBeyondBound);
}

TEST(DiscreteLog, OrdersBeyondTheBoundAreRefusedButNonMembersStillHaveNoSolution) {
  // A safe prime p = 2q + 1 with q above 2^40: 3 generates a subgroup whose
  // order has the factor q. Squares have order q or 1; a non-square is not a
  // power of a square, which the order test decides without any search.
  FlintInteger q = next_prime(FlintInteger::pow(FlintInteger::from_i64(2), 45), true);
  while (prime_test(q * FlintInteger::from_i64(2) + FlintInteger::from_i64(1)) != 1) q = next_prime(q, true);
  FlintInteger p = q * FlintInteger::from_i64(2) + FlintInteger::from_i64(1);
  const std::string ps = p.to_string();
  EXPECT_EQ(nt_error([&] { discrete_log("5", "4", ps); }), jacobi_symbol(FlintInteger::from_i64(5), p) == 1
                                                                 ? kBeyondBound
                                                                 : kNoSolution);
  FlintInteger non_square = FlintInteger::from_i64(2);
  while (jacobi_symbol(non_square, p) != -1) non_square = non_square + FlintInteger::from_i64(1);
  EXPECT_EQ(nt_error([&] { discrete_log(non_square.to_string(), "4", ps); }), kNoSolution);
  // Elements of small order in the same group are still answered: -1 has order 2.
  EXPECT_EQ(discrete_log("1", "-1", ps), "0");
  EXPECT_EQ(discrete_log("-1", "-1", ps), "1");
  // Above 2^128 p - 1 is only searched for small factors; the same holds there.
  FlintInteger big = next_prime(FlintInteger::pow(FlintInteger::from_i64(2), 200), true);
  EXPECT_EQ(discrete_log((big - FlintInteger::from_i64(1)).to_string(), "-1", big.to_string()), "1");
  EXPECT_EQ(nt_error([&] { discrete_log("3", "-1", big.to_string()); }), kNoSolution);
}

}  // namespace
}  // namespace quorvane
