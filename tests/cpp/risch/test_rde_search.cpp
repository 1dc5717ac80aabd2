// "No solution" from the rational Risch equation solver checked against an
// independent search: a solution y of y′ + f·y = g can only have poles where
// f or g has one, so y = P/D with D a generous power of the product of their
// distinct poles and P of generous degree covers every solution of the
// random equations here (integer residues and pole orders are kept small).
// The search builds its equations from RatFn arithmetic alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/algebra/linear_solve.hpp"
#include "core/risch/tower_rde.hpp"
#include "tests/cpp/risch/rde_checks.hpp"

namespace quorvane {
namespace {

using namespace test;

QPoly radical(const QPoly& p) {
  if (qpoly_degree(p) < 1) return qpoly_one();
  return qpoly_monic(qpoly_quo(p, qpoly_gcd(p, qpoly_derivative(p))));
}

// Whether some P of degree < deg D + extra makes P/D a solution.
bool search_finds_solution(const RatFn& f, const RatFn& g, int power, int extra) {
  const QPoly d = qpoly_pow(radical(qpoly_mul(f.denominator(), g.denominator())), static_cast<uint32_t>(power));
  const int n = static_cast<int>(qpoly_degree(d)) + extra;
  std::vector<RatFn> images;
  QPoly w = g.denominator();
  for (int j = 0; j < n; ++j) {
    QPoly xj(static_cast<size_t>(j) + 1);
    xj.back() = BigRat::from_i64(1);
    images.push_back(rde_image(f, RatFn(xj, d)));
    w = qpoly_lcm(w, images.back().denominator());
  }
  std::vector<QPoly> columns;
  size_t length = 0;
  for (const RatFn& l : images) {
    columns.push_back(qpoly_mul(l.numerator(), qpoly_quo(w, l.denominator())));
    length = std::max(length, columns.back().size());
  }
  const QPoly rhs = qpoly_mul(g.numerator(), qpoly_quo(w, g.denominator()));
  length = std::max(length, rhs.size());
  std::vector<std::vector<BigRat>> rows(length, std::vector<BigRat>(static_cast<size_t>(n)));
  std::vector<BigRat> b(length);
  for (size_t k = 0; k < length; ++k) {
    for (int j = 0; j < n; ++j) rows[k][static_cast<size_t>(j)] = qpoly_coeff(columns[static_cast<size_t>(j)], int64_t(k));
    b[k] = qpoly_coeff(rhs, int64_t(k));
  }
  return solve_linear_system_q(std::move(rows), std::move(b), static_cast<size_t>(n)).has_value();
}

QPoly linear(int64_t root) { return qp_int({-root, 1}); }

// f = Σ n_i/(x − a_i) (+ a pole of order 2, a fractional residue, a
// polynomial part, each now and then); y with poles at some a_i of order
// n_i or at other points; g = y′ + f·y, and half the time a term added to g
// that may or may not leave the equation solvable.
TEST(RationalRdeSearch, NoSolutionAgreesWithAnIndependentSearch) {
  RandomRationals r(4431);
  std::mt19937_64& rng = r.rng();
  int solved = 0, none = 0;
  for (int trial = 0; trial < 100; ++trial) {
    SCOPED_TRACE("seed 4431, trial " + std::to_string(trial));
    RatFn f;
    std::vector<std::pair<int64_t, int64_t>> poles;  // (a_i, n_i)
    for (int i = 0, count = 1 + int(rng() % 3); i < count; ++i) {
      const int64_t a = int64_t(rng() % 7) - 3, n = int64_t(rng() % 6) - 2;
      bool used = false;
      for (auto& p : poles) used |= p.first == a;
      if (used || n == 0) continue;
      poles.push_back({a, n});
      f = RatFn::add(f, RatFn(qp_int({n}), linear(a)));
    }
    if (rng() % 4 == 0) f = RatFn::add(f, RatFn(QPoly{r.nonzero(3)}, qpoly_pow(linear(5), 2)));
    if (rng() % 4 == 0) f = RatFn::add(f, RatFn(QPoly{rat(1, 2)}, linear(-5)));
    if (rng() % 3 == 0) f = RatFn::add(f, RatFn::from_poly(r.poly(int(rng() % 2), 3)));
    // the residue n at both roots of x² − 2, y's pole there hidden behind it
    const int64_t irrational = int64_t(rng() % 3);
    if (irrational > 0) f = RatFn::add(f, RatFn(qp_int({0, 2 * irrational}), qp_int({-2, 0, 1})));
    QPoly den = qpoly_one();
    for (auto& [a, n] : poles) {
      if (n > 0 && rng() % 2) den = qpoly_mul(den, qpoly_pow(linear(a), uint32_t(n)));
    }
    if (rng() % 3 == 0) den = qpoly_mul(den, qpoly_pow(linear(6), uint32_t(1 + rng() % 2)));
    if (irrational > 0 && rng() % 2) den = qpoly_mul(den, qpoly_pow(qp_int({-2, 0, 1}), uint32_t(irrational)));
    const RatFn y(r.poly(int(rng() % 8), 4), den);
    RatFn g = rde_image(f, y);
    if (rng() % 2) {
      switch (rng() % 3) {
        case 0: g = RatFn::add(g, RatFn(QPoly{r.nonzero(3)}, linear(int64_t(rng() % 7) - 3))); break;
        case 1: g = RatFn::add(g, RatFn::from_poly(r.poly(int(rng() % 3), 3))); break;
        default: g = RatFn::add(g, RatFn(QPoly{r.nonzero(3)}, qpoly_pow(linear(6), 2))); break;
      }
    }
    if (g.is_zero()) continue;
    const QAnswer got =
        solve_rational_rde_general(f.numerator(), f.denominator(), g.numerator(), g.denominator());
    ASSERT_FALSE(got.is_undecided());
    if (got.is_solved()) {
      expect_solves(got, f, g);
      if (solved < 20) { EXPECT_TRUE(search_finds_solution(f, g, 6, 16)) << "the search sees the solutions it rules out"; }
      ++solved;
      continue;
    }
    ++none;
    EXPECT_FALSE(search_finds_solution(f, g, 6, 16))
        << "f = " << qpoly_text(f.numerator()) << " / " << qpoly_text(f.denominator())
        << ", g = " << qpoly_text(g.numerator()) << " / " << qpoly_text(g.denominator());
  }
  EXPECT_GE(solved, 30);
  EXPECT_GE(none, 30);
}


// Exponential levels t = x·e^x (η′ = 1 + 1/x, so the power t^i adds the
// residue i at 0) and t = e^(1/x): f in Q(x) with integer residues, y a
// Laurent polynomial in t whose coefficients have poles hidden behind them,
// g = D y + f·y, perturbed half the time. A "no solution" is checked power by
// power against the independent search of y_i′ + (f + i·η′)·y_i = g_i.
TEST(TowerRdeSearch, LaurentNoSolutionAgreesWithTheSearch) {
  const RatFn etas[] = {RatFn(qp_int({1, 1}), qp_int({0, 1})), RatFn(qp_int({-1}), qp_int({0, 0, 1}))};
  RandomRationals r(4432);
  std::mt19937_64& rng = r.rng();
  int solved = 0, none = 0;
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE("seed 4432, trial " + std::to_string(trial));
    const RatFn& eta = etas[trial % 2];
    const ExpTowerField level(eta);
    RatFn f = RatFn(qp_int({int64_t(rng() % 5) - 2}), qp_int({0, 1}));
    if (rng() % 2) f = RatFn::add(f, RatFn(qp_int({int64_t(rng() % 4) + 1}), linear(2)));
    if (rng() % 3 == 0) f = RatFn::add(f, RatFn::from_poly(r.poly(0, 3)));
    const int low = -int(rng() % 3), high = int(rng() % 3);
    TPoly num;
    for (int i = low; i <= high; ++i) {
      QPoly den = qpoly_pow(qp_int({0, 1}), uint32_t(rng() % 4));
      if (rng() % 2) den = qpoly_mul(den, linear(2));
      num.push_back(RatFn(r.poly(int(rng() % 5), 4), den));
    }
    TPoly shift(size_t(-low) + 1);
    shift.back() = RatFn::constant(1);
    const TExpr y(num, shift);
    TExpr g = TExpr::add(level.derivative(y), TExpr::mul(TExpr::from_ratfn(f), y));
    if (rng() % 2) {
      TPoly p(size_t(rng() % 3) + 1);
      p.back() = RatFn(QPoly{r.nonzero(3)}, rng() % 2 ? linear(int64_t(rng() % 5) - 2) : qpoly_one());
      g = TExpr::add(g, TExpr(p, shift));
    }
    if (g.is_zero()) continue;
    const RdeResult<TExpr> got = solve_tower_rde(level, TExpr::from_ratfn(f), g);
    ASSERT_FALSE(got.is_undecided());
    if (got.is_solved()) {
      EXPECT_EQ(TExpr::add(level.derivative(got.value()), TExpr::mul(TExpr::from_ratfn(f), got.value())), g);
      ++solved;
      continue;
    }
    ++none;
    const int64_t k = int64_t(g.denominator().size()) - 1;
    bool all = true;
    for (size_t power = 0; power < g.numerator().size(); ++power) {
      const RatFn& gi = g.numerator()[power];
      if (gi.is_zero()) continue;
      const RatFn fi = RatFn::add(f, RatFn::mul(RatFn::constant(int64_t(power) - k), eta));
      all = all && search_finds_solution(fi, gi, 6, 16);
    }
    EXPECT_FALSE(all) << "every power has a solution";
  }
  EXPECT_GE(solved, 20);
  EXPECT_GE(none, 15);
}

}  // namespace
}  // namespace quorvane
