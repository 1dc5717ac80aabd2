// The determinant and inverse of rational matrices (FLINT's multimodular
// routines) against fraction-free elimination over Z, an independent method:
// random matrices of orders 0 to 12 with 20-bit entries, a third of them
// singular by construction; every inverse times its matrix is the identity.
#include <gtest/gtest.h>

#include <vector>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/fraction_free.hpp"
#include "core/algebra/integer_ring.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/base/contract.hpp"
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

}  // namespace
}  // namespace quorvane
