// The decomposition of the line against Calcium's exact algebraic numbers:
// sections isolate exactly the distinct real roots (their closed hulls no
// other), sector samples lie strictly between neighbouring roots, and every
// sign, at a section above all, is the exact sign of the polynomial there.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "core/real/line_decomposition.hpp"
#include "tests/cpp/support/real_algebraic_reference.hpp"

namespace quorvane {
namespace {

using test::RealAlgebraic;

FlintPoly from(std::vector<int64_t> c) { return FlintPoly::from_i64_coeffs(c); }

FlintPoly product(const std::vector<std::vector<int64_t>>& factors) {
  FlintPoly p = from({1});
  for (const auto& f : factors) p = p * from(f);
  return p;
}

BigInt three_to_400() {
  BigInt p(1);
  for (int i = 0; i < 400; ++i) p *= BigInt(3);
  return p;
}

void check_against_reference(const std::vector<FlintPoly>& polys, const std::string& label) {
  const LineDecomposition line(polys);
  const std::vector<RealAlgebraic> roots = RealAlgebraic::distinct_real_roots(polys);
  ASSERT_EQ(line.section_count(), roots.size()) << label;
  for (size_t k = 0; k < roots.size(); ++k) {
    const RootInterval& s = line.section(k);
    if (s.is_exact()) {
      EXPECT_EQ(roots[k].compare(s.lo), 0) << label << " section " << k;
    } else {
      EXPECT_GT(roots[k].compare(s.lo), 0) << label << " section " << k;
      EXPECT_LT(roots[k].compare(s.hi), 0) << label << " section " << k;
      // No other root in the closed hull.
      for (size_t m = 0; m < roots.size(); ++m) {
        if (m != k) { EXPECT_TRUE(roots[m].compare(s.lo) < 0 || roots[m].compare(s.hi) > 0) << label << " " << k; }
      }
    }
    for (size_t j = 0; j < polys.size(); ++j) {
      EXPECT_EQ(line.sign_at_section(j, k), roots[k].sign_of(polys[j])) << label << " poly " << j << " section " << k;
    }
    // A rational root is found even where isolation left it inside an interval.
    const std::optional<BigRat> rational = line.section_rational_root(k);
    EXPECT_EQ(rational.has_value(), roots[k].is_rational()) << label << " section " << k;
    if (rational) {
      EXPECT_EQ(roots[k].compare(*rational), 0) << label << " section " << k;
    }
    const FlintPoly f = line.section_polynomial(k);
    EXPECT_EQ(roots[k].sign_of(f), 0) << label << " section polynomial " << k;
    EXPECT_GT(fmpz_sgn(fmpz_poly_lead(f.get())), 0);
    EXPECT_EQ(f, f.primitive_part());
    const auto factored = f.factor();
    ASSERT_TRUE(factored);
    EXPECT_EQ(factored->factors.size(), 1u) << label << " section polynomial " << k << " not irreducible";
  }
  for (size_t k = 0; k <= roots.size(); ++k) {
    const BigRat& s = line.sector_sample(k);
    if (k > 0) { EXPECT_LT(roots[k - 1].compare(s), 0) << label << " sector " << k; }
    if (k < roots.size()) { EXPECT_GT(roots[k].compare(s), 0) << label << " sector " << k; }
    // The sector is sign-invariant: its sign is the sign between its ends.
    const RealAlgebraic inside = roots.empty()             ? RealAlgebraic(BigRat())
                                 : k == 0                  ? roots[0].plus(-1)
                                 : k == roots.size()       ? roots[k - 1].plus(1)
                                                           : RealAlgebraic::midpoint(roots[k - 1], roots[k]);
    for (size_t j = 0; j < polys.size(); ++j) {
      EXPECT_EQ(line.sign_on_sector(j, k), inside.sign_of(polys[j])) << label << " poly " << j << " sector " << k;
    }
  }
}

TEST(LineDecomposition, SharedEndsRepeatedAndCommonRoots) {
  struct Case {
    const char* name;
    std::vector<FlintPoly> polys;
  };
  const Case cases[] = {
      // Isolation returns [-1, 0] [0, 0] [0, 1]: ends shared with an exact root.
      {"x(3x^2 - 1)", {from({0, -1, 0, 3})}},
      {"(x - 1)(x^2 - 2)", {product({{-1, 1}, {-2, 0, 1}})}},
      {"x^2 - 2 with x^2 - 2 squared", {from({-2, 0, 1}), product({{-2, 0, 1}, {-2, 0, 1}})}},
      {"(x^2 - 2)^2 and x - 1", {product({{-2, 0, 1}, {-2, 0, 1}}), from({-1, 1})}},
      {"no real roots", {from({1, 0, 1})}},
      {"constants and zero", {from({5}), FlintPoly(), from({-3})}},
      {"nothing", {}},
      {"close roots", {product({{-1000, 1001}, {-1001, 1002}}), from({-2, 0, 1})}},
      // Isolation leaves 1/3 and 70/99 inside intervals, not as exact roots.
      {"3x - 1", {from({-1, 3})}},
      {"(99x - 70)(x^2 - 2)", {product({{-70, 99}, {-2, 0, 1}})}},
      // A leading coefficient of 634 bits: the rational root is read off a
      // linear factor, not bisected down to 1/3^400.
      {"3^400 x^3 - 2", {FlintPoly::from_integer_coeffs({BigInt(-2), BigInt(), BigInt(), three_to_400()})}},
      {"(3^400 x - 2)(x^2 - 2) and 3^400 x + 5",
       {FlintPoly::from_integer_coeffs({BigInt(-2), three_to_400()}) * from({-2, 0, 1}),
        FlintPoly::from_integer_coeffs({BigInt(5), three_to_400()})}},
      {"sqrt 2 and sqrt 3 and their product", {from({-2, 0, 1}), from({-3, 0, 1}), from({-6, 0, 1})}},
      {"x^8 - 2 and x^4 - 4x^2 + 1", {from({-2, 0, 0, 0, 0, 0, 0, 0, 1}), from({1, 0, -4, 0, 1})}},
  };
  for (const Case& c : cases) check_against_reference(c.polys, c.name);
}

TEST(LineDecomposition, RandomProductsAgainstExactAlgebraicNumbers) {
  std::mt19937_64 rng(424242);
  std::uniform_int_distribution<int64_t> small(-4, 4);
  for (int trial = 0; trial < 120; ++trial) {
    // Factors drawn from a small pool, so polynomials share roots, repeat
    // them and meet at rational and irrational points.
    const std::vector<std::vector<int64_t>> pool_of_factors = {
        {-2, 0, 1}, {-1, 1}, {1, 1}, {0, 1}, {-1, 2}, {-3, 0, 1}, {-1, -1, 1}, {1, 0, 1}, {-2, 0, 0, 1}, {-1, 3}};
    std::vector<FlintPoly> polys;
    const int count = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < count; ++i) {
      std::vector<std::vector<int64_t>> factors;
      const int nf = 1 + static_cast<int>(rng() % 3);
      for (int f = 0; f < nf; ++f) factors.push_back(pool_of_factors[rng() % pool_of_factors.size()]);
      FlintPoly p = product(factors);
      if (rng() % 3 == 0) p = p + from({small(rng)});  // a perturbed one, roots anywhere
      polys.push_back(std::move(p));
    }
    check_against_reference(polys, "trial " + std::to_string(trial));
  }
}

TEST(LineDecomposition, SamplesUseTheRootBound) {
  // x - 3: bound 2 + 3 = 5, samples -1 and 4; no root: the one sample 0.
  const LineDecomposition a({from({-3, 1})});
  EXPECT_EQ(a.sector_sample(0), BigRat::from_i64(-1));
  EXPECT_EQ(a.sector_sample(1), BigRat::from_i64(4));
  const LineDecomposition b({from({1, 0, 1})});
  EXPECT_EQ(b.section_count(), 0u);
  EXPECT_EQ(b.sector_sample(0), BigRat());
  EXPECT_EQ(rational_midpoint(BigRat::from_i64(1), BigRat::from_i64(2)), BigRat(BigInt(3), BigInt(2)));
}

}  // namespace
}  // namespace quorvane
