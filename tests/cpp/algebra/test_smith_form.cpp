// The Smith elimination, one template over two Euclidean domains, tested once
// for both: over Z (IntMatrix, non-negative invariant factors, unimodular
// transforms) and over Q[x] (PolyMatrix, monic invariant factors, transforms
// of nonzero constant determinant). Each domain brings its fixed cases, its
// random matrices and its independent reference (FLINT's Smith form over Z;
// FLINT's gcd of the entries and the determinant over Q[x]); the checks are
// the same: U·A·V = D with both transforms invertible, D a normalised
// divisibility chain with zeros last, the transforms entry for entry those of
// the per-level elimination of smith_reference.hpp, and the budget charged.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "core/algebra/int_matrix.hpp"
#include "core/algebra/poly_matrix.hpp"
#include "core/algebra/smith_form_integer.hpp"
#include "core/algebra/smith_form_poly.hpp"
#include "core/base/contract.hpp"
#include "tests/cpp/algebra/flint_int_reference.hpp"
#include "tests/cpp/algebra/poly_matrix_checks.hpp"
#include "tests/cpp/algebra/smith_reference.hpp"

namespace quorvane::test {
namespace {

// The three matrices of a Smith form, whatever the domain calls them.
template <class M>
struct Form {
  M d, u, v;
};

struct FixedCase {
  const char* what;
  const char* d;
  const char* u;  // empty: not pinned
  const char* v;
};

struct OverZ {
  using Matrix = IntMatrix;
  using Ring = RefIntegerRing;
  static constexpr uint64_t kRandomSeed = 3141, kReferenceSeed = 1729;
  static constexpr int kRandomRounds = 120, kReferenceRounds = 800;

  static Form<IntMatrix> smith(const IntMatrix& a, Budget* budget = nullptr) {
    IntSmithForm s = smith_form_integer_matrix(a, budget);
    return {std::move(s.s), std::move(s.u), std::move(s.v)};
  }
  static bool invertible(const IntMatrix& m) { return unimodular(m); }
  static bool normalised(const BigInt& e) { return e.sign() >= 0; }
  static bool divides(const BigInt& a, const BigInt& b) {
    return a.is_zero() ? b.is_zero() : RefIntegerRing{}.divides(a, b).has_value();
  }

  static std::vector<std::pair<IntMatrix, FixedCase>> fixed_cases() {
    auto m = [](std::vector<std::vector<int64_t>> rows) { return IntMatrix::from_i64_rows(rows); };
    return {
        {m({{2, 4, 4}, {-6, 6, 12}, {10, -4, -16}}), {"3×3", "[[2, 0, 0], [0, 6, 0], [0, 0, 12]]", "", ""}},
        {m({{2, 0}, {0, 3}}), {"chain restored", "[[1, 0], [0, 6]]", "[[-1, 1], [-3, 2]]", "[[1, -3], [1, -2]]"}},
        {m({{6, 4}, {4, 6}}), {"gcd steps", "[[2, 0], [0, 10]]", "", ""}},
        {m({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), {"singular", "[[1, 0, 0], [0, 3, 0], [0, 0, 0]]", "", ""}},
        {m({{0, 0}, {0, 5}}), {"zero corner moves last", "[[5, 0], [0, 0]]", "[[0, 1], [1, 0]]", "[[0, 1], [1, 0]]"}},
        {m({{-3}}), {"corner made non-negative", "[[3]]", "[[-1]]", "[[1]]"}},
        {m({{4, 6}}), {"one row", "[[2, 0]]", "[[1]]", "[[-1, 3], [1, -2]]"}},
        {m({{0, 0, 0}, {0, 0, 0}}),
         {"zero matrix", "[[0, 0, 0], [0, 0, 0]]", "[[0, 1], [1, 0]]", "[[0, 0, 1], [0, 1, 0], [1, 0, 0]]"}},
        {m({{1, 0, 0}, {0, 2, 0}, {0, 0, 4}}),
         {"chain already", "[[1, 0, 0], [0, 2, 0], [0, 0, 4]]", "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]",
          "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]"}},
        {m({{0, 4}, {0, 6}}), {"pivot from row 0 when column 0 is zero", "[[2, 0], [0, 0]]", "", ""}},
    };
  }

  // Zero entries, dependent rows, wide entries and common factors.
  static IntMatrix random_matrix(std::mt19937_64& rng, int round) {
    const size_t m = 1 + rng() % 5, n = 1 + rng() % 5;
    const int64_t bound = round % 4 == 0 ? 1000000 : 9;
    std::vector<std::vector<BigInt>> rows(m);
    for (auto& row : rows) {
      for (size_t j = 0; j < n; ++j) {
        row.emplace_back(rng() % 3 == 0 ? 0 : static_cast<int64_t>(rng() % (2 * bound + 1)) - bound);
      }
    }
    if (round % 3 == 1 && m >= 3) {
      for (size_t j = 0; j < n; ++j) rows[m - 1][j] = rows[0][j] * BigInt(3) - rows[1][j];
    }
    if (round % 5 == 2) {
      for (auto& row : rows) {
        for (auto& e : row) e *= BigInt(6);
      }
    }
    return IntMatrix::from_rows(rows);
  }
  // The diagonal is FLINT's Smith form.
  static void check_reference(const IntMatrix& a, const Form<IntMatrix>& s) {
    EXPECT_EQ(matrix_text(s.d), FlintReference(a).snf());
  }

  // Shapes from 0×0 to 6×6, single rows and columns, dependent rows, and
  // entries of every size up to three words, the 64-bit extremes among them.
  static std::vector<std::vector<BigInt>> reference_rows(std::mt19937_64& rng, int round) {
    auto entry = [&](int kind) {
      if (rng() % 3 == 0) return BigInt();
      switch (kind) {
        case 0:
          return BigInt(static_cast<int64_t>(rng() % 19) - 9);
        case 1:
          return BigInt(static_cast<int64_t>(rng()));
        case 2: {
          const int64_t edge[] = {INT64_MIN, INT64_MAX, INT64_MIN + 1, -1, 1};
          return BigInt(edge[rng() % 5]);
        }
        default: {
          BigInt b = BigInt::from_u64(rng()) * BigInt::from_u64(rng()) * BigInt::from_u64(rng());
          return rng() % 2 ? b : b.negate();
        }
      }
    };
    size_t m = rng() % 7, n = rng() % 7;
    if (round % 10 == 0) m = 1;
    if (round % 10 == 1) n = 1;
    if (m == 0) n = 0;  // no rows: no width either
    std::vector<std::vector<BigInt>> rows(m);
    for (auto& row : rows) {
      for (size_t j = 0; j < n; ++j) row.push_back(entry(round % 4));
    }
    if (m >= 3 && round % 3 == 0) {
      for (size_t j = 0; j < n; ++j) rows[m - 1][j] = rows[0][j] * BigInt(5) - rows[1][j];
    }
    return rows;
  }

  // Entries that grow through the elimination's steps.
  static IntMatrix budget_matrix() {
    std::vector<std::vector<int64_t>> rows(6, std::vector<int64_t>(6));
    for (size_t i = 0; i < 6; ++i) {
      for (size_t j = 0; j < 6; ++j) rows[i][j] = static_cast<int64_t>((i * 37 + j * j * 11) % 97) - 48;
    }
    return IntMatrix::from_i64_rows(rows);
  }
};

struct OverQx {
  using Matrix = PolyMatrix;
  using Ring = RefRatPolyRing;
  static constexpr uint64_t kRandomSeed = 7041, kReferenceSeed = 4104;
  static constexpr int kRandomRounds = 60, kReferenceRounds = 150;

  static Form<PolyMatrix> smith(const PolyMatrix& a, Budget* budget = nullptr) {
    PolySmithForm s = smith_form_poly(a, budget);
    return {std::move(s.d), std::move(s.u), std::move(s.v)};
  }
  static bool invertible(const PolyMatrix& m) { return has_constant_nonzero_det(m); }
  static bool normalised(const RatUniPoly& e) { return e.is_zero() || e.lc().is_one(); }
  static bool divides(const RatUniPoly& a, const RatUniPoly& b) { return test::divides(a, b); }

  static std::vector<std::pair<PolyMatrix, FixedCase>> fixed_cases() {
    return {
        {pm({{{4, 2}}}), {"corner made monic", "[[x + 2]]", "[[1/2]]", "[[1]]"}},
        {pm({{{0, 1}, {1}}, {{-1}, {0, 1}}}), {"rotation", "[[1, 0], [0, x^2 + 1]]", "", ""}},
        {pm({{{0, 1}, {}}, {{}, {1, 1}}}),
         {"chain restored", "[[1, 0], [0, x^2 + x]]", "[[-1, 1], [-x - 1, x]]", "[[1, -x - 1], [1, -x]]"}},
        {pm({{{}, {}}, {{}, {0, 1}}}), {"zero corner moves last", "[[x, 0], [0, 0]]", "[[0, 1], [1, 0]]", "[[0, 1], [1, 0]]"}},
        {pm({{{0, 1}, {0, 0, 1}, {1}}}), {"exact step then gcd step", "[[1, 0, 0]]", "", ""}},
        {pm({{{}, {}}, {{}, {}}}), {"zero matrix", "[[0, 0], [0, 0]]", "[[0, 1], [1, 0]]", "[[0, 1], [1, 0]]"}},
        {pm({{{1}, {}, {}}, {{}, {0, 1}, {}}, {{}, {}, {0, 0, 1}}}),
         {"chain already", "[[1, 0, 0], [0, x, 0], [0, 0, x^2]]", "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]",
          "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]"}},
        {pm({{{}, {0, 2}}, {{}, {1}}}), {"pivot from row 0 when column 0 is zero", "[[1, 0], [0, 0]]", "", ""}},
    };
  }

  static PolyMatrix random_matrix(std::mt19937_64& rng, int round) {
    const size_t m = 1 + rng() % 4, n = 1 + rng() % 4;
    return random_poly_matrix(rng, m, n, 3, round % 3 == 0);
  }
  // d1 is the monic gcd of all entries (FLINT's gcd as the reference); for a
  // square M the product of the diagonal is det M up to a constant.
  static void check_reference(const PolyMatrix& a, const Form<PolyMatrix>& s) {
    FlintRatPoly g;
    for (const auto& e : a.entries) g = FlintRatPoly::gcd(g, FlintRatPoly::from_rationals(e.coeffs()));
    EXPECT_EQ(s.d.at(0, 0).coeffs(), g.to_rationals());
    if (a.rows == a.cols) {
      auto diagonal_product = [&](const BigRat& t) {
        BigRat product = BigRat::from_i64(1);
        for (size_t i = 0; i < a.rows; ++i) product *= eval_at(s.d.at(i, i), t);
        return product;
      };
      EXPECT_TRUE(proportional_at(diagonal_product, [&](const BigRat& t) { return rational_det(eval_matrix(a, t)); },
                                  sample_points()));
    }
  }

  static std::vector<std::vector<RatUniPoly>> reference_rows(std::mt19937_64& rng, int round) {
    const size_t m = 1 + rng() % 5, n = 1 + rng() % 5;
    return random_poly_matrix(rng, m, n, 1 + round % 4, round % 3 == 0).to_rows();
  }

  // x·I − A of order 6.
  static PolyMatrix budget_matrix() {
    const int64_t a[6][6] = {{1, 2, 0, 1, 3, -1}, {0, 1, 4, 2, 0, 1}, {2, 0, 1, 3, 1, 0},
                             {1, 1, 0, 2, 2, 3},  {3, 0, 2, 1, 0, 1}, {0, 2, 1, 0, 1, 2}};
    std::vector<std::vector<RatUniPoly>> rows(6);
    for (size_t i = 0; i < 6; ++i) {
      for (size_t j = 0; j < 6; ++j) {
        std::vector<BigRat> c{BigRat::from_i64(-a[i][j])};
        if (i == j) c.push_back(BigRat::from_i64(1));
        rows[i].push_back(RatUniPoly::normalize(c));
      }
    }
    return PolyMatrix::from_rows(std::move(rows));
  }
};

template <class T>
class SmithForm : public ::testing::Test {};
using Domains = ::testing::Types<OverZ, OverQx>;
TYPED_TEST_SUITE(SmithForm, Domains);

// What a Smith form must be, whatever the transforms: U·A·V = D, U and V
// invertible over the domain, D diagonal with a normalised chain, zeros last.
template <class T>
void expect_smith_form(const typename T::Matrix& a, const Form<typename T::Matrix>& s) {
  using M = typename T::Matrix;
  ASSERT_EQ(s.d.rows, a.rows);
  ASSERT_EQ(s.d.cols, a.cols);
  EXPECT_EQ(M::mul(M::mul(s.u, a), s.v), s.d);
  EXPECT_TRUE(T::invertible(s.u)) << matrix_text(s.u);
  EXPECT_TRUE(T::invertible(s.v)) << matrix_text(s.v);
  const size_t k = std::min(a.rows, a.cols);
  for (size_t i = 0; i < a.rows; ++i) {
    for (size_t j = 0; j < a.cols; ++j) {
      if (i != j) {
        EXPECT_TRUE(s.d.at(i, j).is_zero()) << matrix_text(s.d);
      }
    }
  }
  for (size_t i = 0; i < k; ++i) {
    EXPECT_TRUE(T::normalised(s.d.at(i, i))) << matrix_text(s.d);
    if (i + 1 < k) {
      EXPECT_TRUE(T::divides(s.d.at(i, i), s.d.at(i + 1, i + 1))) << matrix_text(s.d);
    }
  }
}

TYPED_TEST(SmithForm, EmptyShapes) {
  using M = typename TypeParam::Matrix;
  M zero_rows = M::zeros(0, 3);
  Form<M> s = TypeParam::smith(zero_rows);
  EXPECT_EQ(s.d.rows, 0u);
  EXPECT_EQ(s.d.cols, 3u);
  EXPECT_EQ(s.u.rows, 0u);
  EXPECT_EQ(s.u.cols, 0u);
  EXPECT_EQ(matrix_text(s.v), "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]");

  Form<M> t = TypeParam::smith(M::from_rows({{}, {}}));
  EXPECT_EQ(t.d.rows, 2u);
  EXPECT_EQ(t.d.cols, 0u);
  EXPECT_EQ(matrix_text(t.u), "[[1, 0], [0, 1]]");
  EXPECT_EQ(t.v.rows, 0u);
  EXPECT_EQ(t.v.cols, 0u);
}

// Fixed cases: each pins a branch of the elimination through its transforms.
TYPED_TEST(SmithForm, FixedCases) {
  for (const auto& [a, c] : TypeParam::fixed_cases()) {
    SCOPED_TRACE(std::string(c.what) + ": " + matrix_text(a));
    Form<typename TypeParam::Matrix> s = TypeParam::smith(a);
    EXPECT_EQ(matrix_text(s.d), c.d);
    if (*c.u) {
      EXPECT_EQ(matrix_text(s.u), c.u);
    }
    if (*c.v) {
      EXPECT_EQ(matrix_text(s.v), c.v);
    }
    expect_smith_form<TypeParam>(a, s);
    if constexpr (std::is_same_v<TypeParam, OverQx>) {
      EXPECT_EQ(PolyMatrix::smith_form(a).d, s.d);
    }
  }
}

TYPED_TEST(SmithForm, RandomMatricesAgainstTheReference) {
  std::mt19937_64 rng(TypeParam::kRandomSeed);
  for (int round = 0; round < TypeParam::kRandomRounds; ++round) {
    const typename TypeParam::Matrix a = TypeParam::random_matrix(rng, round);
    SCOPED_TRACE(matrix_text(a));
    Form<typename TypeParam::Matrix> s = TypeParam::smith(a);
    expect_smith_form<TypeParam>(a, s);
    TypeParam::check_reference(a, s);
  }
}

// The transforms are fixed step by step, not only up to U·A·V = D: entry
// for entry they are those of the elimination that multiplies each level's
// block transforms in, with the reference ring's own cofactors.
TYPED_TEST(SmithForm, TransformsAreThoseOfThePerLevelElimination) {
  using M = typename TypeParam::Matrix;
  std::mt19937_64 rng(TypeParam::kReferenceSeed);
  for (int round = 0; round < TypeParam::kReferenceRounds; ++round) {
    auto rows = TypeParam::reference_rows(rng, round);
    const size_t m = rows.size(), n = m == 0 ? 0 : rows[0].size();
    const M a = M::from_rows(rows);
    SCOPED_TRACE(matrix_text(a));
    Form<M> got = TypeParam::smith(a);
    auto want = ref_smith(typename TypeParam::Ring{}, rows, m, n);
    ASSERT_EQ(want.diagonal.size(), std::min(m, n));
    for (size_t i = 0; i < want.diagonal.size(); ++i) EXPECT_EQ(got.d.at(i, i), want.diagonal[i]);
    EXPECT_EQ(got.u.to_rows(), want.u);
    EXPECT_EQ(got.v.to_rows(), want.v);
  }
}

// A budget too small for the elimination's steps stops it with LimitExceeded
// (Ctrl-C polls the same budget); an ample one counts them and changes
// nothing.
TYPED_TEST(SmithForm, EliminationChargesTheBudget) {
  const typename TypeParam::Matrix m = TypeParam::budget_matrix();
  Budget small(100);
  EXPECT_THROW(TypeParam::smith(m, &small), LimitExceeded);
  Budget ample(Budget::kUnlimited);
  const Form<typename TypeParam::Matrix> counted = TypeParam::smith(m, &ample);
  EXPECT_GT(ample.used(), 100u);
  EXPECT_TRUE(counted.d == TypeParam::smith(m).d);
  EXPECT_TRUE(counted.u == TypeParam::smith(m).u);
  // Passed no budget, the elimination charges the call's own.
  Budget current(100);
  CurrentBudgetScope scope(&current);
  EXPECT_THROW(TypeParam::smith(m), LimitExceeded);
}

// Over Q[x] alone:
// Diagonal inputs out of order exercise the pass that restores the chain:
// the invariant factors of diag(a, b) are gcd(a, b) and lcm(a, b).
TEST(SmithFormOverQx, RandomDiagonalsRestoreTheChain) {
  std::mt19937_64 rng(515);
  for (int round = 0; round < 40; ++round) {
    const size_t n = 2 + rng() % 3;
    RatUniPoly common = random_rat_poly(rng, 1, 4);
    std::vector<std::vector<RatUniPoly>> rows(n, std::vector<RatUniPoly>(n));
    for (size_t i = 0; i < n; ++i) rows[i][i] = RatUniPoly::mul(common, random_rat_poly(rng, static_cast<int>(rng() % 3), 4));
    PolyMatrix a = PolyMatrix::from_rows(rows);
    SCOPED_TRACE(pm_text(a));
    Form<PolyMatrix> s = OverQx::smith(a);
    expect_smith_form<OverQx>(a, s);
    if (n == 2) {
      RatUniPoly g = RatUniPoly::gcd(rows[0][0], rows[1][1]);
      EXPECT_EQ(s.d.at(0, 0), g);
      RatUniPoly lcm = RatUniPoly::exquo(RatUniPoly::mul(rows[0][0], rows[1][1]), g);
      EXPECT_EQ(s.d.at(1, 1), RatUniPoly::scale(lcm, [&] {
                  BigRat c = lcm.lc();
                  c.invert();
                  return c;
                }()));
    }
  }
}

TEST(SmithFormOverQx, CharacteristicMatrixAgainstFlint) {
  std::mt19937_64 rng(99);
  std::vector<std::vector<std::vector<int64_t>>> fixed = {
      {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}},                    // scalar: x − 2 three times
      {{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 3}},  // a Jordan block beside others
      {{0, 0, -6}, {1, 0, 11}, {0, 1, -6}},                  // a companion matrix: one factor
      {{0, -1}, {1, 0}},
  };
  for (int round = 0; round < 30; ++round) {
    const size_t n = 1 + rng() % 5;
    std::vector<std::vector<int64_t>> a(n, std::vector<int64_t>(n));
    for (auto& row : a) {
      for (auto& e : row) e = static_cast<int64_t>(rng() % 5) - 2;
    }
    fixed.push_back(a);
  }
  for (const auto& a : fixed) {
    const size_t n = a.size();
    std::vector<std::vector<RatUniPoly>> rows(n);
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) {
        std::vector<BigRat> c{BigRat::from_i64(-a[i][j])};
        if (i == j) c.push_back(BigRat::from_i64(1));
        rows[i].push_back(RatUniPoly::normalize(c));
      }
    }
    PolyMatrix m = PolyMatrix::from_rows(rows);
    SCOPED_TRACE(pm_text(m));
    Form<PolyMatrix> s = OverQx::smith(m);
    expect_smith_form<OverQx>(m, s);
    FlintRationalMatrix reference(a);
    RatUniPoly product = RatUniPoly::one();
    for (size_t i = 0; i < n; ++i) {
      EXPECT_FALSE(s.d.at(i, i).is_zero());
      product = RatUniPoly::mul(product, s.d.at(i, i));
    }
    EXPECT_EQ(product, reference.charpoly());
    EXPECT_EQ(s.d.at(n - 1, n - 1), reference.minpoly());
  }
}


}  // namespace
}  // namespace quorvane::test
