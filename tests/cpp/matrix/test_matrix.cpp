// The matrix record: construction, sum, difference, product, transpose,
// determinant, text, the error texts and the shared entry operations.
#include <algorithm>
#include <string>

#include "core/matrix/entry_ops.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/poly/generator_poly.hpp"
#include "tests/cpp/matrix/matrix_fixture.hpp"
#include "tests/cpp/support/error_text.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane::test {
namespace {

using MatrixTest = MatrixFixture;

// The width is taken from the first row and later rows are measured against it. Both error cases
// report the first row that differs: in the second, row 1 with two entries is named, and the empty
// row 2, which is also wrong, is not.
TEST_F(MatrixTest, ConstructionShapesAndMismatchTexts) {
  EXPECT_EQ(Matrix::from_rows({}).rows, 0u);
  // Two empty rows hold no entries, so the row count has to be stored apart from them. Otherwise
  // this 2×0 matrix would print the same as the one with no rows.
  Matrix empty_rows = Matrix::from_rows({{}, {}});
  EXPECT_EQ(empty_rows.rows, 2u);
  EXPECT_EQ(empty_rows.cols, 0u);
  EXPECT_EQ(text(empty_rows), "[[], []]");
  EXPECT_EQ(text(Matrix::from_rows({})), "[]");
  struct Case {
    std::vector<std::vector<ExprId>> rows;
    const char* expected;
  };
  const Case cases[] = {
      {{{x, y}, {z}}, "E-MAT-001: dimension mismatch: expected 2 columns, got 1"},
      {{{x}, {y, z}, {}}, "E-MAT-001: dimension mismatch: expected 1 columns, got 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_text<MatrixError>([&] { Matrix::from_rows(c.rows); }), c.expected);
  }
}

TEST_F(MatrixTest, SumDifferenceAndProductStayUnsimplified) {
  Matrix one = ints({{1}});
  Matrix two = ints({{2}});
  // Entry arithmetic only builds nodes. 1 + 2 stays an Add until simplify folds it to 3, and 1 - 1
  // below is an Add too, neither folded to 0 nor given a node kind of its own.
  Matrix sum = Matrix::add(one, two, pool);
  EXPECT_EQ(pool.kind(sum.entries[0]), NodeKind::Add);
  EXPECT_EQ(text(Matrix::simplify(sum, pool)), "[[3]]");
  Matrix diff = Matrix::sub(one, one, pool);
  EXPECT_EQ(pool.kind(diff.entries[0]), NodeKind::Add);
  // 2×0 by 0×3: every entry the Integer 0.
  Matrix p = Matrix::matmul(Matrix::from_rows({{}, {}}), Matrix::zeros(0, 3, pool), pool);
  EXPECT_EQ(p.rows, 2u);
  EXPECT_EQ(p.cols, 3u);
  // Comparing ids is enough because the pool interns nodes, so an equal Integer has the same id.
  for (ExprId e : p.entries) EXPECT_EQ(e, n(0));
  // 1×1 by 1×1: the product node itself.
  EXPECT_EQ(Matrix::matmul(Matrix::from_rows({{x}}), Matrix::from_rows({{y}}), pool).entries[0], pool.mul({x, y}));
  // Both shapes are 2×3, so the inner sizes 3 and 2 disagree. The expected text is split into
  // adjacent literals because a hex escape takes in every hex digit after it, and the 3 would
  // otherwise become part of it.
  EXPECT_EQ(error_text<MatrixError>([&] { Matrix::matmul(ints({{1, 2, 3}, {4, 5, 6}}), ints({{1, 2, 3}, {4, 5, 6}}), pool); }),
            "E-MAT-001: dimension mismatch: cannot multiply 2\xC3\x97" "3 by 2\xC3\x97" "3");
  // Both operands hold two entries, so comparing entry counts would let this pair through; rows
  // and columns must be compared separately.
  EXPECT_EQ(error_text<MatrixError>([&] { Matrix::sub(ints({{1, 2}}), ints({{1}, {2}}), pool); }),
            "E-MAT-001: dimension mismatch: 1\xC3\x97" "2 vs 2\xC3\x97" "1");
}

TEST_F(MatrixTest, ProductKeepsTheOrderOfNonCommutingFactors) {
  // The last argument, false, makes the symbol non-commuting. If the factors were put in a fixed
  // order, the two products below would print alike.
  ExprId a = pool.symbol("A", Domain::Real, false);
  ExprId b = pool.symbol("B", Domain::Real, false);
  EXPECT_EQ(text(Matrix::matmul(Matrix::from_rows({{a}}), Matrix::from_rows({{b}}), pool)), "[[(A * B)]]");
  EXPECT_EQ(text(Matrix::matmul(Matrix::from_rows({{b}}), Matrix::from_rows({{a}}), pool)), "[[(B * A)]]");
}

TEST_F(MatrixTest, DeterminantEdgeCases) {
  // The 0×0 determinant is the empty product, 1.
  EXPECT_EQ(Matrix::det(Matrix{}, pool), n(1));
  ExprId unsimplified = pool.add({x, n(0)});
  // A 1×1 determinant hands back its entry as it stands: x + 0 keeps its id and is not reduced to
  // x.
  EXPECT_EQ(Matrix::det(Matrix::from_rows({{unsimplified}}), pool), unsimplified);
  EXPECT_EQ(error_text<MatrixError>([&] { Matrix::det(ints({{1, 2, 3}, {4, 5, 6}}), pool); }),
            "E-MAT-002: matrix is not square");
  EXPECT_EQ(text(Matrix::det(ints({{1, 2}, {3, 4}}), pool)), "-2");
  // 1/2 · 1/3 - 1 · 1 = 1/6 - 1 = -5/6.
  EXPECT_EQ(text(Matrix::det(Matrix::from_rows({{q(1, 2), n(1)}, {n(1), q(1, 3)}}), pool)), "-5/6");
}

// The fraction-free determinant of rational matrices against the Leibniz sum
// computed here, exactly, on matrices up to order 6 with a fixed seed.
TEST_F(MatrixTest, RationalDeterminantMatchesTheLeibnizSum) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> num(-9, 9), den(1, 4);
  for (size_t order = 2; order <= 6; ++order) {
    // Rounds 0 to 2 use independent draws. Round 3 overwrites the last row with row 0, which is
    // already filled because the order is at least 2, so the expected determinant there is 0.
    for (int round = 0; round < 4; ++round) {
      std::vector<std::vector<ExprId>> rows(order);
      RationalGrid g(order);
      for (size_t i = 0; i < order; ++i) {
        for (size_t j = 0; j < order; ++j) {
          // Denominators start at 1, so no draw divides by zero.
          BigRat v(BigInt(num(rng)), BigInt(den(rng)));
          // Every third matrix is singular: its last row repeats the first.
          if (round == 3 && i == order - 1) v = g[0][j];
          g[i].push_back(v);
          // The value is interned as a RationalNode even when it is whole, such as 4/2, so the
          // determinant also has to accept that form.
          rows[i].push_back(pool.intern(RationalNode{v}));
        }
      }
      std::vector<size_t> perm(order);
      // next_permutation returns false once it passes the last arrangement, so the walk must begin
      // at the smallest one, the identity, to visit all of them: 720 at order 6.
      for (size_t i = 0; i < order; ++i) perm[i] = i;
      BigRat expected;
      do {
        BigRat term = BigRat::from_i64(1);
        for (size_t i = 0; i < order; ++i) term *= g[i][perm[i]];
        size_t inversions = 0;
        for (size_t i = 0; i < order; ++i) {
          // Each comparison adds 0 or 1. The order 2, 0, 1 has two inversions and keeps its sign;
          // 1, 0, 2 has one and is negated.
          for (size_t j = i + 1; j < order; ++j) inversions += perm[i] > perm[j];
        }
        if (inversions % 2 == 1) term.negate();
        expected += term;
      } while (std::next_permutation(perm.begin(), perm.end()));
      std::optional<BigRat> got = entry_to_rational(Matrix::det(Matrix::from_rows(rows), pool), pool);
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, expected) << "order " << order << " round " << round;
    }
  }
}

// Beyond the cofactor size the symbolic determinant is eliminated in the
// polynomial ring of the entries' generators; it must equal the expansion.
TEST_F(MatrixTest, SymbolicDeterminantByEliminationEqualsTheExpansion) {
  // The sine and the negative power of y are not polynomials in x and y, so elimination has to
  // treat such parts as generators.
  ExprId s = pool.func(FunctionHead::Sin, {x});
  std::vector<std::vector<ExprId>> rows = {
      {x, n(1), y, q(1, 2)},
      {n(2), pool.pow(x, n(2)), n(0), s},
      {y, n(3), pool.add({x, y}), n(1)},
      {n(1), pool.pow(y, n(-1)), n(1), pool.mul({x, y})},
  };
  Matrix a = Matrix::from_rows(rows);
  ExprId by_elimination = Matrix::det(a, pool);
  // The expansion along row 0 with 3×3 minors, which keep the cofactor form.
  std::vector<ExprId> terms;
  for (size_t c = 0; c < 4; ++c) {
    std::vector<std::vector<ExprId>> minor;
    for (size_t i = 1; i < 4; ++i) {
      minor.emplace_back();
      for (size_t j = 0; j < 4; ++j) {
        // The minor leaves out row 0 and column c; the sign used with it is +1 for even c and -1
        // for odd c.
        if (j != c) minor.back().push_back(rows[i][j]);
      }
    }
    terms.push_back(pool.mul({n(c % 2 == 0 ? 1 : -1), rows[0][c], Matrix::det(Matrix::from_rows(minor), pool)}));
  }
  // The two results may differ as expressions, so they are compared by value, each wrapped as a
  // 1×1 matrix for the helper.
  Matrix got = Matrix::from_rows({{by_elimination}});
  Matrix want = Matrix::from_rows({{pool.add(terms)}});
  expect_numerically_equal(got, want, 5);
}

// A high power of a sum was once expanded into the ring: (x + 1)^100000 in a
// 4×4 determinant meant 10^5 terms of 30000 digits each. It stays a generator.
TEST_F(MatrixTest, HighPowersOfSumsAreGeneratorsNotExpansions) {
  const ExprId high = pool.pow(pool.add({x, n(1)}), n(1000));
  // This exponent is the largest that is still expanded, so this entry contributes only x as a
  // generator, while the power 1000 above becomes a generator itself.
  const ExprId low = pool.pow(pool.add({x, n(1)}), n(kMaxRingExponent));
  std::optional<GeneratorPolys> polys = entries_as_generator_polys({high, low}, pool);
  ASSERT_TRUE(polys.has_value());
  std::vector<ExprId> generators = polys->generators;
  // The order of the generators is not part of the check, so both sides are put in id order.
  std::sort(generators.begin(), generators.end());
  EXPECT_EQ(generators, (std::vector<ExprId>{std::min(high, x), std::max(high, x)}))
      << text(polys->values[0].to_expr(pool));
  const ExprId huge = pool.pow(pool.add({x, n(1)}), n(100000));
  Matrix a = Matrix::from_rows({{huge, n(1), n(0), n(0)}, {n(1), x, n(0), n(0)}, {n(0), n(0), n(1), n(0)},
                                {n(0), n(0), n(0), n(1)}});
  const ExprId det = Matrix::det(a, pool);
  // The determinant is (x + 1)^100000 · x - 1. At -2 and 0 the base is -1 and 1, so the power is
  // exactly 1 and the results -3 and -1 can be compared without a tolerance.
  for (auto [at, want] : {std::pair{-2.0, -3.0}, std::pair{0.0, -1.0}}) {
    EXPECT_EQ(eval_expr(det, {{x, at}}, pool), want) << text(det);
  }
}

// Each distinct rational was once a generator of its own, so the determinant
// of rationals and one symbol was a polynomial of n! terms (8×8: 40320).
TEST_F(MatrixTest, RationalsShareOneGeneratorOfTheEliminationRing) {
  std::optional<GeneratorPolys> polys = entries_as_generator_polys({q(1, 2), q(-2, 3), x, pool.mul({q(5, 4), x})}, pool);
  ASSERT_TRUE(polys.has_value());
  // One generator is x; the other serves all three rational values.
  EXPECT_EQ(polys->generators.size(), 2u);
  std::mt19937_64 rng(8);
  std::uniform_int_distribution<int64_t> num(-9, 9);
  std::uniform_int_distribution<int64_t> den(1, 9);
  const size_t order = 8;
  std::vector<std::vector<ExprId>> rows(order), at_point(order);
  for (size_t i = 0; i < order; ++i) {
    for (size_t j = 0; j < order; ++j) {
      const ExprId e = q(num(rng), den(rng));
      // The entry is drawn even where x replaces it, so both matrices agree everywhere except at
      // the first two diagonal places. There the second holds 7/10, the point at which the
      // symbolic determinant is evaluated below.
      rows[i].push_back(i == j && i < 2 ? x : e);
      at_point[i].push_back(i == j && i < 2 ? q(7, 10) : e);
    }
  }
  const ExprId det = Matrix::det(Matrix::from_rows(rows), pool);
  std::optional<BigRat> want = entry_to_rational(Matrix::det(Matrix::from_rows(at_point), pool), pool);
  ASSERT_TRUE(want.has_value());
  std::optional<double> got = eval_expr(det, {{x, 0.7}}, pool);
  ASSERT_TRUE(got.has_value()) << text(det);
  // The tolerance grows with the result but never drops below 1e-9: for a value of 1000 it is
  // about 1e-6.
  EXPECT_NEAR(*got, want->to_double(), 1e-9 * (1 + std::fabs(want->to_double())));
}

TEST_F(MatrixTest, NonCommutingDeterminantsAreCappedNotFactorial) {
  ExprId a = pool.symbol("A", Domain::Real, false);
  // One order past the cap is the smallest size that must be refused, and it has to throw instead
  // of starting the expansion.
  std::vector<std::vector<ExprId>> rows(kNonCommutativeCofactorMaxOrder + 1,
                                        std::vector<ExprId>(kNonCommutativeCofactorMaxOrder + 1, a));
  EXPECT_THROW(Matrix::det(Matrix::from_rows(rows), pool), LimitExceeded);
}

TEST_F(MatrixTest, ErrorTextsAndDebugRendering) {
  EXPECT_EQ(make_eigen_error(EigenErrorKind::IrreducibleFactor, "3").message(),
            "irreducible characteristic factor of degree 3; only degrees 1\xE2\x80\x93" "2 are supported");
  LinearAlgebraError irreducible = make_linear_algebra_error(LinearAlgebraErrorKind::IrreducibleFactor, "4");
  EXPECT_EQ(irreducible.message(), "irreducible factor of degree 4 in minimal polynomial");
  EXPECT_NE(std::string(irreducible.remediation()).find("M.rational_canonical_form()"), std::string::npos);
  EigenError factor = make_eigen_error(EigenErrorKind::Factorization, "boom");
  EXPECT_EQ(factor.full_message(), "factorization failed: boom");
  // A kind with no advice returns a null pointer, so callers must test it before building a string
  // from it.
  EXPECT_EQ(factor.remediation(), nullptr);
  EXPECT_EQ(make_linear_algebra_error(LinearAlgebraErrorKind::CharPoly, "inner").message(),
            "characteristic polynomial: inner");
  EXPECT_EQ(matrix_error_debug(make_matrix_error(MatrixErrorKind::NotSquare)), "NotSquare");
  EXPECT_EQ(matrix_error_debug(make_matrix_error(MatrixErrorKind::SingularMatrix)), "SingularMatrix");
  // The payload holds quotes, a backslash and a newline, and the debug form must escape each of
  // them. Kinds without a payload print just their name.
  EXPECT_EQ(matrix_error_debug(make_matrix_error(MatrixErrorKind::DimensionMismatch, "a \"b\" \\ c\n")),
            "DimensionMismatch { msg: \"a \\\"b\\\" \\\\ c\\n\" }");
  // The contract text joins the context to the debug name, not to the message "matrix is not
  // square".
  EXPECT_EQ(testing::contract_message([&] {
              matrix_contract_fail("row vector", make_matrix_error(MatrixErrorKind::NotSquare));
            }),
            "row vector: NotSquare");
}

TEST_F(MatrixTest, EntryOperations) {
  Matrix m = ints({{1, 2}, {3, 4}});
  EXPECT_TRUE(m.column(0, 1, 1).empty());
  EXPECT_EQ(matrix_row_texts(m, pool), (std::vector<std::string>{"[1, 2]", "[3, 4]"}));
  EXPECT_EQ(text(*unit_column(3, 1, pool)), "[[0], [1], [0]]");
  // Positions count from 0, so 3 is already past the end of a column of length 3 and gives an
  // empty result.
  EXPECT_FALSE(unit_column(3, 3, pool));
  EXPECT_TRUE(rows_as_row_vectors(m, {0, 0}).empty());
  ExprId i = pool.symbol("I", Domain::Complex);
  // A zero second coefficient must leave the bare rational, with no term in I.
  EXPECT_EQ(quadratic_to_expr({BigRat(BigInt(1), BigInt(2)), BigRat()}, i, pool), q(1, 2));
  EXPECT_NE(text(quadratic_to_expr({BigRat(), BigRat::from_i64(1)}, i, pool)).find('I'), std::string::npos);
  EXPECT_EQ(text(quadratic_to_expr({BigRat::from_i64(1), BigRat::from_i64(-2)}, i, pool)), text(simplify(pool.add({n(1), pool.mul({n(-2), i})}), pool).value));
  std::vector<Matrix> cols = rational_vectors_as_columns({{BigRat::from_i64(1), BigRat(BigInt(1), BigInt(3))}}, pool);
  ASSERT_EQ(cols.size(), 1u);
  // The whole value 1 must come back as the Integer node, since the ids are compared.
  EXPECT_EQ(cols[0].entries[0], n(1));
  EXPECT_EQ(text(scale_column_vector(n(2), ints({{3}, {4}}), pool)[1]), "8");
  EXPECT_EQ(testing::contract_message([&] { m.at(0, 2); }), "Matrix: index out of range");
  // A 0×3 matrix has no entries to move, so the three rows of the result can come only from the
  // stored column count.
  EXPECT_EQ(Matrix::transpose(Matrix::zeros(0, 3, pool)).rows, 3u);
  EXPECT_EQ(text(Matrix::transpose(m)), "[[1, 3], [2, 4]]");
}

}  // namespace
}  // namespace quorvane::test
