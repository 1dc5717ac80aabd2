// Agreement of every path that evaluates a built-in function: for each row of
// the table, at random points of its domain,
// - the registry's double value (numeric_f64) lies within its formula's
//   documented error of a 512-bit MPFR reference,
// - the point evaluator's value (eval_expr) is its row's point kernel, the
//   compiled function's is the same double, and both lie within that
//   kernel's documented error of the reference,
// - the ball enclosure (numeric_ball, and the interval evaluator, which
//   takes it for every row that has one) holds the reference, over a point ball and over a small
//   ball, and each double value lies in it once widened by its error bound,
// and a path a row leaves empty stays absent. A failure names the function,
// the path, the point, the value, the reference and the bound.
//
// The derivative column the same way: every differentiation (diff,
// diff_forward, grad) derives every row that has partial derivatives, in
// each argument and through a chain of arguments, and its derivative,
// evaluated in MPFR with the references standing for the functions, agrees
// with a central difference of the 512-bit reference; every differentiation
// refuses a row without partials.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/diff/diff.hpp"
#include "core/diff/forward.hpp"
#include "core/diff/grad.hpp"
#include "core/jit/compiled_fn.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/primitive/numeric_kernels.hpp"
#include "tests/cpp/support/ball_check.hpp"

namespace quorvane {
namespace {

using testing_ball::holds;
using testing_ball::to_rat;

constexpr mpfr_prec_t kRef = 512;    // reference precision
constexpr uint32_t kBallPrec = 128;  // the registry probes balls at 128 bits
constexpr double kUlp = 2.220446049250313e-16;

// ---- references -------------------------------------------------------------

using Args = std::vector<BigFloat>;
// The value at the arguments into `out` (precision kRef); false where the
// function is undefined (a pole), so the point is skipped.
using RefFn = std::function<bool(BigFloat& out, const Args& a)>;

RefFn unary(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  return [f](BigFloat& out, const Args& a) {
    f(out.get_mutable(), a[0].get(), MPFR_RNDN);
    return !out.is_nan();
  };
}
RefFn exact_unary(int (*f)(mpfr_ptr, mpfr_srcptr)) {
  return [f](BigFloat& out, const Args& a) {
    f(out.get_mutable(), a[0].get());
    return true;
  };
}
// A two-argument MPFR function.
RefFn binary(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t)) {
  return [f](BigFloat& out, const Args& a) {
    f(out.get_mutable(), a[0].get(), a[1].get(), MPFR_RNDN);
    return true;
  };
}

// Carlson's symmetric integrals by duplication, run until the arguments agree
// far beyond a double (each step shrinks their spread fourfold).
constexpr int kDuplications = 140;
constexpr mpfr_prec_t kCarlson = 256;

BigFloat carlson_const(double v) { return BigFloat(v, kCarlson); }

// λ = √x√y + √y√z + √z√x; then x, y, z ← (x + λ)/4, ... Returns the old √x, √y, √z.
std::array<BigFloat, 3> duplicate(BigFloat& x, BigFloat& y, BigFloat& z) {
  std::array<BigFloat, 3> s{BigFloat(kCarlson), BigFloat(kCarlson), BigFloat(kCarlson)};
  mpfr_sqrt(s[0].get_mutable(), x.get(), MPFR_RNDN);
  mpfr_sqrt(s[1].get_mutable(), y.get(), MPFR_RNDN);
  mpfr_sqrt(s[2].get_mutable(), z.get(), MPFR_RNDN);
  BigFloat lambda(kCarlson), t(kCarlson);
  mpfr_mul(lambda.get_mutable(), s[0].get(), s[1].get(), MPFR_RNDN);
  mpfr_mul(t.get_mutable(), s[1].get(), s[2].get(), MPFR_RNDN);
  mpfr_add(lambda.get_mutable(), lambda.get(), t.get(), MPFR_RNDN);
  mpfr_mul(t.get_mutable(), s[2].get(), s[0].get(), MPFR_RNDN);
  mpfr_add(lambda.get_mutable(), lambda.get(), t.get(), MPFR_RNDN);
  for (BigFloat* v : {&x, &y, &z}) {
    mpfr_add(v->get_mutable(), v->get(), lambda.get(), MPFR_RNDN);
    mpfr_div_2ui(v->get_mutable(), v->get(), 2, MPFR_RNDN);
  }
  return s;
}

// R_F(x, y, z).
BigFloat carlson_rf(BigFloat x, BigFloat y, BigFloat z) {
  for (int i = 0; i < kDuplications; ++i) duplicate(x, y, z);
  BigFloat mu(kCarlson);
  mpfr_add(mu.get_mutable(), x.get(), y.get(), MPFR_RNDN);
  mpfr_add(mu.get_mutable(), mu.get(), z.get(), MPFR_RNDN);
  mpfr_div_ui(mu.get_mutable(), mu.get(), 3, MPFR_RNDN);
  mpfr_rec_sqrt(mu.get_mutable(), mu.get(), MPFR_RNDN);
  return mu;
}

// R_J(x, y, z, p) (p = z gives R_D(x, y, z)): 3 Σ 4^-k R_C(α_k, β_k) plus the
// tail 4^-n μ^(-3/2); R_C in closed form.
BigFloat carlson_rj(BigFloat x, BigFloat y, BigFloat z, BigFloat p) {
  BigFloat sum(kCarlson), fac(kCarlson), t(kCarlson), u(kCarlson), a(kCarlson), b(kCarlson);
  mpfr_set_ui(sum.get_mutable(), 0, MPFR_RNDN);
  mpfr_set_ui(fac.get_mutable(), 1, MPFR_RNDN);
  for (int i = 0; i < kDuplications; ++i) {
    const BigFloat old_x(x);
    auto s = duplicate(x, y, z);
    // λ again from the new x: λ = 4x' − x.
    BigFloat lambda(kCarlson);
    mpfr_mul_2ui(lambda.get_mutable(), x.get(), 2, MPFR_RNDN);
    mpfr_sub(lambda.get_mutable(), lambda.get(), old_x.get(), MPFR_RNDN);
    // α = (p(√x+√y+√z) + √x√y√z)², β = p(p + λ)².
    mpfr_add(t.get_mutable(), s[0].get(), s[1].get(), MPFR_RNDN);
    mpfr_add(t.get_mutable(), t.get(), s[2].get(), MPFR_RNDN);
    mpfr_mul(a.get_mutable(), p.get(), t.get(), MPFR_RNDN);
    mpfr_mul(t.get_mutable(), s[0].get(), s[1].get(), MPFR_RNDN);
    mpfr_mul(t.get_mutable(), t.get(), s[2].get(), MPFR_RNDN);
    mpfr_add(a.get_mutable(), a.get(), t.get(), MPFR_RNDN);
    mpfr_sqr(a.get_mutable(), a.get(), MPFR_RNDN);
    mpfr_add(b.get_mutable(), p.get(), lambda.get(), MPFR_RNDN);
    mpfr_sqr(b.get_mutable(), b.get(), MPFR_RNDN);
    mpfr_mul(b.get_mutable(), b.get(), p.get(), MPFR_RNDN);
    // R_C(α, β): atan(√((β−α)/α))/√(β−α) for α < β, atanh(√((α−β)/α))/√(α−β) for α > β.
    mpfr_sub(t.get_mutable(), b.get(), a.get(), MPFR_RNDN);
    if (mpfr_zero_p(t.get())) {
      mpfr_rec_sqrt(u.get_mutable(), a.get(), MPFR_RNDN);
    } else {
      const bool below = mpfr_sgn(t.get()) > 0;
      mpfr_abs(t.get_mutable(), t.get(), MPFR_RNDN);
      mpfr_div(u.get_mutable(), t.get(), a.get(), MPFR_RNDN);
      mpfr_sqrt(u.get_mutable(), u.get(), MPFR_RNDN);
      if (below) {
        mpfr_atan(u.get_mutable(), u.get(), MPFR_RNDN);
      } else {
        mpfr_atanh(u.get_mutable(), u.get(), MPFR_RNDN);
      }
      mpfr_sqrt(t.get_mutable(), t.get(), MPFR_RNDN);
      mpfr_div(u.get_mutable(), u.get(), t.get(), MPFR_RNDN);
    }
    mpfr_mul(u.get_mutable(), u.get(), fac.get(), MPFR_RNDN);
    mpfr_add(sum.get_mutable(), sum.get(), u.get(), MPFR_RNDN);
    mpfr_div_2ui(fac.get_mutable(), fac.get(), 2, MPFR_RNDN);
    mpfr_add(p.get_mutable(), p.get(), lambda.get(), MPFR_RNDN);
    mpfr_div_2ui(p.get_mutable(), p.get(), 2, MPFR_RNDN);
  }
  // μ = (x + y + z + 2p)/5; tail 4^-n μ^(-3/2).
  BigFloat mu(kCarlson);
  mpfr_add(mu.get_mutable(), x.get(), y.get(), MPFR_RNDN);
  mpfr_add(mu.get_mutable(), mu.get(), z.get(), MPFR_RNDN);
  mpfr_mul_2ui(t.get_mutable(), p.get(), 1, MPFR_RNDN);
  mpfr_add(mu.get_mutable(), mu.get(), t.get(), MPFR_RNDN);
  mpfr_div_ui(mu.get_mutable(), mu.get(), 5, MPFR_RNDN);
  mpfr_rec_sqrt(t.get_mutable(), mu.get(), MPFR_RNDN);
  mpfr_pow_ui(t.get_mutable(), t.get(), 3, MPFR_RNDN);
  mpfr_mul(t.get_mutable(), t.get(), fac.get(), MPFR_RNDN);
  mpfr_mul_ui(sum.get_mutable(), sum.get(), 3, MPFR_RNDN);
  mpfr_add(sum.get_mutable(), sum.get(), t.get(), MPFR_RNDN);
  return sum;
}

// The incomplete integrals for |φ| ≤ π/2 with s = sin φ, c² = cos²φ, Δ² = 1 − m s²:
// F = s R_F, E = s R_F − (m/3) s³ R_D, Π = s R_F + (n/3) s³ R_J(c², Δ², 1, 1 − n s²).
enum class Kind { F, E, Pi };
bool elliptic_reference(BigFloat& out, const BigFloat& n, const BigFloat& phi, const BigFloat& m, Kind kind) {
  // F(φ | 0) = E(φ | 0) = Π(0; φ | 0) = φ exactly, as the balls give it.
  if (m.is_zero() && (kind != Kind::Pi || n.is_zero())) {
    mpfr_set(out.get_mutable(), phi.get(), MPFR_RNDN);
    return true;
  }
  BigFloat s(kCarlson), c2(kCarlson), d2(kCarlson), s2(kCarlson), t(kCarlson);
  mpfr_sin_cos(s.get_mutable(), c2.get_mutable(), phi.get(), MPFR_RNDN);
  mpfr_sqr(c2.get_mutable(), c2.get(), MPFR_RNDN);
  mpfr_sqr(s2.get_mutable(), s.get(), MPFR_RNDN);
  mpfr_mul(d2.get_mutable(), m.get(), s2.get(), MPFR_RNDN);
  mpfr_ui_sub(d2.get_mutable(), 1, d2.get(), MPFR_RNDN);
  BigFloat rf = carlson_rf(c2, d2, carlson_const(1.0));
  mpfr_mul(out.get_mutable(), s.get(), rf.get(), MPFR_RNDN);
  if (kind == Kind::F) return true;
  BigFloat s3(kCarlson);
  mpfr_mul(s3.get_mutable(), s2.get(), s.get(), MPFR_RNDN);
  if (kind == Kind::E) {
    BigFloat rd = carlson_rj(c2, d2, carlson_const(1.0), carlson_const(1.0));
    mpfr_mul(t.get_mutable(), rd.get(), s3.get(), MPFR_RNDN);
    mpfr_mul(t.get_mutable(), t.get(), m.get(), MPFR_RNDN);
    mpfr_div_ui(t.get_mutable(), t.get(), 3, MPFR_RNDN);
    mpfr_sub(out.get_mutable(), out.get(), t.get(), MPFR_RNDN);
    return true;
  }
  BigFloat p(kCarlson);
  mpfr_mul(p.get_mutable(), s2.get(), n.get(), MPFR_RNDN);
  mpfr_ui_sub(p.get_mutable(), 1, p.get(), MPFR_RNDN);
  BigFloat rj = carlson_rj(c2, d2, carlson_const(1.0), p);
  mpfr_mul(t.get_mutable(), rj.get(), s3.get(), MPFR_RNDN);
  mpfr_mul(t.get_mutable(), t.get(), n.get(), MPFR_RNDN);
  mpfr_div_ui(t.get_mutable(), t.get(), 3, MPFR_RNDN);
  mpfr_add(out.get_mutable(), out.get(), t.get(), MPFR_RNDN);
  return true;
}

BigFloat half_pi() {
  BigFloat p(kCarlson);
  mpfr_const_pi(p.get_mutable(), MPFR_RNDN);
  mpfr_div_2ui(p.get_mutable(), p.get(), 1, MPFR_RNDN);
  return p;
}

// ---- documented errors --------------------------------------------------------

// The allowed |value − reference| of a double path at these arguments.
struct Bound {
  double abs = 0;
  double rel = 0;
  double (*extra)(const std::vector<double>& args, double ref) = nullptr;
  double at(const std::vector<double>& args, double ref) const {
    return abs + rel * std::fabs(ref) + (extra != nullptr ? extra(args, ref) : 0.0);
  }
};

const Bound kLibm{0, 4 * kUlp};  // the C library: a few units in the last place
const Bound kExact{0, 0};
const Bound kRounded{0, 0.5 * kUlp};  // MPFR rounded once
// Abramowitz–Stegun 7.1.26: |error| ≤ 1.5e-7 (and the rounding of 1 − y for erfc).
const Bound kErfApproximation{1.5e-7 + 2 * kUlp, 0};
// The AGM iterations stop at relative 1e-16.
const Bound kAgm{0, 16 * kUlp};
// Carlson's symmetric forms: 1e-13 relative; for Π with n < 0, (1 + √−n)
// times that (n ≥ −3 here). Over the whole real domain against Arb:
// test_elliptic_arb.cpp.
const Bound kCarlsonForms{0, 3e-13};
// Lanczos (g = 7, nine coefficients): relative 2e-13 from 1/2 up; below, the
// reflection through sin(π x) with π rounded to a double adds about
// (1 + |x|)·2.2e-16/|sin(π x)| of the value.
double lanczos_reflection(const std::vector<double>& a, double ref) {
  if (a[0] >= 0.5) return 0.0;
  const double s = std::fabs(std::sin(3.141592653589793 * a[0]));
  return 8 * kUlp * (1 + std::fabs(a[0])) / s * std::fabs(ref);
}
const Bound kLanczos{0, 2e-13, lanczos_reflection};

// ---- the cases ------------------------------------------------------------------

struct Range {
  double lo, hi;
};

struct Case {
  FunctionHead head;
  std::vector<Range> domain;  // one range per argument
  RefFn ref;
  Bound f64;                  // numeric_f64's documented error
  Bound point = kLibm;        // the point kernel's (eval_expr and compiled functions)
  std::vector<std::vector<double>> fixed = {};  // points that must be checked
  std::vector<Range> ball_domain = {};          // where small balls must have an enclosure (default: domain)
};

std::vector<Case> cases() {
  using H = FunctionHead;
  return {
      {H::Sin, {{-10, 10}}, unary(mpfr_sin), kLibm},
      {H::Cos, {{-10, 10}}, unary(mpfr_cos), kLibm},
      {H::Exp, {{-20, 20}}, unary(mpfr_exp), kLibm},
      {H::Log, {{1e-3, 1e5}}, unary(mpfr_log), kLibm, kLibm, {{1.0}}},
      {H::Sqrt, {{0, 1e5}}, unary(mpfr_sqrt), kLibm, kLibm, {{0.0}, {4.0}}, {{1e-3, 1e5}}},
      {H::Tan, {{-1.5, 1.5}}, unary(mpfr_tan), kLibm},
      {H::Sinh, {{-10, 10}}, unary(mpfr_sinh), kLibm},
      {H::Cosh, {{-10, 10}}, unary(mpfr_cosh), kLibm, kLibm, {{0.0}}},
      {H::Tanh, {{-5, 5}}, unary(mpfr_tanh), kLibm},
      {H::Asin, {{-1, 1}}, unary(mpfr_asin), kLibm, kLibm, {{1.0}, {-1.0}}, {{-0.99, 0.99}}},
      {H::Acos, {{-1, 1}}, unary(mpfr_acos), kLibm, kLibm, {{1.0}, {-1.0}}, {{-0.99, 0.99}}},
      {H::Atan, {{-40, 40}}, unary(mpfr_atan), kLibm},
      {H::Erf, {{-6, 6}}, unary(mpfr_erf), kErfApproximation, kLibm, {{0.0}, {1.0}, {-1.0}, {0.47}}},
      {H::Erfc, {{-6, 6}}, unary(mpfr_erfc), kErfApproximation, kLibm, {{0.0}, {3.0}}},
      {H::EllipticK,
       {{-5, 0.99}},
       [](BigFloat& out, const Args& a) {
         BigFloat one_minus(kCarlson);
         mpfr_ui_sub(one_minus.get_mutable(), 1, a[0].get(), MPFR_RNDN);
         out = carlson_rf(carlson_const(0.0), one_minus, carlson_const(1.0));
         return true;
       },
       kAgm, kAgm, {{0.0}, {0.5}, {-1.0}}},
      {H::EllipticE,
       {{-5, 0.99}},
       [](BigFloat& out, const Args& a) {
         return elliptic_reference(out, carlson_const(0.0), half_pi(), a[0], Kind::E);
       },
       kAgm, kAgm, {{0.0}, {0.5}}},
      {H::EllipticE,
       {{-1.5, 1.5}, {-3, 0.9}},
       [](BigFloat& out, const Args& a) { return elliptic_reference(out, carlson_const(0.0), a[0], a[1], Kind::E); },
       kCarlsonForms, kCarlsonForms, {{0.0, 0.7}, {1.0, 0.0}}},
      {H::EllipticF,
       {{-1.5, 1.5}, {-3, 0.9}},
       [](BigFloat& out, const Args& a) { return elliptic_reference(out, carlson_const(0.0), a[0], a[1], Kind::F); },
       kCarlsonForms, kCarlsonForms, {{1.5707963267948966, 0.5}, {1.0, -5.0}}},
      {H::EllipticPi,
       {{-3, 0.9}, {-1.5, 1.5}, {-3, 0.9}},
       [](BigFloat& out, const Args& a) {
         return elliptic_reference(out, a[0], a[1], a[2], Kind::Pi);
       },
       kCarlsonForms, kCarlsonForms, {{0.0, 1.0, 0.5}, {0.5, -1.2, 0.3}}},
      {H::Abs, {{-9, 9}}, unary(mpfr_abs), kExact, kExact, {{0.0}, {-0.0}}},
      {H::Sign, {{-9, 9}},
       [](BigFloat& out, const Args& a) {
         mpfr_set_si(out.get_mutable(), mpfr_sgn(a[0].get()), MPFR_RNDN);
         return true;
       },
       kExact, kExact, {{0.0}, {-2.0}}},
      {H::Floor, {{-9, 9}}, exact_unary(mpfr_floor), kExact, kExact, {{2.0}, {-2.0}}},
      {H::Ceil, {{-9, 9}}, exact_unary(mpfr_ceil), kExact, kExact, {{2.0}, {-2.0}}},
      {H::Round, {{-9, 9}}, exact_unary(mpfr_round), kExact, kExact, {{2.5}, {-2.5}}},
      {H::Atan2, {{-50, 50}, {-50, 50}},
       binary(mpfr_atan2),
       kLibm, kLibm, {{1.0, -1.0}, {0.0, -1.0}}},
      {H::Gamma, {{0.5, 171.6}}, unary(mpfr_gamma), kLanczos, kRounded,
       {{0.5}, {1.0}, {5.0}, {142.0}, {150.0}, {171.5}, {172.0}}},
      {H::Gamma, {{-20, 0.5}}, unary(mpfr_gamma), kLanczos, kRounded, {{-2.5}, {0.25}}},
      {H::Min, {{-50, 50}, {-50, 50}},
       binary(mpfr_min),
       kExact, kExact, {{1.0, 1.0}}},
      {H::Max, {{-50, 50}, {-50, 50}},
       binary(mpfr_max),
       kExact, kExact, {{1.0, 1.0}}},
  };
}

// ---- checks -------------------------------------------------------------------------

std::string point_text(const std::vector<double>& a) {
  std::string s = "(";
  char buf[40];
  for (size_t i = 0; i < a.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s%.17g", i > 0 ? ", " : "", a[i]);
    s += buf;
  }
  return s + ")";
}

std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The same double, NaN included.
bool same_double(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// |v − ref| ≤ bound, with infinities matched exactly.
bool agrees(double v, double ref, double bound) {
  if (std::isinf(ref)) return v == ref;
  if (std::isnan(v) || std::isinf(v)) return false;
  return std::fabs(v - ref) <= bound;
}

// v lies in the ball widened by `bound`: |v − mid| − rad ≤ bound, exactly.
bool in_widened(const ArbBall& b, double v, double bound) {
  if (b.has_nan() || std::isnan(v)) return false;
  if (mpfr_inf_p(b.rad().get())) return true;
  BigFloat vf(v, 64);
  BigRat d = to_rat(vf.get());
  BigRat m = to_rat(b.mid().get());
  mpq_sub(d.get_mutable(), d.get(), m.get());
  mpq_abs(d.get_mutable(), d.get());
  BigRat r = to_rat(b.rad().get());
  mpq_sub(d.get_mutable(), d.get(), r.get());
  BigFloat bf(bound, 64);
  return mpq_cmp(d.get(), to_rat(bf.get()).get()) <= 0;
}

// The worst error of each path as a fraction of its bound, for the summary.
struct Worst {
  std::map<std::string, double> fraction;
  void note(const std::string& path, double err, double bound) {
    double f = bound > 0 ? err / bound : (err > 0 ? INFINITY : 0.0);
    double& w = fraction[path];
    w = std::max(w, f);
  }
};

class Agreement {
 public:
  Agreement(const Case& c, const PrimitiveRow& row, Worst& worst) : c_(c), row_(row), worst_(worst) {
    for (size_t i = 0; i < c.domain.size(); ++i) {
      vars_.push_back(pool_.symbol("x" + std::to_string(i), Domain::Real));
    }
    call_ = pool_.func(std::string(row.name()), vars_);
    compiled_.emplace(compile_expr(call_, vars_, pool_));
  }

  void check_point(const std::vector<double>& a) {
    const std::string name(row_.name());
    const std::string at = name + point_text(a);
    Args big;
    for (double v : a) big.emplace_back(v, kRef);
    BigFloat ref(kRef);
    if (!c_.ref(ref, big)) return;  // a pole
    const double ref_d = ref.to_double();

    // The registry's double value.
    const std::optional<double> d = row_.numeric_f64(a);
    ASSERT_TRUE(d) << at << ": numeric_f64 is absent inside the domain";
    const double f64_bound = c_.f64.at(a, ref_d);
    EXPECT_TRUE(agrees(*d, ref_d, f64_bound)) << at << ": numeric_f64 gives " << num(*d) << ", reference "
                                              << num(ref_d) << ", documented error " << num(f64_bound);
    if (std::isfinite(ref_d)) worst_.note(name + " numeric_f64", std::fabs(*d - ref_d), f64_bound);

    // The point evaluator and the compiled function: the row's point kernel
    // (every row computes every call it takes), the two bit for bit alike,
    // within the kernel's documented error of the reference.
    EvalBindings bindings;
    for (size_t i = 0; i < a.size(); ++i) bindings[vars_[i]] = a[i];
    const std::optional<double> p = eval_expr(call_, bindings, pool_);
    ASSERT_TRUE(p) << at << ": eval_expr is absent";
    const PointKernel kernel = point_kernel(row_.head, a.size());
    ASSERT_TRUE(kernel) << at << ": no point kernel for a call the row takes";
    EXPECT_TRUE(same_double(*p, kernel(a))) << at << ": eval_expr does not use its row's kernel";
    const double compiled = compiled_->call(a);
    EXPECT_TRUE(same_double(compiled, *p)) << at << ": compiled " << num(compiled) << ", eval_expr " << num(*p);
    const std::optional<double> point_bound = c_.point.at(a, ref_d);
    EXPECT_TRUE(agrees(*p, ref_d, *point_bound)) << at << ": eval_expr gives " << num(*p) << ", reference "
                                                 << num(ref_d) << ", documented error " << num(*point_bound);
    if (std::isfinite(ref_d)) worst_.note(name + " eval_expr", std::fabs(*p - ref_d), *point_bound);

    // The enclosure of a point ball, through the registry's column and the interval evaluator.
    std::vector<ArbBall> balls;
    for (double v : a) balls.push_back(ArbBall::from_f64(v, kBallPrec));
    auto ball = enclosure(balls, at);
    if (!ball) return;
    EXPECT_TRUE(holds(*ball, ref.get())) << at << ": numeric_ball " << ball->to_string()
                                         << " misses the reference " << num(ref_d);
    if (std::isfinite(ref_d)) {
      EXPECT_TRUE(in_widened(*ball, *d, f64_bound))
          << at << ": numeric_f64 " << num(*d) << " lies outside " << ball->to_string() << " widened by "
          << num(f64_bound);
      if (point_bound) {
        EXPECT_TRUE(in_widened(*ball, *p, *point_bound))
            << at << ": eval_expr " << num(*p) << " lies outside " << ball->to_string() << " widened by "
            << num(*point_bound);
      }
    }
  }

  // A ball of relative radius 2^-20 around the point: the enclosure holds the
  // reference at both ends, the midpoint and inner points.
  void check_small_ball(const std::vector<double>& a) {
    if (row_.numeric_ball == nullptr || a.size() != 1) return;
    const std::string at = std::string(row_.name()) + "[" + point_text(a) + " ± 2^-20]";
    std::vector<ArbBall> balls;
    for (double v : a) balls.emplace_back(v, std::ldexp(std::fabs(v) + 1, -20), kBallPrec);
    auto ball = enclosure(balls, at);
    ASSERT_TRUE(ball) << at << ": no enclosure inside the domain";
    for (int t : {-8, -5, -1, 0, 3, 8}) {
      BigRat q = testing_ball::point_in(balls[0], t, 3);
      BigFloat x(kRef);
      mpfr_set_q(x.get_mutable(), q.get(), MPFR_RNDN);
      Args big;
      big.push_back(std::move(x));
      BigFloat ref(kRef);
      if (!c_.ref(ref, big)) continue;
      EXPECT_TRUE(holds(*ball, ref.get())) << at << ": numeric_ball " << ball->to_string() << " misses the value "
                                           << num(ref.to_double()) << " at t = " << t << "/8";
    }
  }

 private:
  // numeric_ball of the row, and the interval evaluator's ball (the two must
  // be the same ball: the evaluator takes every enclosure the table has);
  // absent when the row has none.
  std::optional<ArbBall> enclosure(const std::vector<ArbBall>& balls, const std::string& at) {
    BallEvaluator ev(kBallPrec);
    for (size_t i = 0; i < balls.size(); ++i) ev.bind(vars_[i], balls[i].clone());
    std::optional<ArbBall> through_evaluator = ev.eval(call_, pool_);
    // A call of several arguments has the general column (F(phi, m), not
    // E(phi, m)); one of one argument the unary column.
    if (balls.size() != 1 ? row_.numeric_ball_general == nullptr : row_.numeric_ball == nullptr) {
      EXPECT_FALSE(through_evaluator) << at << ": the interval evaluator encloses a call without an enclosure";
      return std::nullopt;
    }
    std::optional<ArbBall> ball;
    if (balls.size() != 1) {
      std::vector<const ArbBall*> args;
      for (const ArbBall& b : balls) args.push_back(&b);
      ball = row_.numeric_ball_general(args);
    } else {
      ball = (balls[0].*row_.numeric_ball)();
    }
    if (!ball) {
      EXPECT_FALSE(through_evaluator) << at << ": the interval evaluator encloses where numeric_ball does not";
    } else {
      EXPECT_TRUE(through_evaluator && ArbBall::eq(*through_evaluator, *ball))
          << at << ": the interval evaluator's ball differs from numeric_ball";
    }
    return ball;
  }

  const Case& c_;
  const PrimitiveRow& row_;
  Worst& worst_;
  ExprPool pool_;
  std::vector<ExprId> vars_;
  ExprId call_ = 0;
  std::optional<CompiledFn> compiled_;
};

TEST(PrimitiveAgreement, EveryPathOfEveryRowAgreesWithTheReference) {
  const std::vector<Case> all = cases();
  std::map<FunctionHead, int> covered;
  Worst worst;
  std::mt19937_64 rng(20240611);
  for (const Case& c : all) {
    const PrimitiveRow* row = builtin_row(c.head);
    ASSERT_NE(row, nullptr);
    ++covered[c.head];
    Agreement check(c, *row, worst);
    for (const auto& p : c.fixed) check.check_point(p);
    const std::vector<Range>& ball_domain = c.ball_domain.empty() ? c.domain : c.ball_domain;
    for (int i = 0; i < 40; ++i) {
      std::vector<double> p, q;
      for (const Range& r : c.domain) p.push_back(std::uniform_real_distribution<double>(r.lo, r.hi)(rng));
      check.check_point(p);
      for (const Range& r : ball_domain) q.push_back(std::uniform_real_distribution<double>(r.lo, r.hi)(rng));
      check.check_small_ball(q);
    }
  }
  for (const PrimitiveRow& row : builtin_rows()) EXPECT_TRUE(covered.count(row.head)) << row.name() << " is untested";
  // The worst error each double path showed, as a fraction of its bound.
  for (const auto& [path, fraction] : worst.fraction) {
    if (fraction > 0) std::printf("  %-22s %.3g of its documented error\n", path.c_str(), fraction);
  }
}

// ---- the derivative column ------------------------------------------------------------

// The reference of a call by its head and argument count.
class References {
 public:
  explicit References(const std::vector<Case>& all) {
    for (const Case& c : all) refs_.emplace(std::pair{c.head, c.domain.size()}, &c.ref);
  }
  const RefFn* find(FunctionHead head, size_t arity) const {
    auto it = refs_.find({head, arity});
    return it == refs_.end() ? nullptr : it->second;
  }

 private:
  std::map<std::pair<FunctionHead, size_t>, const RefFn*> refs_;
};

// The value of an expression at kRef bits, symbols bound by `at` and every
// call evaluated by its reference; false where a value is undefined or a node
// has no reading here (which fails the check that asked).
class RefEvaluator {
 public:
  RefEvaluator(const ExprPool& pool, const References& refs, const std::map<ExprId, BigFloat>& at)
      : pool_(pool), refs_(refs), at_(at) {}

  bool eval(ExprId id, BigFloat& out) {
    if (auto it = memo_.find(id); it != memo_.end()) {
      out = it->second;
      return true;
    }
    BigFloat v(kRef);
    if (!compute(id, v) || v.is_nan()) return false;
    out = v;
    memo_.emplace(id, std::move(v));
    return true;
  }

 private:
  bool compute(ExprId id, BigFloat& v) {
    const ExprNode& n = pool_.node(id);
    switch (n.kind()) {
      case NodeKind::Integer:
        mpfr_set_z(v.get_mutable(), n.as<IntegerNode>().value.get(), MPFR_RNDN);
        return true;
      case NodeKind::Rational:
        mpfr_set_q(v.get_mutable(), n.as<RationalNode>().value.get(), MPFR_RNDN);
        return true;
      case NodeKind::Float:
        mpfr_set(v.get_mutable(), n.as<FloatNode>().value.get(), MPFR_RNDN);
        return true;
      case NodeKind::Symbol: {
        auto it = at_.find(id);
        if (it == at_.end()) return false;
        mpfr_set(v.get_mutable(), it->second.get(), MPFR_RNDN);
        return true;
      }
      case NodeKind::Add:
      case NodeKind::Mul: {
        const bool add = n.kind() == NodeKind::Add;
        mpfr_set_si(v.get_mutable(), add ? 0 : 1, MPFR_RNDN);
        for (ExprId c : add ? n.as<AddNode>().terms : n.as<MulNode>().factors) {
          BigFloat t(kRef);
          if (!eval(c, t)) return false;
          if (add) {
            mpfr_add(v.get_mutable(), v.get(), t.get(), MPFR_RNDN);
          } else {
            mpfr_mul(v.get_mutable(), v.get(), t.get(), MPFR_RNDN);
          }
        }
        return true;
      }
      case NodeKind::Pow: {
        BigFloat b(kRef), e(kRef);
        if (!eval(n.as<PowNode>().base, b) || !eval(n.as<PowNode>().exponent, e)) return false;
        mpfr_pow(v.get_mutable(), b.get(), e.get(), MPFR_RNDN);
        return true;
      }
      case NodeKind::Func: {
        const auto& args = n.as<FuncNode>().args;
        const RefFn* ref = refs_.find(pool_.function_head(id), args.size());
        if (ref == nullptr) return false;
        Args values;
        for (ExprId a : args) {
          values.emplace_back(kRef);
          if (!eval(a, values.back())) return false;
        }
        return (*ref)(v, values);
      }
      default: return false;
    }
  }

  const ExprPool& pool_;
  const References& refs_;
  const std::map<ExprId, BigFloat>& at_;
  std::map<ExprId, BigFloat> memo_;
};

// ∂f/∂a_i at `a` by a central difference of the reference, step 2^-80: its
// error, about 2^-160 times the third derivative plus the reference's
// rounding over the step, lies far below what the check allows.
bool central_difference(const RefFn& ref, const std::vector<double>& a, size_t i, BigFloat& out) {
  BigFloat h(kRef);
  mpfr_set_ui_2exp(h.get_mutable(), 1, -80, MPFR_RNDN);
  BigFloat up(kRef), down(kRef);
  for (int side : {1, -1}) {
    Args big;
    for (double v : a) big.emplace_back(v, kRef);
    if (side > 0) {
      mpfr_add(big[i].get_mutable(), big[i].get(), h.get(), MPFR_RNDN);
    } else {
      mpfr_sub(big[i].get_mutable(), big[i].get(), h.get(), MPFR_RNDN);
    }
    if (!ref(side > 0 ? up : down, big)) return false;
  }
  mpfr_sub(out.get_mutable(), up.get(), down.get(), MPFR_RNDN);
  mpfr_div_2ui(out.get_mutable(), out.get(), 1, MPFR_RNDN);
  mpfr_div(out.get_mutable(), out.get(), h.get(), MPFR_RNDN);
  return !out.is_nan();
}

// The three differentiations, each giving d(expr)/d(var).
struct Mode {
  const char* name;
  ExprId (*derive)(ExprId expr, ExprId var, ExprPool& pool);
};
const Mode kModes[] = {
    {"diff", [](ExprId e, ExprId v, ExprPool& p) { return diff(e, v, p).value; }},
    {"diff_forward", [](ExprId e, ExprId v, ExprPool& p) { return diff_forward(e, v, p).value; }},
    {"grad", [](ExprId e, ExprId v, ExprPool& p) { return grad(e, {v}, p)[0]; }},
};

// The derivative agrees with the reference within 1e-12 relative: the
// derivatives are exact formulas, except erf's and erfc's constant 2/√π,
// which is a double.
bool derivative_agrees(const BigFloat& got, const BigFloat& want) {
  BigFloat d(kRef), bound(kRef);
  mpfr_sub(d.get_mutable(), got.get(), want.get(), MPFR_RNDN);
  mpfr_abs(d.get_mutable(), d.get(), MPFR_RNDN);
  mpfr_abs(bound.get_mutable(), want.get(), MPFR_RNDN);
  mpfr_add_ui(bound.get_mutable(), bound.get(), 1, MPFR_RNDN);
  mpfr_mul_d(bound.get_mutable(), bound.get(), 1e-12, MPFR_RNDN);
  return mpfr_lessequal_p(d.get(), bound.get()) != 0;
}

std::string text(const BigFloat& v) { return num(v.to_double()); }

TEST(PrimitiveAgreement, EveryModeDerivesEveryRowWithPartials) {
  const std::vector<Case> all = cases();
  const References refs(all);
  std::map<std::string, int> checked;  // "name/arity mode" -> points agreed on
  std::mt19937_64 rng(20240612);
  for (const Case& c : all) {
    const PrimitiveRow& row = *builtin_row(c.head);
    const size_t arity = c.domain.size();
    ExprPool pool;
    std::vector<ExprId> vars;
    for (size_t i = 0; i < arity; ++i) vars.push_back(pool.symbol("x" + std::to_string(i), Domain::Real));
    const std::string name(row.name());
    const ExprId call = pool.func(name, vars);
    if (row.partials == nullptr) {
      for (const Mode& m : kModes) {
        EXPECT_THROW(m.derive(call, vars[0], pool), DiffError)
            << m.name << " derives " << name << ", which has no partials";
      }
      continue;
    }
    // The chain: argument i is x_i + s_i·t, derived in t at t = 0, so the
    // derivative is Σ s_i ∂f/∂a_i at the point.
    const ExprId t = pool.symbol("t", Domain::Real);
    const int64_t slopes[] = {1, -2, 3};
    std::vector<ExprId> chained;
    for (size_t i = 0; i < arity; ++i) {
      chained.push_back(pool.add({vars[i], pool.mul({pool.integer_i64(slopes[i]), t})}));
    }
    const ExprId chain = pool.func(name, chained);
    for (const Mode& m : kModes) {
      std::vector<ExprId> derivatives;
      for (ExprId v : vars) derivatives.push_back(m.derive(call, v, pool));
      const ExprId chain_derivative = m.derive(chain, t, pool);
      const std::string what = name + "/" + std::to_string(arity) + " " + m.name;
      for (int k = 0; k < 12; ++k) {
        std::vector<double> a;
        for (const Range& r : c.domain) a.push_back(std::uniform_real_distribution<double>(r.lo, r.hi)(rng));
        std::map<ExprId, BigFloat> at;
        for (size_t i = 0; i < arity; ++i) at.emplace(vars[i], BigFloat(a[i], kRef));
        at.emplace(t, BigFloat(0.0, kRef));
        RefEvaluator ev(pool, refs, at);
        BigFloat sum(kRef);
        mpfr_set_ui(sum.get_mutable(), 0, MPFR_RNDN);
        bool all_defined = true;
        for (size_t i = 0; i < arity; ++i) {
          BigFloat want(kRef), got(kRef);
          if (!central_difference(c.ref, a, i, want)) {
            all_defined = false;
            continue;
          }
          mpfr_mul_si(got.get_mutable(), want.get(), slopes[i], MPFR_RNDN);
          mpfr_add(sum.get_mutable(), sum.get(), got.get(), MPFR_RNDN);
          ASSERT_TRUE(ev.eval(derivatives[i], got)) << what << ": no value of the derivative in argument " << i
                                                    << " at " << point_text(a);
          EXPECT_TRUE(derivative_agrees(got, want)) << what << ": the derivative in argument " << i << " at "
                                                    << point_text(a) << " is " << text(got) << ", the reference "
                                                    << text(want);
        }
        if (!all_defined) continue;
        BigFloat got(kRef);
        ASSERT_TRUE(ev.eval(chain_derivative, got))
            << what << ": no value of the chain's derivative at " << point_text(a);
        EXPECT_TRUE(derivative_agrees(got, sum)) << what << ": the chain's derivative at " << point_text(a) << " is "
                                                 << text(got) << ", the reference " << text(sum);
        ++checked[what];
      }
    }
  }
  // Every row with partials, at each argument count it was given, in every mode.
  for (const PrimitiveRow& row : builtin_rows()) {
    if (row.partials == nullptr) continue;
    for (const Mode& m : kModes) {
      bool seen = false;
      for (const auto& [what, n] : checked) {
        if (what.rfind(std::string(row.name()) + "/", 0) == 0 && what.ends_with(std::string(" ") + m.name)) {
          seen = true;
          EXPECT_GE(n, 10) << what << ": too few points with a reference";
        }
      }
      EXPECT_TRUE(seen) << row.name() << " is not derived by " << m.name;
    }
  }
}

// The angle column: cos(f(t)) and sin(f(t)) of the row's form agree with
// the reference's cosine and sine of the call at points of its domain,
// within 1e-30 (both exact formulas at kRef bits).
TEST(PrimitiveAgreement, EveryAngleFormIsTheCallsCosineAndSine) {
  const std::vector<Case> all = cases();
  const References refs(all);
  std::mt19937_64 rng(20240613);
  size_t rows = 0;
  for (const Case& c : all) {
    const PrimitiveRow& row = *builtin_row(c.head);
    if (row.angle_form == nullptr || c.domain.size() != 1) continue;
    ++rows;
    ExprPool pool;
    const ExprId t = pool.symbol("t", Domain::Real);
    const ExprId call = pool.func(std::string(row.name()), {t});
    const std::vector<ExprId> args{t};
    const auto [cos_form, sin_form] = row.angle_form(args, pool);
    const ExprId cos_call = pool.func("cos", {call});
    const ExprId sin_call = pool.func("sin", {call});
    for (int k = 0; k < 24; ++k) {
      const double a = std::uniform_real_distribution<double>(c.domain[0].lo, c.domain[0].hi)(rng);
      std::map<ExprId, BigFloat> at;
      at.emplace(t, BigFloat(a, kRef));
      RefEvaluator ev(pool, refs, at);
      for (const auto& [form, of_call] : {std::pair{cos_form, cos_call}, std::pair{sin_form, sin_call}}) {
        BigFloat got(kRef), want(kRef), d(kRef);
        ASSERT_TRUE(ev.eval(form, got) && ev.eval(of_call, want)) << row.name() << " at " << num(a);
        mpfr_sub(d.get_mutable(), got.get(), want.get(), MPFR_RNDN);
        EXPECT_LT(std::abs(d.to_double()), 1e-30) << row.name() << " at " << num(a) << ": " << text(got) << " against "
                                                   << text(want);
      }
    }
  }
  EXPECT_EQ(rows, 3u);  // atan, asin, acos
}

}  // namespace
}  // namespace quorvane
