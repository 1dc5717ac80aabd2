/*
 * Checks guess_integer_relation, which takes floating constants, a precision in bits and an
 * optional bound on the coefficients, and returns integers a_i with sum a_i x_i near zero, or
 * nothing. Small cases pin the exact text of the answer, while the recovery cases compare with a
 * known relation up to sign and then measure the residual on the same constants recomputed at 4000
 * bits. Bad input must throw PslqError, and the tests fix which check speaks first: number of
 * constants, precision, magnitudes, then the cap on constants.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/errors/area_error.hpp"
#include "core/numeric/pslq.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using Relation = std::optional<std::vector<BigInt>>;

BigFloat num(double v, mpfr_prec_t prec = 53) { return BigFloat(v, prec); }

// A constant computed by MPFR at `prec` bits.
BigFloat mpfr_value(mpfr_prec_t prec, const std::function<void(mpfr_ptr)>& f) {
  BigFloat out(prec);
  // The callback writes in place and must keep the precision of its argument; some callbacks read
  // it back with mpfr_get_prec to size their temporaries.
  f(out.get_mutable());
  return out;
}

// The sign is printed as returned, so a test comparing this text also pins which of r and -r comes
// back.
std::string text(const Relation& r) {
  if (!r) return "none";
  std::string out = "[";
  for (size_t i = 0; i < r->size(); ++i) out += (i ? ", " : "") + (*r)[i].to_string();
  return out + "]";
}

// The relation, or its negation, equals `expected`.
bool equal_up_to_sign(const Relation& r, const std::vector<int64_t>& expected) {
  // The size check comes first because the loop indexes both vectors. Only the factors 1 and -1
  // are accepted: for {1, -16, 4} the answer [-1, 16, -4] passes, but [2, -32, 8] does not.
  if (!r || r->size() != expected.size()) return false;
  bool same = true, negated = true;
  for (size_t i = 0; i < expected.size(); ++i) {
    same = same && (*r)[i] == BigInt(expected[i]);
    negated = negated && (*r)[i] == BigInt(-expected[i]);
  }
  return same || negated;
}

// |sum a_i x_i| with the x_i recomputed at `prec` bits, as a power of two.
long residual_exponent(const std::vector<BigInt>& a, const std::vector<BigFloat>& x) {
  // The first constant sets the working precision, so x must not be empty and must be at least as
  // long as a.
  mpfr_prec_t prec = x[0].precision();
  BigFloat sum(0.0, prec), term(prec);
  for (size_t i = 0; i < a.size(); ++i) {
    mpfr_mul_z(term.get_mutable(), x[i].get(), a[i].get(), MPFR_RNDN);
    mpfr_add(sum.get_mutable(), sum.get(), term.get(), MPFR_RNDN);
  }
  // Zero has no exponent in MPFR, so an exact zero is reported as a value below the thresholds
  // used here: -212 at 53 bits, -16000 at 4000 bits.
  if (sum.is_zero()) return -static_cast<long>(prec) * 4;
  // MPFR keeps the significand in [1/2, 1), so a result e means 2^(e-1) <= |sum| < 2^e.
  return mpfr_get_exp(sum.get());
}

template <class Kind>
void expect_error(const std::function<void()>& call, Kind kind, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no error";
  } catch (const PslqError& e) {
    EXPECT_EQ(e.kind(), kind);
    EXPECT_EQ(e.message(), message);
    EXPECT_EQ(e.raised_as(), ErrorArea::Pslq);
  }
}

TEST(GuessIntegerRelation, SmallCases) {
  EXPECT_EQ(text(guess_integer_relation({num(1.0), num(2.0)}, 664, std::nullopt)), "[-2, 1]");
  // The relation row exceeds the bound; the other row, [1, 0], leaves 1/2.
  EXPECT_EQ(text(guess_integer_relation({num(1.0), num(2.0)}, 664, BigInt(1))), "none");
  EXPECT_EQ(text(guess_integer_relation({num(1.0), num(2.0)}, 664, BigInt(0))), "none");
  // The bound is inclusive: the largest coefficient of [-2, 1] is 2, which a bound of 2 admits and
  // a bound of 1 refuses.
  EXPECT_EQ(text(guess_integer_relation({num(1.0), num(2.0)}, 664, BigInt(2))), "[-2, 1]");
  // Precisions beyond the cap work at 16384 bits.
  EXPECT_EQ(text(guess_integer_relation({num(1.0), num(2.0)}, 100000, std::nullopt)), "[-2, 1]");
  EXPECT_EQ(text(guess_integer_relation({num(1.0), num(2.0)}, 64, std::nullopt)), "[-2, 1]");
  // A zero constant is related to everything by itself.
  EXPECT_EQ(text(guess_integer_relation({num(3.5), num(0.0)}, 664, std::nullopt)), "[0, 1]");
}

TEST(GuessIntegerRelation, FailuresInOrder) {
  // The precision of 10 is too low as well, so this also shows that the constants are counted
  // first.
  expect_error([] { guess_integer_relation({num(1.0)}, 10, std::nullopt); }, PslqErrorKind::TooFewConstants,
               "guess_integer_relation needs at least two floating scalars");
  expect_error([] { guess_integer_relation({}, 664, std::nullopt); }, PslqErrorKind::TooFewConstants,
               "guess_integer_relation needs at least two floating scalars");
  // 63 is one bit short of the minimum. The literal is split after \xA5 because a hex escape would
  // otherwise swallow the digits 64 that follow.
  expect_error([] { guess_integer_relation({num(1.0), num(2.0)}, 63, std::nullopt); },
               PslqErrorKind::PrecisionTooLow, "precision_bits (63); require \xE2\x89\xA5" "64 MPFR bits");
  // Zeros alone would be reported as vanished magnitudes; here the precision check must win.
  expect_error([] { guess_integer_relation({num(0.0), num(0.0)}, 63, std::nullopt); },
               PslqErrorKind::PrecisionTooLow, "precision_bits (63); require \xE2\x89\xA5" "64 MPFR bits");
  const std::string vanished = "scaled magnitudes vanished (check precision or literals)";
  expect_error([] { guess_integer_relation({num(0.0), num(-0.0)}, 664, std::nullopt); },
               PslqErrorKind::VanishedMagnitudes, vanished);
  expect_error([] { guess_integer_relation({num(NAN), num(0.0)}, 664, std::nullopt); },
               PslqErrorKind::VanishedMagnitudes, vanished);
  // A NaN beside a number passes the maximum and then fails the scaling.
  expect_error([] { guess_integer_relation({num(NAN), num(2.0)}, 664, std::nullopt); },
               PslqErrorKind::VanishedMagnitudes, vanished);
  expect_error([] { guess_integer_relation({num(INFINITY), num(2.0)}, 664, std::nullopt); },
               PslqErrorKind::VanishedMagnitudes, vanished);
  try {
    guess_integer_relation({num(1.0), num(2.0)}, 63, std::nullopt);
  } catch (const PslqError& e) {
    EXPECT_STREQ(e.code(), "E-PSLQ-003");
    EXPECT_STREQ(e.remediation(), "raise precision_bits \xE2\x80\x94 \xE2\x89\x88" "664 bits \xE2\x89\x88 200 decimal digits");
  }
}

// More constants than the search takes are refused as the reduction refuses an
// oversized basis, after the argument and magnitude checks and before the
// lattice is built.
TEST(GuessIntegerRelation, ConstantsBeyondTheCapAreRefused) {
  // The messages below spell out 128 and 129, so a changed cap has to be changed there too.
  EXPECT_EQ(kRelationMaxConstants, 128u);
  auto ramp = [](size_t n) {
    std::vector<BigFloat> x;
    for (size_t i = 0; i < n; ++i) x.push_back(num(static_cast<double>(i + 1)));
    return x;
  };
  // At the cap the search runs: 2 * 1 - 2 = 0 is among the reduced rows.
  Relation r = guess_integer_relation(ramp(kRelationMaxConstants), 64, std::nullopt);
  ASSERT_TRUE(r.has_value());
  // The ramp holds whole numbers, so the sum is a whole number and any nonzero one has exponent 1
  // or more. Being under -60 therefore means the relation holds exactly.
  EXPECT_LT(residual_exponent(*r, ramp(kRelationMaxConstants)), -60) << text(r);

  try {
    guess_integer_relation(ramp(kRelationMaxConstants + 1), 64, std::nullopt);
    ADD_FAILURE() << "no error";
  } catch (const PslqError& e) {
    // An oversized input carries the lattice code and remediation inside a PslqError, which is why
    // both are checked here beside the kind.
    EXPECT_EQ(e.kind(), PslqErrorKind::Lattice);
    EXPECT_EQ(e.message(), "integer-relation search takes at most 128 constants; 129 were given");
    EXPECT_STREQ(e.code(), "E-LAT-004");
    EXPECT_STREQ(e.remediation(), "look for a relation among at most 128 constants at a time");
  }
  expect_error([&] { guess_integer_relation(ramp(kRelationMaxConstants + 1), 63, std::nullopt); },
               PslqErrorKind::PrecisionTooLow, "precision_bits (63); require \xE2\x89\xA5" "64 MPFR bits");
  std::vector<BigFloat> zeros(kRelationMaxConstants + 1, num(0.0));
  expect_error([&] { guess_integer_relation(zeros, 664, std::nullopt); }, PslqErrorKind::VanishedMagnitudes,
               "scaled magnitudes vanished (check precision or literals)");
}

TEST(GuessIntegerRelation, ResidualIsMeasuredOnTheScaledConstants) {
  // x = (2^300, 2^301 + 2^-200): the relation (-2, 1) leaves 2^-200, far above
  // 2 * 2^-498, but 2^-501 once both are divided by the larger one.
  BigFloat a(664), b(664);
  mpfr_set_ui_2exp(a.get_mutable(), 1, 300, MPFR_RNDN);
  mpfr_set_ui_2exp(b.get_mutable(), 1, 301, MPFR_RNDN);
  BigFloat tiny(664);
  mpfr_set_ui_2exp(tiny.get_mutable(), 1, -200, MPFR_RNDN);
  // The sum spans bits 301 down to -200, 502 in all, so 664 bits hold it exactly. At 53 bits the
  // small term would be rounded away.
  mpfr_add(b.get_mutable(), b.get(), tiny.get(), MPFR_RNDN);
  EXPECT_EQ(text(guess_integer_relation({a, b}, 664, std::nullopt)), "[-2, 1]");
}

TEST(GuessIntegerRelation, UnrelatedConstantsGiveNoRelation) {
  const mpfr_prec_t prec = 664;
  std::vector<BigFloat> x = {num(1.0, prec), mpfr_value(prec, [](mpfr_ptr v) { mpfr_const_pi(v, MPFR_RNDN); }),
                             mpfr_value(prec, [](mpfr_ptr v) { mpfr_set_ui(v, 1, MPFR_RNDN); mpfr_exp(v, v, MPFR_RNDN); })};
  EXPECT_EQ(text(guess_integer_relation(x, prec, std::nullopt)), "none");
}

// pi = 16 atan(1/5) - 4 atan(1/239), found at 664 bits and checked at 4000.
TEST(GuessIntegerRelation, RecoversMachinsFormula) {
  // Taking the precision as a parameter lets the same formulas supply both the search input and
  // the 4000-bit check.
  auto constants = [](mpfr_prec_t prec) {
    auto atan_inverse = [prec](unsigned long k) {
      return mpfr_value(prec, [k](mpfr_ptr v) {
        mpfr_set_ui(v, 1, MPFR_RNDN);
        mpfr_div_ui(v, v, k, MPFR_RNDN);
        mpfr_atan(v, v, MPFR_RNDN);
      });
    };
    return std::vector<BigFloat>{mpfr_value(prec, [](mpfr_ptr v) { mpfr_const_pi(v, MPFR_RNDN); }),
                                 atan_inverse(5), atan_inverse(239)};
  };
  for (uint32_t bits : {128u, 664u, 20000u}) {
    SCOPED_TRACE(bits);
    Relation r = guess_integer_relation(constants(bits), bits, std::nullopt);
    EXPECT_TRUE(equal_up_to_sign(r, {1, -16, 4})) << text(r);
    if (r) {
      // Rounding at 4000 bits leaves about a hundred bits of slack under this threshold, while a
      // chance fit found at 128 bits would leave a far larger residual.
      EXPECT_LT(residual_exponent(*r, constants(4000)), -3900);
    }
  }
}

// Minimal polynomials (constant term first) from the powers 1, a, .., a^d.
TEST(GuessIntegerRelation, RecoversMinimalPolynomialsOfAlgebraicNumbers) {
  struct Case {
    const char* name;
    std::function<void(mpfr_ptr)> value;
    std::vector<int64_t> minimal_polynomial;
  };
  auto root = [](unsigned long k, unsigned long n) {
    return [k, n](mpfr_ptr v) {
      mpfr_set_ui(v, k, MPFR_RNDN);
      mpfr_rootn_ui(v, v, n, MPFR_RNDN);
    };
  };
  const Case cases[] = {
      {"golden ratio", [](mpfr_ptr v) { mpfr_sqrt_ui(v, 5, MPFR_RNDN); mpfr_add_ui(v, v, 1, MPFR_RNDN); mpfr_div_2ui(v, v, 1, MPFR_RNDN); },
       {-1, -1, 1}},
      {"sqrt2 + sqrt3",
       [](mpfr_ptr v) {
         // The temporary takes the precision of v, so the same callback serves 664 and 4000 bits.
         // The polynomial follows from a^2 = 5 + 2 sqrt(6): (a^2 - 5)^2 = 24 gives a^4 - 10a^2 + 1
         // = 0.
         BigFloat t(mpfr_get_prec(v));
         mpfr_sqrt_ui(v, 2, MPFR_RNDN);
         mpfr_sqrt_ui(t.get_mutable(), 3, MPFR_RNDN);
         mpfr_add(v, v, t.get(), MPFR_RNDN);
       },
       {1, 0, -10, 0, 1}},
      {"cbrt2 + sqrt3",
       [root](mpfr_ptr v) {
         // Cubing a - sqrt(3) gives a^3 + 9a - 2 = sqrt(3)(3a^2 + 3), and squaring that gives the
         // degree 6 polynomial below.
         BigFloat t(mpfr_get_prec(v));
         root(2, 3)(v);
         mpfr_sqrt_ui(t.get_mutable(), 3, MPFR_RNDN);
         mpfr_add(v, v, t.get(), MPFR_RNDN);
       },
       {-23, -36, 27, -4, -9, 0, 1}},
      {"2 cos(2 pi / 7)",
       [](mpfr_ptr v) {
         mpfr_const_pi(v, MPFR_RNDN);
         mpfr_mul_ui(v, v, 2, MPFR_RNDN);
         mpfr_div_ui(v, v, 7, MPFR_RNDN);
         mpfr_cos(v, v, MPFR_RNDN);
         mpfr_mul_ui(v, v, 2, MPFR_RNDN);
       },
       {-1, -2, 1, 1}},
      {"2^(1/8)", root(2, 8), {-2, 0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto powers = [&](mpfr_prec_t prec) {
      BigFloat a = mpfr_value(prec, c.value);
      std::vector<BigFloat> out;
      BigFloat p(1.0, prec);
      for (size_t k = 0; k < c.minimal_polynomial.size(); ++k) {
        // Storing p before multiplying makes entry k equal a^k, starting from 1. A polynomial of
        // degree d has d + 1 coefficients, so the powers stop at a^d and the relation is unique up
        // to a factor.
        out.push_back(p);
        mpfr_mul(p.get_mutable(), p.get(), a.get(), MPFR_RNDN);
      }
      return out;
    };
    Relation r = guess_integer_relation(powers(664), 664, std::nullopt);
    EXPECT_TRUE(equal_up_to_sign(r, c.minimal_polynomial)) << text(r);
    if (r) { EXPECT_LT(residual_exponent(*r, powers(4000)), -3900); }
  }
}

TEST(GuessIntegerRelation, TheBudgetReachesTheLatticeReduction) {
  const std::vector<BigFloat> x = {num(1.0), num(std::sqrt(2.0)), num(1.0 + std::sqrt(2.0))};
  EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* b) { guess_integer_relation(x, 64, std::nullopt, b); }));
  Relation counted;
  // The result is kept so that the next line can show that running under a budget does not change
  // the answer.
  EXPECT_GT(testing::units_charged([&](Budget* b) { counted = guess_integer_relation(x, 64, std::nullopt, b); }), 0u);
  EXPECT_EQ(text(counted), text(guess_integer_relation(x, 64, std::nullopt)));
}

}  // namespace
}  // namespace quorvane
