// Number fields: fixed cases, and random elements checked against Antic
// (inverse, norm, trace) and Calcium (the minimal polynomial vanishes at the
// element in our arithmetic; the norm is a power of its constant term).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/algebra/coprime_certificate.hpp"
#include "core/algebra/fraction_free.hpp"
#include "tests/cpp/support/algebraic_reference.hpp"
#include "tests/cpp/support/field_fixtures.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane {
namespace {

using namespace test;

const QPoly kSqrt2 = qp_int({-2, 0, 1});

struct Modulus {
  const char* name;
  QPoly m;
};

TEST(NumberField, SquareRootOfTwo) {
  NumberField k(kSqrt2);
  const QPoly y = qp_int({0, 1});
  EXPECT_EQ(k.mul(y, y), qp_int({2}));
  EXPECT_EQ(k.inv(y), qp({"0", "1/2"}));
  std::vector<std::vector<BigRat>> m = k.mul_matrix(y);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], qp_int({0, 2}));
  EXPECT_EQ(m[1], qp_int({1, 0}));
  EXPECT_EQ(k.trace(y), BigRat());
  EXPECT_EQ(k.norm(y), rat(-2));
  EXPECT_EQ(k.norm(qp_int({1, 1})), rat(-1));
  EXPECT_FALSE(k.inv(QPoly{}).has_value());
  EXPECT_EQ(k.from_i64(0), QPoly{});
  EXPECT_TRUE(k.add(qp_int({3, -4}), k.neg(qp_int({3, -4}))).empty());
  // Unreduced arguments are reduced by every operation.
  EXPECT_EQ(k.add(qp_int({0, 0, 1}), QPoly{}), qp_int({2}));
}

// A modulus that is not irreducible over Q would make zero divisors whose
// inverses are "absent", which every caller reads as a failure of its own:
// refused, whatever shape the factorisation has. The general extension keeps
// such moduli, with the zero divisors absent.
TEST(NumberField, ReducibleAndDegenerateModuliAreRefused) {
  const char* refused = "number field modulus is irreducible over Q";
  const std::vector<Modulus> reducible = {
      {"y^2 - 4", qp_int({-4, 0, 1})},
      {"y^2 - 1", qp_int({-1, 0, 1})},
      {"(y^2 + 2)^2", qp_int({4, 0, 4, 0, 1})},
      {"y^3 (a power of the variable)", qp_int({0, 0, 0, 1})},
      {"(2y - 1)(3y^2 + 1), not monic", qp_int({-1, 2, -3, 6})},
      {"(y^2 + 1)(y^2 + 2), no rational root", qp_int({2, 0, 3, 0, 1})},
      {"the constant 5", qp_int({5})},
      {"trailing zeros over the constant 5", qp_int({5, 0, 0})},
  };
  for (const Modulus& m : reducible) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(testing::contract_message([&] { NumberField k(m.m); }), refused);
  }
  EXPECT_EQ(testing::contract_message([] { NumberField zero(qp_int({0, 0})); }), "division by the zero polynomial");
  // Irreducible ones, a linear modulus and trailing zeros included, stand.
  for (const QPoly& m : {qp_int({-2, 0, 1}), qp_int({3, 2}), qp_int({-2, 0, 1, 0}), qp_int({5, -2, 0, 0, 3})}) {
    EXPECT_NO_THROW(NumberField k(m));
  }
  const AlgExt<RationalField> split(RationalField{}, qp_int({-1, 0, 1}));
  EXPECT_FALSE(split.inv(qp_int({-1, 1})).has_value());
  EXPECT_EQ(split.inv(qp_int({0, 1})), qp_int({0, 1}));
}

// The norm, taken as Res(m, a)/lc(m)^deg a, is the determinant of the
// multiplication matrix: moduli with a negative or non-unit leading
// coefficient and rational coefficients, elements with denominators, zero,
// constants (c^n) and elements not yet reduced.
TEST(NumberField, NormIsTheDeterminantOfTheMultiplicationMatrix) {
  const std::vector<Modulus> moduli = {
      {"-y^2 + 2", qp_int({2, 0, -1})},
      {"y^2 - 1/2", qp({"-1/2", "0", "1"})},
      {"(2/3)y^3 - 5y + 7/4", qp({"7/4", "-5", "0", "2/3"})},
      {"-3y^5 + y - 9", qp_int({-9, 1, 0, 0, 0, -3})},
  };
  RandomRationals r(4242);
  for (const Modulus& mod : moduli) {
    SCOPED_TRACE(mod.name);
    const NumberField k(mod.m);
    const int64_t n = k.degree();
    EXPECT_EQ(k.norm(QPoly{}), BigRat());
    EXPECT_EQ(k.norm(qp({"-2/3"})), BigRat::pow(rat(-2, 3), static_cast<uint64_t>(n)));
    for (int trial = 0; trial < 8; ++trial) {
      const QPoly a = r.poly(static_cast<int>(r.rng()() % static_cast<uint64_t>(2 * n)), 12);
      EXPECT_EQ(k.norm(a), rational_determinant(k.mul_matrix(a))) << qpoly_text(a);
      EXPECT_EQ(k.norm(a), k.norm(k.reduce(a)));
    }
  }
}

TEST(NumberField, PolynomialsOverTheField) {
  NumberField k(kSqrt2);
  const QPoly y = qp_int({0, 1}), one = qp_int({1}), zero;
  const NfPoly x2m2{qp_int({-2}), zero, one}, xmy{k.neg(y), one}, x2{zero, zero, one};
  EXPECT_EQ(nf_poly_exquo(k, x2m2, xmy), (NfPoly{y, one}));
  EXPECT_FALSE(nf_poly_exquo(k, x2, xmy).has_value());
  EXPECT_FALSE(nf_poly_gcd(k, NfPoly{}, NfPoly{}).has_value());
  EXPECT_EQ(nf_poly_gcd(k, NfPoly{zero, qp_int({0, 2})}, NfPoly{}), (NfPoly{zero, one}));
  EXPECT_EQ(nf_poly_gcd(k, x2m2, x2), (NfPoly{one}));
  EXPECT_EQ(nf_poly_gcd(k, x2m2, nf_poly_mul(k, xmy, xmy)), xmy);
  EXPECT_EQ(nf_poly_monic(k, NfPoly{}), NfPoly{});
  EXPECT_EQ(nf_poly_monic(k, NfPoly{one, y}), (NfPoly{qp({"0", "1/2"}), one}));
  EXPECT_FALSE(nf_poly_divrem(k, x2, NfPoly{}).has_value());
  EXPECT_FALSE(nf_poly_divrem(k, x2, NfPoly{zero, QPoly{BigRat(), BigRat()}}).has_value());
  std::optional<NfPolyDivRem> d = nf_poly_divrem(k, xmy, x2);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->quotient, NfPoly{});
  EXPECT_EQ(d->remainder, xmy);
  EXPECT_EQ(nf_poly_pow(k, xmy, 0), NfPoly{one});
  EXPECT_EQ(nf_poly_pow(k, xmy, 2), nf_poly_mul(k, xmy, xmy));
  EXPECT_EQ(nf_poly_derivative(k, NfPoly{y}), NfPoly{});
  EXPECT_EQ(nf_poly_coeff(k, xmy, -1), zero);
  EXPECT_EQ(nf_poly_coeff(k, xmy, 2), zero);
  EXPECT_EQ(nf_poly_coeff(k, xmy, 0), k.neg(y));
  EXPECT_TRUE(nf_poly_eq(k, NfPoly{y, zero}, NfPoly{y}));
  EXPECT_EQ(nf_poly_trim(k, NfPoly{y, zero, QPoly{BigRat()}}), NfPoly{y});
  EXPECT_EQ(nf_poly_degree(k, NfPoly{y, zero}), 0);
  EXPECT_TRUE(nf_is_zero(QPoly{BigRat(), BigRat()}));
  const NfPoly p{y, qp({"1/3", "2"}), one};
  EXPECT_TRUE(nf_poly_eq(k, nf_poly_derivative(k, nf_poly_integrate(k, p)), p));
  EXPECT_EQ(nf_poly_sub(k, p, p), NfPoly{});
  EXPECT_EQ(nf_poly_add(k, p, nf_poly_scale(k, p, qp_int({-1}))), NfPoly{});
}

// The coprimality certificate agrees with the Euclidean algorithm: it proves
// coprime pairs coprime, never a pair with a common factor, and stays out of
// a K that is not a field.
TEST(NumberField, CoprimeCertificate) {
  const NumberField k(qp_int({-7, 3, 0, 2}));
  RandomRationals r(2718);
  auto random_nf = [&](int degree) {
    NfPoly p;
    for (int i = 0; i <= degree; ++i) p.push_back(k.reduce(r.poly(2, 12)));
    if (p.back().empty()) p.back() = qp_int({1});
    return p;
  };
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE("seed 2718, trial " + std::to_string(trial));
    const NfPoly a = random_nf(1 + trial % 5), b = random_nf(1 + trial % 3), h = random_nf(1);
    const bool coprime = poly_degree(k, *poly_try_gcd(AlgExt<RationalField>(RationalField{}, k.modulus()), a, b)) == 0;
    EXPECT_EQ(certify_coprime(k, a, b), coprime);
    EXPECT_FALSE(certify_coprime(k, nf_poly_mul(k, a, h), nf_poly_mul(k, b, h)));
    EXPECT_EQ(nf_poly_gcd(k, nf_poly_mul(k, a, h), nf_poly_mul(k, b, h)),
              nf_poly_mul(k, *nf_poly_gcd(k, a, b), *nf_poly_monic(k, h)));
  }
  // Denominators divisible by the first primes tried do not fool it.
  const BigRat tiny(BigInt(1), BigInt::pow(BigInt(2), 200) * BigInt(4611686018427387847));
  EXPECT_TRUE(certify_coprime(k, NfPoly{QPoly{tiny}, qp_int({1})}, NfPoly{qp_int({1}), qp_int({0, 1}), qp_int({1})}));
}

TEST(NumberField, RandomElementsAgainstAnticAndCalcium) {
  const std::vector<Modulus> moduli = {
      {"y^2 - 2", kSqrt2},
      {"y^3 - 2", qp_int({-2, 0, 0, 1})},
      {"3y^4 - 2y + 5", qp_int({5, -2, 0, 0, 3})},
      {"y^5 - y - 1", qp_int({-1, -1, 0, 0, 0, 1})},
      {"2y^3 + 3y - 7", qp_int({-7, 3, 0, 2})},
  };
  RandomRationals r(31337);
  for (const Modulus& mod : moduli) {
    NumberField k(mod.m);
    AnticField reference(mod.m);
    for (int trial = 0; trial < 12; ++trial) {
      SCOPED_TRACE(std::string(mod.name) + ", seed 31337, trial " + std::to_string(trial));
      QPoly a = k.reduce(r.poly(static_cast<int>(r.rng()() % static_cast<uint64_t>(k.degree())), 10));
      if (a.empty()) a = qp_int({1, 1});
      AnticElement ref(reference, a);
      EXPECT_EQ(*k.inv(a), ref.inverse());
      EXPECT_EQ(k.norm(a), ref.norm());
      EXPECT_EQ(k.trace(a), ref.trace());
      // The minimal polynomial vanishes at a (Horner in our arithmetic), and
      // the norm is ((−1)^d c_0 / c_d)^(n/d).
      std::vector<BigInt> minpoly = minimal_polynomial(mod.m, a);
      QPoly value;
      for (size_t i = minpoly.size(); i-- > 0;) value = k.add(k.mul(value, a), k.from_base(BigRat(minpoly[i])));
      EXPECT_TRUE(value.empty()) << qpoly_text(value);
      const uint64_t d = minpoly.size() - 1;
      BigRat root_product(minpoly[0], minpoly[d]);
      if (d % 2) root_product.negate();
      EXPECT_EQ(k.norm(a), BigRat::pow(root_product, static_cast<uint64_t>(k.degree()) / d));
    }
  }
}

}  // namespace
}  // namespace quorvane
