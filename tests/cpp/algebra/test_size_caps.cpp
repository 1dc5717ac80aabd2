// Powers of field elements and of dense polynomials: 0, 1 and −1 are settled
// at once whatever the exponent, and a result beyond the caps is refused with
// LimitExceeded instead of being attempted.
#include <gtest/gtest.h>

#include <string>

#include "core/algebra/field_pow.hpp"
#include "core/base/contract.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane {
namespace {

using namespace test;

template <class F>
std::string limit_message(F&& f) {
  try {
    f();
  } catch (const LimitExceeded& e) {
    return e.what();
  }
  return "<no LimitExceeded>";
}

constexpr uint64_t kHuge = 1000000000000000000ull;  // 10^18

TEST(SizeCaps, RationalPowersShortcutOrRefuse) {
  const RationalField q;
  EXPECT_EQ(field_pow(q, rat(1), kHuge), rat(1));
  EXPECT_EQ(field_pow(q, rat(-1), kHuge), rat(1));
  EXPECT_EQ(field_pow(q, rat(-1), kHuge + 1), rat(-1));
  EXPECT_EQ(field_pow(q, rat(0), kHuge), rat(0));
  EXPECT_EQ(field_pow(q, rat(0), 0), rat(1));
  EXPECT_EQ(field_pow(q, rat(2, 3), 5), rat(32, 243));
  EXPECT_EQ(limit_message([&] { field_pow(q, rat(2), kHuge); }),
            "power would need about 1000000000000000000 bits, above the cap of 1073741824 bits");
  EXPECT_EQ(limit_message([&] { field_pow(q, rat(1, 3), uint64_t(1) << 63); }),
            "power would need about 9223372036854775808 bits, above the cap of 1073741824 bits");
  // The bound is a lower bound: 2^(2^20) is made, not refused.
  EXPECT_EQ(field_pow(q, rat(2), uint64_t(1) << 20).numerator_bits(), (uint64_t(1) << 20) + 1);
}

TEST(SizeCaps, PolynomialPowers) {
  EXPECT_EQ(qpoly_pow(QPoly{}, 0), qp_int({1}));
  EXPECT_EQ(qpoly_pow(QPoly{}, 4000000000u), QPoly{});
  EXPECT_EQ(qpoly_pow(qp_int({1}), 4000000000u), qp_int({1}));
  EXPECT_EQ(qpoly_pow(qp_int({-1, 0}), 4000000001u), qp_int({-1}));
  // A single term is powered directly: (2x^3)^5 = 32x^15.
  QPoly want(15);
  want.push_back(rat(32));
  EXPECT_EQ(qpoly_pow(qp_int({0, 0, 0, 2}), 5), want);
  EXPECT_EQ(qpoly_pow(qp_int({1, 1}), 3), qp_int({1, 3, 3, 1}));
  EXPECT_EQ(limit_message([] { qpoly_pow(qp_int({1, 1}), 4000000000u); }),
            "polynomial degree 4000000000 exceeds the dense degree cap (4194304)");
  // Within the degree cap but not the size cap: refused during the squarings,
  // long before the last one.
  EXPECT_NE(limit_message([] { qpoly_pow(qp_int({3, 0, 1}), 1u << 21); }).find("power would need about"),
            std::string::npos);
  NumberField k(qp_int({-2, 0, 1}));
  EXPECT_EQ(limit_message([&] { nf_poly_pow(k, NfPoly{qp_int({0, 1}), qp_int({1})}, 4000000000u); }),
            "polynomial degree 4000000000 exceeds the dense degree cap (4194304)");
  EXPECT_EQ(nf_poly_pow(k, NfPoly{qp_int({0, 1})}, 20), NfPoly{qp_int({1024})});
}

TEST(SizeCaps, AlgebraicFunctionPowers) {
  // y^2 = −1: the powers of y cycle, so even the exponent −2^63 is cheap.
  const AlgField i = AlgField::radical(2, qp_int({-1}));
  const AlgField::Element y = AlgField::gen();
  EXPECT_EQ(*i.pow(y, INT64_MIN), i.one());
  EXPECT_EQ(*i.pow(y, INT64_MAX), i.neg(y));
  EXPECT_EQ(*i.pow(i.neg(i.one()), INT64_MAX), i.neg(i.one()));
  // y^2 = x: (1 + y)^(10^18) cannot be held.
  const AlgField sqrt_x = AlgField::radical(2, qp_int({0, 1}));
  const AlgField::Element one_plus_y{RatFn::constant(1), RatFn::constant(1)};
  EXPECT_NE(limit_message([&] { sqrt_x.pow(one_plus_y, int64_t(kHuge)); }).find("power would need about"),
            std::string::npos);
}

}  // namespace
}  // namespace quorvane
