// The extended gcd over number fields from modular images: it must give the
// Euclidean algorithm's answer exactly (the same monic gcd, the same least
// Bezout pair), on every shape the Euclidean algorithm distinguishes, in
// fields whose modulus splits modulo every prime, and when the first primes
// are unusable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/algebra/number_field_xgcd.hpp"
#include "core/algebra/prime_stream.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane {
namespace {

using namespace test;

struct FieldCase {
  const char* name;
  QPoly modulus;
};

// Q(√2); Q itself (degree 1); y^4 + 1, which splits modulo every prime, so
// every image lives in a product of fields; a non-monic cubic with rational
// coefficients.
const std::vector<FieldCase> kFields = {
    {"y^2 - 2", qp_int({-2, 0, 1})},
    {"3y - 1", qp_int({-1, 3})},
    {"y^4 + 1", qp_int({1, 0, 0, 0, 1})},
    {"2y^3 + y/2 - 5/7", qp({"-5/7", "1/2", "0", "2"})},
};

NfPoly random_nf_poly(const NumberField& k, RandomRationals& r, int degree, int bits) {
  NfPoly p;
  for (int i = 0; i <= degree; ++i) p.push_back(k.reduce(r.poly(static_cast<int>(k.degree()) - 1, bits)));
  while (nf_is_zero(p.back())) p.back() = k.reduce(r.poly(0, bits));
  return p;
}

// The plain Euclidean algorithm: the base class of NumberField offers no
// kernel.
PolyXgcd<NumberField> euclid(const NumberField& k, const NfPoly& a, const NfPoly& b) {
  PolyXgcd<AlgExt<RationalField>> x = poly_xgcd(static_cast<const AlgExt<RationalField>&>(k), a, b);
  return {std::move(x.g), std::move(x.s), std::move(x.t)};
}

void expect_same_as_euclid(const NumberField& k, const NfPoly& a, const NfPoly& b, const std::string& what) {
  SCOPED_TRACE(what);
  const PolyXgcd<NumberField> want = euclid(k, a, b);
  const std::optional<PolyXgcd<NumberField>> got = nf_poly_xgcd_modular(k, a, b);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->g, want.g);
  EXPECT_EQ(got->s, want.s);
  EXPECT_EQ(got->t, want.t);
  // The identity in the field's own arithmetic, apart from the proof inside.
  EXPECT_TRUE(nf_poly_eq(k, nf_poly_add(k, nf_poly_mul(k, got->s, a), nf_poly_mul(k, got->t, b)), got->g));
}

TEST(NumberFieldXgcd, AgreesWithTheEuclideanAlgorithmOnEveryShape) {
  for (const FieldCase& field : kFields) {
    const NumberField k(field.modulus);
    RandomRationals r(4500 + field.modulus.size());
    const NfPoly h = random_nf_poly(k, r, 3, 6);
    const NfPoly u = random_nf_poly(k, r, 7, 6), v = random_nf_poly(k, r, 5, 6);
    const NfPoly hu = nf_poly_mul(k, h, u), hv = nf_poly_mul(k, h, v);
    const QPoly c = k.reduce(r.poly(static_cast<int>(k.degree()) - 1, 5));
    struct Shape {
      const char* name;
      NfPoly a, b;
    };
    const std::vector<Shape> shapes = {
        {"coprime, deg a > deg b", u, v},
        {"coprime, deg a < deg b", v, u},
        {"common factor of degree 3", hu, hv},
        {"b divides a", hu, h},
        {"a divides b, deg a < deg b", h, hv},
        {"associates", hu, nf_poly_scale(k, hu, nf_is_zero(c) ? k.one() : c)},
        {"equal", u, u},
        {"a constant", NfPoly{k.one()}, u},
        {"squares of the same factor", nf_poly_mul(k, hu, h), nf_poly_mul(k, hv, h)},
    };
    for (const Shape& s : shapes) expect_same_as_euclid(k, s.a, s.b, std::string(field.name) + ": " + s.name);
  }
}

// Random pairs of the sizes the kernel takes over, with rational
// coefficients: the public extended gcd answers as the Euclidean algorithm.
TEST(NumberFieldXgcd, RandomPairsThroughTheKernel) {
  const NumberField k(kFields[0].modulus);
  RandomRationals r(45);
  for (int trial = 0; trial < 4; ++trial) {
    SCOPED_TRACE(trial);
    const int da = 8 + static_cast<int>(r.rng()() % 6), db = 8 + static_cast<int>(r.rng()() % 6);
    const NfPoly h = random_nf_poly(k, r, static_cast<int>(r.rng()() % 4), 4);
    const NfPoly a = nf_poly_mul(k, h, random_nf_poly(k, r, da, 6));
    const NfPoly b = nf_poly_mul(k, h, random_nf_poly(k, r, db, 6));
    const PolyXgcd<NumberField> want = euclid(k, a, b), got = poly_xgcd(k, a, b);
    EXPECT_EQ(got.g, want.g);
    EXPECT_EQ(got.s, want.s);
    EXPECT_EQ(got.t, want.t);
    // The inverse modulo b takes the kernel's s.
    const std::optional<NfPoly> inverse = poly_inv_mod(k, a, b);
    ASSERT_EQ(inverse.has_value(), want.g.size() == 1);
    if (inverse) {
      const NfPoly one_more = nf_poly_sub(k, nf_poly_mul(k, *inverse, a), NfPoly{k.one()});
      EXPECT_TRUE(nf_poly_divrem(k, one_more, b)->remainder.empty());
    }
  }
}

// A coefficient whose denominator is the first prime, and a leading
// coefficient divisible by the second: both images are unusable (a
// denominator vanishes, a degree drops) and must be skipped, not lifted.
TEST(NumberFieldXgcd, UnusablePrimesAreSkipped) {
  const NumberField k(kFields[0].modulus);
  PrimeStream primes = PrimeStream::downward((uint64_t(1) << 62) - 1);
  const BigInt p1 = BigInt::from_u64(primes.next()), p2 = BigInt::from_u64(primes.next());
  RandomRationals r(7);
  NfPoly a = random_nf_poly(k, r, 10, 6), b = random_nf_poly(k, r, 9, 6);
  a[3] = QPoly{BigRat(BigInt(1), p1), BigRat::from_i64(2)};
  b.back() = QPoly{BigRat(p2, BigInt(1))};
  expect_same_as_euclid(k, a, b, "unusable first primes");
}

}  // namespace
}  // namespace quorvane
