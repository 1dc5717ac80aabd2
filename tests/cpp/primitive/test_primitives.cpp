#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "core/base/contract.hpp"
#include "core/render/call_forms.hpp"
#include "core/render/display.hpp"
#include "core/primitive/numeric_kernels.hpp"
#include "core/primitive/registry.hpp"

namespace quorvane {
namespace {

const PrimitiveRegistry& registry() {
  static const PrimitiveRegistry r = PrimitiveRegistry::default_registry();
  return r;
}

std::optional<double> f64(const char* name, std::vector<double> args) {
  return registry().call_numeric_f64(name, args);
}

TEST(PrimitiveDisplay, Forms) {
  ExprPool pool;
  ExprId a = pool.symbol("a", Domain::Real), b = pool.symbol("b", Domain::Real), c = pool.symbol("c", Domain::Real);
  struct Case {
    const char* name;
    std::vector<ExprId> args;
    const char* text;
  };
  const Case cases[] = {
      {"sin", {a}, "sin(a)"},
      {"sin", {a, b}, "sin(a)"},
      {"abs", {a}, "|a|"},
      {"gamma", {a}, "\xCE\x93(a)"},
      {"EllipticE", {a}, "EllipticE(a)"},
      {"EllipticE", {a, b}, "EllipticE(a, b)"},
      {"EllipticPi", {a, b, c}, "EllipticPi(a, b, c)"},
      {"atan2", {a, b}, "atan2(a, b)"},
      {"max", {a, pool.add({a, b})}, "max(a, (a + b))"},
  };
  for (const Case& cs : cases) EXPECT_EQ(display_call(*registry().get(cs.name), cs.args, pool), cs.text);
  std::vector<ExprId> one{a};
  try {
    display_call(*registry().get("atan2"), one, pool);
    FAIL();
  } catch (const ContractViolation& e) {
    EXPECT_STREQ(e.what(), "index out of bounds: the len is 1 but the index is 1");
  }
  EXPECT_THROW(registry().call_numeric_f64("sin", {}), ContractViolation);
}

TEST(PrimitiveF64, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<double> args;
    std::optional<double> expected;
  };
  const double nan = NAN;
  const Case cases[] = {
      {"sign", {nan}, 0.0},        {"sign", {-0.0}, 0.0},       {"sign", {-3}, -1.0},
      {"min", {nan, 2}, 2.0},      {"max", {2, nan}, 2.0},      {"round", {2.5}, 3.0},
      {"round", {-2.5}, -3.0},     {"log", {0.0}, -INFINITY},   {"atan2", {1}, std::nullopt},
      {"atan2", {1, 2, 3}, std::nullopt}, {"min", {1}, std::nullopt}, {"sin", {0.5, 7}, std::sin(0.5)},
      {"EllipticK", {0.0}, 1.5707963267948966}, {"EllipticE", {0.0}, 1.5707963267948966},
      {"EllipticK", {1.0}, std::nullopt}, {"EllipticK", {1.5}, std::nullopt}, {"EllipticE", {1.0}, 1.0},
      {"EllipticE", {std::nextafter(1.0, 2.0)}, 1.0}, {"EllipticE", {1.5}, std::nullopt},
      {"EllipticF", {2, 2}, std::nullopt}, {"EllipticF", {1, 2}, std::nullopt},
      {"EllipticE", {0.0, 0.7}, 0.0}, {"EllipticPi", {1, 1.5707963267948968, 0.5}, std::nullopt},
      {"EllipticK", {0.5, 0.5}, std::nullopt}, {"gamma", {0.5}, 1.7724538509055159},
      {"gamma", {0.0}, INFINITY},  {"gamma", {-0.0}, -INFINITY}, {"gamma", {200}, INFINITY},
  };
  for (const Case& c : cases) {
    auto r = f64(c.name, c.args);
    ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.name;
    if (!r) continue;
    if (std::isinf(*c.expected)) {
      EXPECT_EQ(*r, *c.expected) << c.name;
    } else {
      EXPECT_NEAR(*r, *c.expected, 1e-15 * std::max(1.0, std::fabs(*c.expected))) << c.name;
    }
    if (std::string(c.name) == "sign" && *c.expected == 0.0) {
      EXPECT_FALSE(std::signbit(*r));
    }
  }
  EXPECT_TRUE(std::isnan(*f64("sqrt", {-1.0})));
  EXPECT_NEAR(*f64("erf", {0.0}), 1e-9, 1e-10);
  EXPECT_EQ(*f64("erf", {-1.0}), -*f64("erf", {1.0}));
  EXPECT_NEAR(*f64("erfc", {0.0}), 0.999999999, 1e-10);
  EXPECT_NEAR(*f64("gamma", {1.0}), 1.0, 1e-15);
  EXPECT_TRUE(std::isfinite(*f64("gamma", {-3.0})));
  EXPECT_TRUE(std::isfinite(*f64("EllipticF", {1, -5})));
  EXPECT_NEAR(*f64("EllipticK", {-1.0}), 1.3110287771461, 1e-12);
  EXPECT_NEAR(*f64("EllipticE", {0.5}), 1.3506438810476755, 1e-15);
}

// The Lanczos formula's power t^(z + 1/2) passes the double range from x ≈ 142.2
// while Γ(x) is finite up to x ≈ 171.62: the double value used to be +infinity
// there. It now follows Γ up to its overflow, and below 142.2 it is the
// formula's value to the last bit.
TEST(PrimitiveF64, LanczosGammaStaysFiniteUpToTheOverflowOfGamma) {
  auto plain_order = [](double x) {  // the formula as written, finite below 142.2
    const double c[9] = {0.9999999999998099,  676.5203681218851,     -1259.1392167224028,
                         771.3234287776531,   -176.6150291621406,    12.507343278686905,
                         -0.13857109526572012, 9.984369578019572e-06, 1.5056327351493116e-07};
    double z = x - 1, a = c[0];
    for (int i = 1; i < 9; ++i) a += c[i] / (z + i);
    double t = (z + 7) + 0.5;
    return (std::exp(-t) * (std::pow(t, z + 0.5) * 2.5066282746310002)) * a;
  };
  for (double x : {0.5, 1.0, 7.25, 60.5, 142.0}) EXPECT_EQ(gamma_lanczos(x), plain_order(x)) << x;
  EXPECT_TRUE(std::isinf(plain_order(150.0)));
  for (double x : {142.5, 150.0, 160.25, 171.0, 171.6}) {
    const double reference = gamma_correctly_rounded(x);
    ASSERT_TRUE(std::isfinite(reference)) << x;
    EXPECT_NEAR(gamma_lanczos(x), reference, 2e-13 * reference) << x;
  }
  EXPECT_EQ(gamma_lanczos(171.7), INFINITY);
  EXPECT_EQ(gamma_correctly_rounded(171.7), INFINITY);
}

// An elliptic integral has no value only where the real integral does not
// exist: a pole of Π (1 − n·sin²θ crossing 0) or of F (m·sin²θ reaching 1) on
// the path. Next to such an edge it is large but finite and gets its value
// (the adaptive quadrature that came before refused these, or ran for hours
// through eval_expr and compiled functions on F(π/2, 1 − 2^-52)); the values
// are Arb's at 256 bits.
TEST(PrimitiveF64, EllipticIntegralsRefuseOnlyWhereTheyDoNotExist) {
  struct Case {
    const char* name;
    std::vector<double> args;
  };
  const double near_one = 1 - std::ldexp(1.0, -52);
  const Case refused[] = {
      {"EllipticPi", {2.0, 1.0, 0.5}},
      {"EllipticPi", {1.0, -1.7438306504899532, 0.030315706965324374}},
      {"EllipticF", {M_PI / 2 + 1e-15, 1.0}},
      {"EllipticF", {2.0, 1.0}},
      // The first double past π/2.
      {"EllipticF", {std::nextafter(M_PI / 2, 2.0), 1.0}},
      {"EllipticPi", {0.5, -std::nextafter(M_PI / 2, 2.0), 1.0}},
  };
  for (const Case& c : refused) EXPECT_FALSE(f64(c.name, c.args).has_value()) << c.name << " " << c.args[0];
  struct Valued {
    Case c;
    double value;
  };
  const Valued valued[] = {
      {{"EllipticF", {M_PI / 2, near_one}}, 19.408121051569236},
      {{"EllipticF", {1.57, near_one}}, 7.8286480376462366},
      {{"EllipticPi", {near_one, M_PI / 2, 0.5}}, 149078412.1951901},
      {{"EllipticF", {-2.8784072880286704, 0.9999602604678494}}, -12.639583907980546},
      {{"EllipticPi", {1.0000001, 1.5, 0.5}}, 19.145335635030314},
      {{"EllipticF", {2.772311711917661, 0.999999999701624}}, 24.327283469507432},
      // sin²φ rounds to 1 here, cos²φ does not vanish: finite, atanh(sin φ).
      {{"EllipticF", {1.5707963167948966, 1.0}}, 19.11382792446655},
      {{"EllipticF", {-1.5707963266948965, 1.0}}, -23.718997415436874},
      {{"EllipticPi", {0.5, 1.5707963167948966, 1.0}}, 36.98120536865263},
      // No double is π/2: the nearest lies 6.1e-17 below it, where the
      // integrals are finite (they were read as the pole, two ulp around it;
      // mpmath at 90 digits).
      {{"EllipticF", {M_PI / 2, 1.0}}, 38.025003373828866},
      {{"EllipticF", {std::nextafter(M_PI / 2, 0.0), 1.0}}, 36.493253831505356},
      {{"EllipticF", {-M_PI / 2, 1.0}}, -38.025003373828866},
      {{"EllipticPi", {0.5, M_PI / 2, 1.0}}, 74.80355626737727},
      {{"EllipticPi", {1.0, M_PI / 2, 0.5}}, 2.3095860183650104e16},
  };
  for (const Valued& v : valued) {
    const std::optional<double> got = f64(v.c.name, v.c.args);
    ASSERT_TRUE(got.has_value()) << v.c.name << " " << v.c.args[0];
    EXPECT_NEAR(*got, v.value, 1e-13 * std::fabs(v.value)) << v.c.name << " " << v.c.args[0];
  }
  EXPECT_TRUE(f64("EllipticPi", {0.9, 1.0, 0.5}).has_value());  // 0.9·sin²(1) < 1: no pole on the path
}

// Elliptic integrals by identity: F(π/2, m) = K(m), E(π/2, m) = E(m), the
// Legendre relation, Π(0, φ, m) = F(φ, m), oddness in φ, dE/dφ = Δ(φ, m), and
// K against MPFR's arithmetic-geometric mean at 256 bits.
TEST(PrimitiveF64, EllipticIdentities) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> um(-2.0, 0.95), uphi(-1.4, 1.4);
  for (int i = 0; i < 40; ++i) {
    double m = um(rng), phi = uphi(rng);
    double k = *elliptic_k(m), e = *elliptic_e_complete(m);
    EXPECT_NEAR(*elliptic_f(M_PI / 2, m), k, 1e-9 * k);
    EXPECT_NEAR(*elliptic_e_incomplete(M_PI / 2, m), e, 1e-9 * e);
    EXPECT_EQ(*elliptic_pi(0.0, phi, m), *elliptic_f(phi, m));
    EXPECT_EQ(*elliptic_e_incomplete(-phi, m), -*elliptic_e_incomplete(phi, m));
    const double h = 1e-4;
    double de = (*elliptic_e_incomplete(phi + h, m) - *elliptic_e_incomplete(phi - h, m)) / (2 * h);
    EXPECT_NEAR(de, std::sqrt(1 - m * std::sin(phi) * std::sin(phi)), 1e-6);
    if (m > 0 && m < 1) {
      double k1 = *elliptic_k(1 - m), e1 = *elliptic_e_complete(1 - m);
      EXPECT_NEAR(e * k1 + e1 * k - k * k1, M_PI / 2, 1e-13);
    }
    BigFloat one(256), b(256), agm(256), pi(256), ref(256);
    mpfr_set_ui(one.get_mutable(), 1, MPFR_RNDN);
    mpfr_set_d(b.get_mutable(), m, MPFR_RNDN);
    mpfr_ui_sub(b.get_mutable(), 1, b.get(), MPFR_RNDN);
    mpfr_sqrt(b.get_mutable(), b.get(), MPFR_RNDN);
    mpfr_agm(agm.get_mutable(), one.get(), b.get(), MPFR_RNDN);
    mpfr_const_pi(pi.get_mutable(), MPFR_RNDN);
    mpfr_div(ref.get_mutable(), pi.get(), agm.get(), MPFR_RNDN);
    mpfr_div_2ui(ref.get_mutable(), ref.get(), 1, MPFR_RNDN);
    EXPECT_NEAR(k, mpfr_get_d(ref.get(), MPFR_RNDN), 8 * 2.2e-16 * k);
  }
  EXPECT_NEAR(*elliptic_f(M_PI / 2, 0.5), 1.854074677301372, 1e-11);
  EXPECT_NEAR(*elliptic_e_incomplete(0.8, 0.0), 0.8, 1e-15);
}

TEST(PrimitiveF64, EllipticDerivativeNode) {
  ExprPool pool;
  ExprId phi = pool.symbol("phi", Domain::Real), m = pool.symbol("m", Domain::Real);
  ExprId d = elliptic_derivative(phi, m, pool);
  EXPECT_EQ(to_plain(pool, d), to_plain(pool, pool.func("sqrt", {pool.add({pool.integer_i64(1),
      pool.mul({pool.integer_i64(-1), pool.mul({m, pool.pow(pool.func("sin", {phi}), pool.integer_i64(2))})})})})));
}

using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
int ref_floor(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_floor(r, x); }
int ref_ceil(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_ceil(r, x); }
int ref_round(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_round(r, x); }
int ref_sign(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_set_si(r, mpfr_sgn(x), MPFR_RNDN); }
int ref_gamma(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_gamma(r, x, rnd); }

// Every unary primitive at random points: its ball enclosure at 128 bits
// holds the 512-bit MPFR value, and its double kernel agrees with that value
// within what the kernel promises (a few ulps for the C library functions,
// the approximation's bound for erf, erfc and gamma).
TEST(PrimitiveCrossCheck, BallsHoldAndDoublesAgree) {
  struct Fn {
    const char* name;
    MpfrUnary ref;
    double lo, hi;
    double abs_tol, rel_tol;
  };
  const double ulp4 = 4 * 2.220446049250313e-16;
  const Fn fns[] = {
      {"sin", mpfr_sin, -10, 10, 0, ulp4},      {"cos", mpfr_cos, -10, 10, 0, ulp4},
      {"exp", mpfr_exp, -20, 20, 0, ulp4},      {"log", mpfr_log, 0.001, 1e5, 0, ulp4},
      {"sqrt", mpfr_sqrt, 0, 1e5, 0, ulp4},     {"tan", mpfr_tan, -1.5, 1.5, 0, ulp4},
      {"sinh", mpfr_sinh, -10, 10, 0, ulp4},    {"cosh", mpfr_cosh, -10, 10, 0, ulp4},
      {"tanh", mpfr_tanh, -5, 5, 0, ulp4},      {"asin", mpfr_asin, -1, 1, 0, ulp4},
      {"acos", mpfr_acos, -1, 1, 0, ulp4},      {"atan", mpfr_atan, -40, 40, 0, ulp4},
      {"erf", mpfr_erf, -3, 3, 1.5e-7, 0},      {"erfc", mpfr_erfc, -3, 3, 1.5e-7, 0},
      {"abs", mpfr_abs, -9, 9, 0, 0},           {"floor", ref_floor, -9, 9, 0, 0},
      {"ceil", ref_ceil, -9, 9, 0, 0},          {"round", ref_round, -9, 9, 0, 0},
      {"sign", ref_sign, -9, 9, 0, 0},          {"gamma", ref_gamma, 0.6, 25, 0, 1e-13},
  };
  std::mt19937_64 rng(271828);
  for (const Fn& f : fns) {
    std::uniform_real_distribution<double> u(f.lo, f.hi);
    const bool has_ball = registry().capabilities(f.name).contains(PrimitiveCapabilities::NUMERIC_BALL);
    for (int i = 0; i < 50; ++i) {
      double x = u(rng);
      BigFloat xf(512), ref(512);
      mpfr_set_d(xf.get_mutable(), x, MPFR_RNDN);
      f.ref(ref.get_mutable(), xf.get(), MPFR_RNDN);
      const double expected = mpfr_get_d(ref.get(), MPFR_RNDN);
      double got = *f64(f.name, {x});
      EXPECT_NEAR(got, expected, f.abs_tol + f.rel_tol * std::fabs(expected)) << f.name << "(" << x << ")";
      if (!has_ball) continue;
      std::vector<ArbBall> arg;
      arg.push_back(ArbBall::from_f64(x, 128));
      auto ball = registry().call_numeric_ball(f.name, arg);
      ASSERT_TRUE(ball) << f.name << "(" << x << ")";
      // |ref − mid| ≤ rad, with the difference rounded away from zero.
      BigFloat d(1024);
      mpfr_sub(d.get_mutable(), ref.get(), ball->mid().get(), MPFR_RNDA);
      mpfr_abs(d.get_mutable(), d.get(), MPFR_RNDN);
      EXPECT_LE(mpfr_cmp(d.get(), ball->rad().get()), 0) << f.name << "(" << x << ") " << ball->to_string();
    }
  }
}

// The two-argument kernels against MPFR: atan2 within a few ulps, min and max exactly.
TEST(PrimitiveCrossCheck, BinaryKernels) {
  std::mt19937_64 rng(161803);
  std::uniform_real_distribution<double> u(-50, 50);
  for (int i = 0; i < 200; ++i) {
    double a = u(rng), b = u(rng);
    BigFloat y(512), x(512), v(512);
    mpfr_set_d(y.get_mutable(), a, MPFR_RNDN);
    mpfr_set_d(x.get_mutable(), b, MPFR_RNDN);
    mpfr_atan2(v.get_mutable(), y.get(), x.get(), MPFR_RNDN);
    const double expected = mpfr_get_d(v.get(), MPFR_RNDN);
    EXPECT_NEAR(*f64("atan2", {a, b}), expected, 4 * 2.220446049250313e-16 * std::fabs(expected));
    EXPECT_EQ(*f64("min", {a, b}), std::fmin(a, b));
    EXPECT_EQ(*f64("max", {a, b}), std::fmax(a, b));
  }
}

}  // namespace
}  // namespace quorvane
