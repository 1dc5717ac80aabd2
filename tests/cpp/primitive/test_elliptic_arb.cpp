// The elliptic double kernels (EllipticK, EllipticE complete and incomplete,
// EllipticF, EllipticPi) against Arb's acb_elliptic_* over their whole real
// domain: at random points, far amplitudes, parameters and characteristics
// next to 1 and beyond it included, every path that evaluates a row (the
// registry's numeric_f64 and the point kernel eval_expr and the compiled
// functions run) gives a value within the kernel's documented error of Arb's
// ball where the real integral converges, and no value where it does not.
//
// Where the integral converges: m·sin²θ stays below 1 on the path from 0 to
// φ (E only needs it at most 1: its integrand vanishes there), and for Π so
// does n·sin²θ. Past that the integrand turns imaginary or the integral
// diverges, and whatever Arb continues it to (a complex value, a principal
// value) is not the real integral. Points within 10^-9 of that edge are not
// drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/flint/companions.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/primitive/numeric_kernels.hpp"

namespace quorvane {
namespace {

constexpr double kHalfPi = 1.5707963267948966;

enum class Kernel { K, ECompl, EInc, F, Pi };

struct Point {
  Kernel kernel;
  std::vector<double> args;  // in the function's argument order
};

const char* kernel_name(Kernel k) {
  switch (k) {
    case Kernel::K: return "EllipticK";
    case Kernel::ECompl: return "EllipticE(m)";
    case Kernel::EInc: return "EllipticE(phi, m)";
    case Kernel::F: return "EllipticF";
    case Kernel::Pi: return "EllipticPi";
  }
  return "";
}

FunctionHead head_of(Kernel k) {
  switch (k) {
    case Kernel::K: return FunctionHead::EllipticK;
    case Kernel::ECompl:
    case Kernel::EInc: return FunctionHead::EllipticE;
    case Kernel::F: return FunctionHead::EllipticF;
    case Kernel::Pi: return FunctionHead::EllipticPi;
  }
  return FunctionHead::EllipticK;
}

std::string describe(const Point& p) {
  std::string out = kernel_name(p.kernel);
  out += "(";
  for (size_t i = 0; i < p.args.size(); ++i) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s%.17g", i == 0 ? "" : ", ", p.args[i]);
    out += buffer;
  }
  return out + ")";
}

// The largest sin²θ on the path from 0 to φ.
double path_sin2(double phi) {
  if (std::fabs(phi) >= kHalfPi) return 1.0;
  const double s = std::sin(phi);
  return s * s;
}

// Where the real integral converges, and whether the point is too close to
// the edge of that region to be judged in double precision.
struct Domain {
  bool converges;
  bool near_edge;
};

Domain domain_of(const Point& p) {
  auto edge = [](double t) { return std::fabs(t - 1) < 1e-9; };
  switch (p.kernel) {
    case Kernel::K: return {p.args[0] < 1, edge(p.args[0])};
    case Kernel::ECompl: return {p.args[0] <= 1, p.args[0] != 1 && edge(p.args[0])};
    case Kernel::EInc: {
      const double t = p.args[1] * path_sin2(p.args[0]);
      return {p.args[1] <= 1 || t <= 1, p.args[1] != 1 && edge(t)};
    }
    case Kernel::F: {
      const double t = p.args[1] * path_sin2(p.args[0]);
      return {t < 1, edge(t)};
    }
    case Kernel::Pi: {
      const double s2 = path_sin2(p.args[1]);
      const double t = p.args[2] * s2, u = p.args[0] * s2;
      return {t < 1 && u < 1, edge(t) || edge(u)};
    }
  }
  return {false, true};
}

// Arb's value as a double, from a ball whose real part is accurate to the
// last bit of a double and whose imaginary part holds zero; absent when no
// precision up to 2048 bits gives one.
std::optional<double> arb_value(const Point& p) {
  acb_t n, phi, m, r;
  acb_init(n);
  acb_init(phi);
  acb_init(m);
  acb_init(r);
  std::optional<double> out;
  for (slong prec = 128; prec <= 2048 && !out; prec *= 2) {
    switch (p.kernel) {
      case Kernel::K:
        acb_set_d(m, p.args[0]);
        acb_elliptic_k(r, m, prec);
        break;
      case Kernel::ECompl:
        acb_set_d(m, p.args[0]);
        acb_elliptic_e(r, m, prec);
        break;
      case Kernel::EInc:
        acb_set_d(phi, p.args[0]);
        acb_set_d(m, p.args[1]);
        acb_elliptic_e_inc(r, phi, m, 0, prec);
        break;
      case Kernel::F:
        acb_set_d(phi, p.args[0]);
        acb_set_d(m, p.args[1]);
        acb_elliptic_f(r, phi, m, 0, prec);
        break;
      case Kernel::Pi:
        acb_set_d(n, p.args[0]);
        acb_set_d(phi, p.args[1]);
        acb_set_d(m, p.args[2]);
        acb_elliptic_pi_inc(r, n, phi, m, 0, prec);
        break;
    }
    if (acb_is_finite(r) && arb_contains_zero(acb_imagref(r)) && arb_rel_accuracy_bits(acb_realref(r)) >= 60) {
      out = arf_get_d(arb_midref(acb_realref(r)), ARF_RND_NEAR);
    } else if (acb_is_finite(r) && arb_is_zero(acb_realref(r)) && arb_contains_zero(acb_imagref(r)) &&
               mag_cmp_2exp_si(arb_radref(acb_imagref(r)), -1000) < 0) {
      out = 0.0;
    }
  }
  acb_clear(n);
  acb_clear(phi);
  acb_clear(m);
  acb_clear(r);
  return out;
}

// The kernels' documented error (numeric_kernels.hpp): the complete
// integrals by the AGM within 16 ulp; the incomplete ones in Carlson's forms
// within 1e-13 relative, Π with n < 0 within 1e-13·(1 + √−n) (its two terms
// cancel to a value about √−n times smaller).
double allowed(const Point& p, double reference) {
  if (p.kernel == Kernel::K || p.kernel == Kernel::ECompl) return 16 * 2.220446049250313e-16 * std::fabs(reference);
  const double cancellation = p.kernel == Kernel::Pi && p.args[0] < 0 ? 1 + std::sqrt(-p.args[0]) : 1;
  return 1e-13 * cancellation * std::fabs(reference);
}

// Both paths of the row at the point: the registry's value and the point
// kernel's (NaN for no value).
struct Values {
  std::optional<double> registry;
  double point;
};

Values evaluate(const Point& p) {
  const PrimitiveRow* row = builtin_row(head_of(p.kernel));
  const std::span<const double> args(p.args.data(), p.args.size());
  return {row->numeric_f64(args), point_kernel(head_of(p.kernel), p.args.size())(args)};
}

void check(const Point& p, int& checked) {
  const Domain d = domain_of(p);
  if (d.near_edge) return;
  const Values v = evaluate(p);
  if (!d.converges) {
    EXPECT_FALSE(v.registry.has_value()) << describe(p) << ": the integral diverges or is not real, yet "
                                         << *v.registry;
    EXPECT_TRUE(std::isnan(v.point)) << describe(p) << ": the point kernel gives " << v.point;
    return;
  }
  const std::optional<double> ref = arb_value(p);
  ASSERT_TRUE(ref.has_value()) << describe(p) << ": Arb gives no real value where the integral converges";
  const double bound = allowed(p, *ref);
  ASSERT_TRUE(v.registry.has_value()) << describe(p) << ": no value; Arb " << *ref;
  EXPECT_LE(std::fabs(*v.registry - *ref), bound)
      << describe(p) << ": " << *v.registry << " against Arb's " << *ref << " (bound " << bound << ")";
  EXPECT_EQ(v.point, *v.registry) << describe(p) << ": the point kernel differs from the registry";
  ++checked;
}

// A parameter or characteristic spread over every scale: 1 − 10^u, from just
// below 1 to −10^8, or 1 + 10^u above 1.
double below_one(std::mt19937_64& rng) { return 1 - std::pow(10.0, std::uniform_real_distribution<double>(-12, 8)(rng)); }
double above_one(std::mt19937_64& rng) { return 1 + std::pow(10.0, std::uniform_real_distribution<double>(-9, 3)(rng)); }
// An amplitude: mostly within a few periods, some far out, some next to a
// multiple of π/2.
double amplitude(std::mt19937_64& rng) {
  const int kind = std::uniform_int_distribution<int>(0, 5)(rng);
  if (kind == 0) return std::uniform_real_distribution<double>(-2000, 2000)(rng);
  if (kind == 1) {
    const double k = std::uniform_int_distribution<int>(-6, 6)(rng);
    return k * kHalfPi + std::pow(10.0, std::uniform_real_distribution<double>(-8, -1)(rng)) *
                             (std::uniform_int_distribution<int>(0, 1)(rng) ? 1 : -1);
  }
  return std::uniform_real_distribution<double>(-12, 12)(rng);
}
// An amplitude whose path keeps t·sin²θ below 1, for t > 1.
double amplitude_inside(std::mt19937_64& rng, double t) {
  const double edge = std::asin(1 / std::sqrt(t));
  return std::uniform_real_distribution<double>(-0.999, 0.999)(rng) * edge;
}

class EllipticAgainstArb : public ::testing::Test {
 protected:
  void SetUp() override { std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed)); }
  static constexpr uint64_t kSeed = 20240611;
};

TEST_F(EllipticAgainstArb, CompleteIntegralsOverTheirDomain) {
  std::mt19937_64 rng(kSeed);
  int checked = 0;
  for (int i = 0; i < 300; ++i) {
    const double m = i % 3 == 2 ? above_one(rng) : below_one(rng);
    check({Kernel::K, {m}}, checked);
    check({Kernel::ECompl, {m}}, checked);
  }
  for (double m : {0.0, 0.5, -1.0, 1.0, 1 - 1e-15, -1e6}) {
    check({Kernel::K, {m}}, checked);
    check({Kernel::ECompl, {m}}, checked);
  }
  EXPECT_GT(checked, 300);
}

// E(φ|1) is finite everywhere, F(φ|1) only inside (−π/2, π/2); past m = 1
// both exist only on a path that keeps m·sin²θ below 1.
TEST_F(EllipticAgainstArb, FirstAndSecondKindsOverTheirDomains) {
  for (const Kernel kernel : {Kernel::EInc, Kernel::F}) {
    std::mt19937_64 rng(kSeed + 1);
    int checked = 0;
    for (int i = 0; i < 600; ++i) {
      const int kind = i % 4;
      if (kind == 0) {
        check({kernel, {amplitude(rng), 1.0}}, checked);
      } else if (kind == 1) {
        const double m = above_one(rng);
        check({kernel, {amplitude_inside(rng, m), m}}, checked);
        check({kernel, {amplitude(rng), m}}, checked);
      } else {
        check({kernel, {amplitude(rng), below_one(rng)}}, checked);
      }
    }
    EXPECT_GT(checked, 300) << kernel_name(kernel);
  }
}

TEST_F(EllipticAgainstArb, ThirdKindOverItsDomain) {
  std::mt19937_64 rng(kSeed + 3);
  int checked = 0;
  for (int i = 0; i < 900; ++i) {
    const int kind = i % 5;
    double n = below_one(rng), phi = amplitude(rng), m = below_one(rng);
    if (kind == 1) {  // n above 1: a pole on the path unless φ stays short of it
      n = above_one(rng);
      phi = i % 2 == 0 ? amplitude_inside(rng, n) : amplitude(rng);
    } else if (kind == 2) {  // n just below 1, the path across π/2
      n = 1 - std::pow(10.0, std::uniform_real_distribution<double>(-9, -2)(rng));
    } else if (kind == 3) {  // m above 1
      m = above_one(rng);
      phi = amplitude_inside(rng, std::max(m, n));
    }
    check({Kernel::Pi, {n, phi, m}}, checked);
  }
  EXPECT_GT(checked, 500);
}

// Next to the edge of the domain, with m (or n) a few ulp from 1 and the
// amplitude next to π/2, Δ² = 1 − m·sin²φ is tiny: the kernels must take it
// without the rounding of m·sin²φ, which cost F four digits, gave no value
// where the integral converges and a value where it does not. Whether each
// converges was decided in Arb at 200 bits.
TEST(EllipticNextToTheEdge, DeltaSquaredKeepsItsDigits) {
  struct Case {
    Point point;
    bool converges;
  };
  const Case cases[] = {
      {{Kernel::F, {1.5707961322288204, 1.000000000000034}}, true},
      {{Kernel::F, {1.5707962479453625, 1.0000000000000062}}, true},
      {{Kernel::F, {-1.5707959942617993, 1.0000000000001106}}, true},
      {{Kernel::F, {-1.5707963057190064, 1.0000000000000004}}, true},
      {{Kernel::EInc, {1.5706888849768847, 1.0000000115437444}}, false},
      {{Kernel::EInc, {-1.5707963057190064, 1.0000000000000004}}, true},
      {{Kernel::Pi, {0.1980729649216415, -1.5707962133110305, 1.0000000000000129}}, true},
      {{Kernel::Pi, {0.9989649625715036, -1.5707958008028249, 1.0000000000002767}}, true},
      {{Kernel::Pi, {1.0000000000001246, -1.5707959649119134, 0.9999999999673242}}, true},
  };
  for (const Case& c : cases) {
    const Values v = evaluate(c.point);
    if (!c.converges) {
      EXPECT_FALSE(v.registry.has_value()) << describe(c.point) << " gives " << *v.registry;
      EXPECT_TRUE(std::isnan(v.point)) << describe(c.point);
      continue;
    }
    const std::optional<double> ref = arb_value(c.point);
    ASSERT_TRUE(ref.has_value()) << describe(c.point);
    ASSERT_TRUE(v.registry.has_value()) << describe(c.point) << ": no value; Arb " << *ref;
    EXPECT_LE(std::fabs(*v.registry - *ref), 1e-13 * std::fabs(*ref))
        << describe(c.point) << ": " << *v.registry << " against Arb's " << *ref;
    EXPECT_EQ(v.point, *v.registry) << describe(c.point);
  }
}

// Values an independent computation gives (mpmath, closed forms).
TEST(EllipticKnownValues, FarAmplitudesAndCharacteristicsNearOne) {
  struct Known {
    Point point;
    double value;
  };
  const Known cases[] = {
      {{Kernel::EInc, {2.0, 1.0}}, 1.0907025731743183},
      {{Kernel::EInc, {-2.0, 1.0}}, -1.0907025731743183},
      {{Kernel::EInc, {10.0, 1.0}}, 6.5440211108893698},
      {{Kernel::Pi, {0.9999, 2.0, 0.0}}, 311.974573137889},
      {{Kernel::Pi, {0.9995, 2.0, 0.0}}, 138.312990980176},
      {{Kernel::Pi, {0.9999, 2.0, 0.5}}, 440.08223934729},
      {{Kernel::Pi, {0.9999, -2.0, 0.0}}, -311.974573137906},
  };
  for (const Known& c : cases) {
    const Values v = evaluate(c.point);
    ASSERT_TRUE(v.registry.has_value()) << describe(c.point);
    EXPECT_NEAR(*v.registry, c.value, 1e-9 * std::fabs(c.value)) << describe(c.point);
  }
}

}  // namespace
}  // namespace quorvane
