/*
 * Checks the FLINT wrapper types against answers reached by another road: GMP-backed BigInt and
 * BigRat, FLINT's own functions, hand-worked values, and identities such as multiplying a
 * factorisation back. The tests share no state; big, random_poly and mat only build their inputs,
 * and each random generator has a fixed seed. Misuse is expected to raise ContractViolation before
 * FLINT is reached, while a question without an answer, such as solving with a singular matrix,
 * comes back as an empty optional. The matrix tests also set two solvers against each other and
 * the echelon form against a plain Gauss-Jordan elimination.
 */
#include <gtest/gtest.h>

#include <flint/ulong_extras.h>

#include <random>

#include "core/flint/integer.hpp"
#include "core/flint/integer_factor.hpp"
#include "core/flint/mat.hpp"
#include "core/flint/nmod_poly.hpp"
#include "core/flint/poly.hpp"
#include "core/flint/word_prime.hpp"
#include "core/base/contract.hpp"

namespace quorvane {
namespace {

// Dereferences the parse result unchecked, so the text must be a well-formed decimal integer.
BigInt big(const char* text) { return *BigInt::from_string(text); }

// Coefficients run from the constant term upwards and lie in [-bound, bound]. The degree must be
// at least 0, since c.back() needs an element.
FlintPoly random_poly(std::mt19937_64& rng, int degree, int64_t bound) {
  std::uniform_int_distribution<int64_t> coeff(-bound, bound);
  std::vector<int64_t> c(static_cast<size_t>(degree) + 1);
  for (auto& v : c) v = coeff(rng);
  // A zero in the last place would lower the degree, and for degree 0 would give the zero
  // polynomial, which pseudo_divrem refuses as a divisor.
  if (c.back() == 0) c.back() = 1;
  return FlintPoly::from_i64_coeffs(c);
}

TEST(FlintInteger, CrossingsKeepValueAndSignBeyond64Bits) {
  // The list takes in both ends of int64_t, a negative value of 39 digits and 2^128, so that the
  // sign and more than one machine word must survive both directions.
  for (const char* text : {"0", "1", "-1", "9223372036854775807", "-9223372036854775808",
                           "-123456789012345678901234567890123456789", "340282366920938463463374607431768211456"}) {
    SCOPED_TRACE(text);
    FlintInteger f = fmpz_from_integer(big(text));
    EXPECT_EQ(f.to_string(), text);
    EXPECT_EQ(integer_from_fmpz(f), big(text));
  }
}

TEST(FlintInteger, TruncatingDivisionTable) {
  struct Case {
    int64_t a, b, q, r;
  };
  // Quotients round towards zero and the remainder takes the sign of the dividend: -7 = -3 * 2 +
  // -1. Floor division would give -4 and 1 instead, so the rows of mixed sign tell the two apart.
  for (Case c : {Case{-7, 2, -3, -1}, Case{7, -2, -3, 1}, Case{7, 2, 3, 1}, Case{-7, -2, 3, -1}, Case{0, 5, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
    auto a = FlintInteger::from_i64(c.a), b = FlintInteger::from_i64(c.b);
    EXPECT_EQ((a / b).to_i64(), c.q);
    EXPECT_EQ((a % b).to_i64(), c.r);
    // q*b + r reconstructs a, also through the consuming forms.
    EXPECT_EQ((a / b) * b + (a % b), a);
  }
}

TEST(FlintInteger, DivisionByZeroIsRefusedBeforeFlint) {
  auto a = FlintInteger::from_i64(3), z = FlintInteger();
  EXPECT_THROW(a / z, ContractViolation);
  EXPECT_THROW(a % z, ContractViolation);
  // The same zero is passed as divisor and as the place for the remainder; the divisor check has
  // to come first.
  EXPECT_THROW(a.tdiv_qr_assign(z, z), ContractViolation);
}

// The in-place sum and products agree with GMP's across FLINT's word-sized
// range (|v| < 2^62), at its edges, past it, and into a receiver that holds a
// wide value; the in-place division keeps quotient and remainder.
TEST(FlintInteger, InPlaceArithmeticAgreesWithGmpAcrossTheWordEdge) {
  const int64_t edge = (int64_t{1} << 62) - 1;
  // Chosen so that results land on the boundary: edge / 2 + 1 is 2^61, and doubled it gives 2^62,
  // the first value past the edge. The square of -2^31 is also 2^62, while the square of
  // 3037000499 still fits int64_t but not FLINT's small range.
  const std::vector<BigInt> values = {BigInt(0),         BigInt(1),         BigInt(-1),
                                      BigInt(edge),      BigInt(-edge),     BigInt(edge - 1),
                                      BigInt(edge / 2 + 1), BigInt(-(edge / 2) - 1), BigInt(int64_t{3037000499}),
                                      BigInt(int64_t{-2147483648}), big("4611686018427387904"),
                                      big("-340282366920938463463374607431768211456")};
  const BigInt wide = big("-123456789012345678901234567890123");
  for (const BigInt& x : values) {
    for (const BigInt& y : values) {
      SCOPED_TRACE(x.to_string() + " , " + y.to_string());
      const FlintInteger fx = fmpz_from_integer(x), fy = fmpz_from_integer(y);
      FlintInteger sum = fx;
      sum.add_assign(fy);
      EXPECT_EQ(integer_from_fmpz(sum), x + y);
      FlintInteger product = fx;
      product.mul_assign(fy);
      EXPECT_EQ(integer_from_fmpz(product), x * y);
      // The receiver starts with an unrelated wide value, so a product that added to the old
      // content, or kept part of it, would show.
      FlintInteger into = fmpz_from_integer(wide);
      into.set_mul(fx, fy);
      EXPECT_EQ(integer_from_fmpz(into), x * y);
      // set_mul replaced the wide value, so it is loaded again to test a sum that starts from a
      // wide receiver.
      into = fmpz_from_integer(wide);
      into.add_assign(fy);
      EXPECT_EQ(integer_from_fmpz(into), wide + y);
      if (!y.is_zero()) {
        // r holds a wide value beforehand because tdiv_qr_assign must overwrite it with the
        // remainder. q starts as the dividend and ends as the quotient.
        FlintInteger q = fx, r = fmpz_from_integer(wide);
        q.tdiv_qr_assign(fy, r);
        EXPECT_EQ(q, fx / fy);
        EXPECT_EQ(r, fx % fy);
      }
    }
  }
}

TEST(FlintInteger, MoveLeavesZeroAndCopyIsIndependent) {
  // The value needs 97 bits, too many for FLINT's inline form, so the handle refers to a separate
  // GMP integer. Only then would a copy that shared storage be noticed.
  FlintInteger a = fmpz_from_integer(big("123456789012345678901234567890"));
  FlintInteger copy = a;
  FlintInteger moved = std::move(a);
  EXPECT_TRUE(a.is_zero());  // NOLINT: a moved-from handle is a valid zero
  // The copy is changed before moved is read, so storage shared between them would alter the text
  // expected of moved.
  copy = copy + FlintInteger::from_i64(1);
  EXPECT_EQ(moved.to_string(), "123456789012345678901234567890");
  EXPECT_EQ(copy.to_string(), "123456789012345678901234567891");
  EXPECT_EQ(moved.debug_string(), "FlintInteger(123456789012345678901234567890)");
}

TEST(FlintInteger, GcdPowAndFactor) {
  EXPECT_EQ(FlintInteger::gcd(FlintInteger::from_i64(-12), FlintInteger::from_i64(18)).to_i64(), 6);
  // The odd exponent keeps the sign, and 2^65 lies past 64 bits.
  EXPECT_EQ(FlintInteger::pow(FlintInteger::from_i64(-2), 65).to_string(), "-36893488147419103232");
  // -360 is -1 * 2^3 * 3^2 * 5. The sign is kept apart from the primes, so the product below has
  // to start from it.
  FlintIntegerFactor f(FlintInteger::from_i64(-360));
  EXPECT_EQ(f.sign(), -1);
  // Multiply the factorisation back.
  FlintInteger product = FlintInteger::from_i64(f.sign());
  for (size_t i = 0; i < f.count(); ++i) product = product * FlintInteger::pow(f.prime(i), f.exponent(i));
  EXPECT_EQ(product.to_i64(), -360);
  // Valid indices end at count() - 1, so count() itself is the first one refused.
  EXPECT_THROW(f.prime(f.count()), ContractViolation);
  // Zero is accepted here and marked by sign 0, which makes the product of sign and prime powers
  // come out as zero too.
  EXPECT_EQ(FlintIntegerFactor(FlintInteger()).sign(), 0);
}

// Zero has length 0 and degree -1, which lets a degree comparison treat a zero remainder as
// smaller than a constant divisor. Factoring it gives an empty optional, unlike
// FlintMpoly::factor, which raises a contract error.
TEST(FlintPoly, ZeroPolynomial) {
  FlintPoly z;
  EXPECT_EQ(z.length(), 0u);
  EXPECT_EQ(z.degree(), -1);
  EXPECT_TRUE(z.leading_coeff().is_zero());
  EXPECT_EQ(z.to_string(), "0");
  EXPECT_EQ(z.debug_string(), "FlintPoly(0)");
  EXPECT_FALSE(z.factor().has_value());
  EXPECT_TRUE(z.derivative().is_zero());
}

TEST(FlintPoly, CoefficientsAndText) {
  // Coefficients are given from the constant term upwards, and the two trailing zeros are dropped,
  // so the degree is 2 and not 4. The text runs the other way, highest power first.
  FlintPoly p = FlintPoly::from_i64_coeffs({1, 0, -2, 0, 0});
  EXPECT_EQ(p.degree(), 2);
  EXPECT_EQ(p.to_string(), "-2*x^2+1");
  EXPECT_EQ(p.coeffs_i64(), (std::vector<int64_t>{1, 0, -2}));
  EXPECT_EQ(p.leading_coeff().to_i64(), -2);
  // Reading past the stored length gives zero and is no error.
  EXPECT_TRUE(p.coeff(7).is_zero());
  FlintPoly q = FlintPoly::from_integer_coeffs({big("-340282366920938463463374607431768211457"), BigInt(int64_t{1})});
  EXPECT_EQ(q.coeff(0).to_string(), "-340282366920938463463374607431768211457");
  // The magnitude is 2^128 + 1, which takes 129 bits; the sign is not counted.
  EXPECT_EQ(q.max_bits(), 129u);
}

TEST(FlintPoly, DerivativeObeysProductRule) {
  std::mt19937_64 rng(101);
  EXPECT_EQ(FlintPoly::from_i64_coeffs({5, 0, 3}).derivative(), FlintPoly::from_i64_coeffs({0, 6}));
  EXPECT_TRUE(FlintPoly::from_i64_coeffs({7}).derivative().is_zero());
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    // The degrees cycle through 0 to 6 for f and 1 to 5 for g, so f is at times a constant whose
    // derivative vanishes and leaves only the second term of the rule.
    FlintPoly f = random_poly(rng, trial % 7, 1000), g = random_poly(rng, trial % 5 + 1, 1LL << 40);
    EXPECT_EQ((f * g).derivative(), f.derivative() * g + f * g.derivative());
  }
}

// Pseudo-division stays within the integers by scaling a with a power of b's leading coefficient,
// and d reports which power. For a = x^2 and b = 2x + 1, d = 2 gives 4x^2 = (2x + 1)(2x - 1) + 1.
TEST(FlintPoly, PseudoDivisionIdentity) {
  std::mt19937_64 rng(202);
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(trial);
    // The cycles of 9 and 4 also pair an a of lower degree than b, as in trial 9 with degrees 0
    // and 1, and constant divisors, for which the remainder must be zero.
    FlintPoly a = random_poly(rng, trial % 9, 50), b = random_poly(rng, trial % 4, 50);
    auto qr = FlintPoly::pseudo_divrem(a, b);
    FlintPoly scale;
    scale.set_coeff(0, FlintInteger::pow(b.leading_coeff(), qr.d));
    EXPECT_EQ(scale * a, b * qr.quotient + qr.remainder);
    EXPECT_LT(qr.remainder.degree(), b.degree());
  }
}

TEST(FlintPoly, ZeroDivisorsAndInexactScalarsAreRefused) {
  FlintPoly a = FlintPoly::from_i64_coeffs({1, 2}), z;
  EXPECT_THROW(FlintPoly::div(a, z), ContractViolation);
  EXPECT_THROW(FlintPoly::pseudo_divrem(a, z), ContractViolation);
  EXPECT_THROW(a.scalar_divexact(FlintInteger()), ContractViolation);
  // 2 does not divide the constant coefficient 1, so the division is refused and not rounded.
  EXPECT_THROW(a.scalar_divexact(FlintInteger::from_i64(2)), ContractViolation);
  EXPECT_EQ(FlintPoly::from_i64_coeffs({4, -6}).scalar_divexact(FlintInteger::from_i64(-2)),
            FlintPoly::from_i64_coeffs({-2, 3}));
  EXPECT_THROW(FlintPoly::cyclotomic(0), ContractViolation);
  // The polynomial of index n has degree 2^n, so index 21 would mean degree 2097152.
  EXPECT_THROW(FlintPoly::swinnerton_dyer(21), ContractViolation);
}

TEST(FlintPoly, FactorMultipliesBack) {
  // 4 - 4x^2 = -4 (x - 1)(x + 1). The content takes the sign, because the factors are normalised
  // to positive leading coefficients.
  auto f = FlintPoly::from_i64_coeffs({4, 0, -4}).factor();
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->content.to_i64(), -4);
  ASSERT_EQ(f->factors.size(), 2u);
  std::mt19937_64 rng(303);
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE(trial);
    FlintPoly a = random_poly(rng, 3, 20), b = random_poly(rng, 2, 20);
    // The cube of a forces repeated factors, and the -6 puts a sign and a common divisor into the
    // content.
    FlintPoly input = a * a.pow(2) * b.scalar_mul(FlintInteger::from_i64(-6));
    auto r = input.factor();
    ASSERT_TRUE(r.has_value());
    // Starts as the constant polynomial equal to the content, then takes in each factor to its
    // power.
    FlintPoly back;
    back.set_coeff(0, r->content);
    for (const auto& [p, e] : r->factors) {
      EXPECT_GT(p.leading_coeff().sign(), 0);
      back = std::move(back) * p.pow(e);
    }
    EXPECT_EQ(back, input);
  }
}

TEST(FlintPoly, NamedFamiliesAndResultant) {
  EXPECT_EQ(FlintPoly::cyclotomic(6), FlintPoly::from_i64_coeffs({1, -1, 1}));
  // x^4 - 10x^2 + 1 is the minimal polynomial of sqrt(2) + sqrt(3).
  EXPECT_EQ(FlintPoly::swinnerton_dyer(2), FlintPoly::from_i64_coeffs({1, 0, -10, 0, 1}));
  // For monic f, res(f, g) is g evaluated at the roots of f: (x - 5) at 2.
  FlintInteger r = FlintPoly::resultant(FlintPoly::from_i64_coeffs({-2, 1}), FlintPoly::from_i64_coeffs({-5, 1}));
  // 2 - 5 = -3. The order of the arguments matters: with both degrees odd, swapping them would
  // give 3.
  EXPECT_EQ(r.to_i64(), -3);
  EXPECT_TRUE(FlintPoly::resultant(FlintPoly(), FlintPoly::from_i64_coeffs({1, 1})).is_zero());
}

TEST(NmodPoly, PreconditionsAreCheckedBeforeFlint) {
  EXPECT_THROW(NmodPoly(0), ContractViolation);
  NmodPolyFactor list;
  // NmodPoly(7) has a prime modulus but is the zero polynomial, so this refusal is about the
  // polynomial. The next one is about the modulus, 15 being composite.
  EXPECT_THROW(list.factor(NmodPoly(7)), ContractViolation);
  NmodPoly composite(15);
  composite.set_coeff(1, 1);
  EXPECT_THROW(list.factor(composite), ContractViolation);
  NmodPoly p(5);
  p.set_coeff(0, 12);  // reduced to 2
  p.set_coeff(1, 2);
  EXPECT_EQ(p.coeff(0), 2u);
  // The polynomial is 2x + 2 modulo 5. The call returns the leading coefficient 2, and the list
  // keeps the monic factor x + 1.
  EXPECT_EQ(list.factor(p), 2u);
  ASSERT_EQ(list.count(), 1u);
  NmodPoly f = list.factor_poly(5, 0);
  EXPECT_EQ(f.coeff(0), 1u);
  EXPECT_EQ(f.coeff(1), 1u);
  // The modulus passed in must be the one the list was factored under, here 5.
  EXPECT_THROW(list.factor_poly(7, 0), ContractViolation);
}

TEST(WordPrime, AgreesWithFlintIncludingPseudoprimes) {
  // Besides 0, 1 and the smallest primes, the list holds Carmichael numbers (561, 1105), strong
  // pseudoprimes (2047 to base 2, 3825123056546413051 to the first nine prime bases), the largest
  // primes below 2^32 and 2^64, and 2^64 - 1, where modular products overflow a word if done
  // carelessly.
  for (uint64_t n : {0ull, 1ull, 2ull, 3ull, 4ull, 561ull, 1105ull, 2047ull, 3215031751ull, 4294967291ull,
                     4294967296ull, 2305843009213693951ull, 3825123056546413051ull, 18446744073709551557ull,
                     18446744073709551615ull}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(is_prime_u64(n), n_is_prime(n) != 0);
  }
  std::mt19937_64 rng(404);
  for (int i = 0; i < 20000; ++i) {
    // The first 10000 rounds cover every number below 10000; the rest draw from the whole 64-bit
    // range, made odd because even numbers would hardly exercise the test.
    uint64_t n = i < 10000 ? static_cast<uint64_t>(i) : (rng() | 1);
    ASSERT_EQ(is_prime_u64(n), n_is_prime(n) != 0) << n;
  }
}

TEST(WordPrime, FourBasesDecideBelowTheirLeastStrongPseudoprime) {
  // Strong pseudoprimes to 2, 3 and 5 that base 7 exposes, then the first
  // that fools 2, 3, 5 and 7 together, where the twelve bases take over.
  for (uint64_t n : {25326001ull, 161304001ull, 960946321ull, 1157839381ull, 3215031751ull}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(is_prime_u64(n));
  }
  std::mt19937_64 rng(405);
  // The range ends just past 3215031751, so almost every draw falls on the side that four bases
  // decide.
  std::uniform_int_distribution<uint64_t> below(0, 3215031751ull + 1000);
  for (int i = 0; i < 50000; ++i) {
    uint64_t n = below(rng) | 1;
    ASSERT_EQ(is_prime_u64(n), n_is_prime(n) != 0) << n;
  }
}

TEST(FlintMat, HermiteTransformSatisfiesDefinition) {
  FlintMat a(3, 3), h(3, 3), u(3, 3);
  const int64_t entries[3][3] = {{2, 3, 6}, {4, 5, 9}, {1, 7, 2}};
  for (uint64_t i = 0; i < 3; ++i)
    for (uint64_t j = 0; j < 3; ++j) a.set_entry(i, j, FlintInteger::from_i64(entries[i][j]));
  // h and u receive the results and must already have fitting shapes, 3 x 3 each for this a. The
  // loops then check u * a = h entry by entry and the zeros below the diagonal.
  a.hnf_transform(h, u);
  for (uint64_t i = 0; i < 3; ++i) {
    for (uint64_t j = 0; j < 3; ++j) {
      FlintInteger sum;
      for (uint64_t k = 0; k < 3; ++k) sum = sum + u.entry(i, k) * a.entry(k, j);
      EXPECT_EQ(sum, h.entry(i, j));
      if (j < i) {
        EXPECT_TRUE(h.entry(i, j).is_zero());
      }
    }
  }
  FlintMat wrong(2, 3);
  EXPECT_THROW(a.hnf_transform(wrong, u), ContractViolation);
  EXPECT_THROW(a.entry(3, 0), ContractViolation);
  // 2^63 rows do not fit the signed 64-bit dimensions FLINT uses, so the size is refused before
  // any allocation.
  EXPECT_THROW(FlintMat(uint64_t(1) << 63, 1), ContractViolation);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// The column count comes from the first row, and from_rows refuses rows of another length. The
// local named big hides the helper function of that name.
FlintMat mat(const std::vector<std::vector<int64_t>>& rows) {
  std::vector<std::vector<BigInt>> big;
  for (const auto& r : rows) {
    auto& row = big.emplace_back();
    for (int64_t v : r) row.emplace_back(v);
  }
  return FlintMat::from_rows(big, rows.empty() ? 0 : rows[0].size());
}

TEST(FlintMat, RowsIndependentOverQ) {
  EXPECT_TRUE(mat({{1, 2}, {3, 4}}).rows_independent());
  EXPECT_FALSE(mat({{1, 2}, {2, 4}}).rows_independent());
  // Three rows in two columns are dependent whatever their entries.
  EXPECT_FALSE(mat({{1, 2}, {3, 4}, {5, 6}}).rows_independent());
  EXPECT_FALSE(mat({{0, 0, 0}}).rows_independent());
  // Dependent modulo 2^61 - 1 only: the exact rank decides.
  const int64_t p = (int64_t(1) << 61) - 1;
  // The determinant is 1 * p - 0 * 1 = p: zero modulo p, yet nonzero over the rationals.
  EXPECT_TRUE(mat({{1, 0}, {1, p}}).rows_independent());
}

TEST(FlintMat, SolveIsExactOverQ) {
  // [[2, 1], [1, 3]] X = [[3, 1], [5, 0]]: X = [[4, 3], [7, -1]] / 5.
  auto x = mat({{2, 1}, {1, 3}}).solve(mat({{3, 1}, {5, 0}}));
  ASSERT_TRUE(x);
  // The determinant 2 * 3 - 1 * 1 = 5 serves as the common denominator of all entries.
  EXPECT_EQ(x->denominator.to_i64(), 5);
  EXPECT_TRUE(x->numerators == mat({{4, 3}, {7, -1}}));
  EXPECT_FALSE(mat({{1, 2}, {2, 4}}).solve(mat({{1}, {2}})));  // singular, even where consistent
  // Shape errors throw, where singularity gives an empty result: first a matrix that is not
  // square, then a right side with one row for a matrix of two.
  EXPECT_THROW(mat({{1, 2}}).solve(mat({{1}})), ContractViolation);
  EXPECT_THROW(mat({{1, 0}, {0, 1}}).solve(mat({{1}})), ContractViolation);
}

// The solve that goes prime by prime answers as FLINT's one call does:
// integral and fractional solutions, entries of hundreds of bits, a matrix
// singular modulo its first primes (passed over) or modulo all it tries
// first (FLINT decides), a singular one; and a budget stops it.
TEST(FlintMat, SolvePollingAnswersAsTheOneCallSolve) {
  // Two empty results agree, and one empty result alone is a difference. Numerators and
  // denominators are compared directly, so both solvers must reduce to the same form: 2/4 would
  // not match 1/2.
  auto same = [](const std::optional<FlintMat::RationalSolution>& a, const std::optional<FlintMat::RationalSolution>& b) {
    if (!a || !b) return !a && !b;
    return a->numerators == b->numerators && a->denominator == b->denominator;
  };
  std::mt19937_64 rng(7);
  auto random_mat = [&](size_t rows, size_t cols, int bits) {
    FlintMat m(rows, cols);
    for (size_t i = 0; i < rows; ++i) {
      for (size_t j = 0; j < cols; ++j) {
        // The starting value lies in [-2^61, 2^61). Each pass of the loop below appends 62 random
        // bits: for 300 bits it runs at w = 64, 126, 188 and 250, giving magnitudes up to about
        // 2^309. For 64 bits it does not run.
        FlintInteger v = FlintInteger::from_i64(static_cast<int64_t>(rng() >> 2) - (int64_t(1) << 61));
        for (int w = 64; w < bits; w += 62) {
          fmpz_mul_2exp(v.get_mutable(), v.get(), 62);
          fmpz_add_ui(v.get_mutable(), v.get(), rng() >> 2);
        }
        m.set_entry(i, j, v);
      }
    }
    return m;
  };
  // The first prime above 2^62, followed below by the next three. The two cases built on them live
  // up to their names only if solve_polling takes its primes in this same order, so the two must
  // stay in step.
  const int64_t p0 = static_cast<int64_t>(n_nextprime(UWORD(1) << 62, 1));
  FlintInteger first_four = FlintInteger::from_i64(p0);
  mp_limb_t p = static_cast<mp_limb_t>(p0);
  for (int k = 0; k < 3; ++k) {
    p = n_nextprime(p, 1);
    fmpz_mul_ui(first_four.get_mutable(), first_four.get(), p);
  }
  FlintMat unlucky_four(2, 2);
  unlucky_four.set_entry(0, 0, FlintInteger::from_i64(1));
  // The determinant is the product of the four primes, hence zero modulo each of them but not over
  // the rationals.
  unlucky_four.set_entry(1, 1, first_four);
  struct Case {
    const char* name;
    FlintMat a, b;
  };
  std::vector<Case> cases;
  cases.push_back({"fractional", mat({{2, 1}, {1, 3}}), mat({{3, 1}, {5, 0}})});
  cases.push_back({"integral", mat({{1, 1}, {0, 1}}), mat({{3}, {2}})});
  cases.push_back({"zero right side", mat({{4, 1}, {1, 3}}), mat({{0, 0}, {0, 0}})});
  cases.push_back({"singular", mat({{1, 2}, {2, 4}}), mat({{1}, {2}})});
  cases.push_back({"singular modulo the first prime", mat({{1, 0}, {0, p0}}), mat({{1}, {1}})});
  cases.push_back({"singular modulo the first four primes", unlucky_four, mat({{1}, {3}})});
  cases.push_back({"12 x 12 of 300 bits", random_mat(12, 12, 300), random_mat(12, 3, 300)});
  cases.push_back({"40 x 40 of 64 bits", random_mat(40, 40, 64), random_mat(40, 2, 64)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(same(c.a.solve_polling(c.b), c.a.solve(c.b)));
  }
  FlintMat big_a = random_mat(40, 40, 600), big_b = random_mat(40, 4, 600);
  Budget budget(200000);
  // Running out of budget raises LimitExceeded; an empty result would wrongly say that the matrix
  // is singular.
  EXPECT_THROW(big_a.solve_polling(big_b, &budget), LimitExceeded);
  EXPECT_THROW(mat({{1, 2}}).solve_polling(mat({{1}})), ContractViolation);
}

// The reduced row echelon form against Gauss–Jordan over BigRat, on
// matrices of every shape and rank: wide, tall, square of full rank (read
// off modulo a prime), dependent modulo that prime only, zero, and rows
// made integers from rationals.
TEST(FlintMat, ReducedRowEchelonFormIsGaussJordansOverQ) {
  // Works on its own copy of the rows. p counts the pivots found so far and is also the row the
  // next pivot moves to, so it advances only when a column yields one.
  auto gauss_jordan = [](std::vector<std::vector<BigRat>> a) {
    size_t p = 0;
    for (size_t c = 0; !a.empty() && c < a[0].size() && p < a.size(); ++c) {
      size_t k = p;
      while (k < a.size() && a[k][c].is_zero()) ++k;
      if (k == a.size()) continue;
      std::swap(a[k], a[p]);
      // The inverse is taken before the row is scaled, because scaling turns a[p][c] itself into
      // 1.
      const BigRat inv = BigRat(BigInt(int64_t{1})) / a[p][c];
      for (BigRat& e : a[p]) e *= inv;
      for (size_t i = 0; i < a.size(); ++i) {
        if (i == p || a[i][c].is_zero()) continue;
        // A copy and not a reference: the loop below sets a[i][c] to zero at j = c, and the later
        // columns still need the old value.
        const BigRat f = a[i][c];
        for (size_t j = 0; j < a[i].size(); ++j) a[i][j] -= f * a[p][j];
      }
      ++p;
    }
    // Rows from p on are zero by now, so dropping them makes the size of the result equal to the
    // rank.
    a.resize(p);
    return a;
  };
  const int64_t p61 = (int64_t(1) << 61) - 1;
  std::vector<std::vector<std::vector<int64_t>>> cases = {
      {{1, 2, 3}, {2, 4, 6}}, {{0, 0}, {0, 0}, {0, 0}}, {{2, 1}, {1, 3}, {5, 5}}, {{1, 0}, {1, p61}},
      {{0, 3, 1, 4}, {0, 6, 2, 9}, {0, 0, 0, 1}}, {{7}}, {{0}},
  };
  std::mt19937_64 rng(7203);
  for (size_t rows : {3, 8, 30}) {
    for (size_t cols : {3, 8, 30}) {
      // This is only an upper bound on the rank, as the random factors may fall short of it; the
      // check below relies on the rank gauss_jordan finds.
      for (size_t rank : {size_t{1}, std::min(rows, cols) / 2, std::min(rows, cols)}) {
        // A product of a rows x rank and a rank x cols factor.
        std::vector<std::vector<int64_t>> l(rows, std::vector<int64_t>(rank)), r(rank, std::vector<int64_t>(cols));
        for (auto& row : l) for (auto& v : row) v = static_cast<int64_t>(rng() % 19) - 9;
        for (auto& row : r) for (auto& v : row) v = static_cast<int64_t>(rng() % 19) - 9;
        std::vector<std::vector<int64_t>> m(rows, std::vector<int64_t>(cols, 0));
        // Entries of l and r lie in [-9, 9], so each sum has at most 30 products of size at most
        // 81 and stays within 2430.
        for (size_t i = 0; i < rows; ++i)
          for (size_t j = 0; j < cols; ++j)
            for (size_t t = 0; t < rank; ++t) m[i][j] += l[i][t] * r[t][j];
        cases.push_back(m);
      }
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size()) + " x " + std::to_string(c[0].size()) + " from " + std::to_string(c[0][0]));
    std::vector<std::vector<BigRat>> q;
    for (const auto& row : c) {
      auto& out = q.emplace_back();
      for (int64_t v : row) out.emplace_back(BigInt(v));
    }
    // Scale each row by a fraction: the row space, and so the form, stays.
    for (size_t i = 0; i < q.size(); ++i) {
      // Row i is multiplied by 1 / (i + 2), so the rows get different denominators to clear:
      // halves, thirds, quarters and so on.
      for (BigRat& e : q[i]) e *= BigRat(BigInt(int64_t{1}), BigInt(static_cast<int64_t>(i + 2)));
    }
    std::vector<RationalRef> refs;
    // Entries go in row by row. mpq_numref and mpq_denref point into the rationals held by q, so q
    // must stay unchanged until from_rational_refs has read them.
    for (const auto& row : q) for (const BigRat& e : row) refs.push_back({mpq_numref(e.get()), mpq_denref(e.get())});
    const FlintMat::EchelonForm form = FlintMat::from_rational_refs(q.size(), c[0].size(), refs).rref();
    const auto expected = gauss_jordan(q);
    ASSERT_EQ(form.rank, expected.size());
    EXPECT_GT(form.denominator.sign(), 0);
    for (size_t i = 0; i < c.size(); ++i) {
      for (size_t j = 0; j < c[0].size(); ++j) {
        const BigRat got(integer_from_fmpz(form.numerators.entry(i, j)), integer_from_fmpz(form.denominator));
        // gauss_jordan leaves out the zero rows while the echelon form keeps the full height, so
        // rows from the rank on are compared with zero.
        EXPECT_EQ(got, i < expected.size() ? expected[i][j] : BigRat()) << i << ", " << j;
      }
    }
  }
}

TEST(FlintMat, LllKeepsTheLatticeAndRefusesWhatFlintWouldAbortOn) {
  FlintMat m = mat({{1, 1, 1}, {-1, 0, 2}, {3, 5, 6}});
  m.lll_in_place(0.99, 0.51);
  // The rows are a different basis of the same lattice: the determinant is -3 before and after.
  EXPECT_TRUE(m == mat({{0, 1, 0}, {1, 0, 1}, {-1, 0, 2}}));
  FlintMat dependent = mat({{1, 2}, {2, 4}});
  EXPECT_THROW(dependent.lll_in_place(0.75, 0.51), ContractViolation);
  // Both parameters sit on excluded bounds, as delta must exceed 1/4 and eta 1/2. In the next call
  // eta = 0.9 exceeds sqrt(0.75), about 0.866.
  EXPECT_THROW(m.lll_in_place(0.25, 0.5), ContractViolation);
  EXPECT_THROW(m.lll_in_place(0.75, 0.9), ContractViolation);
  EXPECT_THROW(FlintMat::from_rows({{BigInt(1)}, {}}, 1), ContractViolation);
  // Read after the refused calls, so m must still hold the reduced basis, whose last row starts
  // with -1.
  auto rows = m.to_rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][0], BigInt(-1));
}

}  // namespace
}  // namespace quorvane
