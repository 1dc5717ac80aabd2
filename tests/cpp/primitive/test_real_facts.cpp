// The real_facts column of the function table against the functions' own
// double values: a row listed smooth has a finite value and a derivative (two
// central differences agree) at sample points of its domain, a positive one
// is positive there, and one smooth at positive arguments only has no real
// value at a negative one.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/primitive/builtin_table.hpp"

namespace quorvane {
namespace {

std::optional<double> value(const PrimitiveRow& row, double a) { return row.numeric_f64(std::array{a}); }

double central_difference(const PrimitiveRow& row, double a, double h) {
  return (*value(row, a + h) - *value(row, a - h)) / (2 * h);
}

TEST(RealFacts, ListedRowsAreSmoothAndPositiveWhereTheySaySo) {
  int rows = 0;
  for (const PrimitiveRow& row : builtin_rows()) {
    const RealFacts& facts = row.real_facts;
    if (facts.smooth == RealFacts::Smooth::Unlisted) {
      EXPECT_FALSE(facts.positive) << row.name();
      continue;
    }
    SCOPED_TRACE(std::string(row.name()));
    ++rows;
    ASSERT_EQ(row.arity.max, 1);
    const bool everywhere = facts.smooth == RealFacts::Smooth::Everywhere;
    const std::vector<double> points =
        everywhere ? std::vector<double>{-3.5, -0.75, 0.25, 2.0, 7.5} : std::vector<double>{0.125, 0.5, 2.0, 7.5};
    for (double a : points) {
      const std::optional<double> v = value(row, a);
      ASSERT_TRUE(v && std::isfinite(*v)) << a;
      const double d1 = central_difference(row, a, 1e-4), d2 = central_difference(row, a, 1e-5);
      EXPECT_NEAR(d1, d2, 1e-5 * (1 + std::fabs(d2))) << a;
      if (facts.positive) {
        EXPECT_GT(*v, 0.0) << a;
      }
    }
    if (!everywhere) {
      const std::optional<double> v = value(row, -1.0);
      EXPECT_TRUE(!v || std::isnan(*v));
    }
  }
  EXPECT_EQ(rows, 8);  // exp, cosh, sin, cos, sinh, atan; log, sqrt
}

}  // namespace
}  // namespace quorvane
