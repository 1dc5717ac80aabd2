// The determinant and inverse of rational matrices (FLINT's multimodular
// routines) against fraction-free elimination over Z, an independent method:
// random matrices of orders 0 to 12 with 20-bit entries, a third of them
// singular by construction; every inverse times its matrix is the identity.
// The characteristic and minimal polynomials on each of their routes against
// FLINT's rational ones.
#include <gtest/gtest.h>

#include <gmp.h>

#include <vector>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/fraction_free.hpp"
#include "core/algebra/integer_ring.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/base/contract.hpp"
#include "core/flint/rat_mat.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane {
namespace {

using namespace test;
using Grid = std::vector<std::vector<BigRat>>;

BigRat determinant_over_z(const Grid& g) {
  ClearedRows cleared = clear_row_denominators(g);
  BigInt scale(int64_t{1});
  for (const BigInt& d : cleared.multipliers) scale *= d;
  return BigRat(bareiss_determinant(IntegerRing{}, std::move(cleared.rows)), scale);
}

Grid product(const Grid& a, const Grid& b) {
  const size_t n = a.size();
  Grid out(n, std::vector<BigRat>(n));
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < n; ++k) {
      for (size_t j = 0; j < n; ++j) out[i][j] += a[i][k] * b[k][j];
    }
  }
  return out;
}

TEST(RationalMatrix, DeterminantAndInverseAgreeWithEliminationOverZ) {
  RandomRationals r(45);
  for (size_t order = 0; order <= 12; ++order) {
    for (int round = 0; round < 3; ++round) {
      Grid g(order);
      for (auto& row : g) {
        for (size_t j = 0; j < order; ++j) row.push_back(r.next());
      }
      // Round 2 is singular: its last row is a combination of the first two.
      if (round == 2 && order >= 3) {
        for (size_t j = 0; j < order; ++j) g[order - 1][j] = g[0][j] * BigRat::from_i64(3) - g[1][j] / BigRat::from_i64(7);
      }
      SCOPED_TRACE("order " + std::to_string(order) + " round " + std::to_string(round));
      const BigRat det = rational_determinant(g);
      EXPECT_EQ(det, order == 0 ? BigRat::from_i64(1) : determinant_over_z(g));
      const auto inv = rational_inverse(g);
      ASSERT_EQ(inv.has_value(), !det.is_zero());
      if (!inv) continue;
      const Grid id = product(g, *inv);
      for (size_t i = 0; i < order; ++i) {
        for (size_t j = 0; j < order; ++j) EXPECT_EQ(id[i][j], BigRat::from_i64(i == j));
      }
    }
  }
}

TEST(RationalMatrix, TheFieldDeterminantAgreesOverQAndQx) {
  // Over Q against FLINT's determinant (rational_determinant), a singular
  // grid included.
  RandomRationals r(46);
  for (size_t order = 0; order <= 7; ++order) {
    Grid g(order);
    for (auto& row : g) {
      for (size_t j = 0; j < order; ++j) row.push_back(r.next());
    }
    if (order >= 2 && order % 3 == 0) g[order - 1] = g[0];
    EXPECT_EQ(field_determinant(RationalField{}, g), rational_determinant(g)) << order;
  }
  // Over Q(x): det [[x, 1/x], [1, x + 1]] = x² + x − 1/x, a zero first pivot
  // swapped away (det [[0, 1], [x, 1]] = −x), and a singular matrix.
  const RatFn X = RatFn::from_poly(test::qp_int({0, 1})), one = RatFn::constant(1);
  const RatFn inv_x(test::qp_int({1}), test::qp_int({0, 1}));
  const RatFnField qx;
  EXPECT_EQ(field_determinant(qx, {{X, inv_x}, {one, RatFn::add(X, one)}}),
            RatFn(test::qp_int({-1, 0, 1, 1}), test::qp_int({0, 1})));
  EXPECT_EQ(field_determinant(qx, {{RatFn(), one}, {X, one}}), RatFn::neg(X));
  EXPECT_TRUE(field_determinant(qx, {{X, one}, {RatFn::mul(X, X), X}}).is_zero());
}

// FLINT's call cannot be stopped inside: a budget already spent stops the
// work before it; a ragged grid is refused before FLINT sees it.
TEST(RationalMatrix, BudgetAndShapeAreCheckedFirst) {
  const Grid g{{BigRat::from_i64(1), BigRat::from_i64(2)}, {BigRat::from_i64(3), BigRat::from_i64(4)}};
  Budget spent(1);
  EXPECT_THROW(rational_determinant(g, &spent), LimitExceeded);
  Budget spent_too(1);
  EXPECT_THROW(rational_inverse(g, &spent_too), LimitExceeded);
  const Grid ragged{{BigRat::from_i64(1), BigRat::from_i64(2)}, {BigRat::from_i64(3)}};
  EXPECT_THROW(rational_determinant(ragged), ContractViolation);
}

// A rows × rows grid of random integers of `bits` bits (either sign), each
// over a random denominator below 2^den_bits when den_bits > 0.
Grid random_grid(gmp_randstate_t state, size_t rows, uint64_t bits, uint64_t den_bits) {
  Grid g(rows, std::vector<BigRat>(rows));
  for (auto& row : g) {
    for (BigRat& e : row) {
      BigInt num, den(int64_t{1});
      mpz_urandomb(num.get_mutable(), state, bits);
      if (gmp_urandomb_ui(state, 1) == 1) num.negate();
      if (den_bits > 0) {
        mpz_urandomb(den.get_mutable(), state, den_bits);
        den += BigInt(int64_t{1});
      }
      e = BigRat(num, den);
    }
  }
  return g;
}

TEST(RationalMatrix, CharacteristicPolynomialIsFlintsRationalOneOnEveryRoute) {
  // FLINT's rational characteristic polynomial is the reference. Orders 0
  // to 14: sums of principal minors up to order 5, FLINT's images modulo
  // word primes or Berkowitz's recurrence above (entries of a few bits, of
  // 12·n bits, of 1000 bits), integers and fractions over short
  // denominators, and up to order 7 over long ones (FLINT's reference
  // clears them all at once: seconds at order 14).
  gmp_randstate_t state;
  gmp_randinit_default(state);
  gmp_randseed_ui(state, 8401);
  for (size_t n = 0; n <= 14; ++n) {
    for (uint64_t bits : {uint64_t{4}, uint64_t{12} * n + 1, uint64_t{1000}}) {
      for (uint64_t den_bits : {uint64_t{0}, uint64_t{12}, uint64_t{300}}) {
        if (den_bits > 12 && n > 7) continue;
        SCOPED_TRACE("order " + std::to_string(n) + ", " + std::to_string(bits) + " bits over " +
                     std::to_string(den_bits));
        const Grid g = random_grid(state, n, bits, den_bits);
        EXPECT_EQ(rational_charpoly(n, square_row_refs(g)), FlintRatMat::from_square_rows(g).charpoly().to_rationals());
      }
    }
  }
  gmp_randclear(state);
}

TEST(RationalMatrix, CharacteristicPolynomialByPrincipalMinorsOnStructuredMatrices) {
  // Zero entries (terms the expansion skips), one denominator shared by a
  // row or the whole matrix (lcms smaller than the products), rows of
  // integers beside rows of fractions, and coefficients that vanish. Each
  // numerator is scaled by a 101-bit odd number, as entries that fit a word
  // are FLINT's; the structure stays.
  BigInt scale(int64_t{1});
  scale.mul_2exp(100);
  scale += BigInt(int64_t{27});
  auto grid = [&scale](std::vector<std::vector<std::pair<int64_t, int64_t>>> rows) {
    Grid g;
    for (const auto& row : rows) {
      g.emplace_back();
      for (const auto& [p, q] : row) g.back().push_back(BigRat(BigInt(p) * scale, BigInt(q)));
    }
    return g;
  };
  const std::vector<Grid> cases = {
      grid({{{0, 1}, {0, 1}}, {{0, 1}, {0, 1}}}),
      grid({{{1, 3}, {2, 3}, {1, 3}}, {{5, 3}, {0, 1}, {4, 3}}, {{2, 3}, {7, 3}, {1, 3}}}),
      grid({{{1, 2}, {1, 3}, {1, 5}}, {{4, 1}, {0, 1}, {-6, 1}}, {{0, 1}, {1, 7}, {0, 1}}}),
      grid({{{0, 1}, {1, 1}, {0, 1}, {0, 1}}, {{0, 1}, {0, 1}, {1, 1}, {0, 1}}, {{0, 1}, {0, 1}, {0, 1}, {1, 1}},
            {{-5, 6}, {0, 1}, {0, 1}, {0, 1}}}),
      grid({{{3, 4}, {0, 1}, {0, 1}, {0, 1}, {1, 9}}, {{0, 1}, {-3, 4}, {0, 1}, {2, 9}, {0, 1}},
            {{0, 1}, {0, 1}, {5, 1}, {0, 1}, {0, 1}}, {{0, 1}, {1, 6}, {0, 1}, {3, 4}, {0, 1}},
            {{1, 6}, {0, 1}, {0, 1}, {0, 1}, {-3, 4}}}),
  };
  for (const Grid& g : cases) {
    SCOPED_TRACE("order " + std::to_string(g.size()));
    EXPECT_EQ(rational_charpoly(g.size(), square_row_refs(g)),
              FlintRatMat::from_square_rows(g).charpoly().to_rationals());
  }
}

TEST(RationalMatrix, CharacteristicPolynomialOfEntriesPastTwoToTheTwentyBits) {
  // Past 2^20 bits an entry's products are polled: the principal minors up to
  // order 5, Berkowitz's recurrence on d·M above (one such entry among small
  // ones keeps the order-6 case quick), against FLINT's rational one.
  gmp_randstate_t state;
  gmp_randinit_default(state);
  gmp_randseed_ui(state, 8403);
  for (size_t n = 1; n <= 3; ++n) {
    for (uint64_t den_bits : {uint64_t{0}, uint64_t{40}}) {
      SCOPED_TRACE("order " + std::to_string(n) + " of 2^20 + 64 bits over " + std::to_string(den_bits));
      const Grid g = random_grid(state, n, (uint64_t{1} << 20) + 64, den_bits);
      EXPECT_EQ(rational_charpoly(n, square_row_refs(g)), FlintRatMat::from_square_rows(g).charpoly().to_rationals());
    }
  }
  for (uint64_t den_bits : {uint64_t{0}, uint64_t{40}}) {
    SCOPED_TRACE("order 6, one entry of 2^20 + 64 bits, over " + std::to_string(den_bits));
    Grid g = random_grid(state, 6, 30, den_bits);
    g[2][4] = random_grid(state, 1, (uint64_t{1} << 20) + 64, den_bits)[0][0];
    // FLINT's multimodular polynomial takes minutes on such an entry; its
    // Berkowitz recurrence over the same A = d·M is quick.
    const FlintRatMat::ScaledCharpoly a = FlintRatMat::integer_charpoly(6, square_row_refs(g));
    std::vector<BigRat> monic(a.coefficients.size());
    BigInt power(int64_t{1});
    for (size_t i = monic.size(); i-- > 0; power *= a.scale) monic[i] = BigRat(a.coefficients[i], power);
    EXPECT_EQ(rational_charpoly(6, square_row_refs(g)), monic);
  }
  gmp_randclear(state);
}

TEST(RationalMatrix, MinimalPolynomialIsFlintsWhetherOrNotAPrimeProvesItTheCharacteristicOne) {
  // Random matrices have n distinct eigenvalues: a word prime proves their
  // minimal polynomial the characteristic one. Derogatory ones (a repeated
  // block, a scalar, zero, Jordan blocks sharing an eigenvalue) go to
  // FLINT's minimal polynomial; both routes against it on the same matrix.
  gmp_randstate_t state;
  gmp_randinit_default(state);
  gmp_randseed_ui(state, 8402);
  std::vector<std::pair<Grid, bool>> cases;  // (matrix, nonderogatory)
  for (size_t n = 1; n <= 8; ++n) {
    for (uint64_t bits : {uint64_t{6}, uint64_t{2000}}) cases.push_back({random_grid(state, n, bits, n % 2 ? 0 : 8), true});
  }
  for (uint64_t bits : {uint64_t{6}, uint64_t{2000}}) {
    const Grid b = random_grid(state, 2, bits, 5);
    Grid twice(4, std::vector<BigRat>(4));
    for (size_t i = 0; i < 2; ++i) {
      for (size_t j = 0; j < 2; ++j) twice[i][j] = twice[i + 2][j + 2] = b[i][j];
    }
    cases.push_back({twice, false});
  }
  auto ints = [](std::vector<std::vector<int64_t>> rows) {
    Grid g;
    for (const auto& row : rows) {
      g.emplace_back();
      for (int64_t v : row) g.back().push_back(BigRat::from_i64(v));
    }
    return g;
  };
  cases.push_back({ints({{3, 0, 0}, {0, 3, 0}, {0, 0, 3}}), false});
  cases.push_back({ints({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}), false});
  cases.push_back({ints({{2, 1, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 1}, {0, 0, 0, 2}}), false});
  cases.push_back({ints({{2, 1, 0}, {0, 2, 1}, {0, 0, 2}}), true});  // one Jordan block
  for (const auto& [g, nonderogatory] : cases) {
    const size_t n = g.size();
    SCOPED_TRACE("order " + std::to_string(n) + ", entry 0 of " + std::to_string(g[0][0].numerator_bits()) + " bits");
    const std::vector<RationalRef> refs = square_row_refs(g);
    EXPECT_EQ(FlintRatMat::nonderogatory_modulo_prime(n, refs), nonderogatory);
    EXPECT_EQ(rational_minimal_polynomial(n, refs), FlintRatMat::from_square_rows(g).minpoly().to_rationals());
  }
  gmp_randclear(state);
}

}  // namespace
}  // namespace quorvane
