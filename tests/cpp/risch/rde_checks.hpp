// Checks shared by the Risch equation tests: an answer read as a table value
// (a solution, or absent for a proof that there is none, and never
// undecided where the solver is complete), and substitution into y′ + f·y = g
// over Q(x) with the canonical form of a rational solution.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/risch/rational_rde.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane::test {

using QFraction = PolyFraction<QPoly>;
using QAnswer = RdeResult<QFraction>;

inline std::string text(const RdeResult<QFraction>& a) {
  switch (a.status()) {
    case RdeStatus::Solved:
      return qpoly_text(a.value().numerator) + " / " + qpoly_text(a.value().denominator);
    case RdeStatus::NoSolution:
      return "no solution";
    case RdeStatus::Undecided:
      return "undecided";
  }
  return "?";
}

// The answer of a complete solver as a table value: the solution, or absent
// for `no_solution`; `undecided` fails the test.
template <class T>
std::optional<T> decided(const RdeResult<T>& a) {
  EXPECT_FALSE(a.is_undecided()) << "a complete solver answered undecided";
  if (!a.is_solved()) return std::nullopt;
  return a.value();
}

inline RatFn fraction_of(const QFraction& y) { return RatFn(y.numerator, y.denominator); }

// N trimmed, M monic, gcd 1, and N/M solves y′ + f·y = g.
inline void expect_solves(const QAnswer& got, const RatFn& f, const RatFn& g) {
  ASSERT_TRUE(got.is_solved()) << "f = " << qpoly_text(f.numerator()) << " / " << qpoly_text(f.denominator())
                               << ", g = " << qpoly_text(g.numerator()) << " / " << qpoly_text(g.denominator())
                               << ": " << text(got);
  const QFraction& y = got.value();
  EXPECT_EQ(y.numerator, qpoly_trim(y.numerator));
  ASSERT_FALSE(y.denominator.empty());
  EXPECT_TRUE(y.denominator.back().is_one());
  EXPECT_EQ(qpoly_gcd(y.numerator, y.denominator), qpoly_is_zero(y.numerator) ? y.denominator : qpoly_one());
  const RatFn r = fraction_of(y);
  EXPECT_EQ(RatFn::add(RatFn::derivative(r), RatFn::mul(f, r)), g) << text(got);
}

// y′ + f·y for the equations built from a chosen solution.
inline RatFn rde_image(const RatFn& f, const RatFn& y) { return RatFn::add(RatFn::derivative(y), RatFn::mul(f, y)); }

}  // namespace quorvane::test
