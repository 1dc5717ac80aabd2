// The pole column of the function table: a table of calls at exact rational
// arguments, and every listed pole against the function's own double value
// (a pole has no finite one).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/primitive/builtin_table.hpp"
#include "core/primitive/poles.hpp"

namespace quorvane {
namespace {

BigRat q(int64_t n, int64_t d = 1) { return BigRat(BigInt(n), BigInt(d)); }

const PrimitiveRow& row_of(FunctionHead h) { return *builtin_row(h); }

TEST(PoleColumn, PolesAndValuesAtRationalArguments) {
  using H = FunctionHead;
  struct Case {
    H head;
    std::vector<BigRat> args;
    bool pole;
  };
  const std::vector<Case> cases = {
      {H::Log, {q(0)}, true},
      {H::Log, {q(-1)}, false},  // iπ
      {H::Log, {q(1, 2)}, false},
      {H::Gamma, {q(0)}, true},
      {H::Gamma, {q(-3)}, true},
      {H::Gamma, {q(-5, 2)}, false},
      {H::Gamma, {q(1, 2)}, false},
      {H::EllipticK, {q(1)}, true},
      {H::EllipticK, {q(2)}, false},  // complex, finite
      {H::EllipticK, {q(1, 2)}, false},
      {H::EllipticE, {q(1)}, false},  // E(1) = 1
      {H::EllipticE, {q(2), q(1)}, false},
      {H::EllipticF, {q(1), q(1)}, false},  // 1 < π/2
      {H::EllipticF, {q(157, 100), q(1)}, false},
      {H::EllipticF, {q(1571, 1000), q(1)}, true},  // just past π/2
      {H::EllipticF, {q(-2), q(1)}, true},
      {H::EllipticF, {q(2), q(1, 2)}, false},
      {H::EllipticPi, {q(1), q(1), q(1, 2)}, false},
      {H::EllipticPi, {q(1), q(2), q(1, 2)}, true},
      {H::EllipticPi, {q(1, 2), q(-2), q(1)}, true},
      {H::EllipticPi, {q(1, 2), q(2), q(1, 2)}, false},
      {H::Tan, {q(3, 2)}, false},
      {H::Sin, {q(0)}, false},
      // An argument count the row does not take is no pole.
      {H::Log, {q(0), q(0)}, false},
      {H::EllipticK, {q(1), q(1)}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const BigRat& a : c.args) shown += a.to_string() + " ";
    SCOPED_TRACE(std::string(row_of(c.head).name()) + "(" + shown + ")");
    EXPECT_EQ(at_listed_pole(row_of(c.head), c.args), c.pole);
  }
}

// Wherever a row lists a pole among small rational arguments, the point
// evaluators' double value (the one eval_expr gives) is not a finite number.
TEST(PoleColumn, ListedPolesHaveNoFiniteDoubleValue) {
  std::vector<BigRat> grid;
  for (int64_t n = -8; n <= 8; ++n) grid.push_back(q(n, 2));
  for (const PrimitiveRow& row : builtin_rows()) {
    if (row.exact_pole == nullptr) continue;
    SCOPED_TRACE(std::string(row.name()));
    for (size_t arity = row.arity.min; arity <= row.arity.max; ++arity) {
      std::vector<size_t> at(arity, 0);
      size_t poles = 0;
      while (true) {
        std::vector<BigRat> args;
        std::vector<double> doubles;
        for (size_t i : at) {
          args.push_back(grid[i]);
          doubles.push_back(grid[i].to_double());
        }
        if (at_listed_pole(row, args)) {
          ++poles;
          const double v = point_kernel(row.head, arity)(doubles);
          EXPECT_FALSE(std::isfinite(v)) << args[0].to_string() << " gives " << v;
        }
        size_t k = 0;
        while (k < arity && ++at[k] == grid.size()) at[k++] = 0;
        if (k == arity) break;
      }
      EXPECT_GT(poles, 0u) << "arity " << arity;
    }
  }
}

// Where a one-argument row lists poles at (offset + k)·π, its double value there is past
// 10^12 (a double misses π/2 + kπ by about 10^-16) and half a unit away it
// is an ordinary number: the family is where the function's poles are.
TEST(PoleColumn, PiPeriodicPolesAreWhereTheDoubleValueBlowsUp) {
  size_t families = 0;
  for (const PrimitiveRow& row : builtin_rows()) {
    // The elliptic integrals' families bound a region of poles (|φ| past
    // π/2 at m = 1): the table of rational arguments above covers them;
    // tanh's lies on the imaginary axis, where no double reaches.
    if (!row.pi_poles.listed() || row.pi_poles.when != nullptr || row.pi_poles.imaginary) continue;
    ++families;
    SCOPED_TRACE(std::string(row.name()));
    const double offset =
        static_cast<double>(row.pi_poles.offset_numerator) / static_cast<double>(row.pi_poles.offset_denominator);
    for (int k = -3; k <= 3; ++k) {
      const std::vector<double> at{(offset + k) * std::numbers::pi};
      const std::vector<double> beside{at[0] + 0.5};
      EXPECT_GT(std::fabs(point_kernel(row.head, 1)(at)), 1e12) << "k = " << k;
      EXPECT_LT(std::fabs(point_kernel(row.head, 1)(beside)), 1e3) << "k = " << k;
    }
  }
  EXPECT_GT(families, 0u);
}

}  // namespace
}  // namespace quorvane
