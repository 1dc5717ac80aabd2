// The exact linear solver and Gauss–Jordan reduction: fixed cases of the
// pivot rule and of the solution chosen, random systems over Q checked by
// substitution and against FLINT's reduced row echelon form, the two forms
// of the elimination against each other, F_p, and the budget.
#include <gtest/gtest.h>

#include <flint/fmpq.h>
#include <flint/fmpq_mat.h>

#include <random>
#include <string>
#include <vector>

#include "core/algebra/linear_solve.hpp"
#include "core/algebra/prime_field.hpp"
#include "tests/cpp/support/field_fixtures.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane {
namespace {

using namespace test;
using Grid = std::vector<std::vector<BigRat>>;

TEST(LinearSystem, Elimination) {
  const std::vector<std::vector<BigRat>> rows{{rat(0), rat(1)}, {rat(0), rat(2)}};
  EXPECT_EQ(*solve_linear_system_q(rows, {rat(1), rat(2)}, 2), (std::vector<BigRat>{rat(0), rat(1)}));
  EXPECT_FALSE(solve_linear_system_q(rows, {rat(1), rat(3)}, 2).has_value());
  EXPECT_EQ(*solve_linear_system_q({}, {}, 3), (std::vector<BigRat>{rat(0), rat(0), rat(0)}));
  // A zero row with a nonzero right-hand side.
  EXPECT_FALSE(solve_linear_system_q({{rat(1), rat(0)}, {rat(0), rat(0)}}, {rat(1), rat(1)}, 2).has_value());
  // Underdetermined: the free unknown (column 1) is zero.
  EXPECT_EQ(*solve_linear_system_q({{rat(1), rat(2), rat(3)}, {rat(0), rat(0), rat(1)}}, {rat(4), rat(5)}, 3),
            (std::vector<BigRat>{rat(-11), rat(0), rat(5)}));
  // Rows are swapped to bring a pivot up; a 3 × 3 system checked by product.
  const std::vector<std::vector<BigRat>> a{{rat(0), rat(2), rat(1)}, {rat(3), rat(1), rat(0)}, {rat(1), rat(0), rat(5, 2)}};
  const std::vector<BigRat> b{rat(1), rat(-2), rat(7)};
  const std::vector<BigRat> x = *solve_linear_system_q(a, b, 3);
  for (size_t i = 0; i < 3; ++i) {
    BigRat s;
    for (size_t j = 0; j < 3; ++j) s += a[i][j] * x[j];
    EXPECT_EQ(s, b[i]);
  }
  // Over Q(sqrt 2): (1 + sqrt 2)·u = 1 gives u = sqrt 2 − 1; over the
  // reducible y^2 − 1 the pivot 1 + y has no inverse.
  const NumberField k(qp_int({-2, 0, 1}));
  EXPECT_EQ(*solve_linear_system_k(k, {{qp_int({1, 1})}}, {qp_int({1})}, 1), (std::vector<QPoly>{qp_int({-1, 1})}));
  const AlgExt<RationalField> split(RationalField{}, qp_int({-1, 0, 1}));
  EXPECT_FALSE(solve_linear_system(split, {{qp_int({1, 1})}}, {qp_int({1})}, 1).has_value());
  EXPECT_EQ(testing::contract_message([] { solve_linear_system_q({{rat(1)}}, {}, 1); }), "linear system: shape mismatch");
  EXPECT_EQ(testing::contract_message([] { solve_linear_system_q({{rat(1)}}, {rat(1)}, 2); }),
            "linear system: shape mismatch");
}

// FLINT's reduced row echelon form, the independent reference.
Grid flint_rref(const Grid& a, size_t* rank) {
  const slong m = static_cast<slong>(a.size()), n = m == 0 ? 0 : static_cast<slong>(a[0].size());
  fmpq_mat_t x, r;
  fmpq_mat_init(x, m, n);
  fmpq_mat_init(r, m, n);
  for (slong i = 0; i < m; ++i) {
    for (slong j = 0; j < n; ++j) {
      const std::string t = a[i][j].numerator().to_string() + "/" + a[i][j].denominator().to_string();
      fmpq_set_str(fmpq_mat_entry(x, i, j), t.c_str(), 10);
    }
  }
  *rank = static_cast<size_t>(fmpq_mat_rref(r, x));
  Grid out(a.size(), std::vector<BigRat>(static_cast<size_t>(n)));
  for (slong i = 0; i < m; ++i) {
    for (slong j = 0; j < n; ++j) {
      char* s = fmpq_get_str(nullptr, 10, fmpq_mat_entry(r, i, j));
      out[i][j] = rat(s);
      flint_free(s);
    }
  }
  fmpq_mat_clear(x);
  fmpq_mat_clear(r);
  return out;
}

// Random systems with dependent rows and zero columns: Gauss–Jordan's
// reduced rows are FLINT's, its pivot rows the rows that stay independent,
// and the solver's answer solves the system with every free unknown zero
// (or is absent exactly when the augmented matrix has a greater rank).
TEST(LinearSolve, RandomSystemsOverQAgainstFlint) {
  RandomRationals r(8128);
  const RationalField q;
  for (int round = 0; round < 120; ++round) {
    const size_t m = r.rng()() % 6, n = 1 + r.rng()() % 6;
    Grid a(m, std::vector<BigRat>(n));
    for (auto& row : a) {
      for (auto& e : row) e = r.rng()() % 3 == 0 ? BigRat() : r.next(6);
    }
    if (m >= 3 && round % 2 == 0) {
      for (size_t j = 0; j < n; ++j) a[m - 1][j] = a[0][j] * rat(2, 3) - a[1][j];
    }
    if (round % 5 == 1) {
      for (auto& row : a) row[r.rng()() % n] = BigRat();
    }
    std::vector<BigRat> b(m);
    for (auto& e : b) e = r.next(6);
    SCOPED_TRACE(round);

    Grid reduced = a;
    const RowReduction red = gauss_jordan(FieldRows<RationalField>{q}, reduced);
    size_t rank = 0;
    const Grid reference = m == 0 ? Grid{} : flint_rref(a, &rank);
    EXPECT_EQ(red.pivot_columns.size(), rank);
    EXPECT_EQ(reduced, reference);
    size_t flagged = 0;
    for (uint8_t f : red.pivot_rows) flagged += f;
    EXPECT_EQ(flagged, rank);

    Grid augmented = a;
    for (size_t i = 0; i < m; ++i) augmented[i].push_back(b[i]);
    size_t augmented_rank = 0;
    if (m > 0) flint_rref(augmented, &augmented_rank);
    const std::optional<std::vector<BigRat>> x = solve_linear_system(q, a, b, n);
    ASSERT_EQ(x.has_value(), augmented_rank == rank);
    if (!x) continue;
    for (size_t i = 0; i < m; ++i) {
      BigRat s;
      for (size_t j = 0; j < n; ++j) s += a[i][j] * (*x)[j];
      EXPECT_EQ(s, b[i]);
    }
    std::vector<bool> pivot(n, false);
    for (size_t c : red.pivot_columns) pivot[c] = true;
    for (size_t j = 0; j < n; ++j) {
      if (!pivot[j]) {
        EXPECT_TRUE((*x)[j].is_zero()) << "free unknown " << j;
      }
    }
    const std::optional<std::vector<BigRat>> unique = m == n ? solve_unique_linear_system(q, a, b) : std::nullopt;
    if (m == n) {
      EXPECT_EQ(unique.has_value(), rank == n);
      if (unique) {
        EXPECT_EQ(*unique, *x);
      }
    }
  }
}

TEST(LinearSolve, PrimeFieldSystems) {
  const PrimeField f{1000003};
  std::mt19937_64 rng(17);
  for (int round = 0; round < 40; ++round) {
    const size_t n = 1 + rng() % 7;
    std::vector<std::vector<uint64_t>> a(n, std::vector<uint64_t>(n));
    for (auto& row : a) {
      for (auto& e : row) e = rng() % 4 == 0 ? 0 : rng() % f.p;
    }
    if (round % 4 == 0 && n >= 2) a[n - 1] = a[0];
    std::vector<uint64_t> b(n);
    for (auto& e : b) e = rng() % f.p;
    const std::optional<std::vector<uint64_t>> x = solve_unique_linear_system(f, a, b);
    std::vector<std::vector<uint64_t>> reduced = a;
    const size_t rank = gauss_jordan(FieldRows<PrimeField>{f}, reduced).pivot_columns.size();
    ASSERT_EQ(x.has_value(), rank == n);
    if (!x) continue;
    for (size_t i = 0; i < n; ++i) {
      uint64_t s = 0;
      for (size_t j = 0; j < n; ++j) s = f.add(s, f.mul(a[i][j], (*x)[j]));
      EXPECT_EQ(s, b[i]);
    }
  }
}

// Vectors inserted one at a time are kept exactly when they raise the rank
// Gauss–Jordan finds for all of them together; a rejected trial leaves the
// basis as it was.
TEST(LinearSolve, EchelonBasisCountsTheRank) {
  RandomRationals r(29);
  const PrimeField fp{101};
  std::mt19937_64 rng(31);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("seeds 29 and 31, round " + std::to_string(round));
    const size_t n = 1 + static_cast<size_t>(rng() % 6);
    Grid rows;
    std::vector<std::vector<uint64_t>> rows_p;
    EchelonBasis<RationalField> q_basis(RationalField{}, n);
    EchelonBasis<PrimeField> p_basis(fp, n);
    for (size_t k = 0; k < n + 2; ++k) {
      std::vector<BigRat> v(n);
      std::vector<uint64_t> w(n);
      // Now and then a combination of two earlier vectors: dependent.
      const bool combine = rows.size() >= 2 && rng() % 3 == 0;
      for (size_t j = 0; j < n; ++j) {
        v[j] = combine ? rows[0][j] - rat(3) * rows[1][j] : rng() % 3 == 0 ? BigRat() : r.nonzero(6);
        w[j] = combine ? fp.sub(rows_p[0][j], fp.mul(3, rows_p[1][j])) : rng() % 3 == 0 ? 0 : 1 + rng() % 100;
      }
      Grid all = rows;
      all.push_back(v);
      std::vector<std::vector<uint64_t>> all_p = rows_p;
      all_p.push_back(w);
      const size_t rank_before = q_basis.size(), rank_p_before = p_basis.size();
      EXPECT_EQ(q_basis.insert(v), gauss_jordan(FieldRows<RationalField>{RationalField{}}, all).pivot_columns.size() >
                                       rank_before);
      EXPECT_EQ(p_basis.insert(w),
                gauss_jordan(FieldRows<PrimeField>{fp}, all_p).pivot_columns.size() > rank_p_before);
      rows.push_back(std::move(v));
      rows_p.push_back(std::move(w));
      EXPECT_LE(q_basis.size(), n);
      EXPECT_LE(p_basis.size(), n);
    }
  }
}

TEST(LinearSolve, EliminationChargesTheBudget) {
  Grid a(12, std::vector<BigRat>(12));
  for (size_t i = 0; i < 12; ++i) {
    for (size_t j = 0; j < 12; ++j) a[i][j] = rat(static_cast<int64_t>((i * 7 + j * j) % 11) - 5, 1 + (i + j) % 3);
  }
  const std::vector<BigRat> b(12, rat(1));
  Budget small(10);
  EXPECT_THROW(solve_linear_system(RationalField{}, a, b, 12, &small), LimitExceeded);
  Budget counted;
  const auto x = solve_linear_system(RationalField{}, a, b, 12, &counted);
  EXPECT_GT(counted.used(), 10u);
  EXPECT_EQ(x, solve_linear_system(RationalField{}, a, b, 12));
  Budget reduce_small(10);
  Grid rows = a;
  EXPECT_THROW(gauss_jordan(FieldRows<RationalField>{RationalField{}}, rows, &reduce_small), LimitExceeded);
}

}  // namespace
}  // namespace quorvane
