// The series columns of the function table against the functions' own double
// values: the FLINT series a row names (rational_series), composed with the
// argument c + h at the point c it expands at, sums to the row's value at
// c + h for a small h.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/flint/rat_poly.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {
namespace {

TEST(SeriesColumns, RationalSeriesSumToTheRowsValue) {
  constexpr int64_t kLength = 16;
  int rows = 0;
  for (const PrimitiveRow& row : builtin_rows()) {
    if (!row.rational_series) continue;
    SCOPED_TRACE(std::string(row.name()));
    ++rows;
    ASSERT_EQ(row.arity.min, 1);
    ASSERT_EQ(row.arity.max, 1);
    const int64_t at = expands_at_one(*row.rational_series) ? 1 : 0;
    const std::vector<BigRat> argument{BigRat::from_i64(at), BigRat::from_i64(1)};
    const FlintRatPoly s = FlintRatPoly::function_series(*row.rational_series, FlintRatPoly::from_rationals(argument),
                                                         kLength);
    const std::vector<BigRat> coefficients = s.to_rationals();
    for (double h : {-1.0 / 32, 1.0 / 64, 1.0 / 16}) {
      double sum = 0, power = 1;
      for (const BigRat& c : coefficients) {
        sum += c.to_double() * power;
        power *= h;
      }
      const std::optional<double> want = row.numeric_f64(std::array{static_cast<double>(at) + h});
      ASSERT_TRUE(want.has_value()) << h;
      EXPECT_NEAR(sum, *want, 1e-13 * (1 + std::fabs(*want))) << h;
    }
  }
  EXPECT_EQ(rows, 10);  // exp, log, sin, cos, tan, sinh, cosh, tanh, atan, asin
}

}  // namespace
}  // namespace quorvane
