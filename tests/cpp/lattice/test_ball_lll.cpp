// The reduction that decides in ball arithmetic against the exact engine: the
// same rows, the same pass count, the same pass-limit failure and the same
// budget charges, on random lattices of many shapes and on bases built to
// put a decision exactly on its boundary (mu a half-integer, the Lovász
// condition an equality), which no ball settles and the exact engine must.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/errors/area_error.hpp"
#include "core/lattice/float_lll.hpp"
#include "core/lattice/integral_lll.hpp"
#include "core/lattice/lll.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using Rows = std::vector<std::vector<int64_t>>;

LatticeBasis basis(const Rows& rows) {
  LatticeBasis out;
  for (const auto& r : rows) {
    LatticeRow& row = out.emplace_back();
    for (int64_t v : r) row.emplace_back(v);
  }
  return out;
}

BigRat rat(int64_t num, int64_t den) { return BigRat(BigInt(num), BigInt(den)); }

std::string text(const LatticeBasis& rows) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    out += i ? ", [" : "[";
    for (size_t j = 0; j < rows[i].size(); ++j) out += (j ? ", " : "") + rows[i][j].to_string();
    out += "]";
  }
  return out + "]";
}

// A uniformly random signed integer of up to `bits` bits.
BigInt random_integer(std::mt19937_64& rng, size_t bits) {
  BigInt v;
  for (size_t done = 0; done < bits; done += 64) {
    mpz_mul_2exp(v.get_mutable(), v.get(), 64);
    BigInt word = BigInt::from_u64(rng());
    mpz_add(v.get_mutable(), v.get(), word.get());
  }
  mpz_fdiv_r_2exp(v.get_mutable(), v.get(), bits);
  if (rng() & 1) mpz_neg(v.get_mutable(), v.get());
  return v;
}

enum class Shape { Square, Knapsack, Wide, Small };

// n rows of `bits`-bit entries: square (n x n), knapsack ((a_i, e_i) with a
// random a_i), wide (n x 2n), small (entries in -3 .. 3, many ties of mu at
// half-integers along the run).
LatticeBasis random_lattice(Shape shape, size_t n, size_t bits, uint64_t seed) {
  std::mt19937_64 rng(seed);
  const size_t m = shape == Shape::Knapsack ? n + 1 : shape == Shape::Wide ? 2 * n : n;
  LatticeBasis rows(n, LatticeRow(m));
  for (size_t i = 0; i < n; ++i) {
    if (shape == Shape::Knapsack) {
      rows[i][0] = random_integer(rng, bits);
      mpz_abs(rows[i][0].get_mutable(), rows[i][0].get());
      rows[i][i + 1] = BigInt(1);
      continue;
    }
    for (auto& v : rows[i]) v = shape == Shape::Small ? BigInt(static_cast<int64_t>(rng() % 7) - 3) : random_integer(rng, bits);
  }
  return rows;
}

// Both engines on `rows`: the same rows and passes, the ball engine failing
// with the exact engine's count one pass short. Returns how the ball run went.
BallLllStats expect_same_run(const LatticeBasis& rows, const BigRat& delta, const std::string& name,
                             bool balls_from_start = true) {
  LatticeBasis exact = rows, ball = rows;
  const uint64_t passes = reduce_integral_lll(exact, delta, kLllPassLimit);
  BallLllStats stats;
  EXPECT_EQ(reduce_lll_ball_decisions(ball, delta, kLllPassLimit, nullptr, &stats, balls_from_start), passes)
      << name;
  EXPECT_EQ(text(ball), text(exact)) << name;
  LatticeBasis short_of_one = rows;
  try {
    reduce_lll_ball_decisions(short_of_one, delta, passes - 1, nullptr, nullptr, balls_from_start);
    ADD_FAILURE() << name << ": finished in fewer passes than the exact engine";
  } catch (const LatticeError& e) {
    EXPECT_EQ(e.message(), "LLL reduction aborted after " + std::to_string(passes) +
                               " swaps (degenerate span or oversized basis)")
        << name;
    EXPECT_EQ(text(short_of_one), text(rows)) << name << ": rows changed by a failed run";
  }
  return stats;
}

TEST(BallLll, RandomLatticesRunAsTheExactEngine) {
  struct Case {
    Shape shape;
    size_t n, bits;
    BigRat delta;
  };
  const Case cases[] = {
      {Shape::Square, 2, 10, rat(3, 4)},     {Shape::Square, 5, 30, rat(3, 4)},
      {Shape::Square, 12, 62, rat(3, 4)},    {Shape::Square, 20, 62, rat(99, 100)},
      {Shape::Square, 8, 300, rat(3, 4)},    {Shape::Square, 6, 20, rat(26, 100)},
      {Shape::Knapsack, 6, 100, rat(3, 4)},  {Shape::Knapsack, 10, 400, rat(99, 100)},
      {Shape::Knapsack, 4, 2000, rat(3, 4)}, {Shape::Knapsack, 15, 60, rat(2, 3)},
      {Shape::Wide, 5, 40, rat(3, 4)},       {Shape::Wide, 9, 120, rat(999, 1000)},
      {Shape::Small, 8, 0, rat(3, 4)},       {Shape::Small, 14, 0, rat(99, 100)},
  };
  for (const Case& c : cases) {
    for (uint64_t seed : {1, 2, 3}) {
      const LatticeBasis rows = random_lattice(c.shape, c.n, c.bits, seed);
      const std::string name = "shape " + std::to_string(static_cast<int>(c.shape)) + ", n " + std::to_string(c.n) +
                               ", bits " + std::to_string(c.bits) + ", seed " + std::to_string(seed);
      const BallLllStats stats = expect_same_run(rows, c.delta, name);
      // Entries of a few bits put mu on half-integers by chance; otherwise the
      // balls settle every decision themselves.
      if (c.shape != Shape::Small) { EXPECT_FALSE(stats.handed_over) << name; }
      // The exact reduction first, the balls once its data grow wide: square
      // bases of a dozen rows and more change engines within the run.
      const BallLllStats mixed = expect_same_run(rows, c.delta, name + ", exact first", false);
      if (c.shape == Shape::Square && c.n >= 12) { EXPECT_NE(mixed.balls_from_pass, BallLllStats::kNever) << name; }
      if (c.shape == Shape::Knapsack) { EXPECT_EQ(mixed.balls_from_pass, BallLllStats::kNever) << name; }
    }
  }
}

TEST(BallLll, DecisionsOnTheirBoundaryGoToTheExactEngine) {
  struct Case {
    const char* name;
    Rows rows;
    BigRat delta;
  };
  const Case cases[] = {
      {"mu = 1/2 stays", {{2, 0}, {1, 5}}, rat(3, 4)},
      {"mu = 3/2 rounds away from zero", {{2, 0}, {3, 1}}, rat(3, 4)},
      {"mu = -5/2 rounds away from zero", {{2, 0, 0}, {-5, 1, 0}, {1, 1, 7}}, rat(3, 4)},
      // mu = 1/2, B_0 = 4, B_1 = 2 = (3/4 - 1/4) B_0: the condition holds with equality.
      {"Lovász equality", {{2, 0, 0}, {1, 1, 1}}, rat(3, 4)},
  };
  for (const Case& c : cases) {
    const BallLllStats stats = expect_same_run(basis(c.rows), c.delta, c.name);
    EXPECT_TRUE(stats.handed_over) << c.name;
  }
}

TEST(BallLll, TiesInsideALargerRandomBasis) {
  // Row 1 is (2 x_0 + x_0) / 2 ... : b_1 = b_0 * 3/2 + an orthogonal part,
  // scaled by 2 so mu_10 = 3/2 exactly, ahead of random rows.
  std::mt19937_64 rng(5);
  for (int trial = 0; trial < 4; ++trial) {
    LatticeBasis rows = random_lattice(Shape::Square, 7, 20, 40 + trial);
    for (auto& v : rows[0]) v = BigInt(0);
    for (auto& v : rows[1]) v = BigInt(0);
    rows[0][0] = BigInt(2);
    rows[1][0] = BigInt(3);
    rows[1][1] = BigInt(static_cast<int64_t>(rng() % 50) + 1);
    const BallLllStats stats = expect_same_run(rows, rat(3, 4), "trial " + std::to_string(trial));
    EXPECT_TRUE(stats.handed_over);
  }
}

TEST(BallLll, MultiplesBeyondExactRoundingGoToTheExactEngine) {
  // mu = 2^4999 + 1/2: the exact engine rounds it through a 4096-bit float.
  LatticeBasis rows(2, LatticeRow(2));
  rows[0][0] = BigInt(2);
  mpz_ui_pow_ui(rows[1][0].get_mutable(), 2, 5000);
  mpz_add_ui(rows[1][0].get_mutable(), rows[1][0].get(), 1);
  rows[1][1] = BigInt(1);
  const BallLllStats stats = expect_same_run(rows, rat(3, 4), "huge multiple");
  EXPECT_TRUE(stats.handed_over);
  // mu = (3^1900 + 1) / 2, near 2^3010, is rounded exactly by both: the
  // balls take it.
  mpz_ui_pow_ui(rows[1][0].get_mutable(), 3, 1900);
  mpz_add_ui(rows[1][0].get_mutable(), rows[1][0].get(), 1);
  EXPECT_FALSE(expect_same_run(rows, rat(3, 4), "large multiple").handed_over);
}

TEST(BallLll, DependentRowsAndBudgetsAsTheExactEngine) {
  LatticeBasis dependent = basis({{1, 2, 3}, {4, 5, 6}, {1, 2, 3}});
  try {
    reduce_lll_ball_decisions(dependent, rat(3, 4), kLllPassLimit);
    ADD_FAILURE() << "no error";
  } catch (const LatticeError& e) {
    EXPECT_EQ(e.message(), "LLL reduction aborted after 0 swaps (degenerate span or oversized basis)");
  }
  const LatticeBasis rows = random_lattice(Shape::Knapsack, 8, 200, 9);
  const LatticeBasis square = random_lattice(Shape::Square, 16, 62, 9);
  const LatticeBasis ties = basis({{2, 0, 0}, {-5, 1, 0}, {1, 1, 7}});
  for (const LatticeBasis* input : {&rows, &ties, &square}) {
    const auto exact_units = testing::units_charged([&](Budget* b) {
      LatticeBasis copy = *input;
      reduce_integral_lll(copy, rat(3, 4), kLllPassLimit, b);
    });
    const auto ball_units = testing::units_charged([&](Budget* b) {
      LatticeBasis copy = *input;
      reduce_lll_ball_decisions(copy, rat(3, 4), kLllPassLimit, b, nullptr, true);
    });
    EXPECT_EQ(ball_units, exact_units);
    const auto mixed_units = testing::units_charged([&](Budget* b) {
      LatticeBasis copy = *input;
      reduce_lll_ball_decisions(copy, rat(3, 4), kLllPassLimit, b);
    });
    EXPECT_EQ(mixed_units, exact_units);
    EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* b) {
      LatticeBasis copy = *input;
      reduce_lll_ball_decisions(copy, rat(3, 4), kLllPassLimit, b, nullptr, true);
    }));
  }
}

}  // namespace
}  // namespace quorvane
