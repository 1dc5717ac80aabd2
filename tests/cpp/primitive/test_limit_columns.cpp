// The limit columns of the function table against the functions' own double
// values: a row marked bounded stays bounded at arguments far out on both
// sides, a row's named singularity shows as a pole or a jump at a point of
// that kind, a one-argument row with none is continuous at sample points, and
// a row's exponential form has the row's value, a row continuous at the ends
// of its cuts tends to its value there from every direction (std::complex's
// principal branches), and a sign-side form is the call where its argument
// has that sign.
#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/kernel/pool.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {
namespace {

std::optional<double> value(const PrimitiveRow& row, std::span<const double> args) { return row.numeric_f64(args); }

std::optional<double> value1(const PrimitiveRow& row, double a) { return value(row, std::array{a}); }

// Not continuous at p: absent or infinite there or beside it, or a jump.
bool breaks_at(const PrimitiveRow& row, double p) {
  constexpr double kStep = 1e-9;
  const std::optional<double> below = value1(row, p - kStep), at = value1(row, p), above = value1(row, p + kStep);
  if (!below || !at || !above) return true;
  if (!std::isfinite(*below) || !std::isfinite(*at) || !std::isfinite(*above)) return true;
  if (std::abs(*below) > 1e6 || std::abs(*above) > 1e6) return true;
  return std::abs(*below - *above) > 1e-3 || std::abs(*at - *below) > 1e-3;
}

TEST(LimitColumns, BoundedRowsStayBounded) {
  for (const PrimitiveRow& row : builtin_rows()) {
    if (!row.bounded_on_reals) continue;
    SCOPED_TRACE(std::string(row.name()));
    for (double a : {-1e12, -1e6, -3.5, 0.25, 7.0, 1e6, 1e12}) {
      const std::optional<double> v = value1(row, a);
      ASSERT_TRUE(v.has_value());
      EXPECT_LE(std::abs(*v), 2.0) << a;
    }
  }
}

TEST(LimitColumns, NamedSingularitiesBreakContinuity) {
  for (const PrimitiveRow& row : builtin_rows()) {
    SCOPED_TRACE(std::string(row.name()));
    switch (row.singularities) {
      case RealSingularities::None:
        // One-argument rows without a named singularity are continuous at
        // points inside their real domain.
        if (row.arity.min == 1 && row.arity.max == 1) {
          for (double p : {0.3, 0.7}) EXPECT_FALSE(breaks_at(row, p)) << p;
        }
        break;
      case RealSingularities::ZeroOfArgument:
      case RealSingularities::SignChange:
        EXPECT_TRUE(breaks_at(row, 0.0));
        break;
      case RealSingularities::Integers:
        EXPECT_TRUE(breaks_at(row, 2.0));
        break;
      case RealSingularities::HalfIntegers:
        EXPECT_TRUE(breaks_at(row, 1.5));
        break;
      case RealSingularities::NonPositiveIntegers:
        EXPECT_TRUE(breaks_at(row, -1.0));
        break;
      case RealSingularities::OddHalfPiMultiples:
        EXPECT_TRUE(breaks_at(row, std::numbers::pi / 2));
        break;
      case RealSingularities::ArgumentOne:
        // K has its pole at 1; the rows of two and three arguments are
        // held singular there conservatively (F is finite at m = 1 for
        // φ < π/2), which only keeps a limit from substituting.
        if (row.arity.max == 1) { EXPECT_TRUE(breaks_at(row, 1.0)); }
        break;
      case RealSingularities::CutOnNegativeAxis: {
        const std::optional<double> above = value(row, std::array{1e-12, -1.0});
        const std::optional<double> below = value(row, std::array{-1e-12, -1.0});
        ASSERT_TRUE(above && below);
        EXPECT_GT(std::abs(*above - *below), 6.0);
        break;
      }
    }
  }
}

// A listed end limit shows in the row's values along ±2^k, k = 1 … 1000,
// and 2^-k: values that vanish, or that move monotonically past ±100.
TEST(LimitColumns, EndLimitsShowInTheValuesGoingOut) {
  using V = EndLimits::Value;
  auto tends = [&](const PrimitiveRow& row, V want, double sign, int direction) {
    if (want == V::Unlisted) return;
    double previous = want == V::MinusInfinity ? INFINITY : -INFINITY, last = 0;
    for (int k = 1; k <= 1000; ++k) {
      const std::optional<double> v = value1(row, sign * std::ldexp(1.0, direction * k));
      ASSERT_TRUE(v.has_value()) << k;
      // Monotone on the way (an overflow to ∞ included).
      EXPECT_TRUE(want == V::Zero || (want == V::PlusInfinity ? *v >= previous : *v <= previous)) << k;
      previous = last = *v;
    }
    switch (want) {
      case V::Zero: EXPECT_LT(std::abs(last), 1e-30); break;
      case V::PlusInfinity: EXPECT_GT(last, 100.0); break;
      case V::MinusInfinity: EXPECT_LT(last, -100.0); break;
      case V::Unlisted: break;
    }
  };
  int rows = 0;
  for (const PrimitiveRow& row : builtin_rows()) {
    const EndLimits& ends = row.end_limits;
    if (ends.at_plus_infinity == V::Unlisted && ends.at_minus_infinity == V::Unlisted &&
        ends.at_zero_from_above == V::Unlisted) {
      continue;
    }
    SCOPED_TRACE(std::string(row.name()));
    ++rows;
    tends(row, ends.at_plus_infinity, 1, 1);
    tends(row, ends.at_minus_infinity, -1, 1);
    tends(row, ends.at_zero_from_above, 1, -1);
    // No real value below 0 where a pole from above is listed.
    if (ends.at_zero_from_above != V::Unlisted) {
      const std::optional<double> below = value1(row, -0.5);
      EXPECT_TRUE(!below || std::isnan(*below));
    }
  }
  EXPECT_EQ(rows, 2);  // exp, log
}

TEST(LimitColumns, ExponentialFormsHaveTheRowsValue) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real);
  int rows = 0;
  for (const PrimitiveRow& row : builtin_rows()) {
    if (row.exponential_form == nullptr) continue;
    SCOPED_TRACE(std::string(row.name()));
    ++rows;
    const std::array<ExprId, 1> args{x};
    const ExprId form = row.exponential_form(args, pool);
    for (double a : {0.125, 0.5, 1.5, 3.0, 7.25}) {
      const std::optional<double> want = value1(row, a);
      const std::optional<double> got = eval_expr(form, {{x, a}}, pool);
      ASSERT_TRUE(want && got) << a;
      EXPECT_NEAR(*got, *want, 1e-12 * (1 + std::abs(*want))) << a;
    }
  }
  EXPECT_EQ(rows, 4);  // sinh, cosh, tanh, sqrt
}

// The ends of each row's cuts: 0 for the negative reals, ±1 beyond one on the
// real line, ±i on the imaginary line.
std::vector<std::complex<double>> cut_ends(BranchCuts cuts) {
  switch (cuts) {
    case BranchCuts::NegativeReals: return {0.0};
    case BranchCuts::RealsBeyondOne: return {1.0, -1.0};
    case BranchCuts::ImaginaryBeyondOne: return {{0.0, 1.0}, {0.0, -1.0}};
    default: return {};
  }
}

std::complex<double> principal(FunctionHead head, std::complex<double> z) {
  switch (head) {
    case FunctionHead::Log: return std::log(z);
    case FunctionHead::Sqrt: return std::sqrt(z);
    case FunctionHead::Asin: return std::asin(z);
    case FunctionHead::Acos: return std::acos(z);
    case FunctionHead::Atan: return std::atan(z);
    default: return {NAN, NAN};
  }
}

TEST(LimitColumns, ContinuityAtTheEndsOfCutsIsTheFunctionsOwn) {
  int continuous = 0;
  for (const PrimitiveRow& row : builtin_rows()) {
    const std::vector<std::complex<double>> ends = cut_ends(row.branch_cuts);
    if (ends.empty()) {
      EXPECT_FALSE(row.continuous_at_cut_ends) << row.name();
      continue;
    }
    SCOPED_TRACE(std::string(row.name()));
    for (std::complex<double> end : ends) {
      // Eight directions of approach at two distances.
      double spread = 0, size = 0;
      const std::complex<double> value = principal(row.head, end + std::polar(1e-14, 0.3));
      for (int k = 0; k < 8; ++k) {
        const std::complex<double> v = principal(row.head, end + std::polar(1e-14, 0.3 + k * std::numbers::pi / 4));
        spread = std::max(spread, std::abs(v - value));
        size = std::max(size, std::abs(v));
      }
      const bool tends = spread < 1e-5 && size < 1e6;
      EXPECT_EQ(tends, row.continuous_at_cut_ends) << end;
    }
    continuous += row.continuous_at_cut_ends ? 1 : 0;
  }
  EXPECT_EQ(continuous, 3);  // sqrt, asin, acos
}

TEST(LimitColumns, SignSideFormsAreTheCallWhereTheArgumentHasThatSign) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real);
  int rows = 0;
  for (const PrimitiveRow& row : builtin_rows()) {
    if (row.sign_side_form == nullptr) continue;
    SCOPED_TRACE(std::string(row.name()));
    ++rows;
    for (int8_t s : {int8_t{1}, int8_t{-1}}) {
      const ExprId form = row.sign_side_form(pool, x, s);
      for (double a : {0.25, 3.0, 1e-9}) {
        const double at = s * a;
        const std::optional<double> want = value1(row, at);
        const std::optional<double> got = eval_expr(form, {{x, at}}, pool);
        ASSERT_TRUE(want && got) << at;
        EXPECT_EQ(*got, *want) << at;
      }
    }
  }
  EXPECT_EQ(rows, 2);  // abs, sign
}

}  // namespace
}  // namespace quorvane
