// Every row whose point kernel claims its error (eval_expr_error, which the
// bound on eval_expr's own rounding takes as given: relative_error_bound.hpp)
// holds to it: at random points over its whole domain, at magnitudes from
// the least normal double to the overflow threshold, and at points where the
// C library is known to be furthest off, the kernel's relative error against
// a 256-bit MPFR value lies within the claim wherever the kernel's value is
// a normal double. A row that claims an error and has no reference here
// fails, so a new claim comes with its measure.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {
namespace {

constexpr mpfr_prec_t kRef = 256;

using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// Where to draw points: |x| log-uniform in [10^lo, 10^hi], of either sign
// where `both_signs`, or x uniform in [lo, hi] (`linear`).
struct Draw {
  double lo, hi;
  bool linear = false;
  bool both_signs = true;
};

struct Reference {
  MpfrUnary f;  // null: exact kernels, compared by value (abs, sign, floor, ceil, round)
  std::vector<Draw> draws;
  std::vector<double> fixed = {};
};

int sign_of(mpfr_ptr out, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_set_si(out, mpfr_sgn(x), MPFR_RNDN); }
int floor_of(mpfr_ptr out, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_floor(out, x); }
int ceil_of(mpfr_ptr out, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_ceil(out, x); }
int round_of(mpfr_ptr out, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_round(out, x); }

std::map<std::string, Reference> references() {
  const std::vector<Draw> everywhere = {{-307, 308}, {-10, 10, true}};
  return {
      {"sin", {mpfr_sin, everywhere, {3.141592653589793, 1e22, 0x1.257f5b341a392p+3}}},
      {"cos", {mpfr_cos, everywhere, {1.5707963267948966, 1e22}}},
      {"tan", {mpfr_tan, everywhere, {1.5707963267948966, -0x1.8e160992056c7p+2}}},
      {"exp", {mpfr_exp, {{-300, 2.85}, {-708, 709, true}}}},
      {"log", {mpfr_log, {{-307, 308, false, false}, {0.5, 2, true}}, {1 - 0x1p-53, 1 + 0x1p-52}}},
      {"sqrt", {mpfr_sqrt, {{-307, 308, false, false}}}},
      {"sinh", {mpfr_sinh, {{-300, 2.85}, {-710, 710, true}}, {0x1.62e4aa7a44facp+9, -0x1.62eb581edd1b0p+9}}},
      {"cosh", {mpfr_cosh, {{-300, 2.85}, {-710, 710, true}}, {0x1.62eb33df79262p+9, 0x1.62f50ef87953ep+9}}},
      {"tanh", {mpfr_tanh, {{-300, 1.5}, {-20, 20, true}}, {0x1.640937942a7c0p-2, -0x1.8597efb3359bep-3}}},
      {"asin", {mpfr_asin, {{-300, 0}, {-1, 1, true}}, {1.0, -1.0, 1 - 0x1p-53}}},
      {"acos", {mpfr_acos, {{-300, 0}, {-1, 1, true}}, {-1.0, 1 - 0x1p-53, 0x1.f00d50191fa7ep-1}}},
      {"atan", {mpfr_atan, everywhere, {0x1.9193d05e12f68p+0}}},
      {"erf", {mpfr_erf, {{-300, 1}, {-6, 6, true}}, {-0x1.fa08ac835b185p-11, 0x1.e34deaae72500p-5}}},
      // glibc's erfc is furthest off just above 1 (4.70 and 5.92 units at
      // the first two points), and keeps normal values up to about 26.5.
      {"erfc", {mpfr_erfc, {{-300, 1.4}, {-6, 27, true}, {1.1, 1.4, true}},
                {0x1.385671bf7df2cp+0, 0x1.3f78e41c01eb0p+0, 0x1.3c75e3fa1283cp+0, 26.5}}},
      {"gamma", {mpfr_gamma, {{-300, 2.2}, {-170, 171, true}}, {0.5, -0.5, 171.6}}},
      {"abs", {nullptr, everywhere}},
      {"sign", {nullptr, everywhere, {0.0}}},
      {"floor", {nullptr, everywhere, {2.0, -2.5}}},
      {"ceil", {nullptr, everywhere, {2.0, -2.5}}},
      {"round", {nullptr, everywhere, {2.5, -2.5, 0.49999999999999994}}},
  };
}

MpfrUnary exact_reference(const std::string& name) {
  if (name == "abs") return mpfr_abs;
  if (name == "sign") return sign_of;
  if (name == "floor") return floor_of;
  if (name == "ceil") return ceil_of;
  return round_of;
}

double draw(std::mt19937_64& rng, const Draw& d) {
  std::uniform_real_distribution<double> u(d.lo, d.hi);
  if (d.linear) return u(rng);
  const double magnitude = std::pow(10.0, u(rng));
  return d.both_signs && rng() % 2 ? -magnitude : magnitude;
}

TEST(KernelErrors, EveryClaimHoldsAgainstMpfr) {
  const unsigned seed = 6151;
  std::mt19937_64 rng(seed);
  const std::map<std::string, Reference> refs = references();
  int claims = 0;
  for (const PrimitiveRow& row : builtin_rows()) {
    if (!row.eval_expr_error) continue;
    ++claims;
    const std::string name(function_head_name(row.head));
    ASSERT_NE(row.eval_expr, nullptr) << name << " claims an error without a kernel";
    const auto it = refs.find(name);
    ASSERT_NE(it, refs.end()) << name << " claims " << *row.eval_expr_error << " units with no measure here";
    const Reference& ref = it->second;
    const MpfrUnary f = ref.f != nullptr ? ref.f : exact_reference(name);
    std::vector<double> points = ref.fixed;
    for (const Draw& d : ref.draws) {
      for (int i = 0; i < 1500; ++i) points.push_back(draw(rng, d));
    }
    double worst = 0, worst_at = 0;
    int measured = 0;
    BigFloat x(kRef), exact(kRef), difference(kRef);
    for (const double a : points) {
      const double v = row.eval_expr(a);
      if (!std::isfinite(v) || (v != 0.0 && std::fabs(v) < DBL_MIN)) continue;
      mpfr_set_d(x.get_mutable(), a, MPFR_RNDN);
      f(exact.get_mutable(), x.get(), MPFR_RNDN);
      if (!exact.is_finite()) continue;
      if (exact.is_zero()) {
        EXPECT_EQ(v, 0.0) << name << "(" << a << ") is 0, the kernel " << v;
        continue;
      }
      if (v == 0.0) continue;  // an underflow: no relative bound is claimed there
      ++measured;
      mpfr_sub_d(difference.get_mutable(), exact.get(), v, MPFR_RNDN);
      mpfr_div(difference.get_mutable(), difference.get(), exact.get(), MPFR_RNDN);
      const double units = std::fabs(mpfr_get_d(difference.get(), MPFR_RNDU)) * 0x1p53;
      if (units > worst) {
        worst = units;
        worst_at = a;
      }
    }
    EXPECT_GT(measured, 1000) << name;
    std::printf("%-6s worst %.2f units of 2^-53 over %d points, claim %g\n", name.c_str(), worst, measured,
                *row.eval_expr_error);
    char at[64];
    std::snprintf(at, sizeof at, "%a", worst_at);
    EXPECT_LE(worst, *row.eval_expr_error)
        << name << " is off by " << worst << " units of 2^-53 at " << at << ", above its claim of "
        << *row.eval_expr_error << " (seed " << seed << ")";
    if (ref.f == nullptr) {
      EXPECT_EQ(worst, 0.0) << name << " is exact";
    }
  }
  EXPECT_EQ(claims, 20);
}

}  // namespace
}  // namespace quorvane
