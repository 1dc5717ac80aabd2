// The companions link and compute, whichever FLINT the build found: one call
// into each library, checked against a known value.
#include <gtest/gtest.h>

#include "core/flint/companions.hpp"

#include <flint/fmpq_poly.h>

namespace {

TEST(FlintCompanions, ArbEnclosesPi) {
  arb_t pi;
  arb_init(pi);
  arb_const_pi(pi, 128);
  arb_t lo, hi;
  arb_init(lo);
  arb_init(hi);
  arb_set_str(lo, "3.14159265358979323846264338327950288", 128);  // pi rounded down at 36 digits
  arb_set_str(hi, "3.14159265358979323846264338327950289", 128);
  EXPECT_TRUE(arb_gt(pi, lo));
  EXPECT_TRUE(arb_lt(pi, hi));
  EXPECT_EQ(arf_get_d(arb_midref(pi), ARF_RND_NEAR), 3.141592653589793);  // the double nearest pi
  arb_clear(hi);
  arb_clear(lo);
  arb_clear(pi);
}

TEST(FlintCompanions, AnticSquaresTheGeneratorOfQSqrt2) {
  fmpq_poly_t modulus;
  fmpq_poly_init(modulus);
  fmpq_poly_set_coeff_si(modulus, 2, 1);
  fmpq_poly_set_coeff_si(modulus, 0, -2);
  nf_t field;
  nf_init(field, modulus);
  nf_elem_t a, square, two;
  nf_elem_init(a, field);
  nf_elem_init(square, field);
  nf_elem_init(two, field);
  nf_elem_gen(a, field);
  nf_elem_mul(square, a, a, field);
  nf_elem_set_si(two, 2, field);
  EXPECT_TRUE(nf_elem_equal(square, two, field));
  EXPECT_FALSE(nf_elem_is_rational(a, field));
  nf_elem_clear(two, field);
  nf_elem_clear(square, field);
  nf_elem_clear(a, field);
  nf_clear(field);
  fmpq_poly_clear(modulus);
}

TEST(FlintCompanions, CalciumDecidesAlgebraicIdentities) {
  qqbar_t r, s, three;
  qqbar_init(r);
  qqbar_init(s);
  qqbar_init(three);
  qqbar_set_ui(three, 3);
  qqbar_sqrt(r, three);       // sqrt(3)
  qqbar_mul(s, r, r);         // exactly 3, decided, not approximated
  EXPECT_TRUE(qqbar_equal(s, three));
  EXPECT_EQ(qqbar_degree(r), 2);
  qqbar_clear(three);
  qqbar_clear(s);
  qqbar_clear(r);

  ca_ctx_t ctx;
  ca_ctx_init(ctx);
  ca_t x, y;
  ca_init(x, ctx);
  ca_init(y, ctx);
  ca_pi(x, ctx);
  ca_sub(y, x, x, ctx);  // pi - pi
  EXPECT_EQ(ca_check_is_zero(y, ctx), T_TRUE);
  ca_clear(y, ctx);
  ca_clear(x, ctx);
  ca_ctx_clear(ctx);
}

}  // namespace
