#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/groebner/packed_poly.hpp"

namespace quorvane {
namespace {

FlintInteger big(uint64_t seed, unsigned words) {
  std::mt19937_64 rng(seed);
  FlintInteger out = FlintInteger::from_i64(1);
  const FlintInteger shift = FlintInteger::pow(FlintInteger::from_i64(2), 62);
  for (unsigned k = 0; k < words; ++k) {
    out.mul_assign(shift);
    out.add_assign(FlintInteger::from_i64(static_cast<int64_t>(rng() >> 2)));
  }
  return out;
}

PackedPoly poly_of(const std::vector<FlintInteger>& coeffs) {
  PackedPoly p;
  uint64_t m = coeffs.size();
  for (const FlintInteger& c : coeffs) p.push_copy(&--m, 1, c);
  return p;
}

// Content removal against its definition: the result times the gcd of the
// inputs (signed by the leading coefficient) gives the input back, and the
// result has content 1 and a positive leading coefficient. The cases steer
// the candidate that starts from the first and last coefficients: equal to
// the content, shrinking once or twice in the middle, falling to 1 midway.
TEST(MakePrimitive, MatchesTheContentOnWideCoefficients) {
  const FlintInteger k = big(1, 4);   // a wide common factor
  const FlintInteger e1 = big(2, 2);  // extra factors of some coefficients only
  const FlintInteger e2 = big(3, 1);
  auto times = [](std::initializer_list<FlintInteger> fs) {
    FlintInteger out = FlintInteger::from_i64(1);
    for (const FlintInteger& f : fs) out.mul_assign(f);
    return out;
  };
  const FlintInteger m1 = FlintInteger::from_i64(-1);
  const FlintInteger seven = FlintInteger::from_i64(7);
  struct Case {
    const char* name;
    std::vector<FlintInteger> coeffs;
  };
  const std::vector<Case> cases = {
      {"candidate is the content", {times({k, big(4, 1)}), times({k, big(5, 3)}), times({k, big(6, 2)})}},
      {"shrinks in the middle",
       {times({k, e1, big(7, 1)}), times({k, big(8, 1)}), times({k, e1, e2}), times({k, e1, big(9, 2)})}},
      {"shrinks twice", {times({k, e1, e2}), times({k, e2}), times({k, e1}), times({k, e1, e2, seven})}},
      {"falls to one midway", {times({e1, big(10, 1)}), big(11, 3), times({e1, big(12, 2)})}},
      {"negative leading coefficient", {times({m1, k, e1}), times({k, big(13, 1)}), times({m1, k})}},
      {"one term", {times({m1, k, e2})}},
      {"small", {FlintInteger::from_i64(-6), FlintInteger::from_i64(9), FlintInteger::from_i64(-15)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlintInteger content;
    for (const FlintInteger& x : c.coeffs) content.set_gcd(content, x);
    if (c.coeffs.front().sign() < 0) content.neg_assign();
    PackedPoly p = poly_of(c.coeffs);
    make_primitive(p);
    ASSERT_EQ(p.size(), c.coeffs.size());
    EXPECT_GT(p.leading_coeff().sign(), 0);
    FlintInteger g;
    for (size_t t = 0; t < p.size(); ++t) {
      FlintInteger back;
      back.set_mul(p.coeff(t), content);
      EXPECT_EQ(back, c.coeffs[t]) << "term " << t;
      EXPECT_EQ(*p.mon(t, 1), c.coeffs.size() - 1 - t);
      g.set_gcd(g, p.coeff(t));
    }
    EXPECT_TRUE(g.is_one());
  }
}

}  // namespace
}  // namespace quorvane
