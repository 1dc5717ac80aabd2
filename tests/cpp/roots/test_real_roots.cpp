// Real-root isolation: the documented small cases, the faults a root-dropping
// shift or a partial list would cause, and Arb's rigorous isolation as the
// independent reference on random polynomials with repeated and close roots.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/flint/companions.hpp"
#include "core/poly/unipoly.hpp"
#include "core/roots/real_roots.hpp"
#include "core/roots/refine_root.hpp"
#include "tests/cpp/support/unipoly_fixtures.hpp"

namespace quorvane {
namespace {

FlintPoly from(std::vector<int64_t> c) { return FlintPoly::from_i64_coeffs(c); }

std::string texts(const std::vector<RootInterval>& roots) {
  std::string out;
  for (const RootInterval& r : roots) out += (out.empty() ? "" : " ") + r.to_string();
  return out;
}

FlintPoly product(std::vector<std::vector<int64_t>> factors) {
  FlintPoly p = from({1});
  for (auto& f : factors) p = p * from(f);
  return p;
}

struct Case {
  const char* name;
  FlintPoly poly;
  const char* expected;
};

TEST(RealRoots, DocumentedCases) {
  const Case cases[] = {
      {"x^2 - 2", from({-2, 0, 1}), "[-2, -1] [1, 2]"},
      {"x^3 - x", from({0, -1, 0, 1}), "[-1, -1] [0, 0] [1, 1]"},
      {"x(3x^2 - 1)", from({0, -1, 0, 3}), "[-1, -1/2] [0, 0] [1/2, 1]"},
      {"2x - 1", from({-1, 2}), "[1/2, 1/2]"},
      {"(x-1)(x-2)(x-3)", product({{-1, 1}, {-2, 1}, {-3, 1}}), "[1, 1] [2, 2] [3, 3]"},
      {"(x-1)^2(x+2)", product({{-1, 1}, {-1, 1}, {2, 1}}), "[-2, -2] [1, 1]"},
      {"3x^2", from({0, 0, 3}), "[0, 0]"},
      {"x^2 + 1", from({1, 0, 1}), ""},
      {"5", from({5}), ""},
      {"-(x^2 - 2)", from({2, 0, -1}), "[-2, -1] [1, 2]"},
      // Rational roots are exact even where no subdivision point meets them.
      {"50x^2 - 45x + 9", from({9, -45, 50}), "[3/10, 3/10] [3/5, 3/5]"},
      {"3x - 1", from({-1, 3}), "[1/3, 1/3]"},
      {"(3x - 1)(x^2 - 2)", product({{-1, 3}, {-2, 0, 1}}), "[-2, -1] [1/3, 1/3] [1, 2]"},
      {"(x-1)(x^2-2)", product({{-1, 1}, {-2, 0, 1}}), "[-2, -1] [1, 1] [5/4, 3/2]"},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(isolate_real_roots(c.poly)), c.expected) << c.name;
}

TEST(RealRoots, ZeroPolynomialIsRefused) {
  try {
    isolate_real_roots(FlintPoly());
    FAIL() << "no error";
  } catch (const RealRootError& e) {
    EXPECT_EQ(e.kind(), RealRootErrorKind::ZeroPolynomial);
    EXPECT_STREQ(e.code(), "E-ROOT-002");
  }
}

// Equal signs at 0 and at a shift point leave room for two roots in between;
// a shift taken from those signs alone reported 21/2 only.
TEST(RealRoots, FarRootsDoNotHideNearOnes) {
  EXPECT_EQ(texts(isolate_real_roots(product({{-3, 10}, {-3, 5}, {-21, 2}}))), "[3/10, 3/10] [3/5, 3/5] [21/2, 21/2]");
  // Roots far out and close together: 10^6 and 10^6 + 1/2, and 3.
  FlintPoly far = product({{-1000000, 1}, {-2000001, 2}, {-3, 1}});
  EXPECT_EQ(texts(isolate_real_roots(far)), "[3, 3] [1000000, 1000000] [2000001/2, 2000001/2]");
  FlintPoly far_irrational = product({{-1000000, 0, 1}, {-7, 0, 0, 1}});
  auto roots = isolate_real_roots(far_irrational);
  ASSERT_EQ(roots.size(), 3u) << texts(roots);
}

// A shift toward far roots moved the image of 1 onto a root, and the split
// there handed it to both halves: 9 came twice for (x + 9)(x + 8)(x - 9).
TEST(RealRoots, RationalRootsComeOnceAndExact) {
  const Case cases[] = {
      {"(x+9)(x+8)(x-9)", product({{9, 1}, {8, 1}, {-9, 1}}), "[-9, -9] [-8, -8] [9, 9]"},
      {"(x-12)(2x+9)(x+4)", product({{-12, 1}, {9, 2}, {4, 1}}), "[-9/2, -9/2] [-4, -4] [12, 12]"},
      {"(6x+1)(x-14)(2x+3)", product({{1, 6}, {-14, 1}, {3, 2}}), "[-3/2, -3/2] [-1/6, -1/6] [14, 14]"},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(isolate_real_roots(c.poly)), c.expected) << c.name;
  // Products of 2 to 4 linear factors q x - p (some repeated) with roots
  // drawn from several ranges: each distinct root exactly once, exact.
  const uint64_t seed = 72;
  std::mt19937_64 rng(seed);
  const int64_t numerators[] = {12, 1000, 1000000000};
  for (int trial = 0; trial < 400; ++trial) {
    const int64_t range = numerators[trial % 3];
    const int64_t denominator_range = trial % 2 == 0 ? 1 : 9;
    std::uniform_int_distribution<int64_t> num(-range, range), den(1, denominator_range);
    std::vector<BigRat> roots;
    FlintPoly p = from({1});
    const int count = 2 + trial % 3;
    for (int i = 0; i < count; ++i) {
      const int64_t a = num(rng), b = den(rng);
      p = p * from({-a, b});
      roots.emplace_back(BigInt(a), BigInt(b));
      if (trial % 7 == 0 && i == 0) p = p * from({-a, b});
    }
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    std::string expected;
    for (const BigRat& r : roots) expected += (expected.empty() ? "" : " ") + RootInterval{r, r}.to_string();
    ASSERT_EQ(texts(isolate_real_roots(p)), expected) << "seed " << seed << " trial " << trial;
  }
}

TEST(RealRoots, WorkLimitRaisesInsteadOfAPartialList) {
  // Five roots need more than three items.
  FlintPoly p = product({{-2, 0, 1}, {-3, 0, 1}, {-5, 1}});
  try {
    isolation_core(p, 3);
    FAIL() << "no error";
  } catch (const RealRootError& e) {
    EXPECT_EQ(e.kind(), RealRootErrorKind::WorkLimit);
    EXPECT_STREQ(e.code(), "E-ROOT-003");
  }
  EXPECT_EQ(isolation_core(p).size(), 3u);
}

// --- Arb as the reference --------------------------------------------------------

// Arb's real roots of a squarefree polynomial, as balls in ascending order.
class ArbRealRoots {
 public:
  ArbRealRoots(const FlintPoly& squarefree, slong prec) : n_(squarefree.degree()) {
    roots_ = _acb_vec_init(n_);
    arb_fmpz_poly_complex_roots(roots_, squarefree.get(), 0, prec);
    for (slong i = 0; i < n_; ++i) {
      if (arb_is_zero(acb_imagref(roots_ + i))) real_.push_back(acb_realref(roots_ + i));
    }
  }
  ArbRealRoots(const ArbRealRoots&) = delete;
  ArbRealRoots& operator=(const ArbRealRoots&) = delete;
  ~ArbRealRoots() { _acb_vec_clear(roots_, n_); }
  const std::vector<const arb_struct*>& real() const { return real_; }

 private:
  slong n_;
  acb_ptr roots_;
  std::vector<const arb_struct*> real_;
};

bool ball_meets(const arb_struct* ball, const RootInterval& r) {
  ArbBall lo = ArbBall::from_rational(r.lo, 256), hi = ArbBall::from_rational(r.hi, 256);
  arb_t lo_a, hi_a;
  arb_init(lo_a);
  arb_init(hi_a);
  arb_set_interval_mpfr(lo_a, lo.lo().get(), lo.hi().get(), 256);
  arb_set_interval_mpfr(hi_a, hi.lo().get(), hi.hi().get(), 256);
  // ball meets [lo, hi] unless it lies wholly below lo or wholly above hi.
  const bool below = arb_lt(ball, lo_a) != 0;
  const bool above = arb_gt(ball, hi_a) != 0;
  arb_clear(lo_a);
  arb_clear(hi_a);
  return !below && !above;
}

int sign_at(const FlintPoly& p, const BigRat& x) {
  return p.sign_at(fmpz_from_integer(x.numerator()), fmpz_from_integer(x.denominator()));
}

void check_against_arb(const FlintPoly& p, const std::string& label) {
  const std::vector<RootInterval> roots = isolate_real_roots(p);
  const FlintPoly q = squarefree_primitive_part(p);
  ArbRealRoots arb(q, 1024);
  // Every rational root (a linear factor's) is an exact interval.
  size_t rational = 0;
  const std::optional<FlintPoly::Factored> factored = q.factor();
  ASSERT_TRUE(factored) << label;
  for (const auto& [f, e] : factored->factors) {
    if (f.degree() != 1) continue;
    ++rational;
    const BigRat root(-integer_from_fmpz(f.coeff(0)), integer_from_fmpz(f.coeff(1)));
    EXPECT_TRUE(std::any_of(roots.begin(), roots.end(), [&](const RootInterval& r) { return r.is_exact() && r.lo == root; }))
        << label << ": the rational root " << root.to_string() << " is not exact in " << texts(roots);
  }
  EXPECT_EQ(static_cast<size_t>(std::count_if(roots.begin(), roots.end(), [](const RootInterval& r) { return r.is_exact(); })),
            rational)
      << label;
  ASSERT_EQ(roots.size(), arb.real().size()) << label << ": " << texts(roots);
  for (size_t k = 0; k < roots.size(); ++k) {
    const RootInterval& r = roots[k];
    ASSERT_LE(r.lo, r.hi) << label;
    if (k > 0) { EXPECT_LE(roots[k - 1].lo, r.lo) << label; }
    EXPECT_TRUE(ball_meets(arb.real()[k], r)) << label << " root " << k << " " << r.to_string();
    if (r.is_exact()) {
      EXPECT_EQ(sign_at(q, r.lo), 0) << label << " " << r.to_string();
    } else {
      // Exactly one simple root inside: the signs just inside the ends differ.
      const FlintPoly dq = q.derivative();
      int left = sign_at(q, r.lo), right = sign_at(q, r.hi);
      if (left == 0) left = sign_at(dq, r.lo);
      if (right == 0) right = -sign_at(dq, r.hi);
      EXPECT_EQ(left * right, -1) << label << " " << r.to_string();
    }
  }
}

TEST(RealRoots, AgreeWithArbOnRandomProducts) {
  std::mt19937_64 rng(17);
  std::uniform_int_distribution<int64_t> small(-9, 9);
  for (int trial = 0; trial < 40; ++trial) {
    // Linear factors (some repeated, some rational), quadratics, and noise.
    FlintPoly p = from({1});
    const int pieces = 2 + trial % 5;
    for (int i = 0; i < pieces; ++i) {
      FlintPoly f = (i % 3 == 0) ? from({small(rng), 1 + std::abs(small(rng))})
                                 : from({small(rng), small(rng), 1 + std::abs(small(rng))});
      p = p * f;
      if (i % 4 == 1) p = p * f;
    }
    check_against_arb(p, "product " + std::to_string(trial));
  }
}

// The modular test that lets isolation skip the search for rational roots
// must never hide one: rational roots times a random factor of every degree
// around the primes it tries (evaluated through differences below them,
// folded above), each root exact.
TEST(RealRoots, RationalRootsSurviveTheModularTestAtEveryDegree) {
  const uint64_t seed = 76;
  std::mt19937_64 rng(seed);
  for (int degree : {2, 3, 7, 26, 27, 28, 34}) {
    const FlintPoly p = test::random_poly(rng, degree, 50).poly() * from({-3, 7}) * from({5, 11}) * from({-1, 1});
    check_against_arb(p, "seed " + std::to_string(seed) + " degree " + std::to_string(degree));
  }
}

TEST(RealRoots, AgreeWithArbOnRandomAndMignottePolynomials) {
  std::mt19937_64 rng(5);
  for (int degree : {30, 60, 100}) {
    check_against_arb(test::random_poly(rng, degree, 1000).poly(), "random degree " + std::to_string(degree));
  }
  // x^n - 2 (a x - 1)^2: two roots about a^(-n/2) apart near 1/a.
  for (int n : {10, 25, 40}) {
    FlintPoly m = from({1, -20, 100}).scalar_mul(FlintInteger::from_i64(-2));
    FlintPoly xn;
    xn.set_coeff(static_cast<uint64_t>(n), BigInt(1));
    check_against_arb(m + xn, "mignotte n=" + std::to_string(n));
  }
}

// --- refinement --------------------------------------------------------------------

TEST(RefineRoot, BallContainsTheRootAndMeetsThePrecision) {
  const FlintPoly p = from({-2, 0, 1});
  auto roots = isolate_real_roots(p);
  ASSERT_EQ(roots.size(), 2u);
  ArbBall b = refine_root(p, roots[1], 53);
  EXPECT_EQ(b.prec(), 53u);
  EXPECT_NEAR(b.mid_f64(), 1.4142135623730951, 4e-16);
  // sqrt(2) lies in the ball: lo^2 <= 2 <= hi^2 checked exactly.
  BigRat lo = b.lo().to_rational(), hi = b.hi().to_rational();
  EXPECT_LE(lo * lo, BigRat(BigInt(2)));
  EXPECT_GE(hi * hi, BigRat(BigInt(2)));
  EXPECT_LT(b.rad_f64(), 1e-15);
}

TEST(RefineRoot, EndpointRootOfTheSquarefreePartIsNotMistakenForTheRoot) {
  // (x-1)(x^2-2): isolation keeps the root 1 off the ends of sqrt(2)'s
  // interval, but a caller's interval [1, 2] has it at its end.
  const FlintPoly p = product({{-1, 1}, {-2, 0, 1}});
  ASSERT_EQ(texts(isolate_real_roots(p)), "[-2, -1] [1, 1] [5/4, 3/2]");
  const RootInterval one_two{BigRat(BigInt(1)), BigRat(BigInt(2))};
  for (const FlintPoly& q : {p, p * from({-1, 1})}) {  // a repeated factor does not hide the sign change
    ArbBall b = refine_root(q, one_two, 60);
    BigRat lo = b.lo().to_rational(), hi = b.hi().to_rational();
    EXPECT_LE(lo * lo, BigRat(BigInt(2)));
    EXPECT_GE(hi * hi, BigRat(BigInt(2)));
    EXPECT_FALSE(b.contains(1.0));
  }
}

TEST(RefineRoot, ExactAndRationalRootsAreEnclosed) {
  const FlintPoly p = from({-1, 3});  // 3x - 1
  auto roots = isolate_real_roots(p);
  ASSERT_EQ(roots.size(), 1u);
  ArbBall b = refine_root(p, roots[0], 10);
  EXPECT_EQ(b.prec(), 53u);
  EXPECT_TRUE(b.contains(BigRat(BigInt(1), BigInt(3))));
  // A bisection midpoint that is the root itself: 3/4 in [0, 3/2] ... of 4x - 3.
  ArbBall c = refine_root(from({-3, 4}), RootInterval{BigRat(), BigRat(BigInt(3), BigInt(2))}, 53);
  EXPECT_TRUE(c.contains(BigRat(BigInt(3), BigInt(4))));
}

TEST(RefineRoot, LowPrecisionStopsEarlyButKeepsFiftyThreeBits) {
  const FlintPoly p = from({-2, 0, 1});
  ArbBall b = refine_root(p, isolate_real_roots(p)[1], 10);
  EXPECT_EQ(b.prec(), 53u);
  EXPECT_LE(b.rad_f64(), std::ldexp(1.0, -10));
  EXPECT_TRUE(b.contains(1.4142135623730951));
}

TEST(RefineRoot, IntervalWithoutASignChangeIsRefused) {
  const FlintPoly p = from({-2, 0, 1});
  try {
    refine_root(p, RootInterval{BigRat(BigInt(2)), BigRat(BigInt(3))}, 53);
    FAIL() << "no error";
  } catch (const RealRootError& e) {
    EXPECT_EQ(e.kind(), RealRootErrorKind::NotIsolating);
  }
}

}  // namespace
}  // namespace quorvane
