// Gosper's algorithm on term ratios: the normal forms, the certificates of
// the classic ratios, the shift horizon, the degree cap, and the defining
// identities R(k+1)·r(k) − R(k) = 1 and a/b = (P/Q)·C(k+1)/C(k) checked by
// exact arithmetic.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/errors/area_error.hpp"
#include "core/sum/gosper.hpp"

namespace quorvane {
namespace {

RatUniPoly poly(std::vector<std::pair<int64_t, int64_t>> coeffs) {
  std::vector<BigRat> c;
  for (auto [n, d] : coeffs) c.emplace_back(BigInt(n), BigInt(d));
  return RatUniPoly::normalize(std::move(c));
}
RatUniPoly ints(std::vector<int64_t> coeffs) {
  std::vector<std::pair<int64_t, int64_t>> c;
  for (int64_t v : coeffs) c.emplace_back(v, 1);
  return poly(c);
}
RatFnK ratio(std::vector<int64_t> num, std::vector<int64_t> den) {
  return RatFnK(ints(num).coeffs(), ints(den).coeffs());
}
RatFnK from_poly(const RatUniPoly& p) { return RatFnK::from_poly(p.coeffs()); }
std::string text(const RatFnK& r) {
  return RatUniPoly::normalize(r.numerator()).to_string() + " / " + RatUniPoly::normalize(r.denominator()).to_string();
}

// a/b == (P/Q)·(C(k+1)/C(k)) and the coprimality the form promises for
// small shifts.
void expect_gosper_form(const RatUniPoly& a, const RatUniPoly& b) {
  const GosperForm g = gosper_normal_form(a, b);
  const RatUniPoly c1 = RatUniPoly::compose_linear(g.c, BigRat::from_i64(1), BigRat::from_i64(1));
  const RatUniPoly lhs = RatUniPoly::mul(RatUniPoly::mul(a, g.q), g.c);
  const RatUniPoly rhs = RatUniPoly::mul(RatUniPoly::mul(b, g.p), c1);
  EXPECT_EQ(lhs, rhs) << lhs.to_string() << " vs " << rhs.to_string();
  for (int64_t j = 1; j <= 8; ++j) {
    const RatUniPoly qj = RatUniPoly::compose_linear(g.q, BigRat::from_i64(1), BigRat::from_i64(j));
    EXPECT_EQ(RatUniPoly::gcd(g.p, qj), RatUniPoly::one()) << "shift " << j;
  }
}

TEST(Gosper, NormalForms) {
  expect_gosper_form(ints({1, 1}), ints({0, 1}));                // (k+1)/k
  expect_gosper_form(ints({6, 5, 1}), ints({0, 0, 2}));          // (k+2)(k+3)/(2k²)
  expect_gosper_form(ints({-1, 0, 4}), ints({3, 4, 1}));         // (2k−1)(2k+1)/((k+1)(k+3))
  const GosperForm zero = gosper_normal_form(RatUniPoly(), RatUniPoly());
  EXPECT_TRUE(zero.p.is_zero());
  EXPECT_EQ(zero.q, RatUniPoly::one());
  EXPECT_EQ(zero.c, RatUniPoly::one());
  // (k + 40)/k: the common factor lies beyond the horizon H = 34, so the
  // form keeps it.
  const GosperForm far = gosper_normal_form(ints({40, 1}), ints({0, 1}));
  EXPECT_EQ(far.p, ints({40, 1}));
  EXPECT_EQ(far.q, ints({0, 1}));
  EXPECT_EQ(far.c, RatUniPoly::one());
}

TEST(Gosper, CertificatesOfClassicRatios) {
  struct Case {
    const char* term;
    RatFnK ratio;
    std::optional<RatFnK> certificate;
  } cases[] = {
      {"2^k", RatFnK::constant(2), RatFnK::constant(1)},
      {"1", RatFnK::constant(1), ratio({0, 1}, {1})},
      {"k", ratio({1, 1}, {0, 1}), from_poly(poly({{-1, 2}, {1, 2}}))},
      {"k!", ratio({1, 1}, {1}), std::nullopt},
      {"1/k", ratio({0, 1}, {1, 1}), std::nullopt},
      {"(k+40)/k: C has no shift", ratio({40, 1}, {0, 1}), from_poly(poly({{-1, 41}, {1, 41}}))},
      {"zero", RatFnK(), RatFnK()},
  };
  for (const Case& c : cases) {
    const std::optional<RatFnK> r = gosper(c.ratio);
    ASSERT_EQ(r.has_value(), c.certificate.has_value()) << c.term;
    if (r) { EXPECT_EQ(*r, *c.certificate) << c.term << ": " << text(*r); }
  }
}

// R(k+1)·r(k) − R(k) = 1: s = R·t is an antidifference of t.
TEST(Gosper, CertificatesSatisfyTheTelescopingIdentity) {
  const RatFnK ratios[] = {
      ratio({1, 1}, {0, 1}),                     // k
      ratio({0, 1, 2, 1}, {0, 0, 1}),            // k·(k+1)²/k²: k³-like terms
      ratio({2, 2}, {2, 1}),                     // k·2^k·…: (2k+2)/(k+2)
      ratio({1, 1}, {3, 1}),                     // k!/(k+2)!
      ratio({-1, 0, 4}, {0, 0, 4}),              // central binomial ratio (2k−1)(2k+1)/(4k²)·…
      ratio({4, 6, 2}, {1, 1}),                  // (2k+4)(k+1)/(k+1)
  };
  for (const RatFnK& r : ratios) {
    const std::optional<RatFnK> cert = gosper(r);
    if (!cert) continue;
    const RatFnK shifted = RatFnK::compose_linear(*cert, BigRat::from_i64(1), BigRat::from_i64(1));
    const RatFnK lhs = RatFnK::sub(RatFnK::mul(shifted, r), *cert);
    EXPECT_EQ(lhs, RatFnK::constant(1)) << text(r) << " -> " << text(*cert);
  }
  EXPECT_TRUE(gosper(ratio({1, 1}, {3, 1})).has_value());
}

TEST(Gosper, DegreeCapAndExactQuotients) {
  // (k + 1)/(k + 300): the degree candidate 298 is refused before any solve.
  EXPECT_THROW(gosper(ratio({1, 1}, {300, 1})), SumError);
  // Below the cap the search runs: (k+1)/(k+3) is k!/(k+2)!-like and summable.
  EXPECT_TRUE(gosper(ratio({1, 1}, {3, 1})).has_value());
  EXPECT_FALSE(exact_quotient(ints({1, 1}), RatUniPoly()).has_value());
  EXPECT_FALSE(exact_quotient(ints({1, 1}), ints({0, 1})).has_value());
  EXPECT_EQ(*exact_quotient(ints({-1, 0, 1}), ints({1, 1})), ints({-1, 1}));
}

}  // namespace
}  // namespace quorvane
