// CAD projection and lifting: the fixed cases, the wrapped errors with their
// codes, and the property the projection exists for: over every sector of the
// projection's roots the cylinder's cells keep their signs (random
// polynomials in x and y, several points per sector, rational points where a
// leading coefficient vanishes among them).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/kernel/queries.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/resultant.hpp"
#include "core/real/cad.hpp"
#include "core/real/line_decomposition.hpp"
#include "tests/cpp/support/error_text.hpp"
#include "tests/cpp/support/formula_fixture.hpp"
#include "tests/cpp/support/real_algebraic_reference.hpp"

namespace quorvane {
namespace {

class CadTest : public test::FormulaFixture {
 protected:
  ExprId normal(std::string_view text, std::vector<ExprId> vars) { return poly_normal(e(text), std::move(vars), pool); }
  std::vector<ExprId> project(std::vector<std::string_view> polys, std::string_view var) {
    std::vector<ExprId> ids;
    for (auto p : polys) ids.push_back(e(p));
    return cad_projection(ids, e(var), pool);
  }
  std::string lift(std::vector<std::string_view> polys, std::string_view var) {
    std::vector<ExprId> ids;
    for (auto p : polys) ids.push_back(e(p));
    std::string out;
    for (const RootInterval& r : cad_lift_samples(ids, e(var), pool)) out += (out.empty() ? "" : " ") + r.to_string();
    return out;
  }
  static std::vector<ExprId> sorted(std::vector<ExprId> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(CadTest, ProjectionCases) {
  const ExprId y = e("y");
  EXPECT_EQ(project({}, "x"), std::vector<ExprId>{});
  // One discriminant resultant in y: res(x^2 + y^2 - 1, 2x) = 4y^2 - 4; the
  // leading coefficient 1 never vanishes and is not added.
  EXPECT_EQ(project({"x^2 + y^2 - 1"}, "x"), std::vector<ExprId>{normal("4*y^2 - 4", {y})});
  // A polynomial free of x has no discriminant but is its own leading
  // coefficient; its resultant with x*y - 1 is itself.
  EXPECT_EQ(project({"y^2 - 2", "x*y - 1"}, "x"), sorted({normal("y^2 - 2", {y}), normal("y", {y})}));
  // Alone, its zeros still bound the cells below.
  EXPECT_EQ(project({"y - 1"}, "x"), std::vector<ExprId>{normal("y - 1", {y})});
  // The zero expression contributes nothing.
  EXPECT_EQ(project({"0", "x^2 - y"}, "x"), project({"x^2 - y"}, "x"));
  // A vanishing leading coefficient is in the set.
  const std::vector<ExprId> with_lc = project({"(y^2 - 2)*x^2 + x + y"}, "x");
  EXPECT_NE(std::find(with_lc.begin(), with_lc.end(), normal("y^2 - 2", {y})), with_lc.end());
  // Without other variables the resultants stay as FLINT gives them (the
  // discriminant of x - 1 is res(x - 1, 1) = 1).
  const std::vector<ExprId> univariate = project({"x^2 - 2", "x - 1"}, "x");
  EXPECT_EQ(univariate, sorted({resultant(pool, e("x^2 - 2"), e("2*x"), e("x")).value,
                                resultant(pool, e("x^2 - 2"), e("x - 1"), e("x")).value, pool.integer_i64(1)}));
  // Sorted by id without repeats.
  const std::vector<ExprId> twice = project({"x^2 - y", "x^2 - y"}, "x");
  EXPECT_TRUE(std::is_sorted(twice.begin(), twice.end()));
  EXPECT_EQ(std::adjacent_find(twice.begin(), twice.end()), twice.end());
}

TEST_F(CadTest, LiftingCases) {
  EXPECT_EQ(lift({"x^2 - 2", "x - 1"}, "x"), "[-2, -1] [1, 1] [5/4, 3/2]");
  EXPECT_EQ(lift({}, "x"), "");
  EXPECT_EQ(lift({"5"}, "x"), "");
  EXPECT_EQ(lift({"0", "x - 1"}, "x"), "[1, 1]");
  EXPECT_EQ(lift({"(x - 1)^2", "x^2 - 1"}, "x"), "[-1, -1] [1, 1]");
}

TEST_F(CadTest, ErrorsKeepTheWrappedCodes) {
  auto project_error = [&](std::vector<std::string_view> polys) {
    return test::error_text<CadError>([&] { project(polys, "x"); });
  };
  EXPECT_EQ(test::error_text<CadError>([&] { lift({"x*y"}, "x"); }),
            "E-POLY-001: unexpected free symbol 'y' in polynomial expression");
  EXPECT_EQ(project_error({"abs(x)"}).substr(0, 12), "E-DIFF-001: ");
  EXPECT_EQ(project_error({"sin(x)"}).substr(0, 11), "E-RES-001: ");
  EXPECT_EQ(project_error({"x^2 + sin(y)"}).substr(0, 11), "E-RES-001: ");
  // Free of x, so no resultant reads it: the leading coefficient does.
  EXPECT_EQ(project_error({"sin(y)"}).substr(0, 12), "E-POLY-006: ");
  try {
    cad_lift_samples({pool.mul({q(1, 2), e("x")})}, e("x"), pool);
    FAIL() << "no error";
  } catch (const CadError& err) {
    EXPECT_EQ(err.kind(), CadErrorKind::Conversion);
    EXPECT_STREQ(err.code(), "E-POLY-002");
    EXPECT_NE(err.remediation(), nullptr);
  }
}

TEST_F(CadTest, WrappedErrorsKeepTheVariantOrder) {
  // Conversion, Diff, Resultant, RealRoot, Logic, Message: the order of the
  // interface, whatever order a list of services names them in.
  auto variant = [&](auto&& call) -> int {
    try {
      call();
    } catch (const CadError& err) {
      return err.variant();
    }
    return -1;
  };
  EXPECT_EQ(variant([&] { lift({"x*y"}, "x"); }), 0);
  EXPECT_EQ(variant([&] { project({"abs(x)"}, "x"); }), 1);
  EXPECT_EQ(variant([&] { project({"sin(x)"}, "x"); }), 2);
  EXPECT_EQ(static_cast<int>(CadErrorKind::RealRoot), 3);
  EXPECT_EQ(static_cast<int>(CadErrorKind::Logic), 4);
  EXPECT_EQ(static_cast<int>(CadErrorKind::Message), 5);
}

// A polynomial in x and y as coefficients c[i] of x^i, each a polynomial in
// y (lowest degree first).
using Bivariate = std::vector<std::vector<int64_t>>;

// p(x, y0) scaled to integer coefficients.
FlintPoly at_y(const Bivariate& p, const BigRat& y0) {
  std::vector<BigRat> c;
  for (const auto& cy : p) {
    BigRat v, power = BigRat::from_i64(1);
    for (int64_t a : cy) {
      v += BigRat::from_i64(a) * power;
      power *= y0;
    }
    c.push_back(v);
  }
  BigInt den(1);
  for (const BigRat& v : c) {
    const BigInt d = v.denominator();
    BigInt g;
    mpz_lcm(g.get_mutable(), den.get(), d.get());
    den = g;
  }
  std::vector<BigInt> ints;
  for (BigRat& v : c) {
    v *= BigRat(den);
    ints.push_back(v.numerator());
  }
  return FlintPoly::from_integer_coeffs(ints);
}

// The signs of every polynomial on every cell of the line, in cell order.
std::vector<std::vector<int>> cell_signs(const std::vector<FlintPoly>& polys) {
  const LineDecomposition line(polys);
  std::vector<std::vector<int>> out;
  for (size_t k = 0; k <= line.section_count(); ++k) {
    std::vector<int>& s = out.emplace_back();
    for (size_t j = 0; j < polys.size(); ++j) s.push_back(line.sign_on_sector(j, k));
    if (k == line.section_count()) break;
    std::vector<int>& t = out.emplace_back();
    for (size_t j = 0; j < polys.size(); ++j) t.push_back(line.sign_at_section(j, k));
  }
  return out;
}

// Over every sector of the roots of the projection of `polys` along x, the
// cells of the cylinder keep their signs: at the sector's sample, at random
// points inside it and at the given special points that lie in it.
void expect_sectors_keep_signs(ExprPool& pool, ExprId x, ExprId y, const std::vector<Bivariate>& polys,
                               const std::vector<BigRat>& special, std::mt19937_64& rng, const std::string& label) {
  auto to_expr = [&](const Bivariate& p) {
    std::vector<ExprId> terms{pool.integer_i64(0)};
    for (size_t i = 0; i < p.size(); ++i) {
      for (size_t j = 0; j < p[i].size(); ++j) {
        if (p[i][j] == 0) continue;
        terms.push_back(pool.mul({pool.integer_i64(p[i][j]), pool.pow(x, pool.integer_i64(int64_t(i))),
                                  pool.pow(y, pool.integer_i64(int64_t(j)))}));
      }
    }
    return pool.add(std::move(terms));
  };
  std::vector<ExprId> exprs;
  for (const auto& p : polys) exprs.push_back(to_expr(p));
  const std::vector<ExprId> projection = cad_projection(exprs, x, pool);
  std::vector<FlintPoly> below;
  for (ExprId r : projection) below.push_back(UniPoly::from_symbolic(r, y, pool).poly());
  const LineDecomposition line(below);

  for (size_t k = 0; k <= line.section_count(); ++k) {
    const BigRat* left = k > 0 ? &line.section(k - 1).hi : nullptr;
    const BigRat* right = k < line.section_count() ? &line.section(k).lo : nullptr;
    auto inside = [&](const BigRat& v) { return (!left || *left < v) && (!right || v < *right); };
    std::vector<BigRat> points{line.sector_sample(k)};
    for (int r = 0; r < 3; ++r) {
      const BigRat t(BigInt(int64_t(1 + rng() % 97)), BigInt(98));
      const BigRat lo = left ? *left : line.sector_sample(k) - BigRat::from_i64(5);
      const BigRat hi = right ? *right : line.sector_sample(k) + BigRat::from_i64(5);
      const BigRat v = lo + (hi - lo) * t;
      if (inside(v)) points.push_back(v);
    }
    for (const BigRat& v : special) {
      if (inside(v)) points.push_back(v);
    }
    std::vector<std::vector<int>> first;
    for (size_t pi = 0; pi < points.size(); ++pi) {
      std::vector<FlintPoly> fibre;
      for (const auto& p : polys) fibre.push_back(at_y(p, points[pi]));
      const auto signs = cell_signs(fibre);
      if (pi == 0) {
        first = signs;
      } else {
        ASSERT_EQ(signs, first) << label << " sector " << k << " at y = " << points[pi].to_string();
      }
    }
  }
}

TEST_F(CadTest, CylindersOverProjectionSectorsKeepTheirSigns) {
  std::mt19937_64 rng(9001);
  // Coefficients in y that vanish at rational and irrational points.
  const std::vector<std::vector<int64_t>> coefficient_pool = {
      {0}, {1}, {-1}, {2}, {-1, 1}, {2, 1}, {-1, 2}, {0, 0, 1}, {-2, 0, 1}, {0, -1}, {3, -1, 1}};
  const std::vector<BigRat> special = {BigRat::from_i64(1), BigRat::from_i64(-2), BigRat(BigInt(1), BigInt(2)),
                                       BigRat::from_i64(0), BigRat::from_i64(3)};
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<Bivariate> polys(1 + rng() % 2);
    for (auto& p : polys) {
      p.resize(rng() % 3 + (rng() % 4 == 0 ? 0 : 1));  // degree in x 0 to 2, sometimes free of x
      if (p.empty()) p.push_back({});
      for (auto& c : p) c = coefficient_pool[rng() % coefficient_pool.size()];
    }
    expect_sectors_keep_signs(pool, e("x"), e("y"), polys, special, rng, "trial " + std::to_string(trial));
  }
}

TEST_F(CadTest, RepeatedAndSharedFactorsStillDelimitTheCells) {
  // A repeated factor makes res(p, dp/dx) zero and a shared one res(p, q):
  // the roots that meet at y = 0 must still end a sector there.
  std::mt19937_64 rng(77);
  const std::vector<std::pair<std::string, std::vector<Bivariate>>> cases = {
      {"-x^2 (2x + y)", {{{}, {}, {0, -1}, {-2}}}},
      {"(x - y)^2 (x + y)", {{{0, 0, 0, 1}, {0, 0, -1}, {0, -1}, {1}}}},
      {"(x - 1)(x - y) and (x - 1)(x + y)", {{{0, 1}, {-1, -1}, {1}}, {{0, -1}, {-1, 1}, {1}}}},
      {"(x - y)^2 and (x - y)(x + y)", {{{0, 0, 1}, {0, -2}, {1}}, {{0, 0, -1}, {}, {1}}}},
  };
  for (const auto& [label, polys] : cases) {
    expect_sectors_keep_signs(pool, e("x"), e("y"), polys, {BigRat::from_i64(0)}, rng, label);
  }
}

}  // namespace
}  // namespace quorvane
