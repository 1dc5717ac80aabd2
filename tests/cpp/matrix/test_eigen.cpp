// Eigen-structure and canonical forms, checked by the identities they promise
// and against independent references: FLINT's characteristic polynomial and
// rank of a rational matrix, Calcium's exact roots, complex balls for the
// closed forms, the Taylor series of exp. Random matrices are U·T·U⁻¹ with T
// block upper triangular (blocks of order 1 and 2, eigenvalues drawn from a
// small set so that they repeat and form Jordan blocks) and U unimodular, so
// every characteristic factor has degree at most 2.
#include <algorithm>
#include <random>

#include "core/algebra/smith_form_poly.hpp"
#include "core/flint/rat_poly.hpp"
#include "core/matrix/charpoly_eigen.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/matrix/minimal_polynomial.hpp"
#include "core/matrix/nullspace.hpp"
#include "core/matrix/rational_canonical_form.hpp"
#include "core/poly/unipoly.hpp"
#include "tests/cpp/matrix/eigen_reference.hpp"
#include "tests/cpp/matrix/matrix_fixture.hpp"
#include "tests/cpp/support/error_text.hpp"

namespace quorvane::test {
namespace {

using Grid = RationalGrid;

struct Eigen : MatrixFixture {
  std::mt19937_64 rng{20261214};

  int64_t draw(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); }

  Matrix from_grid(const Grid& g) { return grid_to_matrix(g, pool); }

  // U·T·U⁻¹ as above, of order n.
  Grid random_similar(size_t n) {
    Grid t(n, std::vector<BigRat>(n));
    const int64_t values[] = {-1, 0, 2};
    for (size_t i = 0; i < n;) {
      if (i + 1 < n && draw(0, 2) == 0) {
        for (size_t a = 0; a < 2; ++a) {
          for (size_t b = 0; b < 2; ++b) t[i + a][i + b] = BigRat::from_i64(draw(-3, 3));
        }
        i += 2;
      } else {
        t[i][i] = BigRat::from_i64(values[draw(0, 2)]);
        i += 1;
      }
    }
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = i + 1; j < n; ++j) {
        if (t[j][i].is_zero() && t[i][j].is_zero() && draw(0, 1) == 0) t[i][j] = BigRat::from_i64(draw(-1, 1));
      }
    }
    // Similarity by elementary matrices E = I + k·e_i·e_jᵀ: A ← E·A·E⁻¹.
    for (int s = 0; s < 3; ++s) {
      const size_t i = static_cast<size_t>(draw(0, static_cast<int64_t>(n) - 1));
      const size_t j = static_cast<size_t>(draw(0, static_cast<int64_t>(n) - 1));
      if (i == j) continue;
      const BigRat k = BigRat::from_i64(draw(-1, 1));
      for (size_t c = 0; c < n; ++c) t[i][c] += k * t[j][c];  // row i += k·row j
      for (size_t r = 0; r < n; ++r) t[r][j] -= k * t[r][i];  // column j −= k·column i
    }
    return t;
  }

  std::vector<Grid> random_table() {
    std::vector<Grid> out;
    for (size_t n : {2, 2, 3, 3, 3, 4, 4, 4, 5}) out.push_back(random_similar(n));
    out.push_back({{BigRat(BigInt(1), BigInt(2)), BigRat::from_i64(3)}, {BigRat(BigInt(-2), BigInt(7)), BigRat()}});
    // The zero matrix: its minimal polynomial is λ, whatever its order.
    out.push_back(Grid(3, std::vector<BigRat>(3)));
    return out;
  }

  // The rational coefficients of an expression polynomial in lambda.
  std::vector<BigRat> coefficients(ExprId poly, ExprId lambda) {
    UniPoly p = UniPoly::from_symbolic_rational(poly, lambda, pool);
    std::vector<BigInt> c = p.integer_coefficients();
    std::vector<BigRat> out;
    for (const BigInt& v : c) out.push_back(BigRat(v) / BigRat(c.back()));
    return out;
  }

  std::vector<Acb> acb_entries(const Matrix& m) {
    std::vector<Acb> out;
    AcbMemo memo;
    for (ExprId e : m.entries) {
      std::optional<Acb> v = acb_value_of(pool, e, memo);
      EXPECT_TRUE(v.has_value()) << text(e);
      out.push_back(v.value_or(Acb()));
    }
    return out;
  }

  // a·b − c·d entry by entry holds zero, in complex balls.
  void expect_products_equal(const Matrix& a, const Matrix& b, const Matrix& c, const Matrix& d) {
    const Matrix left = Matrix::matmul(a, b, pool);
    const Matrix right = Matrix::matmul(c, d, pool);
    const std::vector<Acb> l = acb_entries(left), r = acb_entries(right);
    for (size_t k = 0; k < l.size(); ++k) {
      EXPECT_TRUE((l[k] - r[k]).contains_zero()) << "entry " << k << " of " << text(a) << " / " << text(b);
    }
  }

  // The rank of a matrix of closed forms: exact by FLINT when it is rational,
  // else n exactly when the determinant's ball excludes zero.
  bool invertible(const Matrix& p) {
    if (std::optional<Grid> g = rational_grid(p, pool)) return RatMatRef(*g).rank() == static_cast<slong>(p.rows);
    std::optional<Acb> det = acb_value(pool, Matrix::det(p, pool));
    return det && !det->contains_zero();
  }

  Grid grid_power_minus(const Grid& a, const BigRat& lambda, size_t k) {
    const size_t n = a.size();
    Grid shifted = a;
    for (size_t i = 0; i < n; ++i) shifted[i][i] -= lambda;
    Grid out(n, std::vector<BigRat>(n));
    for (size_t i = 0; i < n; ++i) out[i][i] = BigRat::from_i64(1);
    for (size_t s = 0; s < k; ++s) {
      Grid next(n, std::vector<BigRat>(n));
      for (size_t i = 0; i < n; ++i) {
        for (size_t t = 0; t < n; ++t) {
          for (size_t j = 0; j < n; ++j) next[i][j] += out[i][t] * shifted[t][j];
        }
      }
      out = std::move(next);
    }
    return out;
  }
  // rank((A − λ·I)^k) by FLINT.
  size_t rank_of_power(const Grid& a, const BigRat& lambda, size_t k) {
    return static_cast<size_t>(RatMatRef(grid_power_minus(a, lambda, k)).rank());
  }

  // The monic polynomial of a companion block at offset o of size d.
  std::vector<BigRat> companion_poly(const Grid& c, size_t o, size_t d) {
    std::vector<BigRat> out;
    for (size_t t = 0; t < d; ++t) out.push_back(-c[o + t][o + d - 1]);
    out.push_back(BigRat::from_i64(1));
    return out;
  }
};

TEST_F(Eigen, CharacteristicPolynomialAgreesWithFlint) {
  for (const Grid& g : random_table()) {
    const Matrix a = from_grid(g);
    const LambdaPolynomial p = charpoly(a, pool);
    EXPECT_EQ(coefficients(p.polynomial, p.lambda), RatMatRef(g).charpoly()) << text(a);
  }
}

TEST_F(Eigen, EigenvaluesAreTheExactRootsWithTheirMultiplicities) {
  for (const Grid& g : random_table()) {
    const Matrix a = from_grid(g);
    std::vector<Acb> roots = exact_roots(RatMatRef(g).charpoly());
    const std::vector<Eigenvalue> values = Matrix::eigenvals(a, pool);
    size_t total = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) { EXPECT_LT(text(values[i - 1].value), text(values[i].value)) << "text order"; }
      std::optional<Acb> v = acb_value(pool, values[i].value);
      ASSERT_TRUE(v) << text(values[i].value);
      size_t matching = 0;
      for (const Acb& r : roots) matching += overlap(r, *v);
      EXPECT_EQ(matching, values[i].multiplicity) << text(values[i].value) << " of " << text(a);
      total += values[i].multiplicity;
    }
    EXPECT_EQ(total, g.size()) << text(a);
  }
}

TEST_F(Eigen, EigenvectorsSolveTheirEquationAndSpanTheEigenspace) {
  for (const Grid& g : random_table()) {
    const Matrix a = from_grid(g);
    for (const EigenTriple& t : Matrix::eigenvects(a, pool)) {
      ASSERT_FALSE(t.vectors.empty()) << text(t.value);
      for (const Matrix& v : t.vectors) {
        expect_products_equal(a, v, v, Matrix::from_rows({{t.value}}));
      }
      std::optional<Matrix> basis = Matrix::from_columns(t.vectors);
      EXPECT_TRUE(basis && staged_rank(*basis, pool) == t.vectors.size());
      if (std::optional<BigRat> lambda = entry_to_rational(t.value, pool)) {
        EXPECT_EQ(t.vectors.size(), g.size() - rank_of_power(g, *lambda, 1)) << text(a);
      }
    }
  }
}

TEST_F(Eigen, DiagonalizationHoldsExactlyWhenEveryEigenspaceIsFull) {
  for (const Grid& g : random_table()) {
    const Matrix a = from_grid(g);
    bool full = true;
    for (const EigenTriple& t : Matrix::eigenvects(a, pool)) full = full && t.vectors.size() == t.multiplicity;
    if (!full) {
      EXPECT_EQ(error_text<EigenError>([&] { Matrix::diagonalize(a, pool); }),
                "E-EIGEN-005: matrix is not diagonalizable over the computed eigenbasis");
      continue;
    }
    const Diagonalization d = Matrix::diagonalize(a, pool);
    expect_products_equal(a, d.p, d.p, d.d);
    EXPECT_TRUE(invertible(d.p)) << text(d.p);
  }
}

TEST_F(Eigen, JordanFormReassemblesWithTheBlockCountsOfTheKernels) {
  for (const Grid& g : random_table()) {
    const Matrix a = from_grid(g);
    const JordanDecomposition jd = Matrix::jordan_form(a, pool);
    expect_products_equal(a, jd.p, jd.p, jd.j);
    EXPECT_TRUE(invertible(jd.p)) << text(a) << " gives P = " << text(jd.p);
    // Blocks of λ of size at least k: rank((A−λ)^(k−1)) − rank((A−λ)^k).
    const size_t n = g.size();
    for (const Eigenvalue& e : Matrix::eigenvals(a, pool)) {
      std::optional<BigRat> lambda = entry_to_rational(e.value, pool);
      if (!lambda) continue;
      for (size_t k = 1; k <= e.multiplicity; ++k) {
        size_t blocks = 0;
        for (size_t r = 0; r < n;) {
          size_t s = 1;
          while (r + s < n && is_integer_value(pool, jd.j.at(r + s - 1, r + s), 1)) ++s;
          if (jd.j.at(r, r) == e.value && s >= k) ++blocks;
          r += s;
        }
        EXPECT_EQ(blocks, rank_of_power(g, *lambda, k - 1) - rank_of_power(g, *lambda, k)) << text(a);
      }
    }
  }
}

TEST_F(Eigen, MinimalPolynomialIsTheSearchedOneAndAnnihilates) {
  for (const Grid& g : random_table()) {
    const Matrix a = from_grid(g);
    const LambdaPolynomial m = Matrix::minimal_polynomial(a, pool);
    ExprId lambda{};
    const std::vector<BigInt> searched = minimal_polynomial_by_search(a, pool, nullptr, lambda);
    std::vector<BigRat> expected;
    for (const BigInt& c : searched) expected.push_back(BigRat(c) / BigRat(searched.back()));
    const std::vector<BigRat> got = coefficients(m.polynomial, m.lambda);
    EXPECT_EQ(got, expected) << text(a);
    // It divides the characteristic polynomial and annihilates A.
    FlintRatPoly mp = FlintRatPoly::from_rationals(got);
    FlintRatPoly cp = FlintRatPoly::from_rationals(RatMatRef(g).charpoly());
    EXPECT_TRUE(FlintRatPoly::divrem(cp, mp).remainder.is_zero()) << text(a);
    const size_t n = g.size();
    Grid value(n, std::vector<BigRat>(n));
    for (size_t d = 0; d < got.size(); ++d) {
      const Grid power = grid_power_minus(g, BigRat(), d);
      for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) value[i][j] += got[d] * power[i][j];
      }
    }
    EXPECT_EQ(RatMatRef(value).rank(), 0) << text(a);
  }
}

TEST_F(Eigen, RationalCanonicalFormReassemblesWithTheInvariantFactors) {
  for (const Grid& g : random_table()) {
    const Matrix a = from_grid(g);
    const RationalCanonicalForm f = Matrix::rational_canonical_form(a, pool);
    const Grid p = values(f.p), c = values(f.c);
    EXPECT_EQ(values(Matrix::matmul(a, f.p, pool)), values(Matrix::matmul(f.p, f.c, pool))) << text(a);
    EXPECT_EQ(RatMatRef(p).rank(), static_cast<slong>(g.size())) << text(a) << " gives P = " << text(f.p);
    // C's blocks are companions of f_1 | f_2 | …, whose product is the
    // characteristic polynomial and whose last is the minimal polynomial.
    std::vector<std::vector<BigRat>> factors;
    for (size_t o = 0; o < g.size();) {
      size_t d = 1;
      while (o + d < g.size() && c[o + d][o + d - 1] == BigRat::from_i64(1)) ++d;
      factors.push_back(companion_poly(c, o, d));
      o += d;
    }
    FlintRatPoly product = FlintRatPoly::from_rationals(std::vector<BigRat>{BigRat::from_i64(1)});
    for (size_t i = 0; i < factors.size(); ++i) {
      FlintRatPoly fi = FlintRatPoly::from_rationals(factors[i]);
      product = product * fi;
      if (i + 1 < factors.size()) {
        EXPECT_TRUE(
            FlintRatPoly::divrem(FlintRatPoly::from_rationals(factors[i + 1]), fi).remainder.is_zero())
            << text(f.c);
      }
    }
    EXPECT_EQ(product.to_rationals(), RatMatRef(g).charpoly()) << text(f.c);
    // They are the non-constant diagonal of the Smith form of x·I − A.
    std::vector<std::vector<RatUniPoly>> shifted(g.size());
    for (size_t i = 0; i < g.size(); ++i) {
      for (size_t j = 0; j < g.size(); ++j) {
        const RatUniPoly p = RatUniPoly::constant(g[i][j]);
        shifted[i].push_back(i == j ? RatUniPoly::sub(RatUniPoly::x(), p) : RatUniPoly::neg(p));
      }
    }
    const PolySmithForm smith = smith_form_poly(PolyMatrix::from_rows(std::move(shifted)));
    std::vector<std::vector<BigRat>> smith_factors;
    for (size_t i = 0; i < g.size(); ++i) {
      if (smith.d.at(i, i).degree() >= 1) smith_factors.push_back(smith.d.at(i, i).coeffs());
    }
    EXPECT_EQ(factors, smith_factors) << text(f.c);
    const LambdaPolynomial m = Matrix::minimal_polynomial(a, pool);
    EXPECT_EQ(factors.back(), coefficients(m.polynomial, m.lambda)) << text(f.c);
  }
}

TEST_F(Eigen, MatrixExponentialAgreesWithItsSeries) {
  for (const Grid& g : random_table()) {
    const Matrix a = from_grid(g);
    const std::vector<Acb> got = acb_entries(Matrix::matrix_exp(a, pool));
    // Σ A^k / k! to k = 80; the entries of A are small, so the tail is far
    // below the tolerance.
    const size_t n = g.size();
    std::vector<Acb> term(n * n), sum(n * n);
    for (size_t i = 0; i < n; ++i) term[i * n + i] = Acb::rational(BigRat::from_i64(1));
    sum = term;
    for (int k = 1; k <= 80; ++k) {
      std::vector<Acb> next(n * n);
      for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
          for (size_t t = 0; t < n; ++t) next[i * n + j] = next[i * n + j] + term[i * n + t] * Acb::rational(g[t][j]);
          next[i * n + j] = next[i * n + j] * Acb::rational(BigRat(BigInt(1), BigInt(k)));
        }
      }
      term = next;
      for (size_t e = 0; e < n * n; ++e) sum[e] = sum[e] + term[e];
    }
    for (size_t e = 0; e < n * n; ++e) {
      Acb diff = got[e] - sum[e];
      arb_add_error_2exp_si(acb_realref(diff.get()), -60);
      arb_add_error_2exp_si(acb_imagref(diff.get()), -60);
      EXPECT_TRUE(diff.contains_zero()) << "entry " << e << " of exp(" << text(a) << ")";
    }
  }
}

// --- fixed cases -------------------------------------------------------------------

TEST_F(Eigen, NullSpacesOfTheTableCases) {
  const ExprId i = imaginary_unit(pool);
  const ExprId sqrt2 = pool.func(FunctionHead::Sqrt, {n(2)});
  const ExprId sqrt3 = pool.func(FunctionHead::Sqrt, {n(3)});
  struct Case {
    Matrix m;
    std::vector<std::string> vectors;
  };
  const Case cases[] = {
      {ints({{1, 2}, {2, 4}}), {"[[-2], [1]]"}},               // the 2×2 closed form from a nonzero row
      {ints({{0, 0}, {3, 5}}), {"[[-5], [3]]"}},
      {ints({{0, 0}, {0, 0}}), {"[[1], [0]]", "[[0], [1]]"}},  // all zero: the unit vectors
      {ints({{1, 0}, {0, 1}}), {}},                              // nonsingular: no closed form
      {ints({{2, 1}, {1, 1}}), {}},
      {ints({{1, 2, 3}, {2, 4, 6}, {3, 6, 9}}), {"[[-2], [1], [0]]", "[[-3], [0], [1]]"}},
      {ints({{1, 2, 0}, {0, 1, 0}, {0, 0, 1}}), {}},
      {ints({{1, 2, 3}}), {"[[-2], [1], [0]]", "[[-3], [0], [1]]"}},
      {Matrix::zeros(0, 2, pool), {"[[1], [0]]", "[[0], [1]]"}},
      {Matrix::zeros(2, 0, pool), {}},
      // Natural powers read exactly: 2^2 − 4 is zero.
      {Matrix::from_rows({{pool.add({pool.pow(n(2), n(2)), n(-4)}), n(1), n(0)}, {n(0), n(0), n(1)}, {n(0), n(0), n(0)}}),
       {"[[1], [0], [0]]"}},
      // Over Q(i): rows (1, i, 0) and (i, −1, 0) are dependent.
      {Matrix::from_rows({{n(1), i, n(0)}, {i, n(-1), n(0)}, {n(0), n(0), n(1)}}), {"[[(-1 * sqrt(-1))], [1], [0]]"}},
      // Over Q(√2): sqrt(2)·sqrt(2) − 2·1 = 0.
      {Matrix::from_rows({{sqrt2, n(2), n(0)}, {n(1), sqrt2, n(0)}, {n(0), n(0), n(1)}}), {"[[(-1 * sqrt(2))], [1], [0]]"}},
      // sqrt(−4) is 2·sqrt(−1): rows (2, sqrt(−4), 0) and (i, −1, 0) are dependent.
      {Matrix::from_rows({{n(2), pool.func(FunctionHead::Sqrt, {n(-4)}), n(0)}, {i, n(-1), n(0)}, {n(0), n(0), n(1)}}),
       {"[[(-1 * sqrt(-1))], [1], [0]]"}},
      // Two square roots: over expressions, sqrt(6) − 1 ≠ 0.
      {Matrix::from_rows({{sqrt2, n(1), n(0)}, {n(1), sqrt3, n(0)}, {n(0), n(0), n(1)}}), {}},
  };
  for (const Case& c : cases) {
    std::vector<Matrix> got = Matrix::nullspace(c.m, pool);
    std::vector<std::string> texts;
    for (const Matrix& v : got) texts.push_back(text(v));
    EXPECT_EQ(texts, c.vectors) << text(c.m);
    for (const Matrix& v : got) {
      for (ExprId e : Matrix::simplify(Matrix::matmul(c.m, v, pool), pool).entries) {
        std::optional<Acb> z = acb_value(pool, e);
        EXPECT_TRUE(z && z->contains_zero()) << text(c.m) << " · " << text(v);
      }
    }
  }
  // Whole numbers come out as Integers (a 1/1 or 0/1 node never folded).
  EXPECT_EQ(pool.kind(Matrix::nullspace(ints({{0, 0}, {0, 0}}), pool)[0].entries[0]), NodeKind::Integer);
}

TEST_F(Eigen, GaussianReadingCountsTheImaginaryUnit) {
  // i·i is −1: rows (−1, 1, 0) and (1, −1, 0) are dependent and the null space
  // has dimension 2; read as i it would have dimension 1.
  const ExprId i = imaginary_unit(pool);
  const ExprId i_squared = pool.mul({i, i});
  const Matrix m = Matrix::from_rows({{i_squared, n(1), n(0)}, {n(1), n(-1), n(0)}, {n(0), n(0), n(0)}});
  EXPECT_EQ(Matrix::nullspace(m, pool).size(), 2u);
  EXPECT_EQ(staged_rank(m, pool), 1u);
  // A product holding i three times is −i: (−i)·(−i) − 1 = −2 ≠ 0, where
  // reading it as i would give i·(−i) − 1 = 0.
  const Matrix cube = Matrix::from_rows(
      {{pool.mul({i, i, i}), n(1), n(0)}, {n(1), pool.mul({n(-1), i}), n(0)}, {n(0), n(0), n(1)}});
  EXPECT_TRUE(Matrix::nullspace(cube, pool).empty());
}

TEST_F(Eigen, GaussianMatricesHaveEveryEigenvector) {
  // [[1, i, 0], [i, 1, 0], [0, 0, 2]]: eigenvalues 1 ± i, written with
  // sqrt(−4) by the quadratic formula, next to the entries' sqrt(−1).
  const ExprId i = imaginary_unit(pool);
  const Matrix a = Matrix::from_rows({{n(1), i, n(0)}, {i, n(1), n(0)}, {n(0), n(0), n(2)}});
  const std::vector<EigenTriple> triples = Matrix::eigenvects(a, pool);
  ASSERT_EQ(triples.size(), 3u);
  for (const EigenTriple& t : triples) {
    ASSERT_EQ(t.vectors.size(), 1u) << text(t.value);
    const Matrix av = Matrix::matmul(a, t.vectors[0], pool);
    std::optional<Acb> lambda = acb_value(pool, t.value);
    ASSERT_TRUE(lambda);
    for (size_t r = 0; r < 3; ++r) {
      std::optional<Acb> left = acb_value(pool, av.entries[r]);
      std::optional<Acb> right = acb_value(pool, t.vectors[0].entries[r]);
      ASSERT_TRUE(left && right);
      EXPECT_TRUE((*left - *lambda * *right).contains_zero()) << text(t.value) << " " << text(t.vectors[0]);
    }
  }
  const Diagonalization d = Matrix::diagonalize(a, pool);
  EXPECT_EQ(Matrix::jordan_form(a, pool).p.rows, 3u);
  EXPECT_EQ(d.p.cols, 3u);
}

TEST_F(Eigen, RationalCanonicalFormOfALargerMatrix) {
  // Order 30, one invariant factor of degree 30 (with unit vectors, A·P =
  // P·C and P invertible); an elimination of x·I − A over Q[x] would not
  // finish here.
  const size_t n = 30;
  Grid g(n, std::vector<BigRat>(n));
  for (auto& row : g) {
    for (BigRat& e : row) e = BigRat::from_i64(draw(-9, 9));
  }
  const Matrix a = from_grid(g);
  const RationalCanonicalForm f = Matrix::rational_canonical_form(a, pool);
  EXPECT_EQ(values(Matrix::matmul(a, f.p, pool)), values(Matrix::matmul(f.p, f.c, pool)));
  EXPECT_EQ(RatMatRef(values(f.p)).rank(), static_cast<slong>(n));
}

TEST_F(Eigen, SymbolicCharacteristicPolynomialPollsAtEveryStep) {
  // det(λ·I − M) of a symbolic M eliminates polynomials in λ and x whose
  // steps grow long; Ctrl-C must be asked at every step, not every 1024 units.
  const size_t order = 6;
  Matrix m = Matrix::zeros(order, order, pool);
  for (size_t i = 0; i < order; ++i) {
    for (size_t j = 0; j < order; ++j) m.entries[i * order + j] = (i + 2 * j) % 5 == 0 ? x : n(int64_t(i * j % 7) - 3);
  }
  size_t polls = 0;
  Budget counting(Budget::kUnlimited, [](void* c) { ++*static_cast<size_t*>(c); return false; }, &polls,
                  uint64_t(1) << 40);
  charpoly(m, pool, &counting);
  EXPECT_GE(polls, order - 1);
}

TEST_F(Eigen, SymbolicNullSpacesAreTakenOverExpressions) {
  std::vector<Matrix> v = Matrix::nullspace(Matrix::from_rows({{x, x}, {x, x}}), pool);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(text(v[0]), "[[(x * -1)], [x]]");
  v = Matrix::nullspace(Matrix::from_rows({{x, y, n(1)}, {pool.mul({n(2), x}), pool.mul({n(2), y}), n(2)}, {n(0), n(0), n(0)}}), pool);
  ASSERT_EQ(v.size(), 2u);
  for (const Matrix& b : v) {
    const Matrix av = Matrix::matmul(Matrix::from_rows({{x, y, n(1)}}), b, pool);
    EXPECT_TRUE(equal_polynomially(av.entries[0], n(0))) << text(b);
  }
}

TEST_F(Eigen, TransformsAreInvertibleForRepeatedAndNilpotentBlocks) {
  const std::vector<Matrix> cases = {
      ints({{0, 1}, {0, 0}}),
      ints({{1, 0}, {0, 1}}),
      ints({{1, 1, 0}, {0, 1, 0}, {0, 0, 1}}),
      ints({{2, 1, 0}, {0, 2, 0}, {0, 0, 2}}),
      ints({{3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 3, 1}, {0, 0, 0, 3}}),
      ints({{0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}}),
  };
  for (const Matrix& a : cases) {
    const JordanDecomposition jd = Matrix::jordan_form(a, pool);
    EXPECT_EQ(values(Matrix::matmul(a, jd.p, pool)), values(Matrix::matmul(jd.p, jd.j, pool))) << text(a);
    EXPECT_EQ(RatMatRef(values(jd.p)).rank(), static_cast<slong>(a.rows)) << text(a) << " P = " << text(jd.p);
    const RationalCanonicalForm f = Matrix::rational_canonical_form(a, pool);
    EXPECT_EQ(values(Matrix::matmul(a, f.p, pool)), values(Matrix::matmul(f.p, f.c, pool))) << text(a);
    EXPECT_EQ(RatMatRef(values(f.p)).rank(), static_cast<slong>(a.rows)) << text(a) << " P = " << text(f.p);
  }
}

TEST_F(Eigen, CanonicalFormsOfTheTableCases) {
  // [[1, 2], [3, 4]]: one invariant factor x² − 5x − 2; the chain e_0, A·e_0.
  RationalCanonicalForm f = Matrix::rational_canonical_form(ints({{1, 2}, {3, 4}}), pool);
  EXPECT_EQ(text(f.c), "[[0, 2], [1, 5]]");
  EXPECT_EQ(text(Matrix::simplify(f.p, pool)), "[[1, 1], [0, 3]]");
  // The identity: two factors x − 1, taken by e_0 and e_1 (Integer nodes).
  f = Matrix::rational_canonical_form(ints({{1, 0}, {0, 1}}), pool);
  EXPECT_EQ(text(f.p), "[[1, 0], [0, 1]]");
  EXPECT_EQ(text(f.c), "[[1, 0], [0, 1]]");
  EXPECT_EQ(text(Matrix::rational_canonical_form(ints({{2}}), pool).c), "[[2]]");
  // block_diagonal puts a 1×1 block after a 2×2 one.
  EXPECT_EQ(text(block_diagonal({ints({{1, 2}, {3, 4}}), ints({{5}})}, pool)), "[[1, 2, 0], [3, 4, 0], [0, 0, 5]]");
  EXPECT_EQ(block_diagonal({}, pool).rows, 0u);
  // [[1, 1], [0, 1]]: one Jordan block; v the second unit vector.
  JordanDecomposition jd = Matrix::jordan_form(ints({{1, 1}, {0, 1}}), pool);
  EXPECT_EQ(text(jd.j), "[[1, 1], [0, 1]]");
  EXPECT_EQ(text(Matrix::simplify(jd.p, pool)), "[[1, 0], [0, 1]]");
  EXPECT_EQ(pool.kind(jd.j.at(0, 1)), NodeKind::Integer);
  // Two blocks of one eigenvalue, sizes 2 and 1, the larger first.
  jd = Matrix::jordan_form(ints({{3, 0, 0}, {0, 3, 1}, {0, 0, 3}}), pool);
  EXPECT_EQ(text(jd.j), "[[3, 1, 0], [0, 3, 0], [0, 0, 3]]");
}

TEST_F(Eigen, ExponentialOfALargeJordanBlockHasExactFactorials) {
  // The nilpotent shift of order 23: exp(N)(i, j) = 1/(j − i)!, and 22! is
  // beyond 64 bits.
  const size_t order = 23;
  Matrix shift = Matrix::zeros(order, order, pool);
  for (size_t i = 0; i + 1 < order; ++i) shift.entries[i * order + i + 1] = n(1);
  const Matrix e = Matrix::matrix_exp(shift, pool);
  BigInt factorial(1);
  for (size_t k = 0; k < order; ++k) {
    if (k > 0) factorial *= BigInt::from_u64(k);
    const Acb expected = Acb::rational(BigRat(BigInt(1), factorial));
    for (ExprId entry : {e.at(0, k), e.at(order - 1 - k, order - 1)}) {
      std::optional<Acb> got = acb_value(pool, entry);
      ASSERT_TRUE(got) << "offset " << k;
      EXPECT_TRUE(overlap(*got, expected) && got->is_tight()) << "offset " << k;
    }
  }
  std::optional<Acb> below = acb_value(pool, e.at(1, 0));
  EXPECT_TRUE(below && below->contains_zero());
}

TEST_F(Eigen, ExponentialOfTheTableCases) {
  // Diagonal: exp on the diagonal.
  Matrix e = Matrix::simplify(Matrix::matrix_exp(ints({{1, 0}, {0, 2}}), pool), pool);
  EXPECT_EQ(text(e), "[[exp(1), 0], [0, exp(2)]]");
  // A rotation: its eigenvectors involve sqrt(−1), and the inverse of P is
  // taken symbolically; exp([[0, −1], [1, 0]]) = [[cos 1, −sin 1], [sin 1, cos 1]].
  const std::vector<Acb> r = acb_entries(Matrix::matrix_exp(ints({{0, -1}, {1, 0}}), pool));
  Acb c, s;
  arb_cos(acb_realref(c.get()), acb_realref(Acb::rational(BigRat::from_i64(1)).get()), kAcbPrec);
  arb_sin(acb_realref(s.get()), acb_realref(Acb::rational(BigRat::from_i64(1)).get()), kAcbPrec);
  EXPECT_TRUE(overlap(r[0], c) && overlap(r[3], c));
  EXPECT_TRUE(overlap(r[2], s) && (r[1] + s).contains_zero());
}

TEST_F(Eigen, EigenvaluesOfTheTableCases) {
  auto texts = [&](const Matrix& m) {
    std::vector<std::string> out;
    for (const Eigenvalue& e : Matrix::eigenvals(m, pool)) out.push_back(text(e.value) + " x" + std::to_string(e.multiplicity));
    return out;
  };
  EXPECT_EQ(texts(ints({{2, 0}, {0, 3}})), (std::vector<std::string>{"2 x1", "3 x1"}));
  EXPECT_EQ(texts(ints({{1, 1}, {0, 1}})), (std::vector<std::string>{"1 x2"}));
  EXPECT_EQ(texts(ints({{0, -1}, {1, 0}})), (std::vector<std::string>{"(-1 * sqrt(-1)) x1", "sqrt(-1) x1"}));
  EXPECT_EQ(texts(ints({{1, 1}, {1, 0}})),
            (std::vector<std::string>{"(1/2 * (1 + (-1 * sqrt(5)))) x1", "(1/2 * (1 + sqrt(5))) x1"}));
  EXPECT_EQ(pool.kind(Matrix::eigenvals(ints({{2, 0}, {0, 3}}), pool)[0].value), NodeKind::Integer);
  EXPECT_TRUE(Matrix::eigenvals(Matrix{}, pool).empty());
  EXPECT_EQ(text(charpoly(Matrix{}, pool).polynomial), "1");
  // [[0, −1], [1, 0]] diagonalises over Q(i).
  const Diagonalization d = Matrix::diagonalize(ints({{0, -1}, {1, 0}}), pool);
  expect_products_equal(ints({{0, -1}, {1, 0}}), d.p, d.p, d.d);
  // The characteristic polynomial of a symbolic matrix.
  const LambdaPolynomial p = charpoly(Matrix::from_rows({{x, n(1)}, {n(0), y}}), pool);
  EXPECT_TRUE(equal_polynomially(
      p.polynomial, pool.mul({pool.add({p.lambda, pool.mul({n(-1), x})}), pool.add({p.lambda, pool.mul({n(-1), y})})})));
}

TEST_F(Eigen, CharacteristicPolynomialsNumberTheirSymbolsFromOneCounter) {
  const ExprId first = charpoly(ints({{1}}), pool).lambda;
  EXPECT_THROW(charpoly(ints({{1, 2}}), pool), EigenError);
  const ExprId second = charpoly(ints({{1}}), pool).lambda;
  const std::string a = text(first), b = text(second);
  ASSERT_TRUE(a.starts_with("__eigen_lambda_") && b.starts_with("__eigen_lambda_"));
  EXPECT_EQ(std::stoull(b.substr(15)), std::stoull(a.substr(15)) + 1);
  EXPECT_EQ(pool.node(first).as<SymbolNode>().domain, Domain::Complex);
}

// The fault mended: λ came from a process-wide counter, so a symbol of the
// matrix could carry λ's very name (and domain) and be the same node. The
// pool's fresh symbols skip every name it holds.
TEST_F(Eigen, TheSymbolOfACharacteristicPolynomialIsNoSymbolOfTheMatrix) {
  const ExprId taken = pool.symbol("__eigen_lambda_0", Domain::Complex);
  const LambdaPolynomial p = charpoly(Matrix::from_rows({{taken}}), pool);
  EXPECT_NE(p.lambda, taken);
  EXPECT_NE(text(p.lambda), "__eigen_lambda_0");
  EXPECT_TRUE(equal_polynomially(p.polynomial, pool.add({p.lambda, pool.mul({n(-1), taken})})));
}

TEST_F(Eigen, MinimalPolynomialsOfTheTableCases) {
  auto coeffs = [&](const Matrix& m) {
    const LambdaPolynomial p = Matrix::minimal_polynomial(m, pool);
    std::vector<BigInt> c = UniPoly::from_symbolic_rational(p.polynomial, p.lambda, pool).integer_coefficients();
    std::vector<int64_t> out;
    for (const BigInt& v : c) out.push_back(v.to_i64());
    return out;
  };
  EXPECT_EQ(coeffs(ints({{1, 0}, {0, 1}})), (std::vector<int64_t>{-1, 1}));
  EXPECT_EQ(coeffs(ints({{1, 1}, {0, 1}})), (std::vector<int64_t>{1, -2, 1}));
  EXPECT_EQ(coeffs(ints({{2, 0}, {0, 3}})), (std::vector<int64_t>{6, -5, 1}));
  EXPECT_EQ(coeffs(Matrix::from_rows({{q(1, 2)}})), (std::vector<int64_t>{-1, 2}));
  // The companion matrix of λ³ − 2: a cubic, which the Jordan form refuses.
  const Matrix cubic = ints({{0, 0, 2}, {1, 0, 0}, {0, 1, 0}});
  EXPECT_EQ(coeffs(cubic), (std::vector<int64_t>{-2, 0, 0, 1}));
  // A symbolic entry that cancels: the characteristic polynomial is rational.
  const ExprId sqrt2 = pool.func(FunctionHead::Sqrt, {n(2)});
  const Matrix irrational = Matrix::from_rows({{sqrt2, n(1)}, {n(1), pool.mul({n(-1), sqrt2})}});
  EXPECT_EQ(coeffs(irrational), (std::vector<int64_t>{-3, 0, 1}));
}

TEST_F(Eigen, ErrorsOfTheEigenOperations) {
  const Matrix wide = ints({{1, 2, 3}, {4, 5, 6}});
  const Matrix symbolic = Matrix::from_rows({{x, n(1)}, {n(0), n(1)}});
  const Matrix cubic = ints({{0, 0, 2}, {1, 0, 0}, {0, 1, 0}});
  EXPECT_EQ(error_text<EigenError>([&] { Matrix::eigenvals(wide, pool); }),
            "E-EIGEN-001: eigen decomposition requires a square matrix");
  EXPECT_EQ(error_text<EigenError>([&] { Matrix::eigenvects(symbolic, pool); }).substr(0, 36),
            "E-EIGEN-002: characteristic polynomi");
  EXPECT_NE(error_text<EigenError>([&] { Matrix::eigenvals(symbolic, pool); }).find("x"), std::string::npos);
  EXPECT_EQ(error_text<EigenError>([&] { Matrix::diagonalize(cubic, pool); }),
            "E-EIGEN-004: irreducible characteristic factor of degree 3; only degrees 1\xE2\x80\x93" "2 are supported");
  EXPECT_EQ(error_text<EigenError>([&] { Matrix::diagonalize(ints({{1, 1}, {0, 1}}), pool); }),
            "E-EIGEN-005: matrix is not diagonalizable over the computed eigenbasis");
  EXPECT_EQ(error_text<EigenError>([&] { Matrix::diagonalize(Matrix{}, pool); }),
            "E-EIGEN-006: could not compute eigenvectors (nullspace) for this coefficient field");
  for (auto op : {+[](const Matrix& m, ExprPool& p) { Matrix::jordan_form(m, p); },
                  +[](const Matrix& m, ExprPool& p) { Matrix::matrix_exp(m, p); },
                  +[](const Matrix& m, ExprPool& p) { Matrix::minimal_polynomial(m, p); },
                  +[](const Matrix& m, ExprPool& p) { Matrix::rational_canonical_form(m, p); }}) {
    EXPECT_EQ(error_text<LinearAlgebraError>([&] { op(wide, pool); }), "E-LINALG-001: operation requires a square matrix");
  }
  EXPECT_EQ(error_text<LinearAlgebraError>([&] { Matrix::jordan_form(cubic, pool); }),
            "E-LINALG-006: irreducible factor of degree 3 in minimal polynomial");
  EXPECT_EQ(error_text<LinearAlgebraError>([&] { Matrix::matrix_exp(cubic, pool); }),
            "E-LINALG-006: irreducible factor of degree 3 in minimal polynomial");
  EXPECT_EQ(error_text<LinearAlgebraError>([&] { Matrix::jordan_form(symbolic, pool); }).substr(0, 40),
            "E-LINALG-004: characteristic polynomial:");
  EXPECT_EQ(error_text<LinearAlgebraError>([&] { Matrix::minimal_polynomial(symbolic, pool); }).substr(0, 40),
            "E-LINALG-004: characteristic polynomial:");
  EXPECT_EQ(error_text<LinearAlgebraError>([&] { Matrix::minimal_polynomial(Matrix{}, pool); }),
            "E-LINALG-002: could not compute nullspace basis");
  EXPECT_EQ(error_text<LinearAlgebraError>([&] { Matrix::rational_canonical_form(symbolic, pool); }),
            "E-LINALG-009: matrix entry is not a rational constant");
  // 2^-1 is the rational 1/2; the inverse of 0 is no rational constant.
  const Matrix half_as_power = Matrix::from_rows({{pool.pow(n(2), n(-1))}});
  EXPECT_EQ(to_plain(pool, Matrix::rational_canonical_form(half_as_power, pool).c.at(0, 0)), "1/2");
  const Matrix inverse_of_zero = Matrix::from_rows({{pool.pow(n(0), n(-1))}});
  EXPECT_EQ(error_text<LinearAlgebraError>([&] { Matrix::rational_canonical_form(inverse_of_zero, pool); }),
            "E-LINALG-009: matrix entry is not a rational constant");
}

}  // namespace
}  // namespace quorvane::test
