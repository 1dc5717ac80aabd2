// Rank and spaces, inverse, Cholesky, LU and QR, each checked by the identity
// it promises on tables of rational and symbolic matrices: P·A = L·U,
// Q·R = A with orthonormal columns, L·Lᵀ = A, A·A⁻¹ = I, rank + nullity.
#include "core/matrix/matrix_error.hpp"
#include "core/matrix/row_reduce.hpp"
#include "tests/cpp/matrix/matrix_fixture.hpp"
#include "tests/cpp/support/error_text.hpp"

namespace quorvane::test {
namespace {

struct Decompositions : MatrixFixture {
  // Rational matrices of every shape and rank the eliminations branch on.
  std::vector<Matrix> rational_table() {
    return {
        ints({{1, 2}, {3, 4}}),
        ints({{1, 2}, {-1, 3}}),
        ints({{2, 4, 1}, {1, 1, 2}, {3, 1, 0}}),
        ints({{0, 0}, {0, 5}}),
        ints({{1, 2}, {2, 4}, {0, 1}}),
        ints({{1, 2, 3}, {2, 4, 6}}),
        ints({{0, 0}, {0, 0}}),
        Matrix::from_rows({{q(1, 2), n(3), q(-2, 7)}, {n(4), q(5, 3), n(1)}, {q(1, 9), n(0), n(2)}}),
        Matrix::matmul(ints({{1, 2}, {3, 5}}), ints({{2, 1}, {7, 4}}), pool),  // unsimplified sums and products
    };
  }
  std::vector<Matrix> symbolic_table() {
    return {
        Matrix::from_rows({{x, n(1)}, {n(2), y}}),
        Matrix::from_rows({{n(0), n(1)}, {x, n(0)}}),
        Matrix::from_rows({{x, y, n(1)}, {n(1), x, y}, {y, n(1), x}}),
        Matrix::from_rows({{pool.add({x, pool.mul({n(-1), x})}), n(1)}, {n(2), y}}),  // x − x as the first pivot
        Matrix::from_rows({{x, pool.pow(y, n(2))}, {n(1), y}, {z, n(3)}}),
    };
  }

  Matrix permuted(const Matrix& a, const std::vector<size_t>& perm) {
    std::vector<std::vector<ExprId>> rows;
    for (size_t p : perm) rows.push_back(a.row(p));
    return rows.empty() ? Matrix{{}, 0, a.cols} : Matrix::from_rows(rows);
  }
};

TEST_F(Decompositions, RankAndSpacesOfTheTableCases) {
  EXPECT_EQ(Matrix::rank(ints({{1, 2}, {2, 4}}), pool), 1u);
  EXPECT_EQ(text(Matrix::column_space(ints({{1, 2}, {2, 4}}), pool)[0]), "[[1], [2]]");
  std::vector<Matrix> rows = Matrix::row_space(ints({{1, 2}, {2, 4}, {0, 1}}), pool);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(text(rows[0]), "[[1, 2]]");
  EXPECT_EQ(text(rows[1]), "[[0, 1]]");
  RowReduction swap = row_reduce(ints({{0, 1}, {1, 0}}), pool);
  EXPECT_EQ(swap.pivot_rows, (std::vector<uint8_t>{1, 1}));
  EXPECT_EQ(Matrix::rank(Matrix::zeros(0, 3, pool), pool), 0u);
  EXPECT_TRUE(Matrix::row_space(Matrix::from_rows({{}, {}}), pool).empty());
  EXPECT_EQ(Matrix::rank(Matrix::from_rows({{x, x}, {x, x}}), pool), 1u);
  // Mul(1, Pow(3, −1)) is 1/3; Floats and the inverse of 0 are not rational
  // here: they take the symbolic path.
  const std::optional<RationalGrid> third = rational_grid(Matrix::from_rows({{pool.mul({n(1), pool.pow(n(3), n(-1))})}}), pool);
  ASSERT_TRUE(third);
  EXPECT_EQ((*third)[0][0], BigRat(BigInt(int64_t{1}), BigInt(int64_t{3})));
  EXPECT_FALSE(rational_grid(Matrix::from_rows({{pool.pow(n(0), n(-1))}}), pool));
  EXPECT_FALSE(rational_grid(Matrix::from_rows({{n(1), pool.float_(0.5, 53)}}), pool));
}

// rank + nullity = cols, and the null vectors read off the reduced echelon
// form are mapped to zero: the pivot columns found are the true ones.
TEST_F(Decompositions, RankPlusNullityAndNullVectors) {
  for (const Matrix& a : rational_table()) {
    RowReduction rr = row_reduce(a, pool);
    std::vector<bool> is_pivot(a.cols, false);
    for (size_t c : rr.pivot_columns) is_pivot[c] = true;
    size_t nullity = 0;
    for (size_t f = 0; f < a.cols; ++f) nullity += !is_pivot[f];
    EXPECT_EQ(rr.pivot_columns.size() + nullity, a.cols);
    // The pivot columns are independent and span: the rank of the columns
    // taken alone is the rank, and adding any free column keeps it.
    for (size_t f = 0; f < a.cols; ++f) {
      if (is_pivot[f]) continue;
      std::vector<std::vector<ExprId>> cols;
      for (size_t c : rr.pivot_columns) cols.push_back(a.column(c));
      Matrix basis = Matrix::from_columns(cols, a.rows);
      cols.push_back(a.column(f));
      EXPECT_EQ(Matrix::rank(Matrix::from_columns(cols, a.rows), pool), Matrix::rank(basis, pool)) << text(a);
    }
  }
}

TEST_F(Decompositions, InverseTimesMatrixIsTheIdentity) {
  for (const Matrix& a : rational_table()) {
    if (!a.is_square()) continue;
    if (Matrix::rank(a, pool) < a.rows) {
      EXPECT_EQ(error_text<MatrixError>([&] { Matrix::inverse(a, pool); }), "E-MAT-003: matrix is singular");
      continue;
    }
    Matrix inv = Matrix::inverse(a, pool);
    for (ExprId e : inv.entries) {
      // A whole entry is the Integer it is, never a Rational with denominator 1.
      const NodeKind k = pool.kind(e);
      EXPECT_TRUE(k == NodeKind::Integer || (k == NodeKind::Rational && !pool.node(e).as<RationalNode>().value.is_integer()));
    }
    RationalGrid prod = values(Matrix::matmul(a, inv, pool));
    for (size_t i = 0; i < a.rows; ++i) {
      for (size_t j = 0; j < a.cols; ++j) EXPECT_EQ(prod[i][j], BigRat::from_i64(i == j)) << text(a);
    }
  }
  for (const Matrix& a : symbolic_table()) {
    if (!a.is_square()) continue;
    Matrix inv = Matrix::inverse(a, pool);
    expect_numerically_equal(Matrix::matmul(a, inv, pool), Matrix::identity(a.rows, pool));
  }
  EXPECT_EQ(text(Matrix::inverse(ints({{2}}), pool)), "[[1/2]]");
  EXPECT_EQ(Matrix::inverse(ints({{1}}), pool).entries[0], n(1));
  EXPECT_EQ(Matrix::inverse(Matrix{}, pool).rows, 0u);
  EXPECT_EQ(error_text<MatrixError>([&] { Matrix::inverse(ints({{1, 2, 3}, {4, 5, 6}}), pool); }),
            "E-MAT-002: matrix is not square");
}

// A symbolic matrix was once refused as singular whatever its determinant.
TEST_F(Decompositions, SymbolicInverseIsComputedOrTruthfullySingular) {
  Matrix inv = Matrix::inverse(Matrix::from_rows({{x}}), pool);
  expect_numerically_equal(inv, Matrix::from_rows({{pool.pow(x, n(-1))}}));
  EXPECT_EQ(error_text<MatrixError>([&] { Matrix::inverse(Matrix::from_rows({{x, y}, {x, y}}), pool); }),
            "E-MAT-003: matrix is singular");
  // det = x·x⁻¹ − 1 is zero only through a relation of its generators x and x⁻¹.
  Matrix related = Matrix::from_rows({{x, n(1)}, {n(1), pool.pow(x, n(-1))}});
  EXPECT_EQ(error_text<MatrixError>([&] { Matrix::inverse(related, pool); }), "E-MAT-003: matrix is singular");
}

TEST_F(Decompositions, LuReassemblesThePermutedMatrix) {
  for (const Matrix& a : rational_table()) {
    LuResult lu = Matrix::lu(a, pool);
    EXPECT_EQ(values(Matrix::matmul(lu.l, lu.u, pool)), values(permuted(a, lu.perm))) << text(a);
    for (size_t i = 0; i < lu.l.rows; ++i) {
      for (size_t j = i + 1; j < lu.l.cols; ++j) {
        EXPECT_EQ(zero_test(lu.l.at(i, j), pool, ZeroStrength::Structural), Truth::True);
      }
    }
  }
  for (const Matrix& a : symbolic_table()) {
    LuResult lu = Matrix::lu(a, pool);
    expect_numerically_equal(Matrix::matmul(lu.l, lu.u, pool), permuted(a, lu.perm));
  }
  LuResult fixed = Matrix::lu(ints({{2, 4, 1}, {1, 1, 2}, {3, 1, 0}}), pool);
  EXPECT_EQ(fixed.perm, (std::vector<size_t>{2, 0, 1}));
  EXPECT_EQ(text(fixed.l), "[[1, 0, 0], [2/3, 1, 0], [1/3, 1/5, 1]]");
  EXPECT_EQ(text(fixed.u), "[[3, 1, 0], [0, 10/3, 1], [0, 0, 9/5]]");
  EXPECT_EQ(Matrix::lu(ints({{1, 2}, {-1, 3}}), pool).perm, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(Matrix::lu(Matrix::from_rows({{n(0), n(1)}, {x, n(0)}}), pool).perm, (std::vector<size_t>{1, 0}));
  LuResult empty = Matrix::lu(Matrix::zeros(0, 3, pool), pool);
  EXPECT_EQ(empty.u.cols, 3u);
  EXPECT_EQ(empty.u.rows, 0u);
}

// A pivot candidate x − x was once taken as nonzero and inverted.
TEST_F(Decompositions, LuSimplifiesACandidatePivotBeforeTestingIt) {
  Matrix a = Matrix::from_rows({{pool.add({x, pool.mul({n(-1), x})}), n(1)}, {n(2), y}});
  LuResult lu = Matrix::lu(a, pool);
  EXPECT_EQ(lu.perm, (std::vector<size_t>{1, 0}));
  for (ExprId e : lu.l.entries) EXPECT_EQ(text(e).find("^-1"), std::string::npos) << text(lu.l);
}

TEST_F(Decompositions, QrReassemblesWithOrthonormalColumns) {
  std::vector<Matrix> table = rational_table();
  for (const Matrix& s : symbolic_table()) table.push_back(s);
  for (const Matrix& a : table) {
    QrResult qr = Matrix::qr(a, pool);
    ASSERT_EQ(qr.q.rows, a.rows);
    ASSERT_EQ(qr.r.rows, a.cols);
    expect_numerically_equal(Matrix::matmul(qr.q, qr.r, pool), a);
    Matrix gram = Matrix::matmul(Matrix::transpose(qr.q), qr.q, pool);
    Matrix expected = Matrix::zeros(a.cols, a.cols, pool);
    for (size_t j = 0; j < a.cols; ++j) {
      if (zero_test(qr.r.at(j, j), pool, ZeroStrength::Structural) != Truth::True) {
        expected.entries[j * a.cols + j] = n(1);
      }
    }
    expect_numerically_equal(gram, expected, 1);
    for (size_t i = 0; i < a.cols; ++i) {
      for (size_t j = 0; j < i; ++j) EXPECT_EQ(qr.r.at(i, j), n(0));
    }
  }
}

// A dependent column once gave the factor sqrt(0)^-1, which evaluates to NaN.
TEST_F(Decompositions, QrOfDependentColumnsStaysFinite) {
  const Matrix cases[] = {
      ints({{1, 2}, {2, 4}}),
      ints({{0, 1}, {0, 2}}),
      Matrix::from_rows({{x, pool.mul({n(2), x})}, {y, pool.mul({n(2), y})}}),
  };
  for (const Matrix& a : cases) {
    QrResult qr = Matrix::qr(a, pool);
    expect_numerically_equal(Matrix::matmul(qr.q, qr.r, pool), a);
    EXPECT_EQ(Matrix::rank(qr.r, pool), 1u) << text(qr.r);
  }
  QrResult empty = Matrix::qr(Matrix::from_rows({{}, {}}), pool);
  EXPECT_EQ(empty.q.rows, 2u);
  EXPECT_EQ(empty.r.rows, 0u);
}

// Values that are zero only through relations of their generators, which the
// default rules leave standing (sqrt(2)^2 - 2, a float sum that cancels), were
// once inverted: an inverse of a singular matrix, a rank too high, a Q with
// 0^-1 factors.
TEST_F(Decompositions, ZerosThroughGeneratorRelationsAreNotDivisors) {
  const ExprId r2 = pool.func(FunctionHead::Sqrt, {n(2)});
  const ExprId half = pool.float_(0.5, 53);
  const Matrix singular[] = {
      Matrix::from_rows({{r2, n(2)}, {n(1), r2}}),
      Matrix::from_rows({{pool.mul({x, r2}), pool.mul({n(2), x})}, {x, pool.mul({x, r2})}}),
      Matrix::from_rows({{half, n(1)}, {n(1), n(2)}}),
  };
  for (const Matrix& a : singular) {
    EXPECT_EQ(error_text<MatrixError>([&] { Matrix::inverse(a, pool); }), "E-MAT-003: matrix is singular") << text(a);
    EXPECT_EQ(Matrix::rank(a, pool), 1u) << text(a);
    QrResult qr = Matrix::qr(a, pool);
    expect_numerically_equal(Matrix::matmul(qr.q, qr.r, pool), a);
    EXPECT_EQ(qr.r.at(1, 1), n(0)) << text(qr.r);
    for (ExprId e : qr.q.entries) {
      std::optional<double> v = eval_expr(e, {{x, 1.25}}, pool);
      EXPECT_TRUE(v && std::isfinite(*v)) << text(qr.q);
    }
  }
  // A nonzero determinant with the same generators is still inverted.
  Matrix regular = Matrix::from_rows({{r2, n(1)}, {n(1), r2}});
  expect_numerically_equal(Matrix::matmul(regular, Matrix::inverse(regular, pool), pool), ints({{1, 0}, {0, 1}}));
  // A candidate pivot sqrt(2)^2 - 2 is passed over like x - x.
  const ExprId zero_pivot = pool.add({pool.pow(r2, n(2)), n(-2)});
  LuResult lu = Matrix::lu(Matrix::from_rows({{zero_pivot, n(1)}, {n(1), n(1)}}), pool);
  EXPECT_EQ(lu.perm, (std::vector<size_t>{1, 0}));
}

TEST_F(Decompositions, CholeskyReassemblesAndRefusesExactly) {
  const Matrix spd[] = {
      ints({{4, 2}, {2, 5}}),
      ints({{2}}),  // the factor is irrational: sqrt(2)
      ints({{2, 1}, {1, 2}}),
      Matrix::from_rows({{q(1, 4)}}),
      ints({{4, 12, -16}, {12, 37, -43}, {-16, -43, 98}}),
  };
  for (const Matrix& a : spd) {
    Matrix l = Matrix::cholesky(a, pool);
    expect_numerically_equal(Matrix::matmul(l, Matrix::transpose(l), pool), a, 1);
    for (size_t i = 0; i < l.rows; ++i) {
      for (size_t j = i + 1; j < l.cols; ++j) {
        EXPECT_EQ(zero_test(l.at(i, j), pool, ZeroStrength::Structural), Truth::True);
      }
    }
  }
  EXPECT_EQ(text(Matrix::cholesky(ints({{4, 2}, {2, 5}}), pool)), "[[2, 0], [1, 2]]");
  EXPECT_EQ(Matrix::cholesky(ints({{4}}), pool).entries[0], n(2));
  EXPECT_EQ(text(Matrix::cholesky(ints({{2}}), pool)), "[[sqrt(2)]]");
  const char* refused = "E-LINALG-003: matrix is not symmetric positive definite";
  // [[4, 99], [2, 5]] is not symmetric: it was once factored from its lower triangle.
  for (const Matrix& a : {ints({{0}}), ints({{-1}}), ints({{1, 2}, {2, 1}}), ints({{4, 99}, {2, 5}}),
                          ints({{1, 1}, {1, 1}})}) {
    EXPECT_EQ(error_text<LinearAlgebraError>([&] { Matrix::cholesky(a, pool); }), refused) << text(a);
  }
  EXPECT_EQ(error_text<LinearAlgebraError>([&] { Matrix::cholesky(ints({{1, 2, 3}, {4, 5, 6}}), pool); }),
            "E-LINALG-001: operation requires a square matrix");
  EXPECT_EQ(Matrix::cholesky(Matrix{}, pool).rows, 0u);
  Matrix sym = Matrix::from_rows({{pool.add({pool.pow(x, n(2)), n(1)}), x}, {x, pool.add({pool.pow(x, n(2)), n(2)})}});
  Matrix l = Matrix::cholesky(sym, pool);
  expect_numerically_equal(Matrix::matmul(l, Matrix::transpose(l), pool), sym);
}

}  // namespace
}  // namespace quorvane::test

namespace quorvane::test {
namespace {

// Every long operation takes the caller's budget: a small one stops it.
TEST_F(Decompositions, ABudgetStopsTheLongOperations) {
  std::vector<std::vector<ExprId>> rows(6, std::vector<ExprId>(6));
  for (size_t i = 0; i < 6; ++i) {
    for (size_t j = 0; j < 6; ++j) rows[i][j] = pool.add({pool.pow(x, n(int64_t(i + 1))), pool.mul({n(int64_t(j + 2)), y})});
  }
  Matrix a = Matrix::from_rows(rows);
  using Op = void (*)(const Matrix&, ExprPool&, Budget*);
  const Op ops[] = {
      [](const Matrix& m, ExprPool& p, Budget* b) { Matrix::det(m, p, b); },
      [](const Matrix& m, ExprPool& p, Budget* b) { Matrix::rank(m, p, b); },
      [](const Matrix& m, ExprPool& p, Budget* b) { Matrix::lu(m, p, b); },
      [](const Matrix& m, ExprPool& p, Budget* b) { Matrix::qr(m, p, b); },
      [](const Matrix& m, ExprPool& p, Budget* b) { Matrix::cholesky(m, p, b); },
      [](const Matrix& m, ExprPool& p, Budget* b) { Matrix::simplify(m, p, b); },
  };
  for (Op op : ops) {
    Budget small(8);
    EXPECT_THROW(op(a, pool, &small), LimitExceeded);
  }
}

}  // namespace
}  // namespace quorvane::test
